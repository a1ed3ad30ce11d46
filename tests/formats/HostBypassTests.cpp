// The host's own bypass in every format (CLAP's bypass parameter, LV2's enabled port, VST3's
// bypass parameter) is the plug-in's own Bypass: the bypassed Send plays its track delayed by
// exactly the latency it reports, fading over 10 ms; the bypassed Sum keeps the group running
// on a transparent decision; and sessions saved before keep their values.

#include "bridge/AudioBridge.h"
#include "bridge/SlotConventions.h"
#include "tests/formats/HostedTrack.h"
#include "tests/plugin/GroupScenario.h"
#include "tests/plugin/Watchdog.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace zqrtest;

namespace
{
constexpr Format kFormats[] = { Format::clap, Format::lv2, Format::vst3 };

// A processor state blob with some parameters set (by name, plain values).
std::vector<uint8_t> stateWith (const Deliverable& d, const std::vector<std::pair<std::string, double>>& values)
{
    return clapMadeState (d, [&values] (PluginInstance& p)
    {
        InputEvents events;
        for (auto& [name, value] : values)
            events.addParamValue (p.idOf (name), value);
        p.flush (&events, nullptr);
    });
}

class HostBypass : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { group::isolateUserSettings(); }
};
} // namespace

// Steady input at -40 dBFS (far below any threshold) through a Send with its Input Trim at
// -12 dB, which the processed path applies and the bypass path does not: engaging the host's
// bypass fades the gain from -12 dB to 0 dB over 10 ms, and a click then leaves exactly one
// reported latency after it came in.
TEST_F (HostBypass, SendPlaysItsTrackDelayedByTheReportedLatency)
{
    constexpr float kLevel = 0.01f, kClick = 0.5f;
    const float trimmed = std::pow (10.0f, -12.0f / 20.0f);
    const int fade = (int) (0.01 * HostedTrack::kRate);
    const auto state = stateWith (kSend, { { "Input Trim", -12.0 } });
    Watchdog watchdog;

    for (const auto format : kFormats)
        for (const int32_t block : { 64, 256, 1024 })
        {
            const auto row = std::string (formatName (format)) + ", block " + std::to_string (block);
            SCOPED_TRACE (row);
            watchdog.arm (row, 60);
            HostedTrack send (format, kSend, block);
            ASSERT_TRUE (send.ok());
            ASSERT_TRUE (send.loadState (state));
            const int64_t start = 48000, latency = 4 * block;
            const int64_t bypassAt = start + 8 * (int64_t) block + 2 * fade;   // the trimmed level has settled
            const int64_t clickAt = bypassAt + 2 * fade + 3;
            const int64_t end = clickAt + latency + 2 * block;

            std::vector<float> out;
            TrackBuffers b (block);
            for (int64_t pos = start; pos < end; pos += block)
            {
                if (pos == bypassAt - (bypassAt - start) % block)
                    send.setHostBypass (true);
                for (int32_t i = 0; i < block; ++i)
                    b.in[0][(size_t) i] = b.in[1][(size_t) i] = kLevel + (pos + i == clickAt ? kClick : 0.0f);
                send.process (b.inPtrs, b.outPtrs, block, pos);
                ASSERT_EQ (send.latency(), (uint32_t) latency) << "at " << pos;
                out.insert (out.end(), b.out[0].begin(), b.out[0].end());
            }
            const auto gainAt = [&] (int64_t pos) { return out[(size_t) (pos - start)] / kLevel; };
            const int64_t engaged = bypassAt - (bypassAt - start) % block;

            EXPECT_NEAR (gainAt (engaged - 1), trimmed, 1e-3f) << "the processed track before the bypass";
            EXPECT_NEAR (gainAt (engaged + fade / 2), 0.5f * (1.0f + trimmed), 0.05f) << "halfway through the fade";
            for (int64_t pos = engaged; pos < engaged + fade; ++pos)
                ASSERT_GE (gainAt (pos + 1), gainAt (pos) - 1e-5f) << "the fade turns back at " << pos;
            EXPECT_NEAR (gainAt (engaged + fade + 1), 1.0f, 1e-3f) << "the bypassed track after 10 ms";
            EXPECT_NEAR (out[(size_t) (clickAt - start)], kLevel, 1e-5f) << "the click came out undelayed";
            EXPECT_NEAR (out[(size_t) (clickAt + latency - start)], kLevel + kClick, 1e-5f) << "the click is not at its latency";
        }
}

