/*
 * Draws a documentation diagram of one audio block's path with DiagramCanvas and returns it as one
 * image. It has four horizontal lanes, boxes for steps 1 to 6 plus two slot boxes and two editor
 * boxes, arrows between them and a caption. Boxes sit on a four-column grid given by cell().
 * Arrows join edges computed from those rectangles, so moving a box moves its arrows with it.
 */
#include "tools/doc-diagrams/BlockJourney.h"

#include "tools/doc-diagrams/DiagramCanvas.h"

namespace
{
constexpr float kBoxWidth = 250.0f;
// Columns step by 280 while boxes are 250 wide, which leaves 30 between neighbouring boxes; valid
// column indices are 0 to 3.
constexpr float kColumn[] = { 165.0f, 445.0f, 725.0f, 1005.0f };

juce::Rectangle<float> cell (int column, float top, float height)
{
    return { kColumn[column], top, kBoxWidth, height };
}
} // namespace

juce::Image drawBlockJourney()
{
    DiagramCanvas c (1290, 790);
    const auto send = juce::Colour (0xffdfeaf7), bridge = juce::Colour (0xfff3ecd9),
               sum = juce::Colour (0xffe2f2e0), message = juce::Colour (0xffefefef);
    // Each lane ends 10 above the next lane's top: 10 + 190 = 200 before the bridge lane at 210.
    // The last lane ends at 550 + 150 = 700, above the caption at 710.
    c.lane (10.0f, 190.0f, "Send track\naudio thread", send);
    c.lane (210.0f, 150.0f, "Bridge\n/dev/shm region", bridge);
    c.lane (370.0f, 170.0f, "Sum track\naudio thread", sum);
    c.lane (550.0f, 150.0f, "Message thread\neditors", message);

    const auto boxFill = juce::Colours::white;
    // The step boxes run from 25 to 185, inside the first lane, which ends at 200.
    const auto a = cell (0, 25.0f, 160.0f), b = cell (1, 25.0f, 160.0f), e = cell (2, 25.0f, 160.0f),
               f = cell (3, 25.0f, 160.0f);
    c.box (a, "1  Host calls processBlock",
           { "CLAP: plugin/clap/ClapPlugin.cpp", "LV2, VST3: plugin/formats/", "position: ClapPlayHead.cpp,",
             "  Lv2PositionCarry.cpp,", "  bridge/HostPositions.h", "pos = input's timeline sample" },
           boxFill);
    c.box (b, "2  Send publishes its input",
           { "send/SendBlockFlow.cpp", "readBlockParameters, copyInput", "publish trimmed input at pos",
             "publishOwnParams: role, Bus,", "  send-to-sum, identity" },
           boxFill);
    c.box (e, "5  Send reads the decision",
           { "send/SendBlockFlow.cpp: scanBus", "settings from the Sum's params", "  (bridge/SlotConventions.cpp)",
             "decision at pos - latency", "fallback, liveness, lag (slot 15)" },
           boxFill);
    c.box (f, "6  Per-sample gain",
           { "send/SendSampleLoop.cpp", "delay line: latency = 4 blocks", "local detectors (dsp/)",
             "blend with the decision,", "lag, makeup, mix -> output", "finishBlock: GR to the slot" },
           boxFill);

    // The slot boxes, from 225 to 345, fit inside the bridge lane, which runs from 210 to 360.
    const auto sendSlot = cell (1, 225.0f, 120.0f), sumSlot = cell (2, 225.0f, 120.0f);
    c.box (sendSlot, "Send slot", { "bridge/AudioBridge.cpp", "rings: trimmed input", "params: role 1, Bus, GR" },
           boxFill);
    c.box (sumSlot, "Sum slot", { "rings: decision, dB", "params: role 2, settings", "slot 15: the global lag" },
           boxFill);

    const auto g = cell (1, 385.0f, 140.0f), h = cell (2, 385.0f, 140.0f);
    c.box (g, "3  Sum reads every Send",
           { "sum/ZQRSumProcessor.cpp", "window: pos - 2 blocks", "  (sum/SumTimeline.h)",
             "sum/SumEngine.cpp: scanSlots,", "  readSend -> one detector" },
           boxFill);
    c.box (h, "4  Joint decision",
           { "sum/SumEngine.cpp: runDetectors", "dsp/ZQRBandCompressorTrio.cpp", "LR Link, bypass",
             "publish for the same window" },
           boxFill);

    // The Send editor sits in column 3 under step 6 and the Sum editor in column 2 under step 4,
    // so the grey arrows below run straight down.
    const auto i = cell (3, 565.0f, 120.0f), j = cell (2, 565.0f, 120.0f);
    c.box (i, "Send editor", { "send/editor/", "reads send/SendEditorStatus.h:", "atomics, one write per block" },
           boxFill);
    c.box (j, "Sum editor", { "sum/editor/", "reads sum/SumStatus.h", "  (sum/SumMonitor.cpp)" }, boxFill);

    // The arrows follow the step numbers: Send input, its slot, the Sum's read and decision, the
    // Sum slot, then the Send's read and gain stage. The arrows from step 4 to the Sum slot and
    // from that slot to step 5 point upward.
    c.arrow ({ a.getRight(), a.getCentreY() }, { b.getX(), b.getCentreY() });
    c.arrow ({ b.getCentreX(), b.getBottom() }, { sendSlot.getCentreX(), sendSlot.getY() }, "publish");
    c.arrow ({ sendSlot.getCentreX(), sendSlot.getBottom() }, { g.getCentreX(), g.getY() }, "readSlot");
    c.arrow ({ g.getRight(), g.getCentreY() }, { h.getX(), h.getCentreY() });
    c.arrow ({ h.getCentreX(), h.getY() }, { sumSlot.getCentreX(), sumSlot.getBottom() }, "publish");
    c.arrow ({ sumSlot.getCentreX(), sumSlot.getY() }, { e.getCentreX(), e.getBottom() }, "readSlot");
    c.arrow ({ e.getRight(), e.getCentreY() }, { f.getX(), f.getCentreY() });
    // Start and end share x, so this arrow runs 40 units straight down out of step 6.
    c.arrow ({ f.getCentreX(), f.getBottom() }, { f.getCentreX(), f.getBottom() + 40.0f }, "to the host",
             juce::Colours::darkblue);
    const auto grey = juce::Colours::grey;
    c.arrow ({ f.getX() + 30.0f, f.getBottom() }, { i.getX() + 30.0f, i.getY() }, {}, grey);
    c.arrow ({ h.getX() + 30.0f, h.getBottom() }, { j.getX() + 30.0f, j.getY() }, {}, grey);

    c.caption ({ 165.0f, 710.0f, 1100.0f, 70.0f },
               "Positions are host timeline samples, the same for every track. The Sum works two blocks behind "
               "its block; a Send applies the decision four blocks behind (its reported latency), so the Sum "
               "has two blocks of margin. Audio threads never lock or allocate; editors only read words the "
               "audio thread writes once per block.");
    return c.image();
}
