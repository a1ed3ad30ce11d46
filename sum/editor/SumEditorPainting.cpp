// The static drawing of the Sum editor over its backplate.

#include "sum/editor/ZQRSumEditor.h"

#include "ui/ZQRFonts.h"
#include "ui/ZQRPalette.h"
#include "ui/ZQRText.h"

using namespace zqrui;

namespace
{
// Fill shared by every box that paintGroupBox draws, the knob groups and the three bottom-row
// boxes alike.
const juce::Colour kBoxFill { 0x3d140a18 };

// A caption box grown around its centre to hold a readable line when the design's is thinner.
juce::Rectangle<float> readableBox (juce::Rectangle<float> box)
{
    // Width and centre stay as designed and only the height can grow, to kMinTextHeight + 2; e.g.
    // at scale 0.5 a 26-unit caption band is 13 px tall and is stretched only if that is below the
    // minimum.
    return box.withSizeKeepingCentre (box.getWidth(), std::max (box.getHeight(), zqrui::kMinTextHeight + 2.0f));
}

// Deliberate short forms of the knob labels, for sizes where the full word cannot be read.
juce::StringArray knobLabelWordings (const juce::String& label)
{
    // Matching runs on the upper-cased label, so the case used in the knob table does not matter;
    // each list starts with the full word so bestWording tries it before any short form.
    const auto upper = label.toUpperCase();
    if (upper == "THRESHOLD") return { upper, "THRESH", "THR" };
    if (upper == "COLLAPSE") return { upper, "COLL" };
    if (upper == "RELEASE") return { upper, "REL" };
    if (upper == "ATTACK") return { upper, "ATK" };
    if (upper == "MAKEUP") return { upper, "GAIN" };
    if (upper == "LR LINK") return { upper, "LINK" };
    if (upper == "RATIO") return { upper, "RAT" };
    // A label with no short form has only itself to try; if that does not fit, bestWording returns
    // empty text and the knob is left without a label.
    return { upper };
}

// The first wording that fits the box at a readable height, and that height (0 if none).
std::pair<juce::String, float> bestWording (const juce::StringArray& wordings, const juce::Font& font, juce::Rectangle<float> box)
{
    // Wordings are tried in list order and a positive fitted height means the wording fits, so the
    // longest readable form wins.
    for (const auto& w : wordings)
        if (const float h = zqrui::fittedHeight (font, w, box); h > 0.0f)
            return { w, h };
    // Nothing fits: empty text and height 0, which paintKnobLabels neither draws nor lets shrink
    // its neighbours.
    return { {}, 0.0f };
}

juce::Colour groupTitleColour (int accent)
{
    // Accent 1 and 2 pick pink and teal; 0 and any index outside 0..2 fall back to brass.
    switch (accent)
    {
        case 1: return kPink;
        case 2: return kTeal;
        default: return kBrass;
    }
}
} // namespace

// Rounded box with radius 16 s and a 2.5 s outline, its title centred in a 36 s band that starts
// 10 s below the top edge and is inset 8 s on each side.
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
    zqrui::drawLine (g, title.toUpperCase(),
                     readableBox ({ b.getX() + 8.0f * s, b.getY() + 10.0f * s, b.getWidth() - 16.0f * s, 36.0f * s }),
                     sansFont (zqrui::readable (26.0f * s), juce::Font::bold), juce::Justification::centred);
}

// The caption band runs from 30 s to 4 s above the selector's top, as wide as the selector, so it
// sits just over the control.
void ZQRSumAudioProcessorEditor::paintSectionCaption (juce::Graphics& g, juce::Rectangle<int> selector, const juce::String& text)
{
    const float s = rects.scale;
    g.setColour (kCreamDim);
    zqrui::drawLine (g, text.toUpperCase(),
                     readableBox ({ (float) selector.getX(), (float) selector.getY() - 30.0f * s, (float) selector.getWidth(), 26.0f * s }),
                     sansFont (zqrui::readable (18.0f * s), juce::Font::bold), juce::Justification::centred);
}

