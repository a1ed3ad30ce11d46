/*
 * Checks the Send's parameters and processor shell: how each parameter prints its value, and the
 * parameters' order, names, defaults and ranges. It also checks what the processor reports to
 * hosts, which bus layouts it accepts, and how prepareToPlay sizes latency, delay and lag. Each
 * test builds its own processor. A global test environment, created before any test runs, provides
 * the bridge region named "send".
 */
#include "send/SendParameters.h"
#include "send/ZQRSendProcessor.h"
#include "support/BridgeTestRegion.h"

#include <gtest/gtest.h>

#include <ostream>

// Registered during static initialisation, so gtest sets the environment up before the first test
// and tears it down after the last; gtest owns it.
static auto* const bridgeRegion = ::testing::AddGlobalTestEnvironment (new zqrtest::BridgeTestRegion ("send"));

namespace
{
struct TextCase
{
    const char* id;
    float value;
    const char* expected;
};

std::ostream& operator<< (std::ostream& os, const TextCase& c) { return os << c.id << "=" << c.value; }

class SendParameterText : public ::testing::TestWithParam<TextCase> {};

TEST_P (SendParameterText, ShowsTheValueAsUsersReadIt)
{
    ZQRSendProcessor proc;
    const auto& c = GetParam();
    auto* p = proc.getParameterTree().getParameter (c.id);
    ASSERT_NE (p, nullptr);
    // Converts the plain value to 0..1 as a host would, then asks for the text there, so range
    // snapping and text formatting are tested together.
    EXPECT_EQ (p->getText (p->convertTo0to1 (c.value), 64), juce::String (c.expected));
}

// Edge cases: the HPF at 20 Hz and the LPF at 19.9 kHz or above read Off. From 1 kHz up,
// frequencies show in kHz with two decimals. Percent halves go to the even neighbour in these
// cases (2.5 to 2, 3.5 to 4).
INSTANTIATE_TEST_SUITE_P (Texts, SendParameterText,
                          ::testing::Values (TextCase { "inputtrim", -3.5f, "-3.5 dB" },
                                             TextCase { "inputtrim", 0.0f, "0.0 dB" },
                                             TextCase { "inputtrim", 24.0f, "24.0 dB" },
                                             TextCase { "dethpf", 20.0f, "Off" },
                                             TextCase { "dethpf", 21.0f, "21 Hz" },
                                             TextCase { "dethpf", 999.0f, "999 Hz" },
                                             TextCase { "dethpf", 1500.0f, "1.50 kHz" },
                                             TextCase { "detlpf", 19899.0f, "19.90 kHz" },
                                             TextCase { "detlpf", 19900.0f, "Off" },
                                             TextCase { "detlpf", 200.0f, "200 Hz" },
                                             TextCase { "stereolink", 2.5f, "2 %" },
                                             TextCase { "stereolink", 3.5f, "4 %" },
                                             TextCase { "drywet", 99.6f, "100 %" },
                                             TextCase { "sendtosum", 0.0f, "0 %" },
                                             TextCase { "bus", 7.0f, "7" },
                                             TextCase { "bypass", 1.0f, "On" },
                                             TextCase { "advanced", 0.0f, "Off" }));

TEST (SendParameterTextDirect, HandlesValuesBetweenTheSteps)
{
    // Values a host may send without snapping: thresholds and half-way rounding.
    EXPECT_EQ (sendparams::hpfText (20.4f), "Off");
    // Just past 20.5 rounds up to 21 and leaves the Off region.
    EXPECT_EQ (sendparams::hpfText (20.6f), "21 Hz");
    EXPECT_EQ (sendparams::percentText (0.5f), "0 %");
    EXPECT_EQ (sendparams::percentText (1.5f), "2 %");
    // A tiny negative trim rounds to zero and prints without a minus sign.
    EXPECT_EQ (sendparams::trimText (-0.04f), "0.0 dB");
}

TEST (SendParameterLayout, HasTheNineParametersInOrderWithTheirDefaults)
{
    ZQRSendProcessor proc;
    struct Expected
    {
        const char* id;
        const char* name;
        float defaultValue;
    };
    const Expected expected[] = { { "inputtrim", "Input Trim", 0.0f },     { "dethpf", "Detector HPF", 20.0f },
                                  { "detlpf", "Detector LPF", 20000.0f },  { "stereolink", "LR Link", 100.0f },
                                  { "drywet", "Dry/Wet", 100.0f },         { "sendtosum", "Send to Sum", 100.0f },
                                  { "bus", "Bus", 0.0f },                  { "bypass", "Bypass", 0.0f },
                                  { "advanced", "Advanced Send Controls", 0.0f } };

    const auto& params = proc.getParameters();
    // Exactly nine parameters; the loop below relies on this index order.
    ASSERT_EQ (params.size(), 9);
    for (int i = 0; i < 9; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), expected[i].id);
        EXPECT_EQ (p->getName (64), expected[i].name);
        EXPECT_EQ (p->getVersionHint(), 0);
        // Defaults are compared in plain units, after converting the normalised default back.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), expected[i].defaultValue, 1e-3f) << expected[i].id;
        EXPECT_TRUE (p->getLabel().isEmpty());
    }

    auto* hpf = dynamic_cast<juce::RangedAudioParameter*> (params[1]);
    // The HPF range has skew 0.3 and whole-Hz steps; the trim range starts at -24 dB with 0.1 dB
    // steps.
    EXPECT_FLOAT_EQ (hpf->getNormalisableRange().skew, 0.3f);
    EXPECT_FLOAT_EQ (hpf->getNormalisableRange().interval, 1.0f);
    auto* trim = dynamic_cast<juce::RangedAudioParameter*> (params[0]);
    EXPECT_FLOAT_EQ (trim->getNormalisableRange().start, -24.0f);
    EXPECT_FLOAT_EQ (trim->getNormalisableRange().interval, 0.1f);
}

