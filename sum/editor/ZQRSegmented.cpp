/*
 * Draws and drives a segmented selector over one parameter. currentIndex maps the parameter's
 * normalised value to a segment, and mouseDown maps a click's x back to a segment and writes that
 * segment's normalised value inside a change gesture. paint fills equal-width segments, highlights
 * the current one and draws the label set that labelsFor picks. labelsFor tries the full labels,
 * shrunk by labelFontHeight, and then each shorter set in turn. When none reaches the readable
 * minimum, paint falls back to the full labels at labelFontHeight's size.
 */
#include "sum/editor/ZQRSegmented.h"

#include "ui/ZQRFonts.h"
#include "ui/ZQRPalette.h"
#include "ui/ZQRText.h"

#include <algorithm>

using namespace zqrui;

ZQRSegmented::ZQRSegmented (juce::RangedAudioParameter* parameter, juce::StringArray itemLabels, juce::Colour active)
    : param (parameter), items (std::move (itemLabels)), activeColour (active)
{
}

int ZQRSegmented::currentIndex() const
{
    const int n = items.size();
    if (n == 0 || param == nullptr)
        return 0;

    // With 7 items, a value of 0.5 gives round(3) = segment 3.
    return juce::jlimit (0, n - 1, juce::roundToInt ((float) (n - 1) * param->getValue()));
}

float ZQRSegmented::labelFontHeight (float width, float height) const
{
    const int n = std::max (items.size(), 1);
    const float sw = width / (float) n;
    // The design height is 40% (large style) or 36% of the height, at least 10.
    float fs = std::max ((largeStyle ? 0.40f : 0.36f) * height, 10.0f);
    // Usable width is the segment less 16% of its width or 10 px, whichever is more, and never
    // under 1.
    const float available = std::max (sw - std::max (0.16f * sw, 10.0f), 1.0f);

    const auto font = sansFont (fs, juce::Font::bold);
    float widest = 0.0f;
    for (const auto& item : items)
        widest = std::max (widest, font.getStringWidthFloat (item.toUpperCase()));

    if (widest > available)
        fs = std::max (fs * available / widest, 8.0f);
    return fs;
}

ZQRSegmented::Labels ZQRSegmented::labelsFor (float width, float height) const
{
    const int n = std::max (items.size(), 1);
    const float sw = width / (float) n;
    const juce::Rectangle<float> segment (0.0f, 0.0f, std::max (sw - 4.0f, 0.0f), height);

    // Full items first, then the shorter sets in the order given.
    std::vector<juce::StringArray> sets { items };
    sets.insert (sets.end(), shorterItems.begin(), shorterItems.end());

    for (const auto& set : sets)
    {
        // The design's height, unless some label of the set would be cut at it.
        float fs = std::max ((largeStyle ? 0.40f : 0.36f) * height, 10.0f);
        // Only the full set first gets the width-based shrink; shorter sets start from the design
        // height.
        if (set == items)
            fs = labelFontHeight (width, height);

        for (const auto& label : set)
        {
            const float fitted = zqrui::fittedHeight (sansFont (fs, juce::Font::bold), label.toUpperCase(), segment);
            fs = std::min (fs, fitted);
        }
        // The first set whose smallest fitted height reaches kMinTextHeight wins.
        if (fs >= zqrui::kMinTextHeight)
            return { set, fs };
    }
    return {};
}

void ZQRSegmented::mouseDown (const juce::MouseEvent& e)
{
    const int n = std::max (items.size(), 1);
    const float sw = (float) getWidth() / (float) n;
    // The segment under x, clamped: 200 px wide with 4 items puts x = 130 in segment 2.
    const int j = sw > 0.0f ? juce::jlimit (0, n - 1, (int) ((float) e.x / sw)) : 0;

    if (param != nullptr)
    {
        param->beginChangeGesture();
        // Writes j / (n - 1), so j = 2 of 4 gives 0.667; a single item always writes 0.
        param->setValueNotifyingHost (n < 2 ? 0.0f : (float) j / (float) (n - 1));
        param->endChangeGesture();
    }

    repaint();

    // With no items n is still 1, and this check keeps onChange from indexing past the end.
    if (onChange && j < items.size())
        onChange (items[j]);
}

void ZQRSegmented::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const int n = std::max (items.size(), 1);
    const float sw = b.getWidth() / (float) n;
    const int k = currentIndex();
    const float corner = largeStyle ? 12.0f : 10.0f;
    const float line = largeStyle ? 3.0f : 2.5f;

    const juce::Rectangle<float> frame (b.getX() + 1.0f, b.getY() + 1.0f,
                                        std::max (b.getWidth() - 2.0f, 0.0f), std::max (b.getHeight() - 2.0f, 0.0f));
    {
        // The clip ends with this block, so the outline drawn afterwards is not cut by the rounded
        // clip.
        juce::Graphics::ScopedSaveState clip (g);
        juce::Path rounded;
        rounded.addRoundedRectangle (frame, corner);
        g.reduceClipRegion (rounded);

        auto labels = labelsFor (b.getWidth(), b.getHeight());
        if (labels.texts.isEmpty())   // nothing reads here: the full labels, left out one by one
            labels = { items, labelFontHeight (b.getWidth(), b.getHeight()) };
        // The font height never drops below 1, even for an empty label set.
        const auto font = sansFont (std::max (labels.height, 1.0f), juce::Font::bold);

        for (int j = 0; j < n; ++j)
        {
            const juce::Rectangle<float> segment (b.getX() + (float) j * sw, b.getY(), sw, b.getHeight());
            g.setColour (j == k ? activeColour : kFace3);
            g.fillRect (segment);

            // Dividers are drawn only between segments; the outer frame covers the ends.
            if (j < n - 1)
            {
                g.setColour (kInk);
                const float x = b.getX() + (float) (j + 1) * sw;
                g.drawLine (x, b.getY(), x, b.getBottom(), 0.8f * line);
            }

            if (j < labels.texts.size())
            {
                g.setColour (j == k ? kInk : kCreamDim);
                zqrui::drawLine (g, labels.texts[j].toUpperCase(), segment.reduced (2.0f, 0.0f), font,
                                 juce::Justification::centred);
            }
        }
    }

    g.setColour (kInk);
    g.drawRoundedRectangle (frame, corner, line);
}
