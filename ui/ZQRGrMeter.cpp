/*
 * A stereo gain-reduction meter. setGainReductionDb clamps each channel to 0..kFullScaleDb, stores
 * it as the current reading and updates a release marker that jumps up at once but falls at a
 * fixed rate; while hold is set, neither reading nor marker changes. paint derives its whole
 * layout from the bounds. It then draws, in order, the wells and downward-growing fills, the
 * scale, the markers, outlines and letters, the HOLD badge, the two readouts and the caption, so
 * later layers sit on earlier ones.
 */
#include "ui/ZQRGrMeter.h"
#include "ui/ZQRFonts.h"
#include "ui/ZQRPalette.h"
#include "ui/ZQRText.h"

#include <cmath>

using namespace zqrui;

namespace
{
float clampDb (float db)
{
    // NaN or infinite input reads as 0 dB; values are amounts of reduction, so 0 is the top of the
    // bar.
    return std::isfinite (db) ? juce::jlimit (0.0f, ZQRGrMeter::kFullScaleDb, db) : 0.0f;
}
} // namespace

juce::String ZQRGrMeter::readoutText (float db)
{
    // A true minus sign (U+2212) and one decimal: 6 reads "−6.0".
    return juce::String::charToString ((juce::juce_wchar) 0x2212) + juce::String (db, 1);
}

void ZQRGrMeter::setGainReductionDb (float leftDb, float rightDb)
{
    const auto now = clock();
    // The first update has no previous time, so dt is 0 and the marker does not fall on it.
    const auto dt = lastUpdateMs > 0.0 ? now - lastUpdateMs : 0.0;
    lastUpdateMs = now;

    const float input[2] = { clampDb (leftDb), clampDb (rightDb) };

    if (! hold)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            currentDb[ch] = input[ch];
            // The marker rises straight to a higher input but falls by only 0.012 per unit of
            // elapsed clock time, never below the input: after dt = 100 a marker at 10 dB drops to
            // 8.8.
            displayDb[ch] = input[ch] >= displayDb[ch]
                                ? input[ch]
                                : juce::jmax ((float) (displayDb[ch] - 0.012 * dt), input[ch]);
        }
    }

    // Repaints even while held, so a hold state that has just changed shows at once.
    repaint();
}

