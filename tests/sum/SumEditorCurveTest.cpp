/*
 * Tests the transfer curve and the segmented selector against a processor fixture. The static
 * curveOutputDb law is checked numerically, and the drawn curve is checked by rendering the
 * component into an image and sampling pixels. The caption is driven through the processor's
 * atomic flags, and the selector through synthetic mouse-down events whose effect is read back
 * from the parameter and a gesture listener. Each test builds its own widgets, so only the
 * fixture's processor is shared within a test.
 */
#include "SumEditorSupport.h"

using namespace sumeditortest;

namespace
{
struct CurveTest : ProcessorFixture
{
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        // The curve is bound to the live threshold, ratio and knee parameters, so setParam calls
        // on the processor reach currentSettings without rebuilding the component.
        curve = std::make_unique<ZQRTransferCurve> (processor, processor.apvts.getParameter ("threshold"),
                                                    processor.apvts.getParameter ("ratio"), processor.apvts.getParameter ("knee"));
        curve->setBounds (0, 0, 782, 214);
    }

    juce::Colour pixelAt (juce::Point<float> p)
    {
        // Each call paints the whole component into a fresh transparent ARGB image; the Graphics
        // lives in its own scope so it is gone before the pixel is read.
        juce::Image image (juce::Image::ARGB, curve->getWidth(), curve->getHeight(), true);
        {
            juce::Graphics g (image);
            curve->paintEntireComponent (g, true);
        }
        // The float point is rounded to the nearest pixel, so -0.5/-15.1 style positions from
        // mapLevels land on a definite column and row.
        return image.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y));
    }

    std::unique_ptr<ZQRTransferCurve> curve;
};

juce::MouseEvent clickAt (juce::Component& c, float x)
{
    // Builds a left-button press at x, vertically centred, with the component as both event and
    // originating component, so mouseDown can be called directly without a real pointer.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> at (x, (float) c.getHeight() / 2.0f);
    return { source, at, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false };
}

struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    // Begins and ends are counted separately so a test can check that one click opens and closes
    // exactly one host gesture.
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends) += 1; }
    int begins = 0, ends = 0;
};
} // namespace

TEST_F (CurveTest, RatioOneLiesOnTheDiagonal)
{
    for (const float ratio : { 1.0f, 0.5f })   // ratios below 1 are drawn as 1
    {
        const ZQRTransferCurve::Settings s { -18.0f, ratio, 6.0f, false };
        for (int in = -60; in <= 0; ++in)
            EXPECT_NEAR (ZQRTransferCurve::curveOutputDb ((float) in, s), (float) in, 1.0e-4f) << in;
    }
}

TEST_F (CurveTest, HardKneeFourToOneEndsFiveDecibelsAboveThreshold)
{
    setParam (processor, "threshold", -20.0f);
    setParam (processor, "ratio", 4.0f);
    setParam (processor, "knee", 0.0f);
    const auto s = curve->currentSettings();
    ASSERT_FLOAT_EQ (s.thresholdDb, -20.0f);

    struct Case { float in, out; };
    // Hard knee at -20 dB and 4:1: input -8 is 12 dB over, giving -20 + 12/4 = -17; input 0 is 20
    // dB over, giving -20 + 5 = -15; at or below threshold the output equals the input.
    for (const auto& c : { Case { -60.0f, -60.0f }, Case { -30.0f, -30.0f }, Case { -20.0f, -20.0f },
                           Case { -8.0f, -17.0f }, Case { 0.0f, -15.0f } })
        EXPECT_NEAR (ZQRTransferCurve::curveOutputDb (c.in, s), c.out, 1.0e-3f) << c.in;

    // Drawn: the curve's end is at -15 dB output; the diagonal's bright end is not.
    const auto plot = ZQRTransferCurve::plotArea (curve->getLocalBounds().toFloat());
    // Just inside the curve's top end (-0.5 in, -15.1 out) the line must be bright, while the
    // diagonal's top at (-1, -1) must stay dark.
    EXPECT_GT (pixelAt (ZQRTransferCurve::mapLevels (plot, -0.5f, -15.1f)).getBrightness(), 0.7f);
    EXPECT_LT (pixelAt (ZQRTransferCurve::mapLevels (plot, -1.0f, -1.0f)).getBrightness(), 0.5f);
}

