/*
 * Tests the render tool's file handling: output staging, loading of stems, the demo session and
 * the gain-reduction plot. Output staging writes files under temporary names into a folder that
 * appears only on commit, and it checks whether a target is writable before any rendering starts.
 * Loading pads the stems to one length, checks their format and count, and gives each a unique
 * name. The demo session must be deterministic and its levels must stay within range, and the
 * plot's reduction scale and title height are checked. Each test writes its WAV fixtures with the
 * tool's own writeWav into a ScratchFolder, which is deleted with everything in it when the test
 * ends.
 */
#include "tools/zqr-render/AudioFileIO.h"
#include "tools/zqr-render/DemoSession.h"
#include "tools/zqr-render/GainReductionPlot.h"
#include "tools/zqr-render/LevelAnalysis.h"
#include "tools/zqr-render/OutputStaging.h"

#include <gtest/gtest.h>

using namespace zqrrender;

namespace
{
// A fresh folder under the system temp folder, removed with everything in it.
struct ScratchFolder
{
    // getNonexistentChildFile picks a name that is not yet taken, so two ScratchFolders in one run
    // never collide.
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("zqr-render-units", "", false);
    ScratchFolder() { dir.createDirectory(); }
    ~ScratchFolder() { dir.deleteRecursively(); }
};

// A sine wave of amplitude gain, with each channel shifted by one sample. At gain 0.5 it reaches
// about 0.5 near sample 157, where 0.01 × i is close to π/2.
juce::AudioBuffer<float> tone (int channels, int samples, float gain)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, gain * std::sin (0.01f * (float) (i + ch)));
    return b;
}

void writeFixture (const juce::File& f, int channels, int samples, double rate, int bits = 24)
{
    juce::String error;
    // A fatal assertion in a void helper only leaves the helper, so a failed write is recorded and
    // the calling test carries on.
    ASSERT_TRUE (writeWav (f, tone (channels, samples, 0.5f), rate, bits, error)) << error;
}
} // namespace

TEST (RenderOutputStaging, NothingIsLeftWhenNotCommitted)
{
    ScratchFolder scratch;
    // Neither folder level exists yet, so createFolder must make both and the staging must remove
    // both if nothing is committed.
    const auto out = scratch.dir.getChildFile ("new/deeper");
    {
        OutputStaging staging (out);
        juce::String error;
        ASSERT_TRUE (staging.createFolder (error)) << error;
        ASSERT_TRUE (staging.stage ("a.txt").replaceWithText ("a"));
        ASSERT_TRUE (staging.stage ("b.txt").replaceWithText ("b"));
        EXPECT_FALSE (out.getChildFile ("a.txt").exists()); // only the temporary name exists yet
    }
    // Dropping the staging without commit removes even the parent folder "new" that createFolder
    // made.
    EXPECT_FALSE (scratch.dir.getChildFile ("new").exists());

    {
        OutputStaging staging (out);
        juce::String error;
        ASSERT_TRUE (staging.createFolder (error)) << error;
        ASSERT_TRUE (staging.stage ("a.txt").replaceWithText ("a"));
        ASSERT_TRUE (staging.commit (error)) << error;
    }
    EXPECT_EQ (out.getChildFile ("a.txt").loadFileAsString(), "a");
    // Exactly one file after commit shows that no temporary file survives.
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
}

TEST (RenderOutputStaging, UnwritableTargetsAreRefusedUpfront)
{
    ScratchFolder scratch;
    const auto file = scratch.dir.getChildFile ("plain-file");
    ASSERT_TRUE (file.replaceWithText ("x"));

    juce::String error;
    // A folder that does not exist yet counts as writable, because staging will create it. A plain
    // file, or any path below one, is refused.
    EXPECT_TRUE (OutputStaging::checkWritable (scratch.dir.getChildFile ("missing/too"), error)) << error;
    EXPECT_FALSE (OutputStaging::checkWritable (file, error));
    EXPECT_FALSE (OutputStaging::checkWritable (file.getChildFile ("below"), error));
    EXPECT_TRUE (error.contains ("not a folder")) << error;
}

