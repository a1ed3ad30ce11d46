// The plug-ins in a host that places blocks as Ardour does: every plug-in gets the position
// of its output, its own latency before its input, and the first `latency` samples of the
// session arrive in a pre-roll the host reports as stopped, at negative positions. This
// program's name contains "ardour", which is how the plug-ins recognise such a host.

#include "tests/formats/BridgePositions.h"
#include "tests/formats/host/Lv2TestHost.h"
#include "tools/vst3-host/Vst3TestHost.h"
#include "tests/plugin/GroupScenario.h"

#include <gtest/gtest.h>

using namespace zqrtest;


// A VST3 Send (loud), an LV2 Send (quiet) and a CLAP Sum from the session's first sample: the
// bridge holds the input's positions from the first block, and the quiet track is pulled down
// by the loud one from the first 50 ms of the output on.
TEST (ArdourPositions, GroupPlacesTheSessionStartAndCompressesFromItsFirstSample)
{
    group::isolateUserSettings();
    ClapLibrary sumLibrary (ZQR_SUM_CLAP);
    Vst3Module sendModule (ZQR_SEND_VST3);
    ASSERT_TRUE (sendModule.ok()) << sendModule.error;

    for (const bool lv2PositionEveryBlock : { true, false })
    {
        SCOPED_TRACE (lv2PositionEveryBlock ? "LV2 position with every block" : "LV2 position only on changes");
        TestHost sumHost;
        PluginInstance sum (sumLibrary, sumHost, "com.corvanth.zqr.sum");
        ASSERT_TRUE (sum.ok());
        group::configureSum (sum);
        ASSERT_TRUE (sum.activate (group::kRate, group::kBlock) && sum.startProcessing());
        Vst3Instance loud (sendModule);
        ASSERT_TRUE (loud.ok() && loud.activate (group::kRate, (int32_t) group::kBlock));
        Lv2Instance quiet (ZQR_SEND_LV2, group::kRate, (int32_t) group::kBlock, lv2PositionEveryBlock);
        ASSERT_TRUE (quiet.ok()) << quiet.error;

        const int64_t latency = 4 * (int64_t) group::kBlock;
        ASSERT_EQ ((int64_t) loud.latency(), latency);

        StereoBlock blockLoud (group::kBlock), blockQuiet (group::kBlock), blockSum (group::kBlock);
        group::Meter firstWindow, settled;
        for (int i = 0; i < group::kBlocks; ++i)
        {
            const int64_t input = (int64_t) i * group::kBlock;   // the session's timeline
            const int64_t host = input - latency;                // what the host says
            const bool playing = host >= 0;                      // the pre-roll is reported stopped
            group::fill (blockLoud, input, group::loud);
            group::fill (blockQuiet, input, group::quiet);
            ASSERT_TRUE (loud.process (blockLoud.inPtrs.data(), blockLoud.outPtrs.data(), (int32_t) group::kBlock, host, playing));
            quiet.process (blockQuiet.inPtrs.data(), blockQuiet.outPtrs.data(), group::kBlock, host, playing);
            auto transport = playingTransport (host, group::kRate);
            if (! playing)
                transport.flags &= ~(uint32_t) CLAP_TRANSPORT_IS_PLAYING;
            ASSERT_EQ (blockSum.run (sum, &transport), CLAP_PROCESS_CONTINUE);

            const auto ends = readBridgePositions();
            ASSERT_EQ (ends.sendEnds.size(), 2u);
            for (auto end : ends.sendEnds)
                ASSERT_EQ (end, input + (int64_t) group::kBlock) << "a Send's block end, block " << i;
            if (i >= 2)
                ASSERT_EQ (ends.sumEnd, input + (int64_t) group::kBlock - 2 * (int64_t) group::kBlock) << "the Sum's read window, block " << i;

            if (host >= 0 && host < 2400)
                firstWindow.add (blockQuiet);
            if (i >= group::kBlocks - group::kMeasuredBlocks)
                settled.add (blockQuiet);
        }
        std::printf ("quiet track: %.2f dB in the output's first 50 ms, %.2f dB settled\n", firstWindow.reductionDb(),
                     settled.reductionDb());
        EXPECT_GE (settled.reductionDb(), 6.0);
        EXPECT_GE (firstWindow.reductionDb(), 5.0);   // 2.7 dB when the start has no group decision
    }
}
