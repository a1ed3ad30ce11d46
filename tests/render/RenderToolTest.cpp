// Runs the built zqr-render through the real plug-ins. The executable runs with its own
// /dev/shm, which the tool it spawns shares, so the bridge region here is private.
#include "tools/zqr-render/AudioFileIO.h"

#include "bridge/AudioBridge.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

using namespace zqrrender;

namespace
{
// Outcome of one run of the render tool; exitCode stays -1 when the process cannot be started, so
// every check against 0, 1 or 2 then fails and prints whatever output was captured.
struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};

// Puts the binary path first and adds the built plug-in folder only when the caller gave no
// --plugins of its own, which the "no plug-ins there" case depends on; --quiet always goes last.
// JUCE's default start flags capture stdout and stderr together, so error messages land in output;
// the exit code is read after waiting up to 600000 ms.
ToolRun runTool (juce::StringArray args)
{
    args.insert (0, ZQR_RENDER_BINARY);
    if (! args.contains ("--plugins"))
        args.addArray ({ "--plugins", ZQR_PLUGIN_DIR });
    args.add ("--quiet");

    juce::ChildProcess child;
    ToolRun run;
    if (! child.start (args))
        return run;
    run.output = child.readAllProcessOutput();
    child.waitForProcessToFinish (600000);
    run.exitCode = (int) child.getExitCode();
    return run;
}

// JSON::parse on a file returns a void var when report.json is missing or malformed, so callers
// check isObject, or see the fields read back as zero.
juce::var readReport (const juce::File& folder)
{
    return juce::JSON::parse (folder.getChildFile ("report.json"));
}

// Linear search of the report's "tracks" array for the first entry with a matching "name"; it
// returns an empty var when there is no array or no match, and casting fields of that var gives 0,
// so the numeric checks fail instead of throwing.
juce::var trackNamed (const juce::var& report, const juce::String& name)
{
    if (auto* tracks = report["tracks"].getArray())
        for (auto& t : *tracks)
            if (t["name"].toString() == name)
                return t;
    return {};
}

// Reads a whole WAV into a float buffer with one channel per file channel; an unreadable file
// yields a 0x0 buffer, which the caller's sample-count assertion then reports. The reader takes
// ownership of the released input stream through the true flag.
juce::AudioBuffer<float> readWav (const juce::File& f)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (f.createInputStream().release(), true));
    juce::AudioBuffer<float> b;
    if (r != nullptr)
    {
        b.setSize ((int) r->numChannels, (int) r->lengthInSamples);
        r->read (&b, 0, (int) r->lengthInSamples, 0, true, true);
    }
    return b;
}

// Suite-wide state lives in static members: SetUpTestSuite makes one scratch folder and writes the
// demo stems into it once, every test creates its folders below it, and TearDownTestSuite removes
// the whole tree.
class RenderTool : public ::testing::Test
{
protected:
    static inline juce::File scratch;
    static inline juce::File demoStems;

