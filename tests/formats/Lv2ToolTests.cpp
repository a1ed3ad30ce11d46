// Both LV2 bundles through Debian's own LV2 tools, as a packager and a user of generic hosts
// would try them: the schema check finds nothing, and tools that offer no bounded block length
// (lv2apply, lv2file, lv2bench) run both plug-ins. Each tool runs under a watchdog.

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
struct Bundle
{
    const char* name;
    const char* dir;
    const char* uri;
};

const Bundle kBundles[] = {
    { "Send", ZQR_SEND_LV2, "https://corvanth.com/plugins/zqr/send" },
    { "Sum", ZQR_SUM_LV2, "https://corvanth.com/plugins/zqr/sum" },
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
ToolRun runTool (const juce::StringArray& command)
{
    static const auto path = bundlesOnlyPath();
    setenv ("LV2_PATH", path.toRawUTF8(), 1);
    juce::ChildProcess child;
    ToolRun run;
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    run.output = child.readAllProcessOutput();
    run.finished = child.waitForProcessToFinish (kWatchdogMs);
    if (! run.finished)
        child.kill();
    run.exitCode = child.getExitCode();
    return run;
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
    in.getParentDirectory().createDirectory();
    in.deleteFile();   // a file stream appends to what is there
    {
        juce::AudioBuffer<float> tone (2, 4800);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.5f * std::sin (0.05f * (float) i)), tone.setSample (1, i, tone.getSample (0, i));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (in), 48000.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples()));
    }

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

INSTANTIATE_TEST_SUITE_P (Bundles, Lv2Tools, ::testing::ValuesIn (kBundles),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
