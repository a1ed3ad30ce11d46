/*
 * Checks the Sum processor from the host's side: the parameter set, its order, ranges, defaults
 * and displayed texts, plus its identity, layouts, latency and saved state, and how a new instance
 * claims a bridge slot and picks a bus. Most tests use a SumRig, which prepares a processor with a
 * play head. Others build ZQRSumProcessor bare, so they can look at it before prepareToPlay or
 * watch what construction alone does. FakeSum objects stand for other running Sums and are created
 * before the Sum under test, so its construction already sees them.
 */
#include "SumRig.h"
#include "sum/SumParameters.h"

#include <gtest/gtest.h>

using namespace sumtest;

namespace
{
// One expected float parameter: its ID, its display name, the range fields start, end, interval
// and skew, and the default value read back before anything is set.
struct FloatSpec
{
    const char* id;
    const char* name;
    float start, end, interval, skew, defaultValue;
};

// Lists the thirteen float parameters. The other seven of the twenty are choices, switches and the
// bus, which ChoicesSwitchesAndBusDefaults checks. Note that the ID "unison" shows as "Cohesion"
// and "stereolink" as "LR Link".
const FloatSpec kFloatSpecs[] = {
    { "threshold", "Threshold", -60.0f, 0.0f, 0.1f, 1.0f, -18.0f },
    { "ratio", "Ratio", 1.0f, 20.0f, 0.1f, 0.5f, 4.0f },
    { "knee", "Knee", 0.0f, 24.0f, 0.1f, 1.0f, 6.0f },
    { "attack", "Attack", 0.03f, 100.0f, 0.01f, 0.3f, 10.0f },
    { "release", "Release", 10.0f, 2000.0f, 1.0f, 0.35f, 200.0f },
    { "collapse", "Collapse", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f },
    { "makeup", "Makeup", -12.0f, 24.0f, 0.1f, 1.0f, 0.0f },
    { "mix", "Mix", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f },
    { "unison", "Cohesion", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f },
    { "stereolink", "LR Link", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f },
    { "globaldethpf", "Global Detector HPF", 20.0f, 2000.0f, 1.0f, 0.3f, 20.0f },
    { "globaldetlpf", "Global Detector LPF", 200.0f, 20000.0f, 1.0f, 0.3f, 20000.0f },
    { "lag", "Lag", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f },
};
} // namespace

TEST (SumParameters, HostSeesTwentyParametersInLayoutOrder)
{
    SumRig rig;
    // The host order is the layout order, with the choice, switch and bus parameters placed
    // between the floats. Reordering the layout shifts each parameter's index and fails here.
    const char* expected[] = { "threshold", "ratio", "knee", "attack", "release", "autorelease", "collapse",
                               "makeup", "detector", "dist", "releasesync", "mix", "bus", "bypass", "null",
                               "unison", "stereolink", "globaldethpf", "globaldetlpf", "lag" };
    const auto& parameters = rig.sum->getParameters();
    ASSERT_EQ (parameters.size(), 20);
    for (int i = 0; i < 20; ++i)
    {
        // Every parameter must carry a parameter ID. The label must stay empty, because units
        // appear in the value texts instead, as the value-text cases show.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, expected[i]) << "position " << i;
        EXPECT_TRUE (withId->getLabel().isEmpty());
    }
}

TEST (SumParameters, FloatRangesAndDefaults)
{
    SumRig rig;
    for (const auto& spec : kFloatSpecs)
    {
        SCOPED_TRACE (spec.id);
        // A wrong parameter type for a float ID gives a null cast, and the assertion stops with
        // the ID in the scoped trace.
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (rig.sum->apvts.getParameter (spec.id));
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getName (64), spec.name);
        EXPECT_FLOAT_EQ (parameter->range.start, spec.start);
        EXPECT_FLOAT_EQ (parameter->range.end, spec.end);
        EXPECT_FLOAT_EQ (parameter->range.interval, spec.interval);
        EXPECT_FLOAT_EQ (parameter->range.skew, spec.skew);
        // get() right after construction reads the default, and EXPECT_FLOAT_EQ allows a few ULPs,
        // so float literals such as 0.03f compare.
        EXPECT_FLOAT_EQ (parameter->get(), spec.defaultValue);
    }
}

