/*
 * Tests the render host's parts that need no loaded plug-in: the CLAP transport, the block
 * scheduler, parameter requests, the command line and level measurement. The transport it reports
 * for each block must map back to exactly that sample and the right beat and bar. The scheduler
 * shuffles the order in which instances process each block. Parameter requests are parsed from
 * "--sum" and "--send" text and then resolved against a plug-in's parameter list. The command-line
 * parser and help text are checked, as is the measurement of levels and gain reduction. The
 * parameter tests use lists built here in place of a plug-in's own, and parsesChoice plays the
 * plug-in's text-to-value call. Each test builds its own objects, so nothing carries over between
 * tests.
 */
#include "tools/zqr-render/BlockScheduler.h"
#include "tools/zqr-render/CommandLine.h"
#include "tools/zqr-render/LevelAnalysis.h"
#include "tools/zqr-render/ParameterRequests.h"
#include "tools/clap-host/Transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <set>

using namespace zqrrender;

// ---------------------------------------------------------------------------------------
// Transport: plug-ins recover the timeline sample from seconds; an off-by-one here would
// shift every bridge exchange by a sample.

TEST (RenderTransport, SecondsTimelineGivesBackTheBlockPosition)
{
    const double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    // The positions include block edges (255 and 256) and the last sample of three hours at 48 kHz
    // (518,399,999). This checks the seconds round trip where floating-point error is largest.
    const int64_t positions[] = { 0, 1, 255, 256, 44099, 1234567, (int64_t) 48000 * 3600 * 3 - 1 };

    for (double rate : rates)
        for (int64_t pos : positions)
        {
            claphost::TransportSettings s;
            s.sampleRate = rate;
            const auto t = claphost::playingTransport (s, pos);
            // Both truncation and rounding must return pos. So the seconds value may sit neither a
            // hair below the sample, which would truncate to pos - 1, nor half a sample away from
            // it.
            EXPECT_EQ (claphost::truncatedSamplePosition (t, rate), pos) << rate << " Hz, sample " << pos;
            EXPECT_EQ (claphost::roundedSamplePosition (t, rate), pos) << rate << " Hz, sample " << pos;
            EXPECT_TRUE ((t.flags & CLAP_TRANSPORT_IS_PLAYING) && (t.flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE));
        }
}

TEST (RenderTransport, BeatsAndBarsFollowTheTempo)
{
    claphost::TransportSettings s;
    s.sampleRate = 48000.0;
    s.tempo = 120.0;
    // 240000 samples at 48 kHz is 5 seconds, and 120 bpm is 2 beats a second, so the position is
    // 10 beats. Bars count from zero in four-beat bars, so beat 10 falls in bar 2, which starts at
    // beat 8.
    const auto t = claphost::playingTransport (s, 48000 * 5); // 5 s = 10 beats = bar 2
    // CLAP beat positions are fixed point, scaled by CLAP_BEATTIME_FACTOR.
    EXPECT_NEAR ((double) t.song_pos_beats / CLAP_BEATTIME_FACTOR, 10.0, 1.0e-6);
    EXPECT_EQ (t.bar_number, 2);
    EXPECT_NEAR ((double) t.bar_start / CLAP_BEATTIME_FACTOR, 8.0, 1.0e-9);
    EXPECT_EQ (t.tempo, 120.0);
}

// ---------------------------------------------------------------------------------------
// Block order: each block a full permutation, not always the same, reproducible.

TEST (RenderBlockScheduler, OrdersArePermutationsThatVaryAndRepeatPerSeed)
{
    // a and b share the default seed, so they must give identical orders; other uses seed 42.
    BlockScheduler a (6), b (6), other (6, 42);
    std::set<std::vector<int>> seen;
    bool differsFromOtherSeed = false;

    for (int block = 0; block < 200; ++block)
    {
        const auto order = a.nextOrder();
        auto sorted = order;
        std::sort (sorted.begin(), sorted.end());
        // Sorting each order must give 0 to 5 exactly, so no instance is skipped or run twice in a
        // block.
        ASSERT_EQ (sorted, (std::vector<int> { 0, 1, 2, 3, 4, 5 }));
        EXPECT_EQ (order, b.nextOrder());
        differsFromOtherSeed |= order != other.nextOrder();
        seen.insert (order);
    }

    // More than 50 distinct orders out of the 720 possible in 200 blocks shows the scheduler
    // shuffles rather than cycling through a few orders.
    EXPECT_GT (seen.size(), 50u);
    EXPECT_TRUE (differsFromOtherSeed);
}

