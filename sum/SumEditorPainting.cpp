// The static drawing of the Sum editor over its backplate.

#include "sum/ZQRSumEditor.h"

#include "ui/ZQRFonts.h"
#include "ui/ZQRPalette.h"

using namespace zqrui;

namespace
{
const juce::Colour kBoxFill { 0x3d140a18 };

// Maps a group's accent index to its title colour: 1 gives pink, 2 gives teal, and any other
// value, zero and negatives included, falls back to brass.
juce::Colour groupTitleColour (int accent)
{
    switch (accent)
    {
        case 1: return kPink;
        case 2: return kTeal;
        default: return kBrass;
    }
}
} // namespace

// Draws a rounded panel with a translucent fill and a 2.5-unit ink outline, both scaled by
// rects.scale, then writes the title in upper case, centred in a 36-unit strip that starts 10
// units below the top edge. At scale 1.5 the corner radius is 24 px and the title strip starts 15
// px down and is 54 px tall. A long title gets no ellipsis.
void ZQRSumAudioProcessorEditor::paintGroupBox (juce::Graphics& g, juce::Rectangle<int> box, const juce::String& title,
                                                juce::Colour titleColour)
{
    const float s = rects.scale;
    const auto b = box.toFloat();
    g.setColour (kBoxFill);
    g.fillRoundedRectangle (b, 16.0f * s);
    g.setColour (kInk.withAlpha (0.55f));
    g.drawRoundedRectangle (b, 16.0f * s, 2.5f * s);

    g.setColour (titleColour);
    g.setFont (sansFont (26.0f * s, juce::Font::bold));
    g.drawText (title.toUpperCase(), juce::Rectangle<float> (b.getX(), b.getY() + 10.0f * s, b.getWidth(), 36.0f * s),
                juce::Justification::centred, false);
}

// The caption band spans the selector's width and runs from 30 units above its top edge to 4 units
// above it, so the text sits centred just over the selector.
void ZQRSumAudioProcessorEditor::paintSectionCaption (juce::Graphics& g, juce::Rectangle<int> selector, const juce::String& text)
{
    const float s = rects.scale;
    g.setColour (kCreamDim);
    g.setFont (sansFont (18.0f * s, juce::Font::bold));
    g.drawText (text.toUpperCase(), juce::Rectangle<float> ((float) selector.getX(), (float) selector.getY() - 30.0f * s,
                                                            (float) selector.getWidth(), 26.0f * s),
                juce::Justification::centred, false);
}

// Draws the three status lamps and the collapse meter from rects and the lamp and collapse fields.
// Any area the layout left empty is skipped.
void ZQRSumAudioProcessorEditor::paintIndicators (juce::Graphics& g)
{
    const float s = rects.scale;

    struct Lamp { juce::Rectangle<int> area; bool on; juce::Colour colour; const char* caption; };
    const Lamp lamps[] = { { rects.attackLamp, lampAttack, kAmber, "ENGAGED" },
                           { rects.releaseLamp, lampRelease, kTeal, "ENGAGED" },
                           { rects.overLamp, lampOver, kPink, "OVER" } };

    // Each caption sits in a fixed box 60 units wide, centred under the given area and 3 units
    // below its bottom, so it can overhang a narrow lamp.
    const auto caption = [&] (juce::Rectangle<int> area, const char* text)
    {
        g.setColour (kCreamDim);
        g.setFont (sansFont (11.0f * s, juce::Font::bold));
        g.drawText (text, juce::Rectangle<float> ((float) area.getCentreX() - 30.0f * s, (float) area.getBottom() + 3.0f * s,
                                                  60.0f * s, 14.0f * s),
                    juce::Justification::centred, false);
    };

    for (const auto& lamp : lamps)
    {
        // An empty rectangle marks a lamp the layout did not place, so it gets neither a disc nor
        // a caption.
        if (lamp.area.isEmpty())
            continue;

        const auto r = lamp.area.toFloat();
        const float side = r.getWidth();
        g.setColour (kInk.withAlpha (0.6f));
        g.fillEllipse (r);
        // A lit lamp paints its colour inset by 14% of the width on each side, which leaves a dark
        // ring. For a 20 px lamp the coloured disc is 20 − 2·2.8 = 14.4 px across. An unlit lamp
        // shows only the dark disc.
        if (lamp.on)
        {
            g.setColour (lamp.colour);
            g.fillEllipse (r.reduced (0.14f * side));
        }
        g.setColour (kInk);
        // The rim is 8% of the lamp's width but never thinner than 1 px, so small lamps at a low
        // scale keep a visible outline.
        g.drawEllipse (r, std::max (0.08f * side, 1.0f));
        caption (lamp.area, lamp.caption);
    }

    if (rects.collapseBar.isEmpty())
        return;

    const auto bar = rects.collapseBar.toFloat();
    const float h = bar.getHeight();
    caption (rects.collapseBar, "COLLAPSE");

    g.setColour (kDisplay);
    g.fillRoundedRectangle (bar, h / 2.0f);

    // The fill fraction is a quarter of collapseDepthDb, capped at 1. So 2 dB fills half the bar,
    // and 4 dB or more fills all of it. A value of 0.005 or less, which is 0.02 dB, draws no fill,
    // and so does a negative value.
    const float v = std::min (0.25f * collapseDepthDb, 1.0f);
    if (v > 0.005f)
    {
        // The amber fill is a plain rectangle measured from the left edge. Clipping it to the
        // rounded shape keeps its ends round, and the saved state undoes the clip at the end of
        // the block.
        juce::Graphics::ScopedSaveState state (g);
        juce::Path rounded;
        rounded.addRoundedRectangle (bar, h / 2.0f);
        g.reduceClipRegion (rounded);
        g.setColour (kAmber);
        g.fillRect (bar.withWidth (v * bar.getWidth()));
    }

    // The outline is drawn last so it sits over the fill. Its width is 12% of the bar height, and
    // never less than 1 px.
    g.setColour (kInk.withAlpha (0.6f));
    g.drawRoundedRectangle (bar, h / 2.0f, std::max (0.12f * h, 1.0f));
}

