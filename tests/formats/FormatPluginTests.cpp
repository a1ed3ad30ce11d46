// The LV2 and VST3 bundles through their own host interfaces, against the CLAP files:
// identities, parameters, latency, state, and one group across all three formats.

#include "bridge/AudioBridge.h"
#include "bridge/SlotConventions.h"
#include "bridge/TrackNames.h"
#include "tests/formats/BridgePositions.h"
#include "tests/formats/FormatDeliverables.h"
#include "tests/formats/host/Lv2TestHost.h"
#include "tools/vst3-host/Vst3TestHost.h"
#include "tests/plugin/GroupScenario.h"
#include "ZQRVersion.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace zqrtest;

namespace
{
class FormatDeliverable : public ::testing::TestWithParam<const Deliverable*>
{
protected:
    static void SetUpTestSuite() { group::isolateUserSettings(); }
    const Deliverable& d() const { return *GetParam(); }
};

double savedNumber (const std::vector<uint8_t>& state, const std::string& parameterId)
{
    const auto text = savedValue (state, parameterId);
    return text.empty() ? std::nan ("") : std::stod (text);
}
} // namespace

TEST_P (FormatDeliverable, IdentitiesAreTheDocumentedOnes)
{
    auto& module = vst3Module (d());
    ASSERT_TRUE (module.ok()) << module.error;
    EXPECT_EQ (module.factoryVendor, "Corvanth");
    int audioClasses = 0;
    for (auto& c : module.classes)
    {
        if (c.category != "Audio Module Class")
            continue;
        ++audioClasses;
        EXPECT_EQ (c.name, d().name);
        EXPECT_EQ (c.vendor, "Corvanth");
        EXPECT_EQ (c.version, ZQR_VERSION_STRING);
        EXPECT_EQ (c.subCategories, "Fx|Dynamics");
        EXPECT_EQ (std::memcmp (c.cid, d().vst3Cid, 16), 0) << "the VST3 class ID changed";
    }
    EXPECT_EQ (audioClasses, 1);

    const Lv2Bundle bundle (d().lv2Bundle);
    EXPECT_EQ (bundle.uri, d().lv2Uri);
    EXPECT_EQ (bundle.name, d().name);
    // LV2 tools expect no spaces in a bundle's folder or file names.
    EXPECT_EQ (bundle.binary, juce::String (d().name).replaceCharacter (' ', '-').toStdString() + ".so");
    // What host browsers show: a compressor with its role, no e-mail (an empty one read as the
    // bundle's path), no nameless preset.
    EXPECT_NE (bundle.dsp.find ("lv2:CompressorPlugin"), std::string::npos);
    EXPECT_NE (bundle.dsp.find (std::string ("rdfs:comment \"") + (d().name == std::string ("ZQR Sum") ? "The group's compressor" : "One on every source track")), std::string::npos);
    EXPECT_EQ (bundle.dsp.find ("foaf:mbox"), std::string::npos);
    EXPECT_EQ (bundle.manifest.find ("pset:Preset"), std::string::npos);
    Lv2Instance lv2 (d().lv2Bundle, 48000.0, 256, false);
    ASSERT_TRUE (lv2.ok()) << lv2.error;
    EXPECT_EQ (lv2.uri(), d().lv2Uri);
}

// The LV2 unit each parameter's plain values carry (its value texts say the same); none for the rest.
const std::map<std::string, std::string> kLv2Units {
    { "inputtrim", "db" }, { "dethpf", "hz" }, { "detlpf", "hz" }, { "drywet", "pc" }, { "sendtosum", "pc" },
    { "threshold", "db" }, { "knee", "db" }, { "attack", "ms" }, { "release", "ms" }, { "collapse", "pc" },
    { "makeup", "db" }, { "mix", "pc" }, { "unison", "pc" }, { "stereolink", "pc" }, { "globaldethpf", "hz" },
    { "globaldetlpf", "hz" }, { "lag", "pc" },
};

