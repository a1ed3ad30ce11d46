#include "ui/ZQRGrMeter.h"
#include "ui/ZQRFonts.h"
#include "ui/ZQRPalette.h"

#include <cmath>

using namespace zqrui;

namespace
{
float clampDb (float db)
{
    return std::isfinite (db) ? juce::jlimit (0.0f, ZQRGrMeter::kFullScaleDb, db) : 0.0f;
}
} // namespace

juce::String ZQRGrMeter::readoutText (float db)
{
    return juce::String::charToString ((juce::juce_wchar) 0x2212) + juce::String (db, 1);
}

void ZQRGrMeter::setGainReductionDb (float leftDb, float rightDb)
{
    const auto now = clock();
    const auto dt = lastUpdateMs > 0.0 ? now - lastUpdateMs : 0.0;
    lastUpdateMs = now;

    const float input[2] = { clampDb (leftDb), clampDb (rightDb) };

    if (! hold)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            currentDb[ch] = input[ch];
            displayDb[ch] = input[ch] >= displayDb[ch]
                                ? input[ch]
                                : juce::jmax ((float) (displayDb[ch] - 0.012 * dt), input[ch]);
        }
    }

    repaint();
}

void ZQRGrMeter::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto X = bounds.getX(), Y = bounds.getY(), W = bounds.getWidth(), H = bounds.getHeight();

    const auto captionH = juce::jmin (H, 0.07f * H);
    const auto readoutH = juce::jmin (H - captionH, 0.15f * H);
    const auto readoutY = Y + H - captionH - readoutH;
    const auto barH = 0.97f * (H - captionH - readoutH);
    const auto gap = juce::jmax (0.05f * W, 3.0f);
    const auto barW = juce::jmin (0.34f * barH, (W - gap) / 2.0f);
    const auto total = 2.0f * barW + gap;
    const auto leftX = X + W / 2.0f - total / 2.0f;
    const juce::Rectangle<float> bars[2] = { { leftX, Y, barW, barH }, { leftX + total - barW, Y, barW, barH } };
    const auto corner = juce::jmax (0.11f * barW, 3.0f);
    const auto outline = juce::jmax (0.05f * barW, 1.5f);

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
        const auto fill = v > 1.0f ? barH : (v > 0.0005f ? v * barH : 0.0f);

        if (fill > 0.0f)
        {
            const auto& bar = bars[ch];
            g.setGradientFill (juce::ColourGradient (kAmber, bar.getX(), bar.getY(), kAmberD, bar.getX(), bar.getBottom(), false));
            g.setOpacity (hold ? 0.55f : 0.92f);
            g.fillRect (bar.withHeight (fill));
        }
    }

    // 2. Scale.
    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (bothBars);
        const auto textH = juce::jmax (0.14f * barW, 7.0f);
        g.setFont (sansFont (textH));

        for (int mark : { 0, 3, 6, 9, 12, 18, 24 })
        {
            const auto y = Y + ((float) mark / kFullScaleDb) * barH;
            g.setColour (kCream.withAlpha (0.18f));
            g.fillRect (juce::Rectangle<float> (bars[0].getX(), y, bars[1].getRight() - bars[0].getX(), 1.2f));

            const auto text = "-" + juce::String (mark);
            g.setColour (kCream.withAlpha (0.5f));
            g.drawText (text, juce::Rectangle<float> (bars[0].getX() + 3.0f, y + 1.0f, 0.68f * barW, 1.3f * textH),
                        juce::Justification::topLeft, false);
            g.drawText (text, juce::Rectangle<float> (bars[1].getRight() - 0.68f * barW - 3.0f, y + 1.0f, 0.68f * barW, 1.3f * textH),
                        juce::Justification::topRight, false);
        }
    }

    // 3. Release markers, outlines and channel letters.
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto& bar = bars[ch];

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
        g.setFont (sansFont (juce::jmax (0.22f * barW, 7.0f), juce::Font::bold));
        g.drawText (ch == 0 ? "L" : "R", juce::Rectangle<float> (bar.getX(), bar.getY() + 2.0f, barW, juce::jmax (0.3f * barW, 10.0f)),
                    juce::Justification::centred, false);
    }

    // 4. HOLD badge.
    if (hold)
    {
        const auto badgeW = 0.7f * total, badgeH = juce::jmax (0.34f * barW, 12.0f);
        const juce::Rectangle<float> badge (leftX + total / 2.0f - badgeW / 2.0f, Y + 6.0f, badgeW, badgeH);
        g.setColour (kCream.withAlpha (0.3f));
        g.drawRoundedRectangle (badge, 4.0f, 1.5f);
        g.setColour (kCreamDim);
        g.setFont (sansFont (juce::jmax (0.62f * badgeH, 8.0f), juce::Font::bold));
        g.drawText ("HOLD", badge, juce::Justification::centred, false);
    }

    // 5. Readouts.
    const auto halfW = W / 2.0f;
    g.setColour (kAmber);
    g.setFont (sansFont (juce::jmax (juce::jmin (0.34f * halfW, 0.86f * readoutH), 10.0f), juce::Font::bold));
    g.drawText (readoutText (currentDb[0]), juce::Rectangle<float> (X, readoutY, halfW, readoutH), juce::Justification::centred, false);
    g.drawText (readoutText (currentDb[1]), juce::Rectangle<float> (X + halfW, readoutY, halfW, readoutH), juce::Justification::centred, false);

    // 6. Caption.
    const auto caption = label.toUpperCase();
    const auto captionFont = juce::jmax (juce::jmin (W / juce::jmax (0.72f * (float) caption.length(), 10.0f), 0.78f * captionH), 8.0f);
    g.setColour (kCreamDim);
    g.setFont (sansFont (captionFont, juce::Font::bold));
    g.drawText (caption, juce::Rectangle<float> (X, Y + H - captionH, W, captionH), juce::Justification::centred, false);
}