TEST (SendProcessorShell, DeclaresWhatHostsAsk)
{
    ZQRSendProcessor proc;
    EXPECT_EQ (proc.getName(), "ZQR Send");
    // Before prepareToPlay, the latency already reads 2048, the figure for 48 kHz and 512-sample
    // blocks.
    EXPECT_EQ (proc.getLatencySamples(), 2048);
    EXPECT_FALSE (proc.acceptsMidi());
    EXPECT_FALSE (proc.producesMidi());
    EXPECT_EQ (proc.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (proc.getNumPrograms(), 1);
    EXPECT_FALSE (proc.hasEditor()); // the engine alone; the plug-in adds the editor
    // The feed identity lies in 1..65535 and is mirrored into the state tree's feedIdentity
    // property.
    EXPECT_GE (proc.getFeedIdentity(), 1);
    EXPECT_LE (proc.getFeedIdentity(), 65535);
    EXPECT_EQ ((int) proc.getParameterTree().state.getProperty ("feedIdentity"), proc.getFeedIdentity());
    EXPECT_GE (proc.getSlot(), 0);
    // Valid slot indices are 0 through 14.
    EXPECT_LT (proc.getSlot(), 15);
}

struct LayoutCase
{
    juce::AudioChannelSet in, out;
    bool supported;
};

TEST (SendProcessorShell, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    // Only matching mono or stereo layouts pass. Mismatched, surround or disabled-input layouts
    // fail, as does a layout with no input bus.
    const LayoutCase cases[] = { { Set::mono(), Set::mono(), true },          { Set::stereo(), Set::stereo(), true },
                                 { Set::mono(), Set::stereo(), false },       { Set::stereo(), Set::mono(), false },
                                 { Set::create5point1(), Set::create5point1(), false },
                                 { Set::disabled(), Set::stereo(), false } };
    ZQRSendProcessor proc;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (proc.isBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }

    juce::AudioProcessor::BusesLayout noInput;
    noInput.outputBuses.add (Set::stereo());
    EXPECT_FALSE (proc.isBusesLayoutSupported (noInput));
}

struct PrepareCase
{
    double rate;
    int block;
    int latency, delayLength, lagLength;
};

TEST (SendPrepare, SizesLatencyDelayAndLagForTheRateAndBlock)
{
    // Worked sizes: latency is four blocks (4 × 512 = 2048). The delay line adds one block and 8
    // samples (2048 + 512 + 8 = 2568). The lag buffer holds 0.2 s plus one sample (48000 × 0.2 + 1
    // = 9601; 44100 gives 8821). A rate of 0 falls back to the 48 kHz figures.
    const PrepareCase cases[] = { { 48000.0, 512, 2048, 2568, 9601 },
                                  { 0.0, 512, 2048, 2568, 9601 },
                                  { 44100.0, 256, 1024, 1288, 8821 },
                                  { 96000.0, 64, 256, 328, 19201 } };
    for (const auto& c : cases)
    {
        ZQRSendProcessor proc;
        proc.prepareToPlay (c.rate, c.block);
        EXPECT_EQ (proc.getLatencySamples(), c.latency) << c.rate << "/" << c.block;
        EXPECT_EQ (proc.getDelayLength(), c.delayLength) << c.rate << "/" << c.block;
        EXPECT_EQ (proc.getLagLength(), c.lagLength) << c.rate << "/" << c.block;
    }
}
} // namespace