// Small sessions too (one stem is one Send and the Sum): every order comes up.
TEST (RenderBlockScheduler, SmallSessionsSeeEveryOrder)
{
    struct Row { int instances; size_t orders; };
    // For n instances there are n! orders, so 0 and 1 instance give one order, 2 give 2 and 3 give
    // 6. With a fixed default seed, 100 blocks give the same result on every run.
    for (const auto& row : { Row { 0, 1 }, Row { 1, 1 }, Row { 2, 2 }, Row { 3, 6 } })
    {
        BlockScheduler scheduler (row.instances);
        std::set<std::vector<int>> seen;
        for (int block = 0; block < 100; ++block)
            seen.insert (scheduler.nextOrder());
        EXPECT_EQ (seen.size(), row.orders) << row.instances << " instances";
        // With 0 instances the only order is the empty vector.
        EXPECT_EQ (seen.begin()->size(), (size_t) row.instances);
    }
}

// ---------------------------------------------------------------------------------------
// Parameter requests: syntax, then checks against a plug-in's own list.

namespace
{
// The Sum fixture has threshold from -60 to 0 with default -18, unison from 0 to 100, stepped bus
// from 0 to 15, stepped bypass from 0 to 1, stepped dist from 0 to 3, and a read-only meter. Each
// id comes from clapIdForParameterId of its key, so a lookup by key and by id agree.
std::vector<ParameterInfo> fixtureParameters()
{
    auto make = [] (const char* key, const char* name, double lo, double hi, double def, bool stepped)
    {
        ParameterInfo p;
        p.id = clapIdForParameterId (key);
        p.key = key;
        p.name = name;
        p.minValue = lo;
        p.maxValue = hi;
        p.defaultValue = def;
        p.flags = CLAP_PARAM_IS_AUTOMATABLE | (stepped ? CLAP_PARAM_IS_STEPPED : 0u);
        return p;
    };
    auto meter = make ("grmeter", "Gain Reduction", 0, 60, 0, false);
    meter.flags |= CLAP_PARAM_IS_READONLY;   // a meter: nothing a user can set
    return { make ("threshold", "Threshold", -60, 0, -18, false), make ("unison", "Cohesion", 0, 100, 0, false),
             make ("bus", "Bus", 0, 15, 0, true), make ("bypass", "Bypass", 0, 1, 0, true),
             make ("dist", "Distribution", 0, 3, 0, true), meter };
}

// The Send fixture has only ids, keys and names, because it is used only for caption matching.
std::vector<ParameterInfo> fixtureSendParameters()
{
    auto make = [] (const char* key, const char* name)
    {
        ParameterInfo p;
        p.id = clapIdForParameterId (key);
        p.key = key;
        p.name = name;
        return p;
    };
    return { make ("dethpf", "Detector HPF"), make ("stereolink", "LR Link"), make ("drywet", "Dry/Wet"),
             make ("sendtosum", "Send to Sum"), make ("inputtrim", "Input Trim") };
}

// Plays the plug-in's text-to-value call. "Adaptive" for dist gives 1. "-inf" for threshold is
// accepted but gives a value that is not finite, which resolveParameter must still refuse.
// Anything else is declined, which leaves the number parsing to resolveParameter.
bool parsesChoice (clap_id id, const juce::String& text, double& v)
{
    if (id == clapIdForParameterId ("dist") && text == "Adaptive") { v = 1; return true; }
    // A plug-in's text parser that answers, but with no usable number.
    if (id == clapIdForParameterId ("threshold") && text == "-inf") { v = -std::numeric_limits<double>::infinity(); return true; }
    return false;
}
} // namespace

