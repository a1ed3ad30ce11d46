/*
 * Fits text to boxes by shrinking it, then by trying shorter wordings or trimming it to whole
 * words, and reports every text drawn or left out to an optional watcher. fittedHeight finds a
 * one-line height, and drawLine uses it to pick the first wording that fits. drawWrapped steps the
 * height down 4% per try and tests each height with wrapsInto, which rests on wrappedLines. The
 * watcher pointer is the only shared state, and glyph arrangements for ink bounds are built only
 * while one is installed.
 */
#include "ui/ZQRText.h"

namespace zqrui
{
namespace
{
TextWatcher* watcher = nullptr;

float widthAt (const juce::Font& font, float height, const juce::String& text)
{
    return font.withHeight (height).getStringWidthFloat (text);
}

void report (const juce::String& drawn, const juce::String& wanted, const juce::Font& font, juce::Rectangle<float> box,
             const juce::GlyphArrangement* glyphs, int maxLines)
{
    if (watcher == nullptr)
        return;

    // When no glyphs are passed (the text was left out), the ink stays an empty rectangle.
    juce::Rectangle<float> ink;
    if (glyphs != nullptr)
    {
        juce::Path outline;
        glyphs->createPath (outline);
        ink = outline.getBounds();
    }
    watcher->textDrawn ({ drawn, wanted, font, box, ink, maxLines });
}

// Lays out the text, font, box and justification the caller just drew, so the reported ink follows
// that placement.
juce::GlyphArrangement arrangeLine (const juce::Font& font, const juce::String& text, juce::Rectangle<float> box,
                                   juce::Justification justification)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), box.getX(), box.getY(), box.getWidth(), box.getHeight(), justification);
    return glyphs;
}

// The first baseline sits at the font's ascent and lines are left aligned; the result is used only
// to count lines and measure width.
juce::GlyphArrangement arrangeWrapped (const juce::Font& font, const juce::String& text, float width)
{
    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (font, text, 0.0f, font.getAscent(), width, juce::Justification::left);
    return glyphs;
}
} // namespace

void setTextWatcher (TextWatcher* w)
{
    watcher = w;
}

float fittedHeight (const juce::Font& font, const juce::String& text, juce::Rectangle<float> box, float floor)
{
    // The height is never taller than the box. A font already under the floor, or a box with no
    // width, gives 0 at once.
    float h = juce::jmin (font.getHeight(), box.getHeight());
    if (h < floor || box.getWidth() <= 0.0f)
        return 0.0f;

    // Widths grow with the height but not exactly in proportion (hinting, kerning), so the
    // proportional guess is checked and nudged down.
    for (int attempt = 0; attempt < 12; ++attempt)
    {
        const float w = widthAt (font, h, text);
        if (w <= box.getWidth())
            return h;
        // Each try shrinks the height by at least 2%, or by the width ratio when that is larger.
        // Font 20, a box 100 wide and text 125 wide give min(19.6, 16) = 16. After 12 misses the
        // result is 0, even above the floor.
        h = juce::jmin (h * 0.98f, h * box.getWidth() / w);
        if (h < floor)
            return 0.0f;
    }
    return 0.0f;
}

juce::String drawLine (juce::Graphics& g, std::initializer_list<juce::String> wordings, juce::Rectangle<float> box,
                       const juce::Font& font, juce::Justification justification, float floor)
{
    // The first wording is reported as wanted whichever one is drawn. An empty list draws nothing
    // and reports an empty wanted.
    const juce::String wanted = wordings.size() > 0 ? *wordings.begin() : juce::String();

    for (const auto& text : wordings)
    {
        const float h = fittedHeight (font, text, box, floor);
        if (h <= 0.0f)
            continue;

        const auto fitted = font.withHeight (h);
        g.setFont (fitted);
        // No ellipsis is needed, because the chosen height already makes the text fit the box
        // width.
        g.drawText (text, box, justification, false);

        if (watcher != nullptr)
        {
            const auto glyphs = arrangeLine (fitted, text, box, justification);
            report (text, wanted, fitted, box, &glyphs, 1);
        }
        return text;
    }

    report ({}, wanted, font, box, nullptr, 1);
    return {};
}

