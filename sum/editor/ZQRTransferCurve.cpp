/*
 * Draws the compressor's static transfer curve in a rounded display panel: a 1:1 dashed diagonal,
 * a dB grid every 12 dB with labels in a left column, the curve itself, and a teal dot for the
 * live input level. The static helpers turn bounds into a plot area and levels into points, and
 * paint chains them in that order. Nothing is cached: each paint reads the three parameters, the
 * "dist" value and the processor's atomics afresh. The same helpers give the geometry outside
 * paint, so other code can place points without drawing.
 */
#include "sum/editor/ZQRTransferCurve.h"

#include "dsp/ZQRBandCompressor.h"
#include "sum/ZQRSumProcessor.h"
#include "ui/ZQRFonts.h"
#include "ui/ZQRPalette.h"
#include "ui/ZQRText.h"

#include <algorithm>
#include <cmath>

using namespace zqrui;

namespace
{
// Bottom of both axes. The full span of each axis is -kFloorDb, which is 60 dB.
constexpr float kFloorDb = -60.0f;

// Converts the parameter's normalised value to its plain range. A null parameter or a non-finite
// result gives the fallback, so a missing parameter still draws a default curve.
float plainValue (const juce::RangedAudioParameter* p, float fallback)
{
    if (p == nullptr)
        return fallback;
    const float v = p->convertFrom0to1 (p->getValue());
    return std::isfinite (v) ? v : fallback;
}

// Clamps to -60..0 and sends NaN or infinity to the floor. For example, -75 gives -60, +3 gives 0
// and NaN gives -60.
float pinned (float db)
{
    return std::isfinite (db) ? juce::jlimit (kFloorDb, 0.0f, db) : kFloorDb;
}
} // namespace

ZQRTransferCurve::ZQRTransferCurve (ZQRSumProcessor& p, juce::RangedAudioParameter* threshold,
                                    juce::RangedAudioParameter* ratio, juce::RangedAudioParameter* knee)
    : processor (p), thresholdParam (threshold), ratioParam (ratio), kneeParam (knee)
{
    // Painting fills only a rounded rectangle and leaves the corners bare, so the parent has to
    // show through them.
    setOpaque (false);
}

ZQRTransferCurve::Settings ZQRTransferCurve::currentSettings() const
{
    // The fallbacks below equal the Settings defaults, so a missing parameter draws the same curve
    // as a default-built Settings.
    Settings s;
    s.thresholdDb = plainValue (thresholdParam, -18.0f);
    s.ratio = std::max (plainValue (ratioParam, 4.0f), 1.0f);
    s.kneeDb = plainValue (kneeParam, 6.0f);

    float dist = 0.0f;
    // getRawParameterValue returns nullptr for an unknown id; dist then stays 0, which is not
    // adaptive.
    if (auto* raw = processor.apvts.getRawParameterValue ("dist"))
        dist = raw->load();
    // Rounds to the nearest choice, so 0.7 or 1.2 counts as 1 (adaptive) and 0.4 counts as 0.
    s.adaptive = std::isfinite (dist) && (int) (dist + 0.5f) == 1;
    return s;
}

float ZQRTransferCurve::curveOutputDb (float inputDb, const Settings& s)
{
    // The input is pinned before the compressor call and the output after it, so every point stays
    // inside the plot, even for a ratio of 1 where the output equals the input.
    return pinned (ZQRBandCompressor::outputLevelDb (pinned (inputDb), s.thresholdDb, std::max (s.ratio, 1.0f),
                                                     s.kneeDb, s.adaptive));
}

float ZQRTransferCurve::gridLabelHeight (juce::Rectangle<float> b)
{
    return std::max (0.036f * b.getHeight(), 9.0f);
}

float ZQRTransferCurve::leftMargin (juce::Rectangle<float> b)
{
    // Wide enough for the widest grid label ("-60") and its 6 px gap, whatever the size.
    const float m = 0.13f * std::min (b.getWidth(), b.getHeight());
    const float label = sansFont (gridLabelHeight (b)).getStringWidthFloat ("-60");
    // If the label is 20 px wide, the margin is at least 30 px (20 plus the 6 px gap plus 4 px of
    // slack), even when 13% of the shorter side is smaller.
    return std::max (m, label + 6.0f + 4.0f);
}

juce::Rectangle<float> ZQRTransferCurve::plotArea (juce::Rectangle<float> b)
{
    const float m = 0.13f * std::min (b.getWidth(), b.getHeight());
    const float left = leftMargin (b);
    // Margins are m on the top, right and bottom and the label margin on the left. Width and
    // height stop at 0 when the bounds are smaller than the margins.
    return { b.getX() + left, b.getY() + m, std::max (b.getWidth() - left - m, 0.0f), std::max (b.getHeight() - 2.0f * m, 0.0f) };
}

juce::Point<float> ZQRTransferCurve::mapLevels (juce::Rectangle<float> plot, float inputDb, float outputDb)
{
    // The mapping is linear in dB over 60 dB. With a plot at x 0 and 300 px wide, an input of -30
    // dB lands at x 150. An output of -60 dB sits on the bottom edge and 0 dB on the top edge.
    return { plot.getX() + (inputDb - kFloorDb) / -kFloorDb * plot.getWidth(),
             plot.getBottom() - (outputDb - kFloorDb) / -kFloorDb * plot.getHeight() };
}

juce::Path ZQRTransferCurve::curvePath (juce::Rectangle<float> plot, const Settings& s)
{
    juce::Path path;
    // One point per whole dB from -60 to 0 gives 61 vertices. The first point starts the subpath
    // so the line does not begin at the origin.
    for (int input = -60; input <= 0; ++input)
    {
        const auto point = mapLevels (plot, (float) input, curveOutputDb ((float) input, s));
        if (input == -60)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }
    return path;
}

