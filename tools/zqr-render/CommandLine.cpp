/*
 * Turns the tool's argument list into RenderOptions and supplies the usage text. Two private
 * parsers accept only unsigned decimal text inside a given range. parseCommandLine walks the
 * arguments once: it stores each option as it meets it and collects every other argument as a stem
 * path, then checks how the chosen modes combine. On any failure it returns false with a one-line
 * message in error, and the options may already be partly filled.
 */
#include "tools/zqr-render/CommandLine.h"

namespace zqrrender
{
namespace
{
bool parseWhole (const juce::String& s, int lo, int hi, int& out)
{
    const auto t = s.trim();
    // Only digits are allowed, so signs and exponents fail ("-3" is rejected). At most nine digits
    // keeps getIntValue inside int range, and "  42 " trims to 42.
    if (t.isEmpty() || ! t.containsOnly ("0123456789") || t.length() > 9)
        return false;
    out = t.getIntValue();
    // out is written before the range check, so on false the target already holds the rejected
    // number.
    return out >= lo && out <= hi;
}

bool parseReal (const juce::String& s, double lo, double hi, double& out)
{
    const auto t = s.trim();
    // Digits and at most one dot are allowed: "1.5" passes, while "1.2.3", "-1" and "1e2" fail.
    if (t.isEmpty() || ! t.containsOnly ("0123456789.") || t.indexOfChar ('.') != t.lastIndexOfChar ('.'))
        return false;
    out = t.getDoubleValue();
    return out >= lo && out <= hi;
}
} // namespace

bool parseCommandLine (const juce::StringArray& args, RenderOptions& o, juce::String& error)
{
    // Resetting first means every default comes from RenderOptions and nothing survives from an
    // earlier call.
    o = {};
    bool outputGiven = false, demoStemsGiven = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];

        // Takes the value from "--name=value" or from the next argument, advancing the captured i
        // so the loop skips the consumed argument. For --sum and --send the value is always the
        // next argument, because their ID=VALUE already contains "=".
        auto takeValue = [&] (juce::String& value) -> bool
        {
            if (a.contains ("=") && a.startsWith ("--") && ! (a.startsWith ("--sum") || a.startsWith ("--send")))
            {
                value = a.fromFirstOccurrenceOf ("=", false, false);
                return true;
            }
            // A value-taking option given as the last argument has nothing to take.
            if (i + 1 >= args.size())
            {
                error = a + " needs a value (see --help)";
                return false;
            }
            value = args[++i];
            return true;
        };

        // name drops the "=value" part, so "--block=512" is dispatched exactly like "--block 512".
        const auto name = (a.startsWith ("--") && a.contains ("=") && ! (a == "--sum" || a == "--send"))
                            ? a.upToFirstOccurrenceOf ("=", false, false) : a;
        juce::String value;

        if (name == "-h" || name == "--help")
            o.help = true;
        else if (name == "--version")
            o.version = true;
        else if (name == "-q" || name == "--quiet")
            o.quiet = true;
        else if (name == "--list-params")
            o.listParameters = true;
        else if (name == "--demo")
            o.demo = true;
        else if (name == "--sum" || name == "--send")
        {
            if (! takeValue (value))
                return false;
            ParameterRequest r;
            // The request's own forSend flag, not the option name, picks the list. Repeated --sum
            // and --send options accumulate in the order given.
            if (! parseParameterRequest (value, name == "--send", r, error))
                return false;
            (r.forSend ? o.sendParameters : o.sumParameters).push_back (r);
        }
        else if (name == "--bus")
        {
            int bus = 0;
            if (! takeValue (value))
                return false;
            if (! parseWhole (value, 0, 15, bus))
            {
                error = "--bus takes a whole number 0 .. 15, got \"" + value + "\"";
                return false;
            }
            // bus stays empty unless --bus is given and valid.
            o.bus = bus;
        }
        else if (name == "--block")
        {
            if (! takeValue (value))
                return false;
            // Scalar options simply overwrite, so the last occurrence on the line wins.
            if (! parseWhole (value, 16, 4096, o.blockSize))
            {
                error = "--block takes a whole number of samples 16 .. 4096, got \"" + value + "\"";
                return false;
            }
        }
        else if (name == "--tempo")
        {
            if (! takeValue (value))
                return false;
            // For example "--tempo 20" passes, while "--tempo 20.5.1" and "--tempo 500" fail.
            if (! parseReal (value, 20.0, 400.0, o.tempo))
            {
                error = "--tempo takes beats per minute 20 .. 400, got \"" + value + "\"";
                return false;
            }
        }
        else if (name == "--demo-length")
        {
            if (! takeValue (value))
                return false;
            if (! parseReal (value, 1.0, 600.0, o.demoSeconds))
            {
                error = "--demo-length takes seconds 1 .. 600, got \"" + value + "\"";
                return false;
            }
        }
        else if (name == "--demo-stems" || name == "--plugins" || name == "-o" || name == "--output")
        {
            if (! takeValue (value))
                return false;
            // An empty value, e.g. "--output=", is refused rather than taken as a folder.
            if (value.isEmpty())
            {
                error = name + " needs a folder";
                return false;
            }
            // Relative folders are resolved against the working directory at parse time.
            const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            if (name == "--demo-stems") { o.demoStemsFolder = folder; demoStemsGiven = true; }
            else if (name == "--plugins") o.pluginFolder = folder;
            else { o.outputFolder = folder; outputGiven = true; }
        }
        else if (a.startsWith ("-") && a != "-")
        {
            error = "unknown option " + a + " (see --help)";
            return false;
        }
        else
            o.stemPaths.add (a);
    }

    // Help, version and parameter listing need nothing else, so they skip every check below, even
    // with stems or options that would otherwise clash.
    if (o.help || o.version || o.listParameters)
        return true;

    // --demo-stems is a mode of its own: it needs no output folder, and stems or --demo alongside
    // it are an error.
    if (demoStemsGiven)
    {
        if (! o.stemPaths.isEmpty() || o.demo)
        {
            error = "--demo-stems writes the demo stems only; give no stems and no --demo";
            return false;
        }
        return true;
    }

    if (o.demo && ! o.stemPaths.isEmpty())
    {
        error = "--demo renders the bundled session; give either --demo or stems";
        return false;
    }

    if (! o.demo && o.stemPaths.isEmpty())
    {
        error = "no stems given (see --help)";
        return false;
    }

    // Rendering stems or the demo always needs -o; only the modes returned above go without it.
    if (! outputGiven)
    {
        error = "no output folder given: use -o DIR";
        return false;
    }

    return true;
}