TEST (RenderParameterRequests, SyntaxIsChecked)
{
    struct Case { const char* text; bool forSend; bool ok; int track; const char* id; const char* value; };
    // Without a "track:" prefix the track is 0. A prefix of 0 or a non-number is refused, so
    // explicit tracks start at 1. Spaces around the id and value are trimmed, spaces inside an id
    // are kept, and a ';' in an id is refused.
    const Case cases[] = {
        { "threshold=-24", false, true, 0, "threshold", "-24" },
        { " ratio = 4 ", false, true, 0, "ratio", "4" },
        { "2:sendtosum=60", true, true, 2, "sendtosum", "60" },
        { "sendtosum=60", true, true, 0, "sendtosum", "60" },
        { "threshold", false, false, 0, "", "" },
        { "=5", false, false, 0, "", "" },
        { "threshold=", false, false, 0, "", "" },
        { "0:sendtosum=60", true, false, 0, "", "" },
        { "x:sendtosum=60", true, false, 0, "", "" },
        { "thr;eshold=3", false, false, 0, "", "" },
        { "2:SUM DRIVE=60", true, true, 2, "SUM DRIVE", "60" },   // editor captions may hold spaces
        { "DRY/WET=50", true, true, 0, "DRY/WET", "50" },
    };

    for (auto& c : cases)
    {
        ParameterRequest r;
        juce::String error;
        // On failure only a non-empty error is required; the request's fields are not checked.
        EXPECT_EQ (parseParameterRequest (c.text, c.forSend, r, error), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ (r.track, c.track) << c.text;
            EXPECT_EQ (r.id, juce::String (c.id)) << c.text;
            EXPECT_EQ (r.valueText, juce::String (c.value)) << c.text;
        }
        else
            EXPECT_TRUE (error.isNotEmpty()) << c.text;
    }
}

TEST (RenderParameterRequests, ValuesAreCheckedAgainstThePluginsList)
{
    struct Case { const char* id; const char* value; bool ok; double expected; const char* errorMentions; };
    // Range ends are inclusive, so -60 and 0 pass while -60.5 and 3 fail. Text that is not a
    // number, including "nan", gets the range in its error. Stepped parameters need whole numbers.
    // Switch words are accepted in any case, but only for switches such as bypass.
    const Case cases[] = {
        { "threshold", "-24", true, -24, "" },
        { "threshold", "0", true, 0, "" },
        { "threshold", "-60", true, -60, "" },
        { "threshold", "3", false, 0, "-60 .. 0" },
        { "threshold", "-60.5", false, 0, "-60 .. 0" },
        { "threshold", "loud", false, 0, "-60 .. 0" },
        { "threshold", "nan", false, 0, "-60 .. 0" },
        { "unison", "100", true, 100, "" },
        { "Cohesion", "50", true, 50, "" },      // display name accepted
        { "bus", "3", true, 3, "" },
        { "bus", "2.5", false, 0, "whole numbers" },
        { "bus", "16", false, 0, "0 .. 15" },
        { "bypass", "on", true, 1, "" },
        { "bypass", "off", true, 0, "" },
        { "bypass", "Yes", true, 1, "" },
        { "bypass", "true", true, 1, "" },
        { "bypass", "no", true, 0, "" },
        { "bypass", "FALSE", true, 0, "" },
        { "bus", "on", false, 0, "needs a number" },   // words only for switches
        { "threshold", "-inf", false, 0, "needs a number" },
        { "dist", "Adaptive", true, 1, "" },     // through the plug-in's own text parser
        { "cohesion2", "1", false, 0, "valid ids: threshold, unison, bus, bypass, dist" },
        { "ratio", "4", false, 0, "unknown ZQR Sum parameter \"ratio\"" },
    };

    const auto params = fixtureParameters();

    for (auto& c : cases)
    {
        ParameterRequest r;
        r.id = c.id;
        r.valueText = c.value;
        ResolvedParameter out;
        juce::String error;
        // The plug-in name passed here is what the unknown-id error names.
        const bool ok = resolveParameter (params, r, "ZQR Sum", parsesChoice, out, error);
        EXPECT_EQ (ok, c.ok) << c.id << "=" << c.value << ": " << error;
        if (ok)
        {
            EXPECT_DOUBLE_EQ (out.value, c.expected) << c.id;
            // A request by display name, such as "Cohesion", must resolve to the same CLAP id that
            // findParameter gives for that text.
            EXPECT_EQ (out.id, findParameter (params, c.id)->id);
        }
        else
            EXPECT_TRUE (error.contains (c.errorMentions)) << error;
    }
}