TEST_F (CurveTest, CaptionFollowsTheLiveSignalAndTheLaw)
{
    struct Case { bool timeline; int sends; float dist; const char* caption; };
    const Case cases[] = {
        { true, 2, 0.0f, "live: loudest Send" },
        { true, 2, 1.0f, "live: loudest Send (adaptive)" },
        { true, 2, 2.0f, "live: loudest Send" },
        { true, 0, 1.0f, "no signal" },
        { false, 2, 1.0f, "no signal" },
    };
    // Only dist 1 adds "(adaptive)"; an invalid timeline or zero Sends gives "no signal" whatever
    // the law, and the live dot needs both a valid timeline and at least one Send.
    for (const auto& c : cases)
    {
        processor.timelineValid.store (c.timeline);
        processor.sendsOnMyBus.store (c.sends);
        setParam (processor, "dist", c.dist);
        EXPECT_EQ (curve->captionText(), c.caption) << c.timeline << c.sends << c.dist;
        EXPECT_EQ (curve->liveDotVisible(), c.timeline && c.sends > 0);
    }
}

TEST_F (CurveTest, AdaptiveLawBendsTheUpperCurve)
{
    ZQRTransferCurve::Settings standard { -30.0f, 4.0f, 6.0f, false }, adaptive = standard;
    adaptive.adaptive = true;
    // At -50 dB the input is below the -30 dB threshold and its 6 dB knee, so the two laws must
    // agree there and differ only above it, as at 0 dB.
    EXPECT_FLOAT_EQ (ZQRTransferCurve::curveOutputDb (-50.0f, standard), ZQRTransferCurve::curveOutputDb (-50.0f, adaptive));
    EXPECT_NE (ZQRTransferCurve::curveOutputDb (0.0f, standard), ZQRTransferCurve::curveOutputDb (0.0f, adaptive));
}

TEST_F (ProcessorFixture, SelectorClicksChooseTheSegmentUnderThePointer)
{
    auto* dist = processor.apvts.getParameter ("dist");
    ZQRSegmented law (dist, { "Standard", "Adaptive", "Density", "Peer" }, juce::Colours::teal);
    law.setSize (340, 78);
    juce::String chosen;
    law.onChange = [&] (const juce::String& item) { chosen = item; };
    GestureCounter gestures;
    dist->addListener (&gestures);

    // On a 340 px control with four segments, column 339 belongs to the last segment; the click
    // must open and close one gesture.
    law.mouseDown (clickAt (law, 339.0f));   // right-most pixel column
    EXPECT_EQ (law.currentIndex(), 3);
    EXPECT_EQ (chosen, "Peer");
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    law.mouseDown (clickAt (law, 0.0f));
    EXPECT_EQ (law.currentIndex(), 0);
    EXPECT_EQ (chosen, "Standard");
    dist->removeListener (&gestures);

    auto* sync = processor.apvts.getParameter ("releasesync");
    ZQRSegmented tempo (sync, { "Off", "1/32", "1/16", "1/8T", "1/8", "1/4T", "1/4" }, juce::Colours::white);
    tempo.setSize (366, 78);
    for (int j = 0; j < 7; ++j)
    {
        // Each of the seven segments is 366 / 7, about 52.3 px wide, and +5 lands inside segment
        // j; the normalised value is j / 6, so j = 3 gives 0.5.
        tempo.mouseDown (clickAt (tempo, (float) j * 366.0f / 7.0f + 5.0f));
        EXPECT_NEAR (sync->getValue(), (float) j / 6.0f, 1.0e-6f) << j;
        EXPECT_EQ (tempo.currentIndex(), j);
    }
}

TEST (SumEditorSelector, LabelsShrinkToFitButNeverBelowEightPixels)
{
    ZQRSegmented selector (nullptr, { "Standard", "Adaptive", "Density", "Peer" }, juce::Colours::teal);
    selector.largeStyle = true;
    // In large style the font is 0.40 of the height when the width allows; narrower widths shrink
    // it, but never below 8 px.
    EXPECT_FLOAT_EQ (selector.labelFontHeight (4000.0f, 78.0f), 0.40f * 78.0f);   // room to spare

    const float squeezed = selector.labelFontHeight (340.0f, 78.0f);
    EXPECT_LT (squeezed, 0.40f * 78.0f);
    EXPECT_GE (squeezed, 8.0f);
    EXPECT_FLOAT_EQ (selector.labelFontHeight (40.0f, 78.0f), 8.0f);

    selector.largeStyle = false;
    EXPECT_FLOAT_EQ (selector.labelFontHeight (4000.0f, 20.0f), 10.0f);   // 0.36 x 20 is below the 10 px floor
    EXPECT_EQ (selector.currentIndex(), 0);                                 // no parameter
}