const Vst3ParamInfo* vst3Param (const std::vector<Vst3ParamInfo>& params, uint32_t id)
{
    for (auto& p : params)
        if (p.id == id)
            return &p;
    return nullptr;
}

// Every parameter as each format's host sees it, against the CLAP file: name, range, default,
// steps (every choice, switch and the Bus), unit and every step's text.
TEST_P (FormatDeliverable, SameParametersAsTheClapFile)
{
    TestHost host;
    auto& lib = clapLibrary (d());
    ASSERT_TRUE (lib.ok()) << lib.error;
    PluginInstance clap (lib, host, d().clapId);
    ASSERT_TRUE (clap.ok());
    Vst3Instance vst3 (vst3Module (d()));
    ASSERT_TRUE (vst3.ok()) << vst3.error;
    const Lv2Bundle lv2 (d().lv2Bundle);

    const auto clapParams = clap.paramInfos();
    ASSERT_FALSE (clapParams.empty());
    EXPECT_EQ (lv2.params.size(), clapParams.size());
    // The host bypass VST3 requires is the plug-in's own Bypass, not one more parameter.
    const auto vst3Params = vst3.params();
    EXPECT_EQ (vst3Params.size(), clapParams.size());

    for (const auto& c : clapParams)
    {
        SCOPED_TRACE (c.name);
        const auto* l = lv2.find (c.name);
        ASSERT_NE (l, nullptr) << "not in the LV2 bundle";
        EXPECT_NEAR (l->minimum, c.min_value, 1e-6 * std::max (1.0, std::abs (c.min_value)));
        EXPECT_NEAR (l->maximum, c.max_value, 1e-6 * std::max (1.0, std::abs (c.max_value)));
        EXPECT_NEAR (l->defaultValue, c.default_value, 1e-4 * std::max (1.0, std::abs (c.default_value)));
        const auto unit = kLv2Units.find (l->id);
        EXPECT_EQ (l->unit, unit == kLv2Units.end() ? "" : unit->second);

        const auto* v = vst3Param (vst3Params, vst3IdFor (l->id));
        ASSERT_NE (v, nullptr) << "no VST3 parameter with the ID of " << l->id;
        EXPECT_EQ (v->title, c.name);
        EXPECT_EQ (v->units, "") << "the value texts carry the unit";
        EXPECT_NE (v->flags & 1 /* kCanAutomate */, 0);
        EXPECT_EQ (vst3.text (v->id, v->defaultNormalized), clap.text (c.id, c.default_value));

        const bool stepped = (c.flags & CLAP_PARAM_IS_STEPPED) != 0;
        if (! stepped)
        {
            EXPECT_TRUE (l->scaleLabels.empty());
            EXPECT_EQ (v->stepCount, 0);
            EXPECT_EQ (vst3.text (v->id, 0.0), clap.text (c.id, c.min_value));
            EXPECT_EQ (vst3.text (v->id, 1.0), clap.text (c.id, c.max_value));
            continue;
        }
        // Each step: the LV2 menu's label and plain value, the VST3 step's text, all as CLAP says.
        const int steps = (int) std::lround (c.max_value - c.min_value) + 1;
        EXPECT_EQ (v->stepCount, steps - 1);
        ASSERT_EQ ((int) l->scaleLabels.size(), steps);
        ASSERT_EQ ((int) l->scaleValues.size(), steps);
        for (int i = 0; i < steps; ++i)
        {
            const auto expected = clap.text (c.id, c.min_value + i);
            EXPECT_EQ (l->scaleLabels[(size_t) i], expected);
            EXPECT_DOUBLE_EQ (l->scaleValues[(size_t) i], c.min_value + i) << expected;
            EXPECT_EQ (vst3.text (v->id, (double) i / (steps - 1)), expected);
        }
    }
}