// The Sum's own Bypass keeps it publishing, with a transparent decision (mix 0), so the group's
// Sends know their Sum and apply no reduction; the host's bypass of the Sum must do the same in
// every format (a Sum that stops running instead is taken for gone), and leave the Sum's own
// track and latency as they were.
TEST_F (HostBypass, SumBypassedByTheHostKeepsTheGroupOnATransparentDecision)
{
    constexpr uint32_t kBlock = group::kBlock;
    const auto sumState = clapMadeState (kSum, group::configureSum);
    // The Sum's slot on the bridge: where its last block ended and the mix it publishes.
    const auto sumSlot = []
    {
        for (int j = 0; j < audiobridge::kNumSlots; ++j)
        {
            float p[audiobridge::kNumParams] {};
            int64_t end = -1;
            if (j != audiobridge::kGlobalSlot && audiobridge::getSlotInfo (j, nullptr, p, audiobridge::kNumParams)
                && audiobridge::getSlotWriteEnd (j, &end) && slotconv::isSumRole (p[0]))
                return std::pair (end, p[3]);
        }
        return std::pair (int64_t { -1 }, -1.0f);
    };

    Watchdog watchdog;
    for (const auto format : kFormats)
    {
        SCOPED_TRACE (formatName (format));
        watchdog.arm (std::string ("a host-bypassed ") + formatName (format) + " Sum", 60);
        HostedTrack sum (format, kSum, (int32_t) kBlock);
        ASSERT_TRUE (sum.ok());
        ASSERT_TRUE (sum.loadState (sumState));
        TestHost hostLoud;
        PluginInstance loud (clapLibrary (kSend), hostLoud, kSend.clapId);
        ASSERT_TRUE (loud.activate (group::kRate, kBlock) && loud.startProcessing());

        StereoBlock bLoud (kBlock);
        TrackBuffers bSum ((int32_t) kBlock);
        group::Meter before, bypassed;
        constexpr int kPhase = 300;   // 1.6 s: the group settles, then the bypass
        const int64_t start = 96000;
        for (int i = 0; i < 2 * kPhase; ++i)
        {
            const int64_t pos = start + (int64_t) i * kBlock;
            if (i == kPhase)
                sum.setHostBypass (true);
            group::fill (bLoud, pos, group::loud);
            for (uint32_t j = 0; j < kBlock; ++j)
                bSum.in[0][j] = bSum.in[1][j] = 0.001f * (float) ((pos + j) % 7);
            const auto transport = playingTransport (pos, group::kRate);
            ASSERT_EQ (bLoud.run (loud, &transport), CLAP_PROCESS_CONTINUE);
            sum.process (bSum.inPtrs, bSum.outPtrs, (int32_t) kBlock, pos);

            ASSERT_EQ (sum.latency(), 4 * kBlock);
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (bSum.out[(size_t) c], bSum.in[(size_t) c]) << "the Sum changed its own track, block " << i;
            if (i >= kPhase)
            {
                const auto [end, mix] = sumSlot();
                ASSERT_EQ (end, pos + (int64_t) kBlock - 2 * (int64_t) kBlock) << "the bypassed Sum stopped publishing, block " << i;
                ASSERT_EQ (mix, 0.0f) << "the bypassed Sum's decision is not transparent, block " << i;
            }
            if (i >= kPhase - group::kMeasuredBlocks && i < kPhase)
                before.add (bLoud);
            if (i >= 2 * kPhase - group::kMeasuredBlocks)
                bypassed.add (bLoud);
        }
        EXPECT_GE (before.reductionDb(), 6.0) << "the group never compressed";
        EXPECT_LE (bypassed.reductionDb(), 0.5) << "the bypassed Sum still compresses the group";
    }
}

