#pragma once

// Renders a component headless while noting every text it draws (wording, font, box and where
// the glyphs landed) and counting the glyphs that reach the image, then checks that every text
// holds in its box at a readable size, that no text lands on another, and that no glyph was
// drawn past the kit's text functions (where nobody would have measured it).
#include "support/TestImages.h"
#include "ui/ZQRText.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <vector>

namespace zqrtest
{
struct AuditedRender
{
    juce::Image image;
    std::vector<zqrui::DrawnText> texts;   // drawn and left out, in drawing order
    int glyphsDrawn = 0;                   // glyphs that reached the image
};

namespace detail
{
struct GlyphCountingRenderer : juce::LowLevelGraphicsSoftwareRenderer
{
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        ++glyphs;
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    // Where the component being painted sits in the whole picture (components are only
    // ever moved, never scaled, inside an editor).
    juce::Point<float> origin() const { return stack->transform.offset.toFloat(); }

    int glyphs = 0;
};

// Notes each text in the whole picture's coordinates.
struct Collector : zqrui::TextWatcher
{
    explicit Collector (const GlyphCountingRenderer& r) : renderer (r) {}

    void textDrawn (const zqrui::DrawnText& t) override
    {
        auto placed = t;
        placed.box += renderer.origin();
        placed.ink += renderer.origin();
        texts.push_back (placed);
    }

    const GlyphCountingRenderer& renderer;
    std::vector<zqrui::DrawnText> texts;
};

inline int visibleGlyphs (const juce::String& text)
{
    int n = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        n += (juce::CharacterFunctions::isWhitespace (c) || c == 0xa0) ? 0 : 1;
    }
    return n;
}
} // namespace detail

// Paints the component and its children over `background`, watching the texts.
inline AuditedRender renderAudited (juce::Component& component, juce::Colour background = juce::Colours::black)
{
    AuditedRender result;
    result.image = juce::Image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);

    {
        detail::GlyphCountingRenderer context (result.image);
        detail::Collector collector (context);
        juce::Graphics g (context);
        g.fillAll (background);
        zqrui::setTextWatcher (&collector);
        component.paintEntireComponent (g, false);
        zqrui::setTextWatcher (nullptr);
        result.glyphsDrawn = context.glyphs;
        result.texts = std::move (collector.texts);
    }
    return result;
}

inline juce::String describe (const zqrui::DrawnText& t)
{
    return "\"" + t.text + "\" (asked \"" + t.wanted + "\") at " + juce::String (t.font.getHeight(), 2) + " px in "
         + t.box.toString();
}

// Every drawn text fits its box measured in its own font, at a readable height, with no glyph
// outside the kit's text functions. Returns the failures, one line each.
inline juce::StringArray textFitFailures (const AuditedRender& r)
{
    juce::StringArray failures;
    int glyphsOfTexts = 0;

    for (const auto& t : r.texts)
    {
        if (t.text.isEmpty())
            continue;
        glyphsOfTexts += detail::visibleGlyphs (t.text);

        const float h = t.font.getHeight();
        if (h < zqrui::kMinTextHeight - 0.01f)
            failures.add ("too small: " + describe (t));

        if (t.maxLines <= 1)
        {
            if (t.font.getStringWidthFloat (t.text) > t.box.getWidth() + 0.5f)
                failures.add ("wider than its box: " + describe (t));
            if (h > t.box.getHeight() + 0.5f)
                failures.add ("taller than its box: " + describe (t));
        }
        else
        {
            const int lines = zqrui::wrappedLines (t.font, t.text, t.box.getWidth());
            if (lines > t.maxLines || (float) lines * h > t.box.getHeight() + 0.5f)
                failures.add ("does not wrap into its box: " + describe (t) + ", " + juce::String (lines) + " lines");
        }
    }

    if (glyphsOfTexts != r.glyphsDrawn)
        failures.add (juce::String (r.glyphsDrawn - glyphsOfTexts) + " glyphs were drawn without being measured");
    return failures;
}

// Pairs of drawn texts whose glyphs overlap.
inline juce::StringArray overlappingTexts (const AuditedRender& r)
{
    juce::StringArray failures;
    for (size_t i = 0; i < r.texts.size(); ++i)
        for (size_t j = i + 1; j < r.texts.size(); ++j)
        {
            const auto& a = r.texts[i];
            const auto& b = r.texts[j];
            if (a.text.isEmpty() || b.text.isEmpty())
                continue;
            const auto common = a.ink.getIntersection (b.ink);
            if (common.getWidth() * common.getHeight() > 1.0f)
                failures.add (describe (a) + " overlaps " + describe (b));
        }
    return failures;
}

// Texts left out because no wording of them fitted, other than the allowed ones.
inline juce::StringArray unexpectedOmissions (const AuditedRender& r, const juce::StringArray& allowed = {})
{
    juce::StringArray omitted;
    for (const auto& t : r.texts)
        if (t.text.isEmpty() && t.wanted.isNotEmpty() && ! allowed.contains (t.wanted))
            omitted.addIfNotAlreadyThere (t.wanted);
    return omitted;
}

// The drawn texts with this wording.
inline std::vector<zqrui::DrawnText> textsReading (const AuditedRender& r, const juce::String& text)
{
    std::vector<zqrui::DrawnText> found;
    for (const auto& t : r.texts)
        if (t.text == text)
            found.push_back (t);
    return found;
}
// Renders a quick-start card at one size and expects every text to fit, none to overlap
// another, and its two buttons ("Got It" and `secondButton`) to read at one height.
inline AuditedRender auditQuickStartCard (juce::Component& card, const juce::String& secondButton, const char* sizeName)
{
    auto r = renderAudited (card);
    const auto fit = textFitFailures (r);
    EXPECT_TRUE (fit.isEmpty()) << sizeName << ":\n" << fit.joinIntoString ("\n");
    EXPECT_TRUE (overlappingTexts (r).isEmpty()) << sizeName;
    const auto gotIt = textsReading (r, "Got It"), other = textsReading (r, secondButton);
    EXPECT_EQ (gotIt.size(), 1u) << sizeName;
    EXPECT_EQ (other.size(), 1u) << sizeName;
    if (gotIt.size() == 1 && other.size() == 1)
        EXPECT_FLOAT_EQ (gotIt[0].font.getHeight(), other[0].font.getHeight()) << sizeName;
    return r;
}
} // namespace zqrtest
