// Both LV2 bundles through Debian's own LV2 tools, as a packager and a user of generic hosts
// would try them: the schema check finds nothing, tools that offer no bounded block length
// (lv2apply, lv2file, lv2bench) run both plug-ins, and hosts that set control ports only
// (lv2apply's -c, lv2file's -p, jalv's console) set parameters, while a state saved before those ports
// existed keeps its values. Each tool runs under a watchdog.

#include "tests/formats/host/Lv2TestHost.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <map>

#include <signal.h>
#include <unistd.h>

namespace
{
struct Bundle
{
    const char* name;
    const char* dir;
    const char* uri;
    const char* param;        // a parameter a generic host sets through its port
    float value, otherValue;  // two values of it, neither the default
};

const Bundle kBundles[] = {
    { "Send", ZQR_SEND_LV2, "https://corvanth.com/plugins/zqr/send", "inputtrim", -12.0f, -6.0f },
    { "Sum", ZQR_SUM_LV2, "https://corvanth.com/plugins/zqr/sum", "threshold", -30.0f, -40.0f },
};

void PrintTo (const Bundle& b, std::ostream* os) { *os << b.name; }

constexpr int kWatchdogMs = 60000;

struct ToolRun
{
    bool finished = false;
    uint32_t exitCode = 0;
    juce::String output;
};

juce::File scratchFile (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("zqr-lv2-tools").getChildFile (name);
}

// A folder holding the two bundles under test and nothing else, for LV2_PATH.
juce::String bundlesOnlyPath()
{
    const auto dir = scratchFile ("bundles");
    dir.deleteRecursively();
    dir.createDirectory();
    for (const auto& b : kBundles)
        juce::File (b.dir).createSymbolicLink (dir.getChildFile (juce::File (b.dir).getFileName()), true);
    return dir.getFullPathName();
}

// Runs a tool that finds only the bundles under test.
ToolRun runTool (const juce::StringArray& command, int watchdogMs = kWatchdogMs)
{
    static const auto path = bundlesOnlyPath();
    setenv ("LV2_PATH", path.toRawUTF8(), 1);
    juce::ChildProcess child;
    ToolRun run;
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    run.output = child.readAllProcessOutput();
    run.finished = child.waitForProcessToFinish (watchdogMs);
    if (! run.finished)
        child.kill();
    run.exitCode = child.getExitCode();
    return run;
}

void writeTone (const juce::File& file, int frames)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();   // a file stream appends to what is there
    juce::AudioBuffer<float> tone (2, frames);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, 0.5f * std::sin (0.05f * (float) i)), tone.setSample (1, i, tone.getSample (0, i));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples()));
}

// RMS of the first channel after `skip` frames; -1 when the file cannot be read.
double rmsAfter (const juce::File& file, int skip)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr || reader->lengthInSamples <= skip)
        return -1.0;
    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio.getRMSLevel (0, skip, audio.getNumSamples() - skip);
}

// What the bridge says about the one slot of `role` ("send", "sum"): its JSON object, or void.
juce::var bridgeSlot (const juce::String& role)
{
    const auto run = runTool ({ ZQR_BRIDGE_TOOL, "status", "--json" }, 10000);
    const auto status = juce::JSON::parse (run.output);
    if (auto* slots = status["slots"].getArray())
        for (const auto& slot : *slots)
            if (slot["role"].toString() == role)
                return slot;
    return {};
}

class Lv2Tools : public ::testing::TestWithParam<Bundle>
{
};

TEST_P (Lv2Tools, SchemaCheckFindsNothing)
{
    juce::StringArray command { "lv2_validate" };
    for (const auto& f : juce::File (GetParam().dir).findChildFiles (juce::File::findFiles, false, "*.ttl"))
        command.add (f.getFullPathName());
    ASSERT_GE (command.size(), 4) << "manifest, dsp and ui";
    const auto run = runTool (command);
    ASSERT_TRUE (run.finished) << run.output;
    // It reports nothing at all when it checked no file, so the count line must be there.
    EXPECT_TRUE (run.output.contains ("Found 0 errors among")) << run.output;
    EXPECT_FALSE (run.output.containsIgnoreCase ("error:")) << run.output;
    EXPECT_FALSE (run.output.containsIgnoreCase ("warning")) << run.output;
}

