/*
 * Lays out the signal-flow diagram on a 1420 by 820 canvas: three lanes for the Send, the bridge
 * and the Sum, with rows of boxes placed on a six-column grid. Boxes are placed first, and arrows
 * are then drawn between their computed edges, so moving a box moves its arrows with it. Blue
 * arrows carry the track's audio and brown ones carry levels and decisions.
 */
#include "tools/doc-diagrams/SignalFlow.h"

#include "tools/doc-diagrams/DiagramCanvas.h"

namespace
{
constexpr float kBoxWidth = 190.0f;
// Columns are 210 apart: a 190-wide box plus a 20 gap. The first starts at 165, just right of the
// 150-pixel label column that each lane reserves.
constexpr float kColumn[] = { 165.0f, 375.0f, 585.0f, 795.0f, 1005.0f, 1215.0f };

// Builds a box from a column's left edge. The width defaults to one column, so a wider box must
// leave the next column free.
juce::Rectangle<float> cell (int column, float top, float height, float width = kBoxWidth)
{
    return { kColumn[column], top, width, height };
}

// Arrow ends sit in the middle of a box's right and left edges, so a row of same-height boxes gets
// level arrows.
juce::Point<float> rightOf (juce::Rectangle<float> r) { return { r.getRight(), r.getCentreY() }; }
juce::Point<float> leftOf (juce::Rectangle<float> r) { return { r.getX(), r.getCentreY() }; }
} // namespace

