/*
 * Lays out and paints the quick-start card and passes the user's choice back through onDismiss.
 * setScaledMetrics stores pixel metrics and calls resized(). That centres the panel in the card,
 * places the two buttons in a row near its bottom, then has matchButtonTexts pick the second
 * button's wording and give both buttons one text height. paint draws from panelBounds and the
 * metric fields: backdrop, shadowed panel, title, divider, then the steps at one shared height.
 * The steps array starts empty; the owner fills it, for example from standardSteps.
 */
#include "ui/ZQRTutorialCard.h"
#include "ui/ZQRFonts.h"
#include "ui/ZQRPalette.h"
#include "ui/ZQRProperties.h"
#include "ui/ZQRText.h"

using namespace zqrui;

juce::StringArray ZQRTutorialCard::standardSteps()
{
    return { "1.  Insert ZQR Send on every source track that should participate. One Send instance per track.",
             "2.  Insert one ZQR Sum alone on a blank, isolated track. It intentionally produces no audio of its own. "
             "Never route audio into it like a normal bus insert.",
             "3.  Set every participating Send and its Sum to the same Bus number, then shape compression from the Sum." };
}

ZQRTutorialCard::ZQRTutorialCard()
{
    // Each click first checks that onDismiss is set, so a card with no handler does nothing.
    gotItButton.onClick = [this] { if (onDismiss) onDismiss (false); };
    dontShowButton.onClick = [this] { if (onDismiss) onDismiss (true); };
    addAndMakeVisible (gotItButton);
    addAndMakeVisible (dontShowButton);
}

void ZQRTutorialCard::setScaledMetrics (const Metrics& m, float scale)
{
    // Each value is rounded on its own: kSumMetrics at scale 0.6 gives a 516 x 384 panel, title
    // 20, body 15 and step 77. maxStepLines is copied unscaled.
    panelWidth = juce::roundToInt ((float) m.panelWidth * scale);
    panelHeight = juce::roundToInt ((float) m.panelHeight * scale);
    titleHeight = (float) juce::roundToInt (m.titleHeight * scale);
    bodyHeight = (float) juce::roundToInt (m.bodyHeight * scale);
    stepHeight = (float) juce::roundToInt (m.stepHeight * scale);
    maxStepLines = m.maxStepLines;
    // Laying out here applies the new metrics even when the card's bounds do not change
    // afterwards.
    resized();
}

void ZQRTutorialCard::applyStandardButtonColours()
{
    for (auto* button : { &gotItButton, &dontShowButton })
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xffe6e0d0));
        button->setColour (juce::TextButton::textColourOffId, kInk);
    }
    gotItButton.setColour (juce::TextButton::buttonColourId, kTeal);
}

void ZQRTutorialCard::resized()
{
    const auto b = getLocalBounds();
    const int W = panelWidth, H = panelHeight;
    // The panel is centred on the card; a panel larger than the card overhangs its edges.
    const int X = b.getX() + b.getWidth() / 2 - W / 2;
    const int Y = b.getY() + b.getHeight() / 2 - H / 2;
    panelBounds = juce::Rectangle<int> (X, Y, W, H).toFloat();

    // For the Sum panel (860 x 640): pad 43, gap 22 and avail 774. Both buttons are 376 wide with
    // a 22-pixel gap, in a row 52 high that starts 76 above the panel bottom.
    const int pad = juce::roundToInt (0.05f * (float) W);
    const int gap = juce::roundToInt (0.025f * (float) W);
    const int avail = juce::jmax (W - 2 * pad, 0);
    const int rowTop = Y + H - juce::roundToInt (0.118f * (float) H);
    const int rowHeight = juce::jmax (juce::roundToInt (0.082f * (float) H), 0);

    const int w1 = juce::jmin ((avail - gap) / 2, avail);
    gotItButton.setBounds (X + pad, rowTop, w1, rowHeight);

    const int gap2 = juce::jmin (gap, avail - w1);
    // The second button takes whatever width is left, so the row ends one pad from the panel's
    // right edge.
    dontShowButton.setBounds (X + pad + w1 + gap2, rowTop, avail - w1 - gap2, rowHeight);
    // This must follow the setBounds calls, because the wording and text heights depend on the
    // buttons' new sizes.
    matchButtonTexts();
}