// File processors that offer neither a URID map, options nor a bounded block, and leave the
// atom ports unconnected.
TEST_P (Lv2Tools, FileProcessorsRunAFileThrough)
{
    const auto in = scratchFile (juce::String ("in-") + GetParam().name + ".wav");
    ASSERT_NO_FATAL_FAILURE (writeTone (in, 4800));

    for (const char* tool : { "lv2apply", "lv2file" })
    {
        SCOPED_TRACE (tool);
        const auto out = scratchFile (juce::String (tool) + "-" + GetParam().name + ".wav");
        out.deleteFile();
        const auto run = runTool ({ tool, "-i", in.getFullPathName(), "-o", out.getFullPathName(), GetParam().uri });
        ASSERT_TRUE (run.finished) << run.output;
        EXPECT_EQ (run.exitCode, 0u) << run.output;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (out), true));
        ASSERT_NE (reader, nullptr) << run.output;
        EXPECT_EQ (reader->lengthInSamples, 4800);
        EXPECT_EQ (reader->numChannels, 2u);
    }
}

TEST_P (Lv2Tools, Lv2benchRunsItInsteadOfSkippingIt)
{
    const auto run = runTool ({ "lv2bench", "-n", "4096", "-b", "256" });
    ASSERT_TRUE (run.finished) << run.output;
    // One result line per plug-in it ran: its time per frame, then its URI; "skipping" otherwise.
    bool ran = false;
    for (const auto& line : juce::StringArray::fromLines (run.output))
        ran = ran || (line.trim().endsWith (GetParam().uri) && ! line.contains ("skipping")
                      && line.upToFirstOccurrenceOf (" ", false, false).containsOnly ("0123456789.e-"));
    EXPECT_TRUE (ran) << run.output;
}

// File processors set control ports only (lv2apply -c SYMBOL VALUE, lv2file -p SYMBOL:VALUE):
// every parameter has one. The Send's input trim shows in its output; the Sum leaves its track
// untouched, so its port is only accepted here (jalv below shows it taking effect).
TEST_P (Lv2Tools, FileProcessorsSetAParameterThroughItsPort)
{
    const auto& b = GetParam();
    const auto in = scratchFile (juce::String ("in-ports-") + b.name + ".wav");
    ASSERT_NO_FATAL_FAILURE (writeTone (in, 9600));
    struct Tool
    {
        const char* name;
        juce::StringArray setting;
    };
    const Tool tools[] = {
        { "lv2apply", { "-c", b.param, juce::String (b.value) } },
        { "lv2file", { "-p", juce::String (b.param) + ":" + juce::String (b.value) } },
    };
    for (const auto& tool : tools)
    {
        SCOPED_TRACE (tool.name);
        double rms[2] {};
        for (const bool set : { false, true })
        {
            const auto out = scratchFile (juce::String (tool.name) + "-ports-" + b.name + (set ? "-set" : "") + ".wav");
            out.deleteFile();
            juce::StringArray command { tool.name, "-i", in.getFullPathName(), "-o", out.getFullPathName() };
            if (set)
                command.addArray (tool.setting);
            command.add (b.uri);
            const auto run = runTool (command);
            ASSERT_TRUE (run.finished) << run.output;
            ASSERT_EQ (run.exitCode, 0u) << run.output;   // an unknown port otherwise
            rms[set ? 1 : 0] = rmsAfter (out, 4800);      // after the Send's latency
            ASSERT_GT (rms[set ? 1 : 0], 0.0) << run.output;
        }
        const double gainDb = juce::Decibels::gainToDecibels (rms[1] / rms[0]);
        if (juce::String (b.name) == "Send")
            EXPECT_NEAR (gainDb, b.value, 0.5);
        else
            EXPECT_NEAR (gainDb, 0.0, 0.01);
    }
}