bool ZQRTransferCurve::liveDotVisible() const
{
    // Relaxed loads are enough because the dot only shows a snapshot; it has no ordering to keep
    // with other data.
    return processor.timelineValid.load (std::memory_order_relaxed)
        && processor.sendsOnMyBus.load (std::memory_order_relaxed) > 0;
}

juce::String ZQRTransferCurve::captionText() const
{
    if (! liveDotVisible())
        return "no signal";
    return currentSettings().adaptive ? "live: loudest Send (adaptive)" : "live: loudest Send";
}

void ZQRTransferCurve::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const float W = b.getWidth(), H = b.getHeight();
    const auto settings = currentSettings();

    const float corner = std::max (0.009f * W, 6.0f);
    g.setColour (kDisplay);
    g.fillRoundedRectangle (b, corner);

    // This is the same m that plotArea uses, so plot.getRight() equals b.getRight() - m and the
    // grid lines below end exactly on the plot's right edge.
    const float m = 0.13f * std::min (W, H);
    const auto plot = plotArea (b);
    g.setColour (kCream.withAlpha (0.14f));
    g.drawRect (plot, 1.5f);

    // Grid and its labels
    const float f = gridLabelHeight (b);
    const float labelColumn = leftMargin (b) - 6.0f;
    // Draws six lines, at -60, -48, -36, -24, -12 and 0. Each label sits in a box 2f tall, centred
    // on its line and right-aligned 6 px before the plot.
    for (int db = -60; db <= 0; db += 12)
    {
        const float y = mapLevels (plot, 0.0f, (float) db).y;
        g.setColour (kCream.withAlpha (0.08f));
        g.drawLine (plot.getX(), y, b.getRight() - m, y, 1.0f);
        g.setColour (kCream.withAlpha (0.5f));
        drawLine (g, juce::String (db), juce::Rectangle<float> (b.getX(), y - f, std::max (labelColumn, 0.0f), 2.0f * f),
                  sansFont (f), juce::Justification::centredRight);
    }

    // 1:1 reference
    {
        juce::Path diagonal, dashed;
        diagonal.startNewSubPath (plot.getBottomLeft());
        diagonal.lineTo (plot.getTopRight());
        const float dashes[] = { 4.0f, 6.0f };
        // createDashedStroke returns the outline of the dashes, so it is filled rather than
        // stroked.
        juce::PathStrokeType (1.5f).createDashedStroke (dashed, diagonal, dashes, 2);
        g.setColour (kCream.withAlpha (0.22f));
        g.fillPath (dashed);
    }

    g.setColour (kCream);
    g.strokePath (curvePath (plot, settings), juce::PathStrokeType (std::max (0.007f * H, 2.0f),
                                                                    juce::PathStrokeType::curved,
                                                                    juce::PathStrokeType::rounded));

    const bool dot = liveDotVisible();
    if (dot)
    {
        // The measured input level is pinned like the curve's own inputs, so the dot always lies
        // on the drawn curve.
        const float in = pinned (processor.sumInputLevelDb.load (std::memory_order_relaxed));
        const auto centre = mapLevels (plot, in, curveOutputDb (in, settings));
        // The halo's diameter is 3.6r, which is 1.8 times the diameter of the disc.
        const float r = std::max (0.021f * H, 5.0f);

        g.setColour (kTeal.withAlpha (0.4f));
        g.drawEllipse (juce::Rectangle<float> (3.6f * r, 3.6f * r).withCentre (centre), 1.5f);
        const auto disc = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre);
        g.setColour (kTeal);
        g.fillEllipse (disc);
        g.setColour (kInk);
        g.drawEllipse (disc, 2.5f);
    }

    // Titles above the plot's top grid line and its label, so that neither covers the other;
    // the live caption in the plain face, whose "i" keeps its dot at small sizes.
    const float t = std::max (0.038f * H, 10.0f);
    const float titleTop = b.getY() + std::min (10.0f, 0.25f * m);
    float titleLeft = b.getX() + 14.0f;
    // The title has to end above the upper half of the 0 dB label, which reaches f/2 above the
    // plot's top line.
    float titleHeight = std::min (1.6f * t, plot.getY() - f / 2.0f - titleTop - 1.0f);
    // When that leaves less than one text height, the title is moved right to the plot's left
    // edge. It then only needs to clear the plot's top, because the label column is no longer
    // under it.
    if (titleHeight < t)
    {
        // A small curve: the title moves right of the label column to find its height.
        titleLeft = std::max (titleLeft, plot.getX());
        titleHeight = std::min (1.6f * t, plot.getY() - titleTop - 2.0f);
    }
    g.setColour (kCreamDim);
    drawLine (g, "TRANSFER CURVE", juce::Rectangle<float> (titleLeft, titleTop, b.getX() + W / 2.0f - titleLeft, titleHeight),
              sansFont (t, juce::Font::bold), juce::Justification::topLeft);
    // The caption takes the right half, and its box shares the title's top and height so the two
    // lines stay level.
    drawLine (g, captionText(), juce::Rectangle<float> (b.getX() + W / 2.0f, titleTop, std::max (W / 2.0f - 14.0f, 0.0f), titleHeight),
              sansFont (t), juce::Justification::topRight);

    g.setColour (kInk);
    // The border is drawn last so that it covers the edges of the fill, the grid and the halo.
    g.drawRoundedRectangle (b, corner, std::max (0.0025f * W, 2.0f));
}