// Draws from the lamp and collapse state that updateLamps last stored; rects come from the layout
// and any empty one is skipped.
void ZQRSumAudioProcessorEditor::paintIndicators (juce::Graphics& g)
{
    const float s = rects.scale;

    struct Lamp { juce::Rectangle<int> area; bool on; juce::Colour colour; const char* caption; };
    const Lamp lamps[] = { { rects.attackLamp, lampAttack, kAmber, "ENGAGED" },
                           { rects.releaseLamp, lampRelease, kTeal, "ENGAGED" },
                           { rects.overLamp, lampOver, kPink, "OVER" } };

    // As wide as the knob's label slot (never past its group box); left out where the word
    // cannot be read: the knob's own label above names the indicator anyway.
    const auto caption = [&] (juce::Rectangle<int> area, const char* text)
    {
        // At least 30 s wide on each side even where the knob's slot is narrower; e.g. at s = 1 a
        // slot half of 20 px becomes 30.
        const float half = std::max (30.0f * s, labelHalfWidth (area.getCentreX()));
        g.setColour (kCreamDim);
        zqrui::drawLine (g, text,
                         { (float) area.getCentreX() - half, (float) area.getBottom() + 3.0f * s, 2.0f * half,
                           std::max (14.0f * s, zqrui::kMinTextHeight + 2.0f) },
                         sansFont (zqrui::readable (11.0f * s), juce::Font::bold), juce::Justification::centred);
    };

    for (const auto& lamp : lamps)
    {
        // An empty rect means the knob it belongs under is not in the layout.
        if (lamp.area.isEmpty())
            continue;

        const auto r = lamp.area.toFloat();
        // Lamp rects are squares, so the width serves as the diameter.
        const float side = r.getWidth();
        g.setColour (kInk.withAlpha (0.6f));
        // The dark base is always drawn; a lit lamp adds a coloured disc inset 14 % of the side,
        // e.g. a 20 px lamp keeps a 2.8 px dark ring.
        g.fillEllipse (r);
        if (lamp.on)
        {
            g.setColour (lamp.colour);
            g.fillEllipse (r.reduced (0.14f * side));
        }
        g.setColour (kInk);
        // Outline scales with the lamp but never drops below 1 px.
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

    // Maps depth to a fill fraction with full scale at 4 dB; e.g. 2 dB fills half the bar, 6 dB is
    // capped at the whole bar.
    const float v = std::min (0.25f * collapseDepthDb, 1.0f);
    // Depths up to 0.02 dB, zero and negative values draw no fill at all.
    if (v > 0.005f)
    {
        // The clip is restored when state goes out of scope; clipping to the rounded path keeps
        // the square fill inside the bar's rounded ends.
        juce::Graphics::ScopedSaveState state (g);
        juce::Path rounded;
        rounded.addRoundedRectangle (bar, h / 2.0f);
        g.reduceClipRegion (rounded);
        g.setColour (kAmber);
        g.fillRect (bar.withWidth (v * bar.getWidth()));
    }

    g.setColour (kInk.withAlpha (0.6f));
    // Outline goes on last so it covers the fill's edge.
    g.drawRoundedRectangle (bar, h / 2.0f, std::max (0.12f * h, 1.0f));
}

// Slot width is the knob row width split evenly over knobRowSlots, then scaled; e.g. with 10 slots
// at s = 1 a slot is 129.2 px and half is 61.6 px.
float ZQRSumAudioProcessorEditor::labelHalfWidth (int centreX) const
{
    // Half the knob's slot, and never past the edges of the group box it sits in.
    const float s = rects.scale;
    const float unit = sumlayout::kKnobRowWidth / (float) sumlayout::knobRowSlots() * s;
    float half = unit / 2.0f - 3.0f * s;
    // A centre inside a group box is also kept 4 s from both of its edges; a centre in no group
    // keeps the plain slot half, and the result never goes below 0.
    for (const auto& group : rects.groups)
        if (centreX >= group.bounds.getX() && centreX < group.bounds.getRight())
            half = std::min ({ half, (float) (centreX - group.bounds.getX()) - 4.0f * s,
                               (float) (group.bounds.getRight() - centreX) - 4.0f * s });
    return std::max (half, 0.0f);
}

// Two passes: the first picks each label's wording and fitted height, the second draws each label
// at the smallest non-zero height in its group.
void ZQRSumAudioProcessorEditor::paintKnobLabels (juce::Graphics& g)
{
    // One height for the labels of a group, the largest at which each of them reads (in full
    // where it fits, else in its short form), so that neighbours look alike.
    const float s = rects.scale;
    const auto font = sansFont (zqrui::readable (21.0f * s), juce::Font::bold);

    struct Placed { juce::Rectangle<float> box; juce::String text; float height; juce::Rectangle<int> group; };
    std::vector<Placed> placed;
    // knobLabels is indexed in step with rects.knobs; the loop stops at the shorter of the two.
    for (size_t i = 0; i < rects.knobs.size() && i < knobLabels.size(); ++i)
    {
        const auto r = rects.knobs[i];
        if (r.isEmpty())
            continue;
        const float half = labelHalfWidth (r.getCentreX());
        // The label box starts 6 s below the knob and is at least 26 s tall.
        const juce::Rectangle<float> box ((float) r.getCentreX() - half, (float) r.getBottom() + 6.0f * s, 2.0f * half,
                                          std::max (26.0f * s, zqrui::kMinTextHeight + 2.0f));
        const auto [text, height] = bestWording (knobLabelWordings (knobLabels[i]), font, box);
        juce::Rectangle<int> group;
        // The last group containing the knob's centre wins; a knob in no group keeps an empty rect
        // and so shares a height with every other ungrouped knob.
        for (const auto& gb : rects.groups)
            if (gb.bounds.contains (r.getCentre()))
                group = gb.bounds;
        placed.push_back ({ box, text, height, group });
    }

    g.setColour (kCream.withAlpha (0.9f));
    for (const auto& p : placed)
    {
        // E.g. labels of one group fitting at 21 px and 17 px are both drawn at 17 px.
        float height = p.height;
        for (const auto& other : placed)
            if (other.group == p.group && other.height > 0.0f)
                height = std::min (height, other.height);
        if (p.text.isNotEmpty())
            zqrui::drawLine (g, p.text, p.box, font.withHeight (height), juce::Justification::centred);
    }
}

// Order matters: each step paints over the ones before, so boxes lie on the backplate and labels,
// indicators and captions on the boxes.
void ZQRSumAudioProcessorEditor::paint (juce::Graphics& g)
{
    const float s = rects.scale;

    // Without a backplate image the face colour fills the window instead.
    if (backplate.isValid())
        g.drawImage (backplate, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    else
        g.fillAll (kFace);

    g.setColour (kCreamDim);
    // The brand line is scaled straight from its design rect, since Rects holds no field for it.
    zqrui::drawLine (g, "BRISENMOOR  " + juce::String::charToString (0x00b7) + "  SUM",
                     readableBox (sumlayout::toPixels (sumlayout::kBrandLine, s).toFloat()),
                     sansFont (zqrui::readable (15.0f * s), juce::Font::bold), juce::Justification::centredLeft);

    zqrui::drawLine (g, "BUS", readableBox (rects.busCaption.toFloat()), sansFont (zqrui::readable (16.0f * s), juce::Font::bold),
                     juce::Justification::centred);

    for (const auto& group : rects.groups)
        paintGroupBox (g, group.bounds, group.title, groupTitleColour (group.accent));

    paintKnobLabels (g);

    paintIndicators (g);

    paintGroupBox (g, rects.distributionBox, "Distribution", kCreamDim);
    paintGroupBox (g, rects.tempoBox, "Tempo", kCream);
    paintGroupBox (g, rects.cohesionBox, "Cohesion", kPink);

    paintSectionCaption (g, rects.lawSelector, "Law");
    paintSectionCaption (g, rects.detectorSelector, "Detector");
    paintSectionCaption (g, rects.releaseSyncSelector, "Release Sync");
}