TEST (SumParameters, ChoicesSwitchesAndBusDefaults)
{
    SumRig rig;
    auto& state = rig.sum->apvts;
    // Casts the looked-up parameter to a choice; choices and getIndex are then read straight from
    // the result.
    auto choice = [&] (const char* id) { return dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (id)); };
    EXPECT_EQ (choice ("detector")->choices, juce::StringArray ({ "Peak", "RMS" }));
    EXPECT_EQ (choice ("dist")->choices, juce::StringArray ({ "Standard", "Adaptive", "Density", "Peer" }));
    EXPECT_EQ (choice ("releasesync")->choices,
               juce::StringArray ({ "Off", "1/32", "1/16", "1/8T", "1/8", "1/4T", "1/4" }));
    // Every choice starts on its first entry: Peak, Standard and Off.
    for (auto* id : { "detector", "dist", "releasesync" })
        EXPECT_EQ (choice (id)->getIndex(), 0) << id;

    // The three switches must be bool parameters, and all start false.
    for (auto* id : { "autorelease", "bypass", "null" })
    {
        auto* flag = dynamic_cast<juce::AudioParameterBool*> (state.getParameter (id));
        ASSERT_NE (flag, nullptr) << id;
        EXPECT_FALSE (flag->get()) << id;
    }
    EXPECT_EQ (state.getParameter ("null")->getName (64), "Null Test");
    EXPECT_EQ (state.getParameter ("autorelease")->getName (64), "Auto Release");

    // bus is an integer parameter over 0..15, which gives sixteen buses, and it reads 0 when no
    // other Sum holds a bus.
    auto* bus = dynamic_cast<juce::AudioParameterInt*> (state.getParameter ("bus"));
    ASSERT_NE (bus, nullptr);
    EXPECT_EQ (bus->getRange().getStart(), 0);
    EXPECT_EQ (bus->getRange().getEnd(), 15);
    EXPECT_EQ (bus->get(), 0);
}

TEST (SumParameters, ValueTextsAsTheHostShowsThem)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // Each case formats a plain value the way a host does. The cases pin the precision steps.
    // Attack keeps two decimals below 1 ms (0.50 ms) and one decimal from 1 ms. Release goes from
    // whole ms at 999 to seconds at 1000 (1.00 s). Mix rounds 62.4 to 62 %, while collapse keeps
    // 12.5 %. The HPF shows Off at its 20 Hz floor, and the LPF shows Off from 19900 Hz. Both
    // switch to kHz with two decimals, so 1200 gives 1.20 kHz.
    const Case cases[] = {
        { "threshold", -18.0f, "-18.0 dB" },  { "knee", 6.0f, "6.0 dB" },
        { "makeup", -3.5f, "-3.5 dB" },       { "ratio", 4.0f, "4.0:1" },
        { "attack", 0.5f, "0.50 ms" },        { "attack", 0.03f, "0.03 ms" },
        { "attack", 1.0f, "1.0 ms" },         { "attack", 10.0f, "10.0 ms" },
        { "release", 999.0f, "999 ms" },      { "release", 1000.0f, "1.00 s" },
        { "release", 1500.0f, "1.50 s" },     { "collapse", 12.5f, "12.5 %" },
        { "mix", 100.0f, "100 %" },           { "mix", 62.4f, "62 %" },
        { "unison", 0.0f, "0 %" },            { "stereolink", 50.0f, "50 %" },
        { "lag", 7.0f, "7 %" },               { "globaldethpf", 20.0f, "Off" },
        { "globaldethpf", 21.0f, "21 Hz" },   { "globaldethpf", 120.0f, "120 Hz" },
        { "globaldethpf", 1200.0f, "1.20 kHz" }, { "globaldetlpf", 19899.0f, "19.90 kHz" },
        { "globaldetlpf", 19900.0f, "Off" },  { "globaldetlpf", 20000.0f, "Off" },
        { "globaldetlpf", 8000.0f, "8.00 kHz" }, { "globaldetlpf", 450.0f, "450 Hz" },
    };

    SumRig rig;
    for (const auto& c : cases)
    {
        auto* parameter = rig.sum->apvts.getParameter (c.id);
        // A maximum length of 0 asks for the full text. The plain value goes to normalised first,
        // exactly as a host passes it.
        EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (c.value), 0), c.text) << c.id << " " << c.value;
    }
}