// What a user reads off an editor names the same parameter as its ID; a caption the plug-in
// does not have stays unknown.
TEST (RenderParameterRequests, EditorCaptionsNameTheirParameters)
{
    struct Case { bool send; const char* typed; const char* expectedKey; };
    // Captions match regardless of case and by abbreviation, such as "thr" and "D/W". Sum and Send
    // are searched in separate lists, so one plug-in's caption never finds the other's parameter.
    const Case cases[] = {
        { false, "THRESH", "threshold" },  { false, "thr", "threshold" }, { false, "Law", "dist" },
        { false, "COLL", "" },             // the fixture Sum has no Collapse
        { false, "SUM DRIVE", "" },        // a Send's caption is not the Sum's
        { true, "SUM DRIVE", "sendtosum" }, { true, "to sum", "sendtosum" }, { true, "DRIVE", "sendtosum" },
        { true, "LINK", "stereolink" },    { true, "LR Link", "stereolink" }, { true, "D/W", "drywet" },
        { true, "HPF", "dethpf" },         { true, "TRIM", "inputtrim" },   { true, "sendtosum", "sendtosum" },
        { true, "THRESH", "" },
    };
    const auto sum = fixtureParameters();
    const auto send = fixtureSendParameters();

    for (auto& c : cases)
    {
        const auto* found = findParameter (c.send ? send : sum, c.typed);
        // Keys are compared rather than pointers, so an empty expected key means that nothing was
        // found.
        EXPECT_EQ (found != nullptr ? parameterKey (*found) : juce::String(), juce::String (c.expectedKey))
            << (c.send ? "Send " : "Sum ") << c.typed;
    }
}

TEST (RenderParameterRequests, KeyFallsBackToTheFoldedDisplayName)
{
    // The key comes from key if set. If not, it comes from the module's last part when that is
    // plain lower case. If not, it comes from the name folded to lower-case letters, so "LR Link"
    // gives "lrlink".
    ParameterInfo p;
    p.name = "LR Link";
    EXPECT_EQ (parameterKey (p), "lrlink");
    p.module = "Stereo/lrlinkage";
    EXPECT_EQ (parameterKey (p), "lrlinkage") << "a plain lower-case module tail is the plug-in's own ID";
    // This module's last part has capitals and a space, so the name is used instead.
    p.module = "Stereo/LR Link";
    EXPECT_EQ (parameterKey (p), "lrlink");
    p.key = "stereolink";
    EXPECT_EQ (parameterKey (p), "stereolink");
    // The char* and juce::String forms must hash a key to the same id.
    EXPECT_EQ (clapIdForParameterId ("threshold"), clapIdForParameterId (juce::String ("threshold")));
    EXPECT_NE (clapIdForParameterId ("threshold"), clapIdForParameterId ("ratio"));
}

// --list-params and the valid IDs named for a mistyped one show only what a user can set.
TEST (RenderParameterRequests, ReadOnlyParametersAreNeitherListedNorOffered)
{
    const auto params = fixtureParameters();
    // The listing shows each range and default but leaves out the read-only meter.
    const auto text = describeParameters (params);
    EXPECT_TRUE (text.contains ("threshold"));
    EXPECT_TRUE (text.contains ("-60 .. 0"));
    EXPECT_TRUE (text.contains ("default -18"));
    EXPECT_FALSE (text.contains ("grmeter"));

    ParameterRequest r;
    // A misspelt id must get the list of valid ids, and that list must leave out the meter too.
    r.id = "treshold";
    r.valueText = "1";
    ResolvedParameter out;
    juce::String error;
    ASSERT_FALSE (resolveParameter (params, r, "ZQR Sum", parsesChoice, out, error));
    EXPECT_TRUE (error.contains ("threshold")) << error;
    EXPECT_FALSE (error.contains ("grmeter")) << error;
}

// ---------------------------------------------------------------------------------------
// Command line.