juce::String drawLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, const juce::Font& font,
                       juce::Justification justification, float floor)
{
    return drawLine (g, { text }, box, font, justification, floor);
}

int wrappedLines (const juce::Font& font, const juce::String& text, float width)
{
    auto glyphs = arrangeWrapped (font, text, width);
    if (glyphs.getNumGlyphs() == 0)
        return 0;

    int lines = 1;
    // A new line starts wherever a glyph's baseline sits more than half a pixel below the previous
    // glyph's.
    for (int i = 1; i < glyphs.getNumGlyphs(); ++i)
        if (glyphs.getGlyph (i).getBaselineY() > glyphs.getGlyph (i - 1).getBaselineY() + 0.5f)
            ++lines;
    return lines;
}

namespace
{
bool wrapsInto (const juce::Font& f, const juce::String& text, juce::Rectangle<float> box, int maxLines)
{
    const int lines = wrappedLines (f, text, box.getWidth());
    auto glyphs = arrangeWrapped (f, text, box.getWidth());
    // The text fits when it takes at most maxLines lines, those lines stacked at the font height
    // fit the box height, and the glyphs are no wider than the box, with half a pixel of slack.
    return lines <= maxLines && (float) lines * f.getHeight() <= box.getHeight()
        && glyphs.getBoundingBox (0, -1, false).getWidth() <= box.getWidth() + 0.5f;
}

// The most whole words of the text, followed by an ellipsis, that wrap into the box.
juce::String wholeWordsThatFit (const juce::Font& f, const juce::String& text, juce::Rectangle<float> box, int maxLines)
{
    juce::StringArray words;
    words.addTokens (text, " ", {});
    words.removeEmptyStrings();
    // Tries from one word fewer than the whole text down to one word: "a b c d" tries "a b c…",
    // then "a b…", then "a…". A one-word text, or one whose first word plus the ellipsis does not
    // fit, gives an empty string.
    for (int n = words.size() - 1; n > 0; --n)
    {
        juce::StringArray head (words.begin(), n);
        const auto shortened = head.joinIntoString (" ") + juce::String::charToString (0x2026);
        if (wrapsInto (f, shortened, box, maxLines))
            return shortened;
    }
    return {};
}
} // namespace

bool drawWrapped (juce::Graphics& g, const juce::String& fullText, juce::Rectangle<float> box, const juce::Font& font,
                  juce::Justification justification, int maxLines, float floor, bool shortenToFit)
{
    float h = font.getHeight();
    // A font that starts below the floor is never tried, so the call returns false.
    while (h >= floor)
    {
        const auto f = font.withHeight (h);
        // Shortening happens only on the last height at or above the floor, where the next 4% step
        // would drop below it.
        auto text = fullText;
        // At the floor, a text that still does not fit keeps as many whole words as do.
        if (shortenToFit && ! wrapsInto (f, text, box, maxLines) && h * 0.96f < floor)
            text = wholeWordsThatFit (f, fullText, box, maxLines);

        if (text.isNotEmpty() && wrapsInto (f, text, box, maxLines))
        {
            const int lines = wrappedLines (f, text, box.getWidth());
            juce::GlyphArrangement glyphs;
            glyphs.addJustifiedText (f, text, box.getX(), box.getY() + f.getAscent(), box.getWidth(),
                                     justification.getOnlyHorizontalFlags());
            // The height used is the line count times the font height. Vertical centring moves all
            // glyphs down by half the spare space and bottom alignment by all of it; top alignment
            // leaves them at the box top.
            const float used = (float) lines * h;
            if (justification.testFlags (juce::Justification::verticallyCentred))
                glyphs.moveRangeOfGlyphs (0, -1, 0.0f, (box.getHeight() - used) / 2.0f);
            else if (justification.testFlags (juce::Justification::bottom))
                glyphs.moveRangeOfGlyphs (0, -1, 0.0f, box.getHeight() - used);

            g.setFont (f);
            glyphs.draw (g);
            report (text, fullText, f, box, watcher != nullptr ? &glyphs : nullptr, maxLines);
            return true;
        }
        h *= 0.96f;
    }

    // A caller that will try another wording has not left anything out yet.
    if (shortenToFit)
        report ({}, fullText, font, box, nullptr, maxLines);
    return false;
}
} // namespace zqrui
