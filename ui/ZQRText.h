#pragma once

#include <juce_graphics/juce_graphics.h>

#include <initializer_list>

// Every text of both editors is drawn through here, so that no text is ever cut: a text that
// is wider than its box is drawn smaller, down to a readable floor; below the floor the next,
// shorter wording is tried, and when none fits the text is left out. Message thread only.
namespace zqrui
{
/** Smallest font height, in pixels, that is drawn at all. */
constexpr float kMinTextHeight = 8.0f;

/** A design height raised to the readable floor; the text functions shrink it again only
    where the box is too small. */
inline float readable (float height)
{
    return juce::jmax (height, kMinTextHeight);
}

/** Where a button's text goes: inside its border, but never thinner than a readable line
    (on a tiny button the text may touch the border rather than vanish). */
inline juce::Rectangle<float> buttonTextBox (juce::Rectangle<int> bounds)
{
    const auto b = bounds.toFloat();
    const float dx = juce::jmin (4.0f, 0.1f * b.getWidth());
    const float dy = juce::jlimit (0.0f, 2.0f, (b.getHeight() - kMinTextHeight) / 2.0f);
    return b.reduced (dx, dy);
}

/** One text as it was drawn (or left out), for whoever watches. */
struct DrawnText
{
    juce::String text;            // the wording drawn (empty when left out)
    juce::String wanted;          // the first wording asked for
    juce::Font font;              // the font it was drawn in
    juce::Rectangle<float> box;   // the box it had to fit, in the drawing's coordinates
    juce::Rectangle<float> ink;   // where its glyphs landed, in the same coordinates
    int maxLines = 1;
};

/** Sees every text drawn through this file; tests install one. */
struct TextWatcher
{
    virtual ~TextWatcher() = default;
    virtual void textDrawn (const DrawnText&) = 0;
};

/** Installs the watcher (nullptr removes it). */
void setTextWatcher (TextWatcher*);

/** Height at which `text` fits `box` on one line in this font's style: the font's own height,
    reduced until the text is no wider than the box and no taller than it; 0 when that would
    be below `floor`. */
float fittedHeight (const juce::Font&, const juce::String& text, juce::Rectangle<float> box,
                    float floor = kMinTextHeight);

/** Draws the first wording that fits the box on one line (shrunk down to `floor` when needed)
    in the current colour; draws nothing when none fits. Returns the wording drawn. */
juce::String drawLine (juce::Graphics&, std::initializer_list<juce::String> wordings, juce::Rectangle<float> box,
                       const juce::Font&, juce::Justification, float floor = kMinTextHeight);
juce::String drawLine (juce::Graphics&, const juce::String& text, juce::Rectangle<float> box, const juce::Font&,
                       juce::Justification, float floor = kMinTextHeight);

/** Word-wrapped text in at most maxLines lines, shrunk down to `floor` until it fits the box.
    At the floor a text still too long keeps as many whole words as fit, with an ellipsis
    (unless shortenToFit is false); otherwise it is left out. Returns whether it was drawn. */
bool drawWrapped (juce::Graphics&, const juce::String& text, juce::Rectangle<float> box, const juce::Font&,
                  juce::Justification, int maxLines, float floor = kMinTextHeight, bool shortenToFit = true);

/** Lines `text` wraps to at this font and width. */
int wrappedLines (const juce::Font&, const juce::String& text, float width);
} // namespace zqrui