// Where a host has a bypass of its own, it is the plug-in's Bypass: CLAP flags it, and VST3
// lists one "Bypass", not the plug-in's beside one the format adds.
TEST_F (HostBypass, TheHostsBypassIsThePluginsOwn)
{
    Watchdog watchdog;
    for (const auto* d : { &kSend, &kSum })
        for (const auto format : { Format::clap, Format::vst3 })
        {
            const auto row = std::string (d->name) + ", " + formatName (format);
            SCOPED_TRACE (row);
            watchdog.arm (row, 60);
            HostedTrack track (format, *d, 256);
            ASSERT_TRUE (track.ok());
            const auto id = track.hostBypassParameter();
            ASSERT_TRUE (id.has_value()) << "no parameter is flagged as the bypass";
            if (format == Format::vst3)
            {
                EXPECT_EQ (*id, vst3IdFor ("bypass"));
                Vst3Instance instance (vst3Module (*d));
                int named = 0;
                for (auto& p : instance.params())
                    named += p.title == "Bypass" ? 1 : 0;
                EXPECT_EQ (named, 1);
            }
            else
            {
                TestHost host;
                PluginInstance clap (clapLibrary (*d), host, d->clapId);
                EXPECT_EQ (*id, clap.idOf ("Bypass"));
            }
        }
}

// A session saved before the host's bypass became the plug-in's own keeps its values: the
// plug-in's Bypass stays as saved (the LV2 enabled port, at rest, must not undo it), and a
// VST3 session whose host had bypassed the plug-in (JUCE's client then kept that bypass beside
// the processor's state) opens bypassed.
TEST_F (HostBypass, SavedSessionsKeepTheirValues)
{
    struct Plugin { const Deliverable* d; const char* parameter; const char* id; double value; const char* saved; };
    const Plugin plugins[] = {
        { &kSend, "Input Trim", "inputtrim", -7.5, "-7.5" },
        { &kSum, "Threshold", "threshold", -31.5, "-31.5" },
    };
    struct Row { Format format; bool ownBypass; std::optional<bool> vst3HostBypass; };
    const Row rows[] = {
        { Format::clap, true, std::nullopt },
        { Format::lv2, true, std::nullopt },
        { Format::vst3, true, false },
        { Format::vst3, false, true },
    };
    // As JUCE 7.0.5's VST3 client appended its own bypass to every state it saved.
    const auto withVst3Trailer = [] (std::vector<uint8_t> blob, bool hostBypass)
    {
        juce::MemoryOutputStream extra;
        extra.writeInt64 (0);
        juce::ValueTree privateData ("JUCEPrivateData");
        privateData.setProperty ("Bypass", hostBypass, nullptr);
        privateData.writeToStream (extra);
        extra.writeInt64 ((juce::int64) extra.getDataSize() - 8);
        extra << "JUCEPrivateData";
        auto* bytes = static_cast<const uint8_t*> (extra.getData());
        blob.insert (blob.end(), bytes, bytes + extra.getDataSize());
        return blob;
    };

    Watchdog watchdog;
    for (const auto& p : plugins)
        for (const auto& r : rows)
        {
            const auto row = std::string (p.d->name) + ", " + formatName (r.format) + (r.ownBypass ? ", own Bypass on" : "")
                             + (r.vst3HostBypass.value_or (false) ? ", host bypass on" : "");
            SCOPED_TRACE (row);
            watchdog.arm (row, 60);
            auto blob = stateWith (*p.d, { { p.parameter, p.value }, { "Bypass", r.ownBypass ? 1.0 : 0.0 } });
            if (r.vst3HostBypass)
                blob = withVst3Trailer (blob, *r.vst3HostBypass);
            HostedTrack track (r.format, *p.d, 256);
            ASSERT_TRUE (track.ok());
            ASSERT_TRUE (track.loadState (blob));
            TrackBuffers b (256);
            for (int i = 0; i < 4; ++i)
                track.process (b.inPtrs, b.outPtrs, 256, 48000 + 256 * i);
            const auto saved = track.savedState();
            EXPECT_EQ (savedValue (saved, p.id), p.saved);
            EXPECT_GT (std::atof (savedValue (saved, "bypass").c_str()), 0.5) << "the session no longer opens bypassed";
        }
}
