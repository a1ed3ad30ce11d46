/*
 * Command-line entry point: parses the arguments into options, then takes one path: help, version,
 * a parameter listing, writing demo stems, or a full render. A render gets its stems by loading
 * files or synthesising the demo session, checks that the output folder is writable, builds a
 * RenderRequest from the options, runs renderSession, summarises the outcome and writes the
 * outputs. The text report is printed only when not quiet. Every failure goes through fail, which
 * prints to stderr and returns the failing step's exit code as the process's exit code.
 */
#include "tools/clap-host/Host.h"
#include "tools/zqr-render/CommandLine.h"
#include "tools/zqr-render/DemoSession.h"
#include "tools/zqr-render/OutputStaging.h"
#include "tools/zqr-render/RenderJob.h"
#include "tools/zqr-render/RenderOutputs.h"
#include "ZQRVersion.h"

#include <cstdio>

using namespace zqrrender;

namespace
{
// Returns the code it is given, so that each caller can report and exit in one statement.
int fail (int code, const juce::String& message)
{
    std::fprintf (stderr, "zqr-render: %s\n", message.toRawUTF8());
    return code;
}

int run (const juce::StringArray& args)
{
    RenderOptions options;
    juce::String error;

    if (! parseCommandLine (args, options, error))
        return fail (exitUsage, error);

    if (options.help)
    {
        std::fputs (helpText().toRawUTF8(), stdout);
        return exitOk;
    }

    if (options.version)
    {
        std::printf ("zqr-render %s\n", ZQR_VERSION_STRING);
        return exitOk;
    }

    // Set before the listing and render paths, so host logging follows --quiet in both.
    claphost::Host::setLogEnabled (! options.quiet);

    if (options.listParameters)
    {
        juce::String text;
        const int code = listParameters (options.pluginFolder, text, error);
        if (code != exitOk)
            return fail (code, error);
        std::fputs (text.toRawUTF8(), stdout);
        return exitOk;
    }

    if (options.demoStemsFolder != juce::File())
    {
        if (! writeDemoStems (synthesiseDemoSession (options.demoSeconds), options.demoStemsFolder, error))
            return fail (exitFailure, error);
        return exitOk;
    }

    std::vector<Stem> stems;
    if (options.demo)
        stems = synthesiseDemoSession (options.demoSeconds);
    else if (! loadStems (options.stemPaths, stems, error))
        return fail (exitFailure, error);

    // Checked before renderSession, so an unwritable folder fails before any plug-in processing is
    // spent.
    if (! OutputStaging::checkWritable (options.outputFolder, error))
        return fail (exitFailure, error);

    RenderRequest request;
    if (options.demo)
    {
        // The demo's own Sum settings go first; the command line's sumParameters are appended
        // after them.
        for (auto& setting : demoSumSettings())
        {
            ParameterRequest r;
            parseParameterRequest (setting, false, r, error);
            request.sumParameters.push_back (r);
        }
        request.tempo = kDemoTempo;
    }
    request.sumParameters.insert (request.sumParameters.end(), options.sumParameters.begin(), options.sumParameters.end());
    request.sendParameters = options.sendParameters;
    request.bus = options.bus;
    request.blockSize = options.blockSize;
    // Outside demo mode the options' tempo is always used; in demo mode it replaces kDemoTempo
    // only when it is not 120.0.
    if (! options.demo || options.tempo != 120.0)
        request.tempo = options.tempo;
    request.pluginFolder = options.pluginFolder;
    request.showProgress = ! options.quiet;

    RenderOutcome outcome;
    const int code = renderSession (stems, request, outcome, error);
    if (code != exitOk)
        return fail (code, error);

    const auto summary = summariseRender (stems, outcome, options.blockSize);

    if (! writeRenderOutputs (stems, outcome, summary, options.outputFolder, error))
        return fail (exitFailure, error);

    if (! options.quiet)
    {
        std::fputs (formatTextReport (summary).toRawUTF8(), stdout);
        std::printf ("\nWritten to %s\n", options.outputFolder.getFullPathName().toRawUTF8());
    }
    return exitOk;
}
} // namespace

// Starts at 1, skipping the program name, so args holds only the user's arguments.
int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return run (args);
}