TEST (RenderCommandLine, GoodLinesParse)
{
    RenderOptions o;
    juce::String error;
    // One call mixes options, stems and output. The relative "-o out" is resolved against the
    // working directory, and bus is optional, hence the dereference.
    ASSERT_TRUE (parseCommandLine ({ "--sum", "threshold=-24", "--send", "2:sendtosum=60", "--bus", "3", "--block", "512",
                                     "--quiet", "a.wav", "b.wav", "-o", "out" }, o, error)) << error;
    EXPECT_EQ (o.sumParameters.size(), 1u);
    EXPECT_EQ (o.sendParameters.size(), 1u);
    EXPECT_EQ (o.sendParameters[0].track, 2);
    EXPECT_EQ (*o.bus, 3);
    EXPECT_EQ (o.blockSize, 512);
    EXPECT_TRUE (o.quiet);
    EXPECT_EQ (o.stemPaths, juce::StringArray ({ "a.wav", "b.wav" }));
    EXPECT_EQ (o.outputFolder, juce::File::getCurrentWorkingDirectory().getChildFile ("out"));

    // "--name=value" is the second form, here for --block.
    ASSERT_TRUE (parseCommandLine ({ "--demo", "--block=128", "-o", "x" }, o, error)) << error;
    EXPECT_TRUE (o.demo);
    EXPECT_EQ (o.blockSize, 128);

    // Writing demo stems needs no "-o" folder.
    ASSERT_TRUE (parseCommandLine ({ "--demo-stems", "d", "--demo-length", "6" }, o, error)) << error;
    EXPECT_DOUBLE_EQ (o.demoSeconds, 6.0);
}

TEST (RenderCommandLine, BadLinesAreRefusedWithAReason)
{
    // Each line has exactly one fault: output or stems missing, --demo given together with stems,
    // bus outside 0 to 15, a block of 8 or not a number, a parameter with no value, Send track 0,
    // an unknown option, "-o" with no value, stems together with --demo-stems, or tempo 0.
    const juce::StringArray cases[] = {
        { "a.wav" },                                   // no output
        { "-o", "out" },                               // no stems
        { "--demo", "a.wav", "-o", "out" },
        { "--bus", "16", "a.wav", "-o", "out" },
        { "--bus", "-1", "a.wav", "-o", "out" },
        { "--block", "8", "a.wav", "-o", "out" },
        { "--block", "abc", "a.wav", "-o", "out" },
        { "--sum", "threshold", "a.wav", "-o", "out" },
        { "--send", "0:bus=1", "a.wav", "-o", "out" },
        { "--frobnicate", "a.wav", "-o", "out" },
        { "a.wav", "-o" },
        { "--demo-stems", "d", "a.wav" },
        { "--tempo", "0", "a.wav", "-o", "out" },
    };

    for (auto& args : cases)
    {
        RenderOptions o;
        juce::String error;
        EXPECT_FALSE (parseCommandLine (args, o, error)) << args.joinIntoString (" ");
        EXPECT_TRUE (error.isNotEmpty());
    }
}

// Each numeric option takes both ends of its range and nothing past them; each value lands in
// its own field, given as "--name value" or "--name=value".
TEST (RenderCommandLine, ValuesReachTheirFieldsAndRangesIncludeTheirEnds)
{
    // Each row's args come before the shared "a.wav -o out". holds checks the one field that the
    // option should set.
    struct Row { juce::StringArray args; bool ok; std::function<bool (const RenderOptions&)> holds; };
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // Accepted ranges are bus 0 to 15, block 16 to 4096 and tempo 20 to 400, with both ends
    // included. demoSeconds stays at its default of 20 whatever the tempo, so --tempo writes only
    // its own field.
    const Row rows[] = {
        { { "--bus", "0" },            true,  [] (auto& o) { return o.bus == 0; } },
        { { "--bus=15" },              true,  [] (auto& o) { return o.bus == 15; } },
        { { "--block", "16" },         true,  [] (auto& o) { return o.blockSize == 16; } },
        { { "--block", "4096" },       true,  [] (auto& o) { return o.blockSize == 4096; } },
        { { "--block", "4097" },       false, nullptr },
        { { "--tempo", "20" },         true,  [] (auto& o) { return o.tempo == 20.0 && o.demoSeconds == 20.0; } },
        { { "--tempo=400" },           true,  [] (auto& o) { return o.tempo == 400.0; } },
        { { "--tempo", "137.5" },      true,  [] (auto& o) { return o.tempo == 137.5 && o.demoSeconds == 20.0; } },
        { { "--tempo", "400.5" },      false, nullptr },
        { { "--tempo", "120.5.5" },    false, nullptr },
        { { "--plugins", "p" },        true,  [cwd] (auto& o) { return o.pluginFolder == cwd.getChildFile ("p") && o.demoStemsFolder == juce::File(); } },
        { { "--plugins=" },            false, nullptr },
    };

    for (const auto& row : rows)
    {
        auto args = row.args;
        args.addArray ({ "a.wav", "-o", "out" });
        RenderOptions o;
        juce::String error;
        EXPECT_EQ (parseCommandLine (args, o, error), row.ok) << args.joinIntoString (" ") << ": " << error;
        if (row.ok)
            EXPECT_TRUE (row.holds (o)) << args.joinIntoString (" ");
    }

    // Both ends of the demo length, 1 and 600 seconds, are accepted.
    for (const auto& row : { std::pair<const char*, double> { "1", 1.0 }, { "600", 600.0 } })
    {
        RenderOptions o;
        juce::String error;
        EXPECT_TRUE (parseCommandLine ({ "--demo-stems", "d", "--demo-length", row.first }, o, error)) << error;
        EXPECT_EQ (o.demoSeconds, row.second);
    }
}