// The stems are 4800, 1000, 100 and 10 samples long. Every one comes back 4800 samples long, the
// length of the longest, and the shorter ones are filled with silence past their end.
TEST (RenderStems, LoadingPadsChecksAndNames)
{
    ScratchFolder scratch;
    const auto d = scratch.dir;
    writeFixture (d.getChildFile ("long.wav"), 2, 4800, 48000.0, 16);
    writeFixture (d.getChildFile ("short.wav"), 1, 1000, 48000.0);
    writeFixture (d.getChildFile ("mix.wav"), 1, 100, 48000.0);
    // A second "long.wav" in another folder gives two stems the same base name, so it must come
    // back as "long-2".
    d.getChildFile ("sub").createDirectory();
    writeFixture (d.getChildFile ("sub/long.wav"), 1, 10, 48000.0);

    std::vector<Stem> stems;
    juce::String error;
    ASSERT_TRUE (loadStems ({ d.getChildFile ("long.wav").getFullPathName(), d.getChildFile ("short.wav").getFullPathName(),
                              d.getChildFile ("mix.wav").getFullPathName(), d.getChildFile ("sub/long.wav").getFullPathName() },
                            stems, error)) << error;
    ASSERT_EQ (stems.size(), 4u);

    for (auto& s : stems)
        EXPECT_EQ (s.audio.getNumSamples(), 4800) << s.name;

    EXPECT_EQ (stems[0].bitsPerSample, 16);
    // writeFixture defaults to 24 bits, and loading keeps each file's own bit depth.
    EXPECT_EQ (stems[1].bitsPerSample, 24);
    EXPECT_EQ (stems[1].audio.getNumChannels(), 1);
    EXPECT_EQ (stems[1].audio.getMagnitude (0, 1000, 3800), 0.0f); // padded with silence
    // The first 1000 samples still hold the 0.5 tone, so padding only adds samples after the end.
    EXPECT_GT (stems[1].audio.getMagnitude (0, 0, 1000), 0.4f);

    juce::StringArray names;
    for (auto& s : stems)
        names.add (s.name);
    EXPECT_EQ (names, juce::StringArray ({ "long", "short", "mix-2", "long-2" })); // "mix" is the mix's
}

TEST (RenderStems, BadInputsAreRefused)
{
    ScratchFolder scratch;
    const auto d = scratch.dir;
    writeFixture (d.getChildFile ("48k.wav"), 2, 480, 48000.0);
    writeFixture (d.getChildFile ("44k.wav"), 2, 480, 44100.0);
    d.getChildFile ("text.wav").replaceWithText ("this is not audio");
    // A zero-byte file must be refused like a text file, as not WAV or AIFF.
    d.getChildFile ("empty.wav").create();
    {
        // A four-channel file trips the mono-or-stereo check.
        juce::AudioBuffer<float> four (4, 100);
        four.clear();
        juce::String error;
        ASSERT_TRUE (writeWav (d.getChildFile ("quad.wav"), four, 48000.0, 24, error));
    }

    struct Case { juce::StringArray files; const char* mentions; };
    // Fifteen copies of one file are one more than the 14 stems allowed.
    juce::StringArray fifteen;
    for (int i = 0; i < 15; ++i)
        fifteen.add (d.getChildFile ("48k.wav").getFullPathName());

    const Case cases[] = {
        { { d.getChildFile ("missing.wav").getFullPathName() }, "no such file" },
        { { d.getChildFile ("text.wav").getFullPathName() }, "not a WAV or AIFF" },
        { { d.getChildFile ("empty.wav").getFullPathName() }, "not a WAV or AIFF" },
        { { d.getFullPathName() }, "folder" },
        { { d.getChildFile ("48k.wav").getFullPathName(), d.getChildFile ("44k.wav").getFullPathName() }, "sample rates differ" },
        { { d.getChildFile ("quad.wav").getFullPathName() }, "mono or stereo" },
        { fifteen, "at most 14" },
    };

    for (auto& c : cases)
    {
        // A fresh vector and message for each case, so one case's error text cannot satisfy the
        // next.
        std::vector<Stem> stems;
        juce::String error;
        EXPECT_FALSE (loadStems (c.files, stems, error)) << c.mentions;
        EXPECT_TRUE (error.contains (c.mentions)) << error;
    }
}