juce::Image drawSignalFlow()
{
    DiagramCanvas c (1420, 820);
    const auto send = juce::Colour (0xffdfeaf7), bridge = juce::Colour (0xfff3ecd9), sum = juce::Colour (0xffe2f2e0);
    const auto white = juce::Colours::white, audio = juce::Colours::darkblue, control = juce::Colour (0xff8a4b00);
    // Lanes are stacked with 10-pixel gaps: 10 to 340, 350 to 480 and 490 to 710. That leaves 725
    // to 810 for the caption, and each box row must sit inside its lane.
    c.lane (10.0f, 330.0f, "ZQR Send\non every track\nof the group", send);
    c.lane (350.0f, 130.0f, "Bridge\nshared memory,\nmachine-wide,\nby Bus", bridge);
    c.lane (490.0f, 220.0f, "ZQR Sum\nalone on an\nempty track", sum);

    // The track's audio, left to right.
    const auto in = cell (0, 30.0f, 70.0f), trim = cell (1, 30.0f, 70.0f), delay = cell (2, 30.0f, 70.0f),
               gain = cell (3, 30.0f, 70.0f), mix = cell (4, 30.0f, 70.0f), out = cell (5, 30.0f, 70.0f, 180.0f);
    c.box (in, "Track input", { "after the track's own", "EQ and effects" }, white);
    c.box (trim, "Input Trim", { "before everything else;", "not on Send Bypass" }, white);
    c.box (delay, "Delay line", { "4 host blocks: the latency", "the Send reports (PDC)" }, white);
    c.box (gain, "Gain reduction", { "applied to the delayed audio" }, white);
    c.box (mix, "Makeup, Mix (Sum)", { "Mix 0 %: the trimmed track,", "uncompressed" }, white);
    c.box (out, "Track output", { "Null Test: output minus", "the aligned dry track" }, white);
    c.arrow (rightOf (in), leftOf (trim), {}, audio);
    c.arrow (rightOf (trim), leftOf (delay), {}, audio);
    c.arrow (rightOf (delay), leftOf (gain), {}, audio);
    c.arrow (rightOf (gain), leftOf (mix), {}, audio);
    c.arrow (rightOf (mix), leftOf (out), {}, audio);

    // The Send's own decision and the blend with the group's.
    const auto own = cell (2, 135.0f, 120.0f, 400.0f), blend = cell (4, 135.0f, 120.0f),
               lag = cell (5, 135.0f, 120.0f, 180.0f);
    c.box (own, "Own detector (this track only)",
           { "Send's HPF, LPF, LINK; Dry/Wet scales its share;", "the Sum's Threshold, Ratio, Knee, Attack,",
             "Release, Auto, Release Sync, Collapse,", "Detector and Law (Density, Peer: per track)" },
           white);
    c.box (blend, "Cohesion (Sum)", { "0 %: own reduction only", "100 %: the joint decision,", "as much as Send to Sum",
                                      "lets in" }, white);
    c.box (lag, "Lag (Sum)", { "delays when the reduction", "is applied, up to 200 ms;", "one Lag for the machine" },
           white);
    // The detector's arrow leaves the bottom of Input Trim, showing that it hears the trimmed
    // audio.
    c.arrow ({ trim.getRight() - 30.0f, trim.getBottom() }, { own.getX(), own.getCentreY() }, {}, control);
    c.arrow (rightOf (own), leftOf (blend), {}, control);
    c.arrow (rightOf (blend), leftOf (lag), {}, control);
    // Runs upward, from the top of Lag to the bottom of Gain reduction, carrying the decision back
    // onto the audio row.
    c.arrow ({ lag.getX() + 20.0f, lag.getY() }, { gain.getRight() - 20.0f, gain.getBottom() }, {}, control);

    // Over the bridge, both ways.
    const auto up = cell (0, 365.0f, 100.0f, 400.0f), down = cell (3, 365.0f, 100.0f, 400.0f);
    c.box (up, "Every Send's trimmed audio",
           { "weighted by its Send to Sum; also while", "the Send is bypassed, so the other tracks",
             "keep ducking to it" },
           white);
    c.box (down, "The joint decision and the Sum's settings",
           { "for every Send on the Sum's Bus; Sends", "follow the Sum in the highest slot", "of their Bus" }, white);
    // A vertical drop at x 415 from the trim box's bottom (100) to the bridge box's top (365). 415
    // lies inside up, which spans 165 to 565.
    c.arrow ({ trim.getX() + 40.0f, trim.getBottom() }, { trim.getX() + 40.0f, up.getY() }, "publish", control);
    // Diagonal, from the top centre of down (x 995) up to the bottom centre of blend (x 1100).
    c.arrow ({ down.getCentreX(), down.getY() }, { blend.getCentreX(), blend.getBottom() }, "read",
             control);

    // The Sum: one detector for the whole group.
    const auto sumIn = cell (0, 520.0f, 90.0f), filters = cell (1, 520.0f, 90.0f), joint = cell (2, 520.0f, 90.0f, 400.0f),
               bypass = cell (4, 520.0f, 90.0f, 390.0f);
    c.box (sumIn, "Sum of the Sends", { "every live Send on", "this Sum's Bus" }, white);
    c.box (filters, "Global HPF, LPF", { "only what the joint", "detector hears" }, white);
    c.box (joint, "Joint detector",
           { "Threshold, Ratio, Knee, Attack, Release, Auto,", "Release Sync, Collapse, Detector, Law (Adaptive);",
             "LR Link: left, right or one decision" },
           white);
    c.box (bypass, "Bypass, Null Test (Sum)",
           { "Bypass: no reduction; every Send keeps", "its Input Trim and its latency.",
             "The Sum's own track stays silent." },
           white);
    c.arrow ({ up.getX() + 40.0f, up.getBottom() }, { sumIn.getX() + 40.0f, sumIn.getY() }, "read", control);
    c.arrow (rightOf (sumIn), leftOf (filters), {}, control);
    c.arrow (rightOf (filters), leftOf (joint), {}, control);
    // Goes up from near joint's top right (x 925) to down's bottom (x 855), so each read and
    // publish pair crosses the bridge lane.
    c.arrow ({ joint.getRight() - 60.0f, joint.getY() }, { down.getX() + 60.0f, down.getBottom() }, "publish", control);

    c.caption ({ 165.0f, 725.0f, 1230.0f, 85.0f },
               "Blue: the track's audio. Brown: levels and decisions. The Sum's LR Link, HPF and LPF shape only the "
               "joint decision, so at Cohesion 0 % they change nothing you hear. A Send compresses only while the "
               "transport runs and its Sum keeps writing decisions.");
    // Returned by value; a juce::Image copy refers to the same pixels, which outlive the canvas.
    return c.image();
}