// --help and --list-params need no stems and no output folder.
TEST (RenderCommandLine, HelpAndListingStandAlone)
{
    RenderOptions o;
    juce::String error;
    // Each flag alone is a full command line, and the two calls share o.
    EXPECT_TRUE (parseCommandLine ({ "--list-params" }, o, error)) << error;
    EXPECT_TRUE (o.listParameters);
    EXPECT_TRUE (parseCommandLine ({ "-h" }, o, error)) << error;
    EXPECT_TRUE (o.help);
}

TEST (RenderCommandLine, HelpDocumentsEveryOption)
{
    // Besides the options, the help text must describe report.json and the exit codes.
    for (auto* option : { "--sum", "--send", "--bus", "--block", "--tempo", "--plugins", "--output", "--quiet", "--demo",
                          "--demo-length", "--demo-stems", "--list-params", "--help", "report.json", "Exit codes" })
        EXPECT_TRUE (helpText().contains (option)) << option;
}

// ---------------------------------------------------------------------------------------
// Levels: reduction is the drop from input to aligned output, judged where there is input.

TEST (RenderLevels, ReductionFollowsTheAppliedGainAndSkipsSilence)
{
    const double sr = 48000.0;
    const int n = 48000;
    juce::AudioBuffer<float> in (2, n), out (2, n);
    in.clear();

    // First half: a tone; second half silent. Output: -6 dB for the first quarter, -12 dB after.
    for (int i = 0; i < n / 2; ++i)
        for (int ch = 0; ch < 2; ++ch)
            in.setSample (ch, i, 0.5f * std::sin (0.05f * (float) i));

    out.makeCopyOf (in);
    out.applyGain (0, n / 4, juce::Decibels::decibelsToGain (-6.0f));
    out.applyGain (n / 4, n - n / 4, juce::Decibels::decibelsToGain (-12.0f));

    // Reduction is judged only where there is input. It is 6 dB for a quarter and 12 dB for the
    // other judged quarter, so the average is about 9 dB. The input peak of 0.5 is about -6.02 dB,
    // and -6 dB of gain brings the output to about -12 dB. One second gives 100 reduction values.
    const auto t = measureTrack (in, out, sr);
    EXPECT_NEAR (t.maxReductionDb, 12.0f, 0.05f);
    EXPECT_NEAR (t.averageReductionDb, 9.0f, 0.7f);
    EXPECT_NEAR (t.peakInDb, -6.02f, 0.05f);
    EXPECT_NEAR (t.peakOutDb, -12.04f, 0.05f);
    EXPECT_NEAR (t.rmsInDb - t.rmsOutDb, 9.0f, 1.0f);
    EXPECT_EQ (t.reduction.size(), 100u);
    EXPECT_FLOAT_EQ (t.reduction.back(), 0.0f); // silent input is not judged

    juce::AudioBuffer<float> silent (2, n);
    silent.clear();
    // A silent output clamps the reduction to kMaxReductionDb and the peak to kFloorDb instead of
    // giving infinite values.
    const auto muted = measureTrack (in, silent, sr);
    EXPECT_FLOAT_EQ (muted.maxReductionDb, kMaxReductionDb);
    EXPECT_FLOAT_EQ (muted.peakOutDb, kFloorDb);

    // Identical input and output must show no reduction at all.
    const auto untouched = measureTrack (in, in, sr);
    EXPECT_FLOAT_EQ (untouched.maxReductionDb, 0.0f);
    EXPECT_NEAR (untouched.averageReductionDb, 0.0f, 1.0e-4f);
}