TEST (RenderDemoSession, IsDeterministicAndLeavesTheKeysUnderTheThresholdAlone)
{
    // Two separate calls must give byte-identical audio, so memcmp is used below rather than a
    // tolerance.
    const auto a = synthesiseDemoSession (6.0);
    const auto b = synthesiseDemoSession (6.0);
    ASSERT_GE (a.size(), 4u);
    ASSERT_LE (a.size(), 6u);

    juce::StringArray names;
    for (size_t i = 0; i < a.size(); ++i)
    {
        names.add (a[i].name);
        // 6 seconds at 48 kHz is 288000 samples, so the demo is always synthesised at 48 kHz.
        ASSERT_EQ (a[i].audio.getNumSamples(), 6 * 48000);
        for (int ch = 0; ch < a[i].audio.getNumChannels(); ++ch)
            EXPECT_EQ (0, std::memcmp (a[i].audio.getReadPointer (ch), b[i].audio.getReadPointer (ch),
                                       sizeof (float) * (size_t) a[i].audio.getNumSamples())) << a[i].name;
        EXPECT_LT (peakDb (a[i].audio), -1.0f) << a[i].name; // no clipping
        EXPECT_GT (rmsDb (a[i].audio), -45.0f) << a[i].name;  // and audible
    }

    for (auto* n : { "drums", "bass", "keys", "lead" })
        ASSERT_TRUE (names.contains (n)) << n;

    // Looks up a stem by name, because the order of the demo stems is not fixed by the test.
    auto stem = [&] (const char* n) -> const juce::AudioBuffer<float>& { return a[(size_t) names.indexOf (n)].audio; };

    // Alone, the keys stay below the default threshold and its knee (-18 dB, 6 dB wide);
    // the drums reach far above it.
    EXPECT_LT (peakDb (stem ("keys")), -21.5f);
    EXPECT_GT (peakDb (stem ("drums")), -6.0f);
}

// Renders of the same material with different settings share a scale unless one reduces far
// more, and a long title takes more lines instead of being cut off.
TEST (RenderPlot, FixedReductionScalesAndAWholeTitle)
{
    // The scale stays at 12 dB while the deepest reduction across all tracks is at most 12 dB.
    // Above that it steps up: 12.5 gives 24, 30 gives 48, and 80 stops at 60.
    struct Case { float deepestDb; float scaleDb; };
    for (auto c : { Case { 0.0f, 12.0f }, Case { 4.8f, 12.0f }, Case { 7.8f, 12.0f }, Case { 9.4f, 12.0f },
                    Case { 12.0f, 12.0f }, Case { 12.5f, 24.0f }, Case { 30.0f, 48.0f }, Case { 80.0f, 60.0f } })
    {
        const std::vector<PlotTrack> tracks { { "a", { 1.0f, c.deepestDb } }, { "b", { 0.5f } } };
        EXPECT_EQ (reductionScaleDb (tracks), c.scaleDb) << c.deepestDb;
    }

    const juce::String shortTitle ("ZQR: Threshold -24.0 dB");
    juce::String longTitle ("ZQR: Threshold -24.0 dB, Cohesion 100 %");
    // Six repeats make the title far wider than the plot, so it has to wrap.
    for (int i = 0; i < 6; ++i)
        longTitle << ", Advanced Send Controls On on stem " << i << ", Send to Sum 0 % on stem " << i;
    EXPECT_EQ (titleLines (shortTitle), 1);
    EXPECT_GE (titleLines (longTitle), 2);

    const std::vector<PlotTrack> tracks { { "drums", { 3.0f, 6.0f } } };
    const std::vector<float> level { -20.0f, -10.0f };
    // The longer title must make a taller image, which shows that wrapped lines add height instead
    // of being cut off.
    EXPECT_GT (drawGainReductionPlot (tracks, level, 0.01, longTitle).getHeight(),
               drawGainReductionPlot (tracks, level, 0.01, shortTitle).getHeight());
}