TEST (SumParameters, RatioSnapsToTenthsAndFavoursLowRatios)
{
    SumRig rig;
    auto* ratio = rig.sum->apvts.getParameter ("ratio");
    // 4.04 lies off the 0.1 grid, and the round trip through the normalised value snaps it to 4.0.
    EXPECT_FLOAT_EQ (ratio->convertFrom0to1 (ratio->convertTo0to1 (4.04f)), 4.0f);
    // Skew 0.5: the middle of the travel sits well below the middle of the range.
    EXPECT_LT (ratio->convertFrom0to1 (0.5f), 6.0f);
}

TEST (SumProcessor, IdentityAnswers)
{
    SumRig rig;
    auto& sum = *rig.sum;
    // Fixed answers a host reads on load: no MIDI, no tail, one unnamed program at index 0, buses
    // named Input and Output, and two input channels by default.
    EXPECT_EQ (sum.getName(), "ZQR Sum");
    EXPECT_FALSE (sum.acceptsMidi());
    EXPECT_FALSE (sum.producesMidi());
    EXPECT_FALSE (sum.hasEditor()); // the engine alone; the plug-in adds the editor
    EXPECT_EQ (sum.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (sum.getNumPrograms(), 1);
    EXPECT_EQ (sum.getCurrentProgram(), 0);
    EXPECT_TRUE (sum.getProgramName (0).isEmpty());
    EXPECT_EQ (sum.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (sum.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (sum.getTotalNumInputChannels(), 2);
}

TEST (SumProcessor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // Only the same mono or stereo set on both sides is accepted; mismatched widths, 5.1 and
    // disabled buses are refused.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },     { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },  { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false }, { Set::disabled(), Set::disabled(), false },
    };
    SumRig rig;
    for (const auto& c : cases)
    {
        // Each case builds a fresh layout with exactly one input bus and one output bus.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (rig.sum->checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (SumProcessor, LatencyAndReadLagFollowTheBlockSize)
{
    // Built bare so the latency can be read before prepareToPlay, where it is 2048. The numbers
    // put the latency at four blocks and the read lag at two: a block of 512 gives 2048 and 1024,
    // and a block of 256 gives 1024 and 512.
    ZQRSumProcessor sum;
    EXPECT_EQ (sum.getLatencySamples(), 2048);
    sum.prepareToPlay (44100.0, 512);
    EXPECT_EQ (sum.getLatencySamples(), 2048);
    EXPECT_EQ (sum.getReadLag(), 1024);
    sum.prepareToPlay (48000.0, 256);
    EXPECT_EQ (sum.getLatencySamples(), 1024);
    EXPECT_EQ (sum.getReadLag(), 512);
}

TEST (SumProcessor, ClaimsASlotAndTheGlobalSlotAndReleasesBoth)
{
    // Declared outside the inner scope, so the slot can be checked after both processors are
    // destroyed.
    int slot = -1;
    {
        ZQRSumProcessor first;
        ZQRSumProcessor second;
        // A Sum slot lies in 0..14. The first Sum also takes the global slot, and the second,
        // finding it taken, does not and gets a different slot.
        slot = first.getMySlot();
        EXPECT_GE (slot, 0);
        EXPECT_LT (slot, 15);
        EXPECT_TRUE (first.getOwnsGlobalSlot());
        EXPECT_FALSE (second.getOwnsGlobalSlot());
        EXPECT_NE (second.getMySlot(), slot);
    }
    // Leaving the scope destroyed both processors. getSlotInfo now returns false for the first
    // Sum's slot and for slot 15, which shows both claims were dropped.
    EXPECT_FALSE (audiobridge::getSlotInfo (slot, nullptr, nullptr, 0));
    EXPECT_FALSE (audiobridge::getSlotInfo (15, nullptr, nullptr, 0));
}

TEST (SumProcessor, StateRoundTripKeepsEveryValueIncludingBus)
{
    juce::MemoryBlock saved;
    {
        SumRig rig;
        // Each value is off its default and on its parameter's grid. dist 3 and releasesync 4 are
        // choice indices (Peer and 1/8), and bus 9 and null 1 cover the int and bool types.
        rig.set ("threshold", -31.5f);
        rig.set ("ratio", 7.3f);
        rig.set ("release", 1234.0f);
        rig.set ("dist", 3.0f);
        rig.set ("releasesync", 4.0f);
        rig.set ("bus", 9.0f);
        rig.set ("null", 1.0f);
        rig.set ("lag", 40.0f);
        rig.sum->getStateInformation (saved);
        // The saved block is JUCE binary XML with the root tag ZQRSum; a root tag of ZQRSend is
        // ignored on load, as ForeignOrBrokenStateIsIgnored shows.
        auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("ZQRSum"));
    }

    // A Sum already running on Bus 9 does not make the restored one move.
    FakeSum other (14, 9);
    // The restored Sum is constructed after the fake on bus 9 exists, so construction alone would
    // pick another bus. The restored bus must still read 9.
    SumRig restored;
    restored.sum->setStateInformation (saved.getData(), (int) saved.getSize());
    // Reads plain values through the raw atomics, not the normalised ones.
    auto value = [&] (const char* id) { return restored.sum->apvts.getRawParameterValue (id)->load(); };
    EXPECT_FLOAT_EQ (value ("threshold"), -31.5f);
    EXPECT_FLOAT_EQ (value ("ratio"), 7.3f);
    EXPECT_FLOAT_EQ (value ("release"), 1234.0f);
    EXPECT_FLOAT_EQ (value ("dist"), 3.0f);
    EXPECT_FLOAT_EQ (value ("releasesync"), 4.0f);
    EXPECT_FLOAT_EQ (value ("bus"), 9.0f);
    EXPECT_FLOAT_EQ (value ("null"), 1.0f);
    EXPECT_FLOAT_EQ (value ("lag"), 40.0f);
}

TEST (SumProcessor, ForeignOrBrokenStateIsIgnored)
{
    SumRig rig;
    // A value off its default, so a reset by any of the three loads below would show.
    rig.set ("threshold", -30.0f);

    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("ZQRSend"), foreign);
    const char garbage[] = "not a state";

    // Three loads that must change nothing: valid binary XML with another root tag, bytes that are
    // not binary XML, and a null pointer with size zero.
    rig.sum->setStateInformation (foreign.getData(), (int) foreign.getSize());
    rig.sum->setStateInformation (garbage, (int) sizeof (garbage));
    rig.sum->setStateInformation (nullptr, 0);
    EXPECT_FLOAT_EQ (rig.sum->apvts.getRawParameterValue ("threshold")->load(), -30.0f);
}

TEST (SumBusAssignment, NewSumComesUpOnTheLowestBusNoOtherSumUses)
{
    struct Case
    {
        std::vector<int> otherSumBuses;
        int expectedBus;
    };
    // Each case puts fakes on the listed buses before the Sum is built, and the expected bus is
    // the smallest one not listed. For example {1, 0, 5} leaves 2, and {0, 1, 2, 4} leaves 3,
    // whatever the order of the list.
    const Case cases[] = {
        { {}, 0 },
        { { 3 }, 0 },
        { { 0 }, 1 },
        { { 0, 1, 2, 4 }, 3 },
        { { 1, 0, 5 }, 2 },
    };
    for (const auto& c : cases)
    {
        std::vector<std::unique_ptr<FakeSum>> others;
        for (size_t i = 0; i < c.otherSumBuses.size(); ++i)
            others.push_back (std::make_unique<FakeSum> (14 - (int) i, c.otherSumBuses[i]));
        ZQRSumProcessor sum;
        EXPECT_EQ (sum.apvts.getRawParameterValue ("bus")->load(), (float) c.expectedBus)
            << "others on " << ::testing::PrintToString (c.otherSumBuses);
    }
}

TEST (SumBusAssignment, RunningSumsAreSeenOnlyAfterTheirFirstBlock)
{
    // first is prepared but has not yet processed a block, so the next Sum still picks bus 0.
    // After one block of first, the next Sum picks 1.
    SumRig first;
    ZQRSumProcessor beforeFirstBlock;
    EXPECT_EQ (beforeFirstBlock.apvts.getRawParameterValue ("bus")->load(), 0.0f);

    first.run (0, false);
    ZQRSumProcessor afterFirstBlock;
    EXPECT_EQ (afterFirstBlock.apvts.getRawParameterValue ("bus")->load(), 1.0f);
}

TEST (SumBusAssignment, TheMoveIsOneHostVisibleGesture)
{
    struct Recorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.add (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begun.add (index); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ended.add (index); }
        juce::Array<int> begun, changed, ended;
    };

    // With a fake on bus 0 the Sum comes up on bus 1 during construction, before the recorder is
    // attached, so only the two later calls are recorded.
    FakeSum other (14, 0);
    ZQRSumProcessor sum;
    Recorder recorder;
    sum.addListener (&recorder);
    // autoAssignFreeBus repeats bus 1 and moveToBus sets 6. Each call wraps its change in its own
    // begin and end gesture on the bus parameter, which gives two of each.
    sum.autoAssignFreeBus();
    sum.moveToBus (6);
    sum.removeListener (&recorder);

    const int busIndex = sum.apvts.getParameter ("bus")->getParameterIndex();
    // Already on the free Bus 1: the repeated assignment sets it again within a gesture.
    EXPECT_EQ (recorder.begun, juce::Array<int> ({ busIndex, busIndex }));
    EXPECT_EQ (recorder.ended, juce::Array<int> ({ busIndex, busIndex }));
    EXPECT_EQ (sum.apvts.getRawParameterValue ("bus")->load(), 6.0f);
}

TEST (SumBusAssignment, WithEveryBusAndSlotTakenTheSumStaysSilentOnItsBus)
{
    std::vector<std::unique_ptr<FakeSum>> others;
    // Sixteen fakes take first arguments 0 to 15, each on a different bus from 15 down to 0, so no
    // slot and no bus is left.
    for (int slot = 0; slot < 16; ++slot)
        others.push_back (std::make_unique<FakeSum> (slot, 15 - slot));

    SumRig rig;
    // No slot could be claimed, so slot() is -1, the global slot is not owned, and bus stays at
    // its default of 0.
    EXPECT_EQ (rig.slot(), -1);
    EXPECT_FALSE (rig.sum->getOwnsGlobalSlot());
    EXPECT_EQ (rig.sum->apvts.getRawParameterValue ("bus")->load(), 0.0f);

    // One block far into the timeline. Without a slot, the Sum's status atomics keep their initial
    // values, and every fake's first published value still reads 2.
    rig.run (100000);
    EXPECT_EQ (rig.sum->firstFreeBus.load(), -1) << "status keeps its initial value";
    EXPECT_FALSE (rig.sum->timelineValid.load());
    for (int slot = 0; slot < 16; ++slot)
        EXPECT_EQ (slotParams (slot)[0], 2.0f) << "nobody else's slot is touched";
}