    static void SetUpTestSuite()
    {
        // getNonexistentChildFile picks a name not yet in use, so an existing folder of the same
        // name is never written into.
        scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zqr-render-tool", "", false);
        demoStems = scratch.getChildFile ("stems");
        // A 6 s cut of the demo session keeps each render short.
        const auto run = runTool ({ "--demo-stems", demoStems.getFullPathName(), "--demo-length", "6" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
    }

    static void TearDownTestSuite() { scratch.deleteRecursively(); }

    // The five demo stems in a fixed order that tests index into: stems[0] is drums, and
    // removeRange (2, 3) leaves drums and bass. The report names each track after these base
    // names.
    static juce::StringArray demoStemPaths()
    {
        juce::StringArray paths;
        for (auto* n : { "drums", "bass", "keys", "lead", "arp" })
            paths.add (demoStems.getChildFile (juce::String (n) + ".wav").getFullPathName());
        return paths;
    }

    // Each call yields a folder name not yet in use, so repeated renders in one test never share
    // output, and the refusal cases can check that the tool created nothing.
    static juce::File freshFolder (const juce::String& name) { return scratch.getNonexistentChildFile (name, "", false); }
};
} // namespace

// The same demo is rendered at cohesion 100 and at 0; keys must show clear gain reduction only in
// the joined render and stay within 0.2 dB of none when alone.
TEST_F (RenderTool, CohesionDecidesWhetherTheDrumsPumpTheKeys)
{
    juce::var reports[2];
    const char* settings[2] = { "unison=100", "unison=0" };

    for (int i = 0; i < 2; ++i)
    {
        const auto out = freshFolder ("cohesion");
        auto args = demoStemPaths();
        args.addArray ({ "--sum", settings[i], "-o", out.getFullPathName() });
        const auto run = runTool (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        reports[i] = readReport (out);
        ASSERT_TRUE (reports[i].isObject());
    }

    const auto keysJoined = trackNamed (reports[0], "keys"), keysAlone = trackNamed (reports[1], "keys");
    EXPECT_GT ((double) keysJoined["averageReductionDb"], 2.5);
    EXPECT_GT ((double) keysJoined["maxReductionDb"], 4.0);
    EXPECT_NEAR ((double) keysAlone["averageReductionDb"], 0.0, 0.2);
    EXPECT_LT ((double) keysAlone["maxReductionDb"], 0.5);

    // The bass is pushed down by the drums as well; the drums compress themselves either way.
    EXPECT_GT ((double) trackNamed (reports[0], "bass")["averageReductionDb"],
               (double) trackNamed (reports[1], "bass")["averageReductionDb"] + 1.5);
    // In the unison=0 render the drums still reach more than 1 dB of reduction.
    EXPECT_GT ((double) trackNamed (reports[1], "drums")["maxReductionDb"], 1.0);

    // The measured mix, the report and the files all describe the same render.
    EXPECT_GT ((double) reports[0]["mix"]["averageReductionDb"], 1.0);
    EXPECT_GT ((double) reports[0]["realTimeFactor"], 0.0);
    // sumSettings keeps each setting exactly as typed, while the shown forms are checked in a
    // later test.
    EXPECT_EQ (reports[0]["sumSettings"][0].toString(), "unison=100");
}

TEST_F (RenderTool, OutputsLineUpWithTheirInputsAtEveryBlockSize)
{
    // Single-sample clicks over a steady tone on one stem, a loud second stem that makes the
    // Sum compress both; every click must leave at the sample it entered.
    const double sr = 48000.0;
    // 36000 samples is 0.75 s at 48 kHz; every click keeps 3000 samples on each side inside the
    // buffer, since 6000 - 3000 = 0 and 27999 + 3000 = 30999.
    const int n = 36000;
    const int clicks[] = { 6000, 15001, 27999 };
    juce::AudioBuffer<float> clicky (2, n), loud (1, n);

    for (int i = 0; i < n; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
            clicky.setSample (ch, i, 0.05f * std::sin (0.02f * (float) i));
        loud.setSample (0, i, 0.7f * std::sin (0.013f * (float) i));
    }
    for (int c : clicks)
        for (int ch = 0; ch < 2; ++ch)
            clicky.setSample (ch, c, 0.9f);

    const auto in = scratch.getChildFile ("align");
    in.createDirectory();
    juce::String error;
    ASSERT_TRUE (writeWav (in.getChildFile ("clicks.wav"), clicky, sr, 32, error)) << error;
    ASSERT_TRUE (writeWav (in.getChildFile ("loud.wav"), loud, sr, 32, error)) << error;

    // Block sizes of 64, 256 and 1000 place the clicks at different offsets within a block.
    for (int block : { 64, 256, 1000 })
    {
        const auto out = freshFolder ("aligned");
        const auto run = runTool ({ in.getChildFile ("clicks.wav").getFullPathName(), in.getChildFile ("loud.wav").getFullPathName(),
                                    "--sum", "unison=100", "--sum", "threshold=-30", "--block", juce::String (block),
                                    "-o", out.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto processed = readWav (out.getChildFile ("clicks.wav"));
        ASSERT_EQ (processed.getNumSamples(), n) << "block " << block;
        ASSERT_EQ (processed.getNumChannels(), 2);

        // The search runs from c - 3000 to c + 2999 and uses a strict >, so the earliest peak wins
        // a tie; a click shifted by any latency shows up at another index and fails.
        for (int c : clicks)
            for (int ch = 0; ch < 2; ++ch)
            {
                int loudest = c - 3000;
                for (int i = c - 3000; i < c + 3000; ++i)
                    if (std::abs (processed.getSample (ch, i)) > std::abs (processed.getSample (ch, loudest)))
                        loudest = i;
                EXPECT_EQ (loudest, c) << "block " << block << ", channel " << ch;
            }

        const auto report = readReport (out);
        // The report must give four blocks of latency (block 256 gives 1024 samples), while the
        // click check above shows that the written file carries no such shift.
        EXPECT_EQ ((int) trackNamed (report, "clicks")["latencySamples"], 4 * block);
        EXPECT_GT ((double) trackNamed (report, "clicks")["maxReductionDb"], 1.0) << "the Sum must have acted";
    }
}

// The report speaks the editors' language: the plug-ins' own names and value texts,
// whatever form the value was typed in.
TEST_F (RenderTool, ReportNamesSettingsAsTheEditorsShowThem)
{
    const auto out = freshFolder ("words");
    auto args = demoStemPaths();
    // Dropping three stems from index 2 leaves drums and bass, so "2:" in the --send below
    // addresses the bass stem.
    args.removeRange (2, 3);
    args.addArray ({ "--sum", "unison=100", "--sum", "threshold=-30", "--sum", "dist=2", "--sum", "globaldethpf=20",
                     "--sum", "attack=0.5", "--bus", "3", "--send", "2:sendtosum=60", "--send", "inputtrim=-1.5",
                     "-o", out.getFullPathName() });
    const auto run = runTool (args);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // Expected texts in command-line order, each showing a typed value turned into the editor's
    // wording, e.g. dist=2 becomes "Distribution Density" and globaldethpf=20 becomes "Global
    // Detector HPF Off".
    const juce::StringArray sum { "Cohesion 100 %", "Threshold -30.0 dB", "Distribution Density",
                                  "Global Detector HPF Off", "Attack 0.50 ms", "Bus 3" };
    const juce::StringArray sends { "Send to Sum 60 % on stem 2", "Input Trim -1.5 dB" };

    const auto text = out.getChildFile ("report.txt").loadFileAsString();
    // Matching the whole padded line up to its newline means an extra or missing entry fails, not
    // just a wrong word.
    EXPECT_TRUE (text.contains ("Sum:       " + sum.joinIntoString (", ") + "\n")) << text;
    EXPECT_TRUE (text.contains ("Sends:     " + sends.joinIntoString (", ") + "\n")) << text;
    EXPECT_FALSE (text.contains ("unison")) << text;

    const auto report = readReport (out);
    const juce::StringArray lists[2] = { sum, sends };
    const char* keys[2] = { "sumSettingsShown", "sendSettingsShown" };
    for (int k = 0; k < 2; ++k)
    {
        // Both JSON lists must match the expected texts in count and in order.
        auto* shown = report[keys[k]].getArray();
        ASSERT_NE (shown, nullptr) << keys[k];
        ASSERT_EQ (shown->size(), lists[k].size()) << keys[k];
        for (int i = 0; i < lists[k].size(); ++i)
            EXPECT_EQ ((*shown)[i].toString(), lists[k][i]) << keys[k];
    }
    // Scripts keep the IDs.
    EXPECT_EQ (report["sumSettings"][0].toString(), "unison=100");
}

// Two renders with identical arguments must give byte-identical audio files and gain-reduction
// image.
TEST_F (RenderTool, RendersAreDeterministic)
{
    juce::File outs[2];
    for (auto& out : outs)
    {
        out = freshFolder ("again");
        auto args = demoStemPaths();
        args.addArray ({ "--sum", "unison=70", "--send", "2:sendtosum=60", "-o", out.getFullPathName() });
        const auto run = runTool (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
    }

    for (auto* name : { "drums.wav", "bass.wav", "keys.wav", "lead.wav", "arp.wav", "mix.wav", "gain-reduction.png" })
    {
        juce::MemoryBlock a, b;
        ASSERT_TRUE (outs[0].getChildFile (name).loadFileAsData (a)) << name;
        ASSERT_TRUE (outs[1].getChildFile (name).loadFileAsData (b)) << name;
        EXPECT_TRUE (a == b) << name << " differs between two identical renders";
    }

    // Nothing but the finished files is left in the output folder.
    EXPECT_EQ (outs[0].getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 9);
    EXPECT_EQ (outs[0].getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0);
}

TEST_F (RenderTool, BadInputIsRefusedAndWritesNothing)
{
    const auto bad = scratch.getChildFile ("bad");
    bad.createDirectory();
    bad.getChildFile ("notes.wav").replaceWithText ("not audio at all");
    bad.getChildFile ("plain-file").replaceWithText ("x");
    {
        // A tenth of a second of silence at 44.1 kHz, whose rate differs from the demo stems' and
        // so sets off the "sample rates differ" case.
        juce::AudioBuffer<float> b (1, 4410);
        b.clear();
        juce::String error;
        ASSERT_TRUE (writeWav (bad.getChildFile ("44k.wav"), b, 44100.0, 24, error)) << error;
    }

    const auto stems = demoStemPaths();
    // Fifteen paths cycling through the five stems, one more than the limit of 14 the tool names.
    juce::StringArray fifteen;
    for (int i = 0; i < 15; ++i)
        fifteen.add (stems[i % stems.size()]);

    // In the table, exit code 1 goes with file, stem-count and plug-in problems and 2 with bad
    // setting ids, values, stem numbers and bus numbers; mentions is a substring the message must
    // contain.
    struct Case { const char* what; juce::StringArray args; int exitCode; const char* mentions; };
    const Case cases[] = {
        { "missing file", { bad.getChildFile ("nope.wav").getFullPathName() }, 1, "no such file" },
        { "not audio", { bad.getChildFile ("notes.wav").getFullPathName() }, 1, "not a WAV or AIFF" },
        { "rates differ", { stems[0], bad.getChildFile ("44k.wav").getFullPathName() }, 1, "sample rates differ" },
        { "too many stems", fifteen, 1, "at most 14" },
        { "unknown Sum id", { stems[0], "--sum", "cohesionx=5" }, 2, "valid ids: threshold, ratio" },
        { "Sum value out of range", { stems[0], "--sum", "threshold=5" }, 2, "-60 .. 0" },
        { "unknown Send id", { stems[0], "--send", "gain=1" }, 2, "valid ids: inputtrim" },
        { "Send value out of range", { stems[0], "--send", "1:sendtosum=101" }, 2, "0 .. 100" },
        { "no such stem", { stems[0], stems[1], "--send", "3:bus=1" }, 2, "no stem 3" },
        { "bad bus", { stems[0], "--bus", "16" }, 2, "0 .. 15" },
        { "no plug-ins there", { stems[0], "--plugins", bad.getFullPathName() }, 1, "plug-in not found" },
    };

    for (auto& c : cases)
    {
        const auto out = freshFolder ("refused");
        auto args = c.args;
        args.addArray ({ "-o", out.getFullPathName() });
        const auto run = runTool (args);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.what << ": " << run.output;
        EXPECT_TRUE (run.output.contains (c.mentions)) << c.what << ": " << run.output;
        // After trimming, the output must hold no newline, so each refusal is exactly one line.
        EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << c.what << ": one line expected: " << run.output;
        EXPECT_FALSE (out.exists()) << c.what;
    }

    // An output path below a plain file cannot become a folder.
    const auto run = runTool ({ stems[0], "-o", bad.getChildFile ("plain-file/out").getFullPathName() });
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("not a folder")) << run.output;
}

TEST_F (RenderTool, TooFewFreeBridgeSlotsIsAnError)
{
    // Another "session" holds all but two of the 15 claimable slots: one Sum and two Sends
    // do not fit.
    std::vector<int> held;
    // The claims come from this test process; since the tool shares the executable's bridge
    // region, they reduce the free slots the spawned render finds. ASSERT_GE stops the test if any
    // claim returns a negative slot.
    for (int i = 0; i < 13; ++i)
    {
        const int slot = audiobridge::claimSlot (15);
        ASSERT_GE (slot, 0);
        held.push_back (slot);
    }

    const auto out = freshFolder ("full");
    const auto stems = demoStemPaths();
    const auto run = runTool ({ stems[0], stems[1], "-o", out.getFullPathName() });

    // Slots are released right after the refused run, before any check, so the retry below finds
    // them free.
    for (int slot : held)
        audiobridge::releaseSlot (slot);

    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("free slots")) << run.output;
    EXPECT_FALSE (out.exists());

    // With the slots free again the same render works.
    const auto retry = runTool ({ stems[0], stems[1], "-o", out.getFullPathName() });
    EXPECT_EQ (retry.exitCode, 0) << retry.output;
}