// jalv on JACK's dummy driver: its console sets ports by symbol ("threshold = -30"), the same way
// a user types it. What each plug-in then publishes in the bridge shows the value took effect.
// (jalv's own -c SYMBOL=VALUE lists only controls it shows, and it hides ports marked notOnGUI.)
TEST_P (Lv2Tools, JalvConsoleSetsParametersThroughTheirPorts)
{
    const auto& b = GetParam();
    const juce::String server = "zqr-lv2-tools-" + juce::String (getpid()) + "-" + b.name;   // one server per case
    setenv ("JACK_DEFAULT_SERVER", server.toRawUTF8(), 1);
    setenv ("JACK_NO_START_SERVER", "1", 1);
    // Its pid through the shell it replaces: a server ended by SIGTERM removes its own files.
    const auto pidFile = scratchFile ("jackd-" + server + ".pid");
    pidFile.getParentDirectory().createDirectory();
    juce::ChildProcess jackd;
    ASSERT_TRUE (jackd.start (juce::StringArray { "sh", "-c", "echo $$ > '" + pidFile.getFullPathName()
                                                                + "'; exec jackd --no-realtime -n " + server
                                                                + " -d dummy -r 48000 -p 256" },
                              juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    struct StopServer
    {
        juce::ChildProcess& p;
        juce::File pidFile;
        ~StopServer()
        {
            if (const int pid = pidFile.loadFileAsString().getIntValue(); pid > 0)
                ::kill (pid, SIGTERM);
            if (! p.waitForProcessToFinish (5000))
                p.kill();
        }
    } stop { jackd, pidFile };
    ASSERT_TRUE (runTool ({ "jack_wait", "-w", "-t", "10" }, 15000).finished);

    // The console reads its commands from stdin and ends with it; the transport rolls meanwhile.
    // Every program here is bounded by `timeout`, so a hang fails the case instead of stalling it.
    const bool send = juce::String (b.name) == "Send";
    const juce::String commands = juce::String (b.param) + " = " + juce::String (b.value) + "\nbus = 3\n";
    juce::ChildProcess jalv;
    ASSERT_TRUE (jalv.start (juce::StringArray { "sh", "-c", "(printf '" + commands + "'; sleep 3) | timeout 20 jalv " + b.uri },
                             juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    runTool ({ "sh", "-c", "sleep 1; echo play | timeout 10 jack_transport" }, 15000);

    juce::var slot;
    for (int waited = 0; waited < 8000; waited += 250)
    {
        slot = bridgeSlot (send ? "send" : "sum");
        if ((int) slot["bus"] == 3)
            break;
        juce::Thread::sleep (250);
    }
    EXPECT_EQ ((int) slot["bus"], 3) << juce::JSON::toString (slot);
    if (! send)
        EXPECT_NEAR ((double) slot["sum"]["thresholdDb"], b.value, 0.01) << juce::JSON::toString (slot);
    EXPECT_TRUE (jalv.waitForProcessToFinish (kWatchdogMs));
    const auto output = jalv.readAllProcessOutput();
    EXPECT_FALSE (output.contains ("no control named")) << output;
}

// A host restoring a session saved before the ports existed gives them their declared defaults:
// the restored values stand. A port the host moves afterwards still sets its parameter, and the
// host hears the parameter change (the property follows the port).
TEST_P (Lv2Tools, StateFromBeforeThePortsKeepsItsValues)
{
    const auto& b = GetParam();
    std::vector<float> in (256, 0.0f), outL (256), outR (256);
    const float* ins[] = { in.data(), in.data() };
    float* outs[] = { outL.data(), outR.data() };
    const auto valueAfterAsking = [&] (zqrtest::Lv2Instance& plugin, int64_t pos)
    {
        plugin.askForAllValues();
        plugin.process (ins, outs, 256, pos, true);
        for (const auto& [id, value] : plugin.outputParameterChanges())
            if (id == b.param)
                return value;
        return std::numeric_limits<float>::quiet_NaN();
    };

    std::map<std::string, std::string> saved;
    {
        zqrtest::Lv2Instance before (b.dir, 48000.0, 256, true);   // ports left unconnected
        ASSERT_TRUE (before.ok()) << before.error;
        before.process (ins, outs, 256, 0, true, { { b.param, b.value } });
        ASSERT_FLOAT_EQ (valueAfterAsking (before, 256), b.value);
        saved = before.saveState();
    }

    zqrtest::Lv2Instance after (b.dir, 48000.0, 256, true);
    ASSERT_TRUE (after.ok()) << after.error;
    const zqrtest::Lv2Bundle bundle (b.dir);
    std::vector<float> ports;
    ports.reserve (bundle.params.size());
    for (const auto& p : bundle.params)
    {
        ports.push_back ((float) p.defaultValue);
        ASSERT_TRUE (after.connectParameterPort (p.id, &ports.back())) << p.id;
    }
    ASSERT_TRUE (after.loadState (saved));
    int64_t pos = 0;
    for (int i = 0; i < 4; ++i, pos += 256)
        after.process (ins, outs, 256, pos, true);
    EXPECT_FLOAT_EQ (valueAfterAsking (after, pos), b.value) << "the ports' defaults overrode the restored state";
    pos += 256;

    for (size_t i = 0; i < bundle.params.size(); ++i)
        if (bundle.params[i].id == b.param)
            ports[i] = b.otherValue;
    after.process (ins, outs, 256, pos, true);
    bool reported = false;
    for (const auto& [id, value] : after.outputParameterChanges())
        reported = reported || (id == b.param && value == b.otherValue);
    EXPECT_TRUE (reported) << "the host did not hear the port's change";
    EXPECT_FLOAT_EQ (valueAfterAsking (after, pos + 256), b.otherValue);
}

INSTANTIATE_TEST_SUITE_P (Bundles, Lv2Tools, ::testing::ValuesIn (kBundles),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