juce::String helpText()
{
    // The ranges quoted here (bus 0..15, block 16..4096, tempo 20..400, demo length 1..600) are
    // the ones parseCommandLine enforces, so change them in both places.
    return R"(zqr-render - render stems through the ZQR group compressor plug-ins

Usage:
  zqr-render [options] STEM.wav [STEM.wav ...] -o OUT_DIR
  zqr-render --demo [options] -o OUT_DIR
  zqr-render --demo-stems DIR [--demo-length SECONDS]
  zqr-render --list-params

Every stem gets its own "ZQR Send"; one "ZQR Sum" joins them on one Bus. The plug-ins are
loaded through their CLAP entry exactly as a DAW loads them, and the session is rendered
offline in host-sized blocks on a playing transport, with each Send's reported latency
compensated so every output lines up with its input.

Options:
  --sum ID=VALUE         set a Sum parameter (repeatable), e.g. --sum threshold=-24
                         --sum ratio=4 --sum unison=100. ID is a parameter ID (see
                         --list-params), the name the host shows ("Cohesion", "LR Link")
                         or the caption the editor shows ("THRESH", "COLL", "LINK");
                         case, spaces and punctuation do not matter
  --send [N:]ID=VALUE    set a Send parameter on stem N (counted from 1 in the order given),
                         or on every Send without N, e.g. --send 2:sendtosum=60 or
                         --send "2:SUM DRIVE=60"
  --bus N                Bus 0..15 for the Sum and every Send (default: the Bus the Sum
                         picks for itself, so a session running elsewhere is not disturbed)
  --block N              host block size in samples, 16..4096 (default 256)
  --tempo BPM            transport tempo for tempo-synced release, 20..400 (default 120)
  --plugins DIR          folder holding "ZQR Sum.clap" and "ZQR Send.clap" (default: the
                         first that has them of PREFIX/lib/clap beside an installed
                         PREFIX/bin/zqr-render, the build's plugins folder, ~/.clap,
                         /usr/lib/clap, /usr/local/lib/clap)
  -o, --output DIR       output folder (created when missing)
  -q, --quiet            no progress bar (it is shown only on a terminal anyway)
  --demo                 synthesize the bundled demo session (drums, bass, keys, lead,
                         arp) and render it
  --demo-length SECONDS  length of the demo session, 1..600 (default 20)
  --demo-stems DIR       only write the demo session's stems into DIR, render nothing
  --list-params          list every parameter ID of both plug-ins with its range
  -h, --help             this text
  --version              the ZQR version this tool belongs to

Values are plain values in the parameter's own unit (dB, ms, %, Hz); switches also take
on/off; choices take their index or their name (e.g. --sum dist=Adaptive).

Output (in OUT_DIR):
  <stem>.wav             each processed stem, in the stem's WAV sample format (24-bit
                         for other formats), aligned sample for sample with its input
  mix.wav                the sum of the processed stems
  gain-reduction.png     gain reduction of every track over time, over the summed input level
  report.txt             per track peak and RMS in and out, maximum and average reduction,
                         CPU time and real-time factor of the render
  report.json            the same figures for scripts
Reduction is measured as the level drop from each input to its aligned output in 50 ms
windows (10 ms apart, windows with input above -60 dBFS); Sum makeup and mix act on it.

Stems must be WAV or AIFF files of one sample rate, mono or stereo; shorter stems are
padded with silence. At most 14 stems (the bridge has 15 slots beside its global one, and
the Sum needs one). Files are written under temporary names and renamed at the end, so a
failed render leaves nothing behind.

Exit codes: 0 success, 1 bad input or failed render, 2 bad command line or parameter.
)";
}
} // namespace zqrrender