void ZQRSumAudioProcessorEditor::paint (juce::Graphics& g)
{
    const float s = rects.scale;

    // If the backplate image is not valid, a flat face colour fills the whole component instead.
    if (backplate.isValid())
        g.drawImage (backplate, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    else
        g.fillAll (kFace);

    g.setColour (kCreamDim);
    g.setFont (sansFont (15.0f * s, juce::Font::bold));
    g.drawText ("BRISENMOOR  " + juce::String::charToString (0x00b7) + "  SUM",
                sumlayout::toPixels (sumlayout::kBrandLine, s), juce::Justification::centredLeft, false);

    g.setFont (sansFont (16.0f * s, juce::Font::bold));
    g.drawText ("BUS", rects.busCaption, juce::Justification::centred, false);

    // The group boxes are painted before the knob labels, lamps and fixed boxes, so those are
    // drawn on top of them.
    for (const auto& group : rects.groups)
        paintGroupBox (g, group.bounds, group.title, groupTitleColour (group.accent));

    g.setColour (kCream.withAlpha (0.9f));
    g.setFont (sansFont (21.0f * s, juce::Font::bold));
    // The loop stops at the shorter of the knob rectangles and the labels, so a mismatch in counts
    // leaves the extras unlabelled instead of reading past either list.
    for (size_t i = 0; i < rects.knobs.size() && i < knobLabels.size(); ++i)
    {
        // The label box reaches 24 units past the knob on each side and starts 6 units below it.
        // The text stays on one line and may be compressed to 70% of its width.
        const auto r = rects.knobs[i];
        if (r.isEmpty())
            continue;
        // Squeezed rather than cut when a long label ("THRESHOLD") is wider than its box.
        g.drawFittedText (knobLabels[i].toUpperCase(),
                          juce::Rectangle<float> ((float) r.getX() - 24.0f * s, (float) r.getBottom() + 6.0f * s,
                                                  (float) r.getWidth() + 48.0f * s, 26.0f * s).toNearestInt(),
                          juce::Justification::centred, 1, 0.7f);
    }

    paintIndicators (g);

    // These three boxes take their titles and colours from here, not from rects.groups.
    paintGroupBox (g, rects.distributionBox, "Distribution", kCreamDim);
    paintGroupBox (g, rects.tempoBox, "Tempo", kCream);
    paintGroupBox (g, rects.cohesionBox, "Cohesion", kPink);

    // The captions are drawn whether or not the selector rectangles are empty.
    paintSectionCaption (g, rects.lawSelector, "Law");
    paintSectionCaption (g, rects.detectorSelector, "Detector");
    paintSectionCaption (g, rects.releaseSyncSelector, "Release Sync");
}