void ZQRGrMeter::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto X = bounds.getX(), Y = bounds.getY(), W = bounds.getWidth(), H = bounds.getHeight();

    // Never thinner than a readable caption.
    const auto captionH = juce::jmin (H, juce::jmax (0.07f * H, kMinTextHeight + 2.0f));
    const auto readoutH = juce::jmin (H - captionH, 0.15f * H);
    const auto readoutY = Y + H - captionH - readoutH;
    const auto barH = 0.97f * (H - captionH - readoutH);
    const auto gap = juce::jmax (0.05f * W, 3.0f);
    // A bar is 34% as wide as it is tall, but the two bars and their gap must fit the width: for W
    // = 100 the gap is 5 and each bar at most 47.5.
    const auto barW = juce::jmin (0.34f * barH, (W - gap) / 2.0f);
    const auto total = 2.0f * barW + gap;
    const auto leftX = X + W / 2.0f - total / 2.0f;
    // The second bar is aligned to the right edge of the centred group.
    const juce::Rectangle<float> bars[2] = { { leftX, Y, barW, barH }, { leftX + total - barW, Y, barW, barH } };
    const auto corner = juce::jmax (0.11f * barW, 3.0f);
    const auto outline = juce::jmax (0.05f * barW, 1.5f);

    const auto letterBox = juce::jmax (0.3f * barW, 10.0f);
    const auto letterBottom = Y + 2.0f + letterBox;

    // The HOLD badge sits under the channel letters; scale labels it would cover are left out.
    const auto badgeW = 0.7f * total, badgeH = juce::jmax (0.34f * barW, 12.0f);
    // The badge starts 4 px below the channel letters' box.
    const juce::Rectangle<float> badge (X + W / 2.0f - badgeW / 2.0f, letterBottom + 4.0f, badgeW, badgeH);

    // bothBars is the union of the two shapes, used to clip the scale lines to the bars.
    juce::Path barShapes[2], bothBars;
    for (int ch = 0; ch < 2; ++ch)
    {
        barShapes[ch].addRoundedRectangle (bars[ch], corner);
        bothBars.addPath (barShapes[ch]);
    }

    // 1. Wells and fills.
    for (int ch = 0; ch < 2; ++ch)
    {
        g.setColour (kDisplay);
        g.fillPath (barShapes[ch]);

        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (barShapes[ch]);
        const auto v = currentDb[ch] / kFullScaleDb;
        // Readings above full scale fill the bar; tiny ones (under 0.05% of full scale) draw
        // nothing. The fill grows down from the bar's top.
        const auto fill = v > 1.0f ? barH : (v > 0.0005f ? v * barH : 0.0f);

        if (fill > 0.0f)
        {
            const auto& bar = bars[ch];
            g.setGradientFill (juce::ColourGradient (kAmber, bar.getX(), bar.getY(), kAmberD, bar.getX(), bar.getBottom(), false));
            // Dimmer while held, so a frozen reading looks different from a live one.
            g.setOpacity (hold ? 0.55f : 0.92f);
            g.fillRect (bar.withHeight (fill));
        }
    }

    // 2. Scale.
    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (bothBars);
        const auto textH = juce::jmax (0.14f * barW, kMinTextHeight);
        const auto scaleFont = sansFont (textH);

        for (int mark : { 0, 3, 6, 9, 12, 18, 24 })
        {
            // Marks are placed from the top, where 0 dB sits.
            const auto y = Y + ((float) mark / kFullScaleDb) * barH;
            g.setColour (kCream.withAlpha (0.18f));
            g.fillRect (juce::Rectangle<float> (bars[0].getX(), y, bars[1].getRight() - bars[0].getX(), 1.2f));

            const auto text = "-" + juce::String (mark);
            g.setColour (kCream.withAlpha (0.5f));
            // Only labels that fit on their bar (the bottom mark's would hang below it).
            if (y + 1.0f + textH > Y + barH)
                continue;

            // A mark in the channel letters' row is labelled only where the letter leaves room.
            const auto letterFont = sansFont (juce::jmax (0.22f * barW, kMinTextHeight), juce::Font::bold);
            // Labels in the letters' row are skipped when their right edge comes within 1 px of
            // the "L".
            const auto labelRight = bars[0].getX() + 3.0f + scaleFont.getStringWidthFloat (text);
            const auto letterLeft = bars[0].getCentreX() - letterFont.getStringWidthFloat ("L") / 2.0f;
            if (y + 1.0f < letterBottom && labelRight + 1.0f > letterLeft)
                continue;
            const juce::Rectangle<float> ink (bars[0].getX() + 3.0f, y + 1.0f, labelRight - bars[0].getX() - 3.0f, textH);
            const auto mirrored = ink.withX (bars[1].getRight() - 3.0f - ink.getWidth());
            // While held, a label is skipped if either its left copy or its mirrored right copy
            // would touch the badge.
            if (hold && (ink.intersects (badge) || mirrored.intersects (badge)))
                continue;
            // Each mark is labelled twice: left-aligned on the left bar and right-aligned on the
            // right bar.
            drawLine (g, text, { bars[0].getX() + 3.0f, y + 1.0f, 0.68f * barW, 1.3f * textH }, scaleFont,
                      juce::Justification::topLeft);
            drawLine (g, text, { bars[1].getRight() - 0.68f * barW - 3.0f, y + 1.0f, 0.68f * barW, 1.3f * textH },
                      scaleFont, juce::Justification::topRight);
        }
    }

    // 3. Release markers, outlines and channel letters.
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto& bar = bars[ch];

        // No marker for a reading of 0.05 dB or less, where it would sit on the bar's top edge.
        if (displayDb[ch] > 0.05f)
        {
            const juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (barShapes[ch]);
            const auto y = bar.getY() + juce::jlimit (0.0f, 1.0f, displayDb[ch] / kFullScaleDb) * barH;
            g.setColour (kCream);
            g.fillRect (juce::Rectangle<float> (bar.getX(), y - 1.2f, barW, 2.4f));
        }

        g.setColour (kInk);
        g.strokePath (barShapes[ch], juce::PathStrokeType (outline));

        g.setColour (kCream.withAlpha (0.55f));
        drawLine (g, ch == 0 ? "L" : "R", { bar.getX(), bar.getY() + 2.0f, barW, letterBox },
                  sansFont (juce::jmax (0.22f * barW, kMinTextHeight), juce::Font::bold), juce::Justification::centred);
    }

    // 4. HOLD badge.
    if (hold)
    {
        // Under the channel letters, so that it never covers them.
        g.setColour (kCream.withAlpha (0.3f));
        g.drawRoundedRectangle (badge, 4.0f, 1.5f);
        g.setColour (kCreamDim);
        drawLine (g, "HOLD", badge.reduced (3.0f, 0.0f), sansFont (juce::jmax (0.62f * badgeH, kMinTextHeight), juce::Font::bold),
                  juce::Justification::centred);
    }

    // 5. Readouts.
    const auto halfW = W / 2.0f;
    g.setColour (kAmber);
    // Each in its own half with a little air, so that "-24.0" and "-24.0" never touch.
    const auto readoutFont = sansFont (juce::jmax (juce::jmin (0.34f * halfW, 0.86f * readoutH), 10.0f), juce::Font::bold);
    const auto air = juce::jmax (2.0f, 0.04f * W);
    drawLine (g, readoutText (currentDb[0]), juce::Rectangle<float> (X, readoutY, halfW, readoutH).reduced (air, 0.0f),
              readoutFont, juce::Justification::centred);
    drawLine (g, readoutText (currentDb[1]), juce::Rectangle<float> (X + halfW, readoutY, halfW, readoutH).reduced (air, 0.0f),
              readoutFont, juce::Justification::centred);

    // 6. Caption.
    const auto caption = label.toUpperCase();
    // Caption height from the width per character (0.72 of the height each, dividing by at least
    // 10), capped at 78% of the caption row, floor 8: W = 120 with a 14-letter caption gives 120 /
    // 10.08 ≈ 11.9.
    const auto captionFont = juce::jmax (juce::jmin (W / juce::jmax (0.72f * (float) caption.length(), 10.0f), 0.78f * captionH), 8.0f);
    g.setColour (kCreamDim);
    drawLine (g, { caption, shortLabel.toUpperCase() }, juce::Rectangle<float> (X, Y + H - captionH, W, captionH),
              sansFont (captionFont, juce::Font::bold), juce::Justification::centred);
}