// Choosing each listed step through a format's own host interface stores exactly that step.
TEST_P (FormatDeliverable, EveryListedStepIsStoredAsChosen)
{
    const Lv2Bundle bundle (d().lv2Bundle);
    StereoBlock b (256);
    Lv2Instance lv2 (d().lv2Bundle, 48000.0, 256, false);
    ASSERT_TRUE (lv2.ok()) << lv2.error;
    Vst3Instance vst3 (vst3Module (d()));
    ASSERT_TRUE (vst3.ok() && vst3.activate (48000.0, 256));
    const auto vst3Params = vst3.params();

    int stepped = 0;
    int64_t position = 0;
    for (const auto& p : bundle.params)
    {
        const int steps = (int) p.scaleValues.size();
        stepped += steps > 0 ? 1 : 0;
        const auto* v = vst3Param (vst3Params, vst3IdFor (p.id));
        ASSERT_NE (v, nullptr) << p.id;
        for (int i = 0; i < steps; ++i)
        {
            SCOPED_TRACE (p.id + " = " + p.scaleLabels[(size_t) i]);
            const double chosen = p.minimum + i;   // the i-th choice, as the CLAP file numbers it
            lv2.process (b.inPtrs.data(), b.outPtrs.data(), 256, position, true, { { p.id, (float) p.scaleValues[(size_t) i] } });
            EXPECT_DOUBLE_EQ (savedNumber (decodeLv2State (lv2.saveState(), d().lv2Uri), p.id), chosen) << "LV2";

            ASSERT_TRUE (vst3.process (b.inPtrs.data(), b.outPtrs.data(), 256, position, true,
                                       { { v->id, (double) i / (double) v->stepCount } }));
            std::vector<uint8_t> saved;
            ASSERT_TRUE (vst3.saveState (saved));
            EXPECT_DOUBLE_EQ (savedNumber (saved, p.id), chosen) << "VST3";
            position += 256;
        }
    }
    EXPECT_EQ (stepped, std::string (d().name) == "ZQR Sum" ? 7 : 3) << "choices, switches and the Bus";
}

TEST_P (FormatDeliverable, LatencyIsFourBlocks)
{
    for (const int32_t block : { 64, 512 })
    {
        SCOPED_TRACE (block);
        Vst3Instance vst3 (vst3Module (d()));
        ASSERT_TRUE (vst3.ok()) << vst3.error;
        ASSERT_TRUE (vst3.activate (48000.0, block));
        EXPECT_EQ (vst3.latency(), 4u * (uint32_t) block);

        Lv2Instance lv2 (d().lv2Bundle, 48000.0, block, false);
        ASSERT_TRUE (lv2.ok()) << lv2.error;
        StereoBlock b ((uint32_t) block);
        lv2.process (b.inPtrs.data(), b.outPtrs.data(), (uint32_t) block, 0, true);
        EXPECT_EQ (lv2.latency(), 4.0f * (float) block);
    }

    // LV2 hosts may announce a generous maximum beside the block they run (Ardour: 8192).
    struct Row { int32_t maximum, nominal, block; };
    for (const auto& r : { Row { 8192, 256, 256 }, Row { 8192, 64, 64 }, Row { 512, 512, 512 }, Row { 256, 1024, 256 } })
    {
        SCOPED_TRACE ("maximum " + std::to_string (r.maximum) + ", nominal " + std::to_string (r.nominal));
        Lv2Instance lv2 (d().lv2Bundle, 48000.0, r.maximum, false, r.nominal);
        ASSERT_TRUE (lv2.ok()) << lv2.error;
        StereoBlock b ((uint32_t) r.block);
        lv2.process (b.inPtrs.data(), b.outPtrs.data(), (uint32_t) r.block, 0, true);
        EXPECT_EQ (lv2.latency(), 4.0f * (float) r.block);
    }
}

