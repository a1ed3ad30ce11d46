/*
 * Tests ZQRTutorialCard's layout, metric scaling, button callbacks and painting. Each case sets
 * scaled metrics before bounds. The painting tests also set the steps, button colours and
 * look-and-feel before rendering and sampling pixels.
 */
#include "UiTestSupport.h"
#include "ui/ZQRLookAndFeel.h"
#include "ui/ZQRPalette.h"
#include "ui/ZQRTutorialCard.h"

using namespace uitest;

namespace
{
const auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);
}

TEST (TutorialCard, LayoutCentresThePanelAndSplitsTheButtonRow)
{
    struct Case { const char* name; int w, h; ZQRTutorialCard::Metrics metrics; float scale;
                  juce::Rectangle<int> panel, gotIt, dontShow; };
    const Case cases[] = {
        { "sum_half",   840, 755,  ZQRTutorialCard::kSumMetrics,  0.5f, { 205, 217, 430, 320 }, { 227, 499, 187, 26 }, { 425, 499, 188, 26 } },
        { "sum_full",   1680, 1510, ZQRTutorialCard::kSumMetrics, 1.0f, { 410, 435, 860, 640 }, { 453, 999, 376, 52 }, { 851, 999, 376, 52 } },
        { "send_half",  280, 872,  ZQRTutorialCard::kSendMetrics, 0.5f, { 15, 141, 250, 590 }, { 27, 661, 110, 48 }, { 143, 661, 110, 48 } },
        { "narrow",     300, 755,  ZQRTutorialCard::kSumMetrics,  0.5f, { -65, 217, 430, 320 }, { -43, 499, 187, 26 }, { 155, 499, 188, 26 } },
    };

    // Panel centred: (840 - 430) / 2 = 205 and (755 - 320) / 2 = 217.5, taken down to 217. The
    // buttons split the row inside 22 px side margins: 187 + 11 + 188 = 386 = 430 - 44.
    for (const auto& c : cases)
    {
        ZQRTutorialCard card;
        card.setScaledMetrics (c.metrics, c.scale);
        card.setBounds (0, 0, c.w, c.h);

        // The narrow case shows the panel is not clamped to the card: it centres at x -65, and its
        // left button starts off the card.
        EXPECT_EQ (card.panelBounds, c.panel.toFloat()) << c.name;
        EXPECT_EQ (card.gotItButton.getBounds(), c.gotIt) << c.name;
        EXPECT_EQ (card.dontShowButton.getBounds(), c.dontShow) << c.name;
    }
}

TEST (TutorialCard, ScaledMetricsRoundToWholePixels)
{
    ZQRTutorialCard card;
    card.setScaledMetrics (ZQRTutorialCard::kSendMetrics, 0.3f);
    // At scale 0.3 the sizes come out as whole pixels.
    EXPECT_EQ (card.panelWidth, 150);
    EXPECT_EQ (card.panelHeight, 354);
    EXPECT_FLOAT_EQ (card.titleHeight, 8.0f);    // 8.4
    EXPECT_FLOAT_EQ (card.bodyHeight, 6.0f);     // 6.3
    EXPECT_FLOAT_EQ (card.stepHeight, 69.0f);
    EXPECT_EQ (card.maxStepLines, 8);
}

TEST (TutorialCard, ButtonsReportTheChoiceAndDoNothingUnwired)
{
    ZQRTutorialCard card;
    // With onDismiss unset the clicks do nothing, and they must not fail.
    card.gotItButton.onClick();
    card.dontShowButton.onClick();

    std::vector<bool> choices;
    card.onDismiss = [&] (bool remember) { choices.push_back (remember); };
    card.gotItButton.onClick();
    card.dontShowButton.onClick();
    // Got It reports false and Don't Show Again reports true, in click order.
    EXPECT_EQ (choices, (std::vector<bool> { false, true }));
    EXPECT_EQ (card.gotItButton.getButtonText(), "Got It");
    EXPECT_EQ (card.dontShowButton.getButtonText(), "Don't Show Again");
}

TEST (TutorialCard, PaintsBackdropPanelTitleAndSteps)
{
    ZQRLookAndFeel lookAndFeel;
    ZQRTutorialCard card;
    card.setLookAndFeel (&lookAndFeel);
    card.steps = ZQRTutorialCard::standardSteps();
    card.applyStandardButtonColours();
    card.setScaledMetrics (ZQRTutorialCard::kSumMetrics, 0.5f);
    card.setBounds (0, 0, 840, 755);

    const auto image = render (card, juce::Colours::white);
    save (image, "tutorial_sum_half");
    card.setLookAndFeel (nullptr);

    // The backdrop is a fixed colour at 80% over the white render background.
    EXPECT_LE (distance (image.getPixelAt (5, 5), over (juce::Colour (0xff140a18), 0.8f, juce::Colours::white)), 3);
    EXPECT_LE (distance (image.getPixelAt (215, 400), zqrui::kCream), 2) << "panel face";
    EXPECT_GT (countNear (image, { 205, 225, 430, 40 }, zqrui::kBrassLo, 40), 30) << "title";

    // Divider row at 217 + 34 + 20 = 271, then the three steps of 64 px from 271 + 13.
    EXPECT_LE (distance (image.getPixelAt (420, 271), over (zqrui::kInk, 0.25f, zqrui::kCream)), 6);
    for (int step = 0; step < 3; ++step)
        EXPECT_GT (countNear (image, { 225, 284 + 64 * step, 390, 64 }, zqrui::kInk, 60), 40) << "step " << step;

    // The button faces come from applyStandardButtonColours.
    EXPECT_LE (distance (image.getPixelAt (240, 505), zqrui::kTeal), 4) << "Got It";
    EXPECT_LE (distance (image.getPixelAt (440, 505), juce::Colour (0xffe6e0d0)), 4) << "Don't Show Again";
}

TEST (TutorialCard, OverlongStepStaysInsideItsBox)
{
    ZQRTutorialCard card;
    card.steps = { juce::String ("word ").repeatedString ("word ", 200) };
    // These small metrics leave the single step a 60 px box, far too small for 200 words.
    card.setScaledMetrics ({ 400, 400, 20.0f, 20.0f, 60.0f, 2 }, 1.0f);
    card.setBounds (0, 0, 400, 400);
    // With the buttons hidden, any ink below the box could only be step text.
    card.gotItButton.setVisible (false);
    card.dontShowButton.setVisible (false);

    const auto image = render (card);
    save (image, "tutorial_overlong_step");

    // Divider at 2 x 20 + 20 = 60; the box starts one body height lower, at 80, and is 60 tall.
    EXPECT_GT (countNear (image, { 19, 80, 362, 60 }, zqrui::kInk, 60), 100);
    EXPECT_EQ (countNear (image, { 19, 142, 362, 200 }, zqrui::kInk, 60), 0);
}