void ZQRTutorialCard::matchButtonTexts()
{
    // On a narrow card the second button says it in fewer words.
    const auto dontShowFits = [this] (const juce::String& text)
    {
        const auto font = getLookAndFeel().getTextButtonFont (dontShowButton, dontShowButton.getHeight());
        return fittedHeight (font, text, buttonTextBox (dontShowButton.getLocalBounds())) > 0.0f;
    };
    // The long wording is kept only if it fits on one line at or above kMinTextHeight; otherwise
    // the short one is used, whether or not it fits.
    dontShowButton.setButtonText (dontShowFits (kDontShowText) ? kDontShowText : kDontShowShortText);

    // The start value is far above any real height, so the first button sets it. A text that
    // cannot fit even at 1 pixel counts at its unshrunk font height.
    float common = 1.0e6f;
    for (auto* button : { &gotItButton, &dontShowButton })
    {
        button->getProperties().remove (zqrui::kTextHeight);
        const auto font = getLookAndFeel().getTextButtonFont (*button, button->getHeight());
        const auto box = buttonTextBox (button->getLocalBounds());
        const auto h = fittedHeight (font, button->getButtonText(), box, 1.0f);
        common = juce::jmin (common, h > 0.0f ? h : font.getHeight());
    }
    for (auto* button : { &gotItButton, &dontShowButton })
        button->getProperties().set (zqrui::kTextHeight, common);
}

void ZQRTutorialCard::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xcc140a18));

    const auto X = panelBounds.getX(), Y = panelBounds.getY(), W = panelBounds.getWidth(), H = panelBounds.getHeight();
    const auto corner = 0.0225f * W;

    g.setColour (kInk.withAlpha (0.4f));
    // The drop shadow is the panel's shape shifted right by 1.1% of its width and down by 1.6% of
    // its height.
    g.fillRoundedRectangle (X + 0.011f * W, Y + 0.016f * H, W, H, corner);
    g.setColour (kCream);
    g.fillRoundedRectangle (panelBounds, corner);
    g.setColour (kInk);
    g.drawRoundedRectangle (panelBounds, corner, juce::jmax (0.0038f * W, 2.0f));

    g.setColour (kBrassLo);
    // The title box starts half a title height below the panel top and is 24 pixels taller than
    // the title; drawLine shrinks the title if the box is too narrow.
    drawLine (g, "Quick Start", juce::Rectangle<float> (X, Y + 0.5f * titleHeight, W, juce::jmax (titleHeight + 24.0f, 0.0f)),
              sansFont (titleHeight, juce::Font::bold | juce::Font::italic), juce::Justification::centred);

    // The divider sits two title heights plus 20 pixels below the panel top, and the steps start
    // one body height below it.
    const auto divider = Y + 2.0f * titleHeight + 20.0f;
    g.setColour (kInk.withAlpha (0.25f));
    g.drawHorizontalLine (juce::roundToInt (divider), X + 0.03f * W, X + W - 0.03f * W);

    const auto margin = 0.0475f * W;
    const auto left = juce::roundToInt (X + margin);
    const auto width = juce::roundToInt (juce::jmax (W - 2.0f * margin, 0.0f));
    auto top = divider + bodyHeight;

    // All steps at one height, the largest at which every one of them wraps into its box
    // (never squeezed, so that one step does not look different from the others).
    auto body = sansFont (juce::jmax (bodyHeight, kMinTextHeight));
    // A height fits when each step wraps into at most maxStepLines lines and those lines, stacked
    // at the font height, fit the step box's rounded height.
    const auto fits = [&] (const juce::Font& f)
    {
        for (const auto& step : steps)
        {
            const int lines = wrappedLines (f, step, (float) width);
            if (lines > maxStepLines || (float) lines * f.getHeight() > (float) juce::roundToInt (stepHeight))
                return false;
        }
        return true;
    };
    // Shrunk by a quarter at most; a step that still does not fit keeps its first whole words.
    const auto lowest = juce::jmax (kMinTextHeight, 0.75f * body.getHeight());
    while (body.getHeight() > lowest && ! fits (body))
        body = body.withHeight (juce::jmax (lowest, body.getHeight() * 0.96f));

    g.setColour (kInk);
    for (const auto& step : steps)
    {
        // Passing the chosen height as the floor makes drawWrapped try only that height. The step
        // is drawn whole, cut to whole words with an ellipsis, or left out, so it never ends up
        // smaller than the other steps.
        drawWrapped (g, step, juce::Rectangle<int> (left, juce::roundToInt (top), width, juce::roundToInt (stepHeight)).toFloat(),
                     body, juce::Justification::topLeft, maxStepLines, body.getHeight());
        // Step boxes are stacked stepHeight apart, however many lines each step actually takes.
        top += stepHeight;
    }
}