// Blocks longer than the nominal one the LV2 client was prepared for run in pieces: a Send with
// no Sum delays its track by exactly its latency across blocks of any length.
TEST (Lv2Send, BlocksLongerThanNominalRunInPieces)
{
    group::isolateUserSettings();
    constexpr int32_t kNominal = 256;
    Lv2Instance lv2 (kSend.lv2Bundle, 48000.0, 8192, false, kNominal);
    ASSERT_TRUE (lv2.ok()) << lv2.error;
    const int64_t latency = 4 * kNominal;

    std::vector<float> input (40000), output;
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.25f * (float) std::sin (0.01 * (double) i) + (i == 12345 ? 0.5f : 0.0f);
    int64_t pos = 0;
    for (const uint32_t frames : { 256u, 1000u, 8192u, 17u, 3000u, 257u, 8192u, 8192u, 8192u, 8192u })
    {
        StereoBlock b (frames);
        for (uint32_t i = 0; i < frames; ++i)
            b.in[0][i] = b.in[1][i] = pos + i < (int64_t) input.size() ? input[(size_t) (pos + i)] : 0.0f;
        lv2.process (b.inPtrs.data(), b.outPtrs.data(), frames, pos, true);
        ASSERT_EQ (lv2.latency(), (float) latency);
        output.insert (output.end(), b.out[0].begin(), b.out[0].end());
        pos += frames;
    }
    ASSERT_GE (output.size(), input.size() + (size_t) latency);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (output[i + (size_t) latency], input[i], 1e-6f) << "sample " << i;
}

// What the client tells the host (here, the values a restored state brought) reaches the
// host's event output also when the block ran in pieces.
TEST (Lv2Send, ReportsItsChangesFromBlocksRunInPieces)
{
    group::isolateUserSettings();
    std::map<std::string, std::string> state;
    {
        Lv2Instance source (kSend.lv2Bundle, 48000.0, 256, false);
        ASSERT_TRUE (source.ok()) << source.error;
        StereoBlock b (256);
        source.process (b.inPtrs.data(), b.outPtrs.data(), 256, 0, true, { { "inputtrim", -7.5f } });
        state = source.saveState();
    }
    for (const uint32_t frames : { 256u, 3000u })
    {
        SCOPED_TRACE (frames);
        Lv2Instance lv2 (kSend.lv2Bundle, 48000.0, 8192, false, 256);
        ASSERT_TRUE (lv2.ok()) << lv2.error;
        ASSERT_TRUE (lv2.loadState (state));
        StereoBlock b (frames);
        lv2.process (b.inPtrs.data(), b.outPtrs.data(), frames, 0, true);
        const auto changes = lv2.outputParameterChanges();
        const auto trim = std::find_if (changes.begin(), changes.end(), [] (const auto& c) { return c.first == "inputtrim"; });
        ASSERT_NE (trim, changes.end()) << changes.size() << " changes reported";
        EXPECT_FLOAT_EQ (trim->second, -7.5f);
    }
}

// A host asking for the current values (patch:Get) gets every parameter with the next block.
TEST_P (FormatDeliverable, Lv2AnswersARequestForEveryValue)
{
    const Lv2Bundle bundle (d().lv2Bundle);
    Lv2Instance lv2 (d().lv2Bundle, 48000.0, 256, false);
    ASSERT_TRUE (lv2.ok()) << lv2.error;
    StereoBlock b (256);
    lv2.process (b.inPtrs.data(), b.outPtrs.data(), 256, 0, true);
    EXPECT_TRUE (lv2.outputParameterChanges().empty()) << "nothing asked, nothing changed";

    lv2.askForAllValues();
    lv2.process (b.inPtrs.data(), b.outPtrs.data(), 256, 256, true);
    std::map<std::string, float> answered;
    for (auto& [id, value] : lv2.outputParameterChanges())
        answered[id] = value;
    ASSERT_EQ (answered.size(), bundle.params.size());
    for (const auto& p : bundle.params)
        EXPECT_NEAR (answered[p.id], p.defaultValue, 1e-4 * std::max (1.0, std::abs (p.defaultValue))) << p.id;
}

// A changed value saved in a format comes back in a new instance of that format.
TEST_P (FormatDeliverable, StateRoundTripPerFormat)
{
    const std::string paramId = std::string (d().name) == "ZQR Sum" ? "threshold" : "inputtrim";
    const std::string label = std::string (d().name) == "ZQR Sum" ? "Threshold" : "Input Trim";
    const double value = std::string (d().name) == "ZQR Sum" ? -31.5 : -7.5;

    const Lv2Bundle bundle (d().lv2Bundle);
    const auto* p = bundle.find (label);
    ASSERT_NE (p, nullptr);
    ASSERT_EQ (p->id, paramId) << "parameter ID in the LV2 bundle";
    const double normalized = (value - p->minimum) / (p->maximum - p->minimum);   // both are linear
    const std::string attribute = juce::String (value, 1).toStdString();
    StereoBlock b (256);

    {
        SCOPED_TRACE ("VST3");
        std::vector<uint8_t> saved;
        {
            Vst3Instance a (vst3Module (d()));
            ASSERT_TRUE (a.ok() && a.activate (48000.0, 256));
            ASSERT_TRUE (a.process (b.inPtrs.data(), b.outPtrs.data(), 256, 0, true, { { vst3IdFor (paramId), normalized } }));
            ASSERT_TRUE (a.saveState (saved));
        }
        EXPECT_EQ (savedValue (saved, paramId), attribute);
        Vst3Instance r (vst3Module (d()));
        ASSERT_TRUE (r.ok() && r.loadState (saved));
        EXPECT_NEAR (r.normalized (vst3IdFor (paramId)), normalized, 1e-6);
        std::vector<uint8_t> again;
        ASSERT_TRUE (r.saveState (again));
        EXPECT_EQ (savedValue (again, paramId), attribute);
    }
    {
        SCOPED_TRACE ("LV2");
        std::map<std::string, std::string> saved;
        {
            Lv2Instance a (d().lv2Bundle, 48000.0, 256, false);
            ASSERT_TRUE (a.ok());
            a.process (b.inPtrs.data(), b.outPtrs.data(), 256, 0, true, { { paramId, (float) value } });
            saved = a.saveState();
        }
        EXPECT_EQ (saved.size(), 1u) << "one state property";
        EXPECT_EQ (savedValue (decodeLv2State (saved, d().lv2Uri), paramId), attribute);
        Lv2Instance r (d().lv2Bundle, 48000.0, 256, false);
        ASSERT_TRUE (r.ok() && r.loadState (saved));
        EXPECT_EQ (savedValue (decodeLv2State (r.saveState(), d().lv2Uri), paramId), attribute);
    }
}

INSTANTIATE_TEST_SUITE_P (Deliverables, FormatDeliverable, ::testing::Values (&kSend, &kSum),
                          [] (const auto& info) { return std::string (info.param == &kSend ? "Send" : "Sum"); });


// A VST3 Send (loud), an LV2 Send (quiet) and a CLAP Sum on one Bus: one group. Each format
// gets the same timeline through its own interface; the bridge shows where each instance
// believes the block is.
TEST (CrossFormatGroup, Vst3SendLv2SendAndClapSumFormOneGroup)
{
    group::isolateUserSettings();

    struct Row { const char* name; bool lv2PositionEveryBlock; };
    const Row rows[] = {
        { "LV2 host sends the position with every block", true },
        { "LV2 host sends the position only when it jumps (as the LV2 time extension allows)", false },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        TestHost sumHost;
        PluginInstance sum (clapLibrary (kSum), sumHost, kSum.clapId);
        ASSERT_TRUE (sum.ok());
        group::configureSum (sum);
        ASSERT_TRUE (sum.activate (group::kRate, group::kBlock) && sum.startProcessing());

        Vst3Instance loud (vst3Module (kSend));
        ASSERT_TRUE (loud.ok() && loud.activate (group::kRate, (int32_t) group::kBlock));
        Lv2Instance quiet (kSend.lv2Bundle, group::kRate, (int32_t) group::kBlock, r.lv2PositionEveryBlock);
        ASSERT_TRUE (quiet.ok()) << quiet.error;

        StereoBlock blockLoud (group::kBlock), blockQuiet (group::kBlock), blockSum (group::kBlock);
        group::Meter meterLoud, meterQuiet;
        const int64_t start = 48000;   // a timeline that does not begin at zero

        for (int i = 0; i < group::kBlocks; ++i)
        {
            const int64_t pos = start + (int64_t) i * group::kBlock;
            group::fill (blockLoud, pos, group::loud);
            group::fill (blockQuiet, pos, group::quiet);
            ASSERT_TRUE (loud.process (blockLoud.inPtrs.data(), blockLoud.outPtrs.data(), (int32_t) group::kBlock, pos, true));
            quiet.process (blockQuiet.inPtrs.data(), blockQuiet.outPtrs.data(), group::kBlock, pos, true);
            const auto transport = playingTransport (pos, group::kRate);
            ASSERT_EQ (blockSum.run (sum, &transport), CLAP_PROCESS_CONTINUE);

            // Every instance placed this block where the host said it is.
            const auto seen = readBridgePositions();
            ASSERT_EQ (seen.sendEnds.size(), 2u);
            for (auto end : seen.sendEnds)
                ASSERT_EQ (end, pos + (int64_t) group::kBlock) << "a Send's block end, block " << i;
            ASSERT_EQ (seen.sumEnd, pos + (int64_t) group::kBlock - 2 * (int64_t) group::kBlock) << "the Sum's read window, block " << i;

            if (i >= group::kBlocks - group::kMeasuredBlocks)
            {
                meterLoud.add (blockLoud);
                meterQuiet.add (blockQuiet);
            }
        }
        // As in the CLAP-only group: the loud track pulls the quiet one down with it.
        EXPECT_GE (meterLoud.reductionDb(), 6.0);
        EXPECT_LE (meterLoud.reductionDb(), 40.0);
        EXPECT_GE (meterQuiet.reductionDb(), 6.0);
        EXPECT_LE (meterQuiet.reductionDb(), 40.0);
    }
}

// A VST3 host that passes the channel context (as Ardour's does): the Send's track name and
// colour reach the bridge's name beside its slot, and so the Sum; a rename follows.
TEST (Vst3Send, TakesItsTrackNameFromTheChannelContext)
{
    group::isolateUserSettings();
    auto& module = vst3Module (kSend);
    ASSERT_TRUE (module.ok()) << module.error;
    Vst3Instance send (module);
    ASSERT_TRUE (send.ok()) << send.error;

    // JUCE hands the context to the processor on its message thread, which may be its own.
    const auto published = [] (const std::string& wanted, uint32_t argb)
    {
        for (int waited = 0; waited < 3000; waited += 10)
        {
            for (int j = 0; j < audiobridge::kTrackNameSlots; ++j)
                if (audiobridge::TrackName name; audiobridge::readTrackName (j, name) && name.text == wanted && name.argb == argb)
                    return true;
            juce::Thread::sleep (10);
        }
        return false;
    };

    struct Case { std::string name; uint32_t argb; };
    for (const auto& c : { Case { "Snare", 0xff2080e0u }, Case { "Snare \xe2\x80\x93 Bottom \xe6\x97\xa5", 0xffe08020u },
                           Case { std::string (200, 'x'), 0xff102030u } })
    {
        ASSERT_TRUE (send.setChannelContext (c.name, c.argb));
        const auto expected = c.name.substr (0, 126);   // what 127 UTF-16 units carry
        EXPECT_TRUE (published (expected, c.argb)) << c.name;
    }
}
