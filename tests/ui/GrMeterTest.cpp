/*
 * Renders a ZQRGrMeter headlessly and checks both its values and its pixels. Bars fill down from
 * the top in proportion to gain reduction over a 24 dB span, out-of-range inputs clamp, the
 * release marker falls at 12 dB per second, and hold freezes the values and dims the fill. Each
 * test builds a MeterFixture whose clock lambda hands the meter the fixture's now, so a test moves
 * time by adding milliseconds to now before calling setGainReductionDb. Pixels are judged by
 * isFilled, which counts a pixel as lit when it is far from the display well colour.
 */
#include "UiTestSupport.h"
#include "ui/ZQRGrMeter.h"
#include "ui/ZQRPalette.h"

using namespace uitest;

namespace
{
const auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

// A 200 x 400 meter: caption 28, readouts 60, bars 0.97 x 312 = 302.64 tall and 95 wide,
// left bar at x 0..95, right bar at 105..200.
constexpr float kBarHeight = 302.64f;
constexpr int kLeftColumn = 81, kRightColumn = 120;   // clear of the scale text and channel letters

struct MeterFixture
{
    MeterFixture()
    {
        meter.setBounds (0, 0, 200, 400);
        meter.label = "Gain Reduction";
        meter.clock = [this] { return now; };
    }

    // Image row where the fill for a level ends: 12 dB gives floor (0.5 x 302.64) = 151.
    int yForDb (float db) const { return (int) std::floor (db / 24.0f * kBarHeight); }

    // Start time handed to the meter through clock; the tests only ever add to it, so only the
    // gaps between updates matter.
    double now = 1000.0;
    ZQRGrMeter meter;
};

bool isFilled (const juce::Image& image, int x, int y)
{
    return distance (image.getPixelAt (x, y), zqrui::kDisplay) > 60;
}
} // namespace

TEST (GrMeter, TwelveDecibelsFillsHalfTheBar)
{
    MeterFixture f;
    f.meter.setGainReductionDb (12.0f, 12.0f);
    const auto image = render (f.meter);
    save (image, "meter_12db");

    const int half = f.yForDb (12.0f);
    for (int x : { kLeftColumn, kRightColumn })
    {
        // Rows 5 above and 6 below the edge keep clear of its antialiasing, and rows 40 and 280
        // sit well inside the filled and empty parts.
        EXPECT_TRUE (isFilled (image, x, half - 5)) << x;
        EXPECT_TRUE (isFilled (image, x, 40)) << x;
        EXPECT_FALSE (isFilled (image, x, half + 6)) << x;
        EXPECT_FALSE (isFilled (image, x, 280)) << x;
    }
}

TEST (GrMeter, OutOfRangeInputsClampAndReadoutsShowOneDecimal)
{
    MeterFixture f;
    f.meter.setGainReductionDb (30.0f, -2.0f);
    const auto image = render (f.meter);
    save (image, "meter_30_minus2");

    // 30 dB clamps to the 24 dB top and -2 dB clamps to zero, and each readout is built from the
    // clamped value.
    EXPECT_FLOAT_EQ (f.meter.getCurrentDb (0), 24.0f);
    EXPECT_FLOAT_EQ (f.meter.getCurrentDb (1), 0.0f);
    EXPECT_FLOAT_EQ (f.meter.getDisplayDb (1), 0.0f);
    EXPECT_EQ (ZQRGrMeter::readoutText (f.meter.getCurrentDb (0)), juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92" "24.0")));
    EXPECT_EQ (ZQRGrMeter::readoutText (f.meter.getCurrentDb (1)), juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92" "0.0")));

    for (int y : { 20, 150, 296 })
    {
        EXPECT_TRUE (isFilled (image, kLeftColumn, y)) << y;
        EXPECT_FALSE (isFilled (image, kRightColumn, y)) << y;
    }

    // Both readouts are drawn, in amber, in their halves of the readout row.
    EXPECT_GT (countNear (image, { 0, 312, 100, 60 }, zqrui::kAmber, 50), 30);
    EXPECT_GT (countNear (image, { 100, 312, 100, 60 }, zqrui::kAmber, 50), 30);

    // NaN and infinity both end at zero, not at the top of the range.
    f.meter.setGainReductionDb (std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ (f.meter.getCurrentDb (0), 0.0f);
    EXPECT_FLOAT_EQ (f.meter.getCurrentDb (1), 0.0f);
}

TEST (GrMeter, TinyReductionDrawsNeitherFillNorMarker)
{
    MeterFixture f;
    f.meter.setGainReductionDb (0.01f, 0.01f);
    const auto image = render (f.meter);
    EXPECT_EQ (ZQRGrMeter::readoutText (f.meter.getCurrentDb (0)), juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92" "0.0")));
    // Any drawn level would put amber fill or the cream marker in the top 20 rows; 0.01 dB draws
    // neither.
    EXPECT_EQ (countNear (image, { 0, 0, 200, 20 }, zqrui::kAmber, 60), 0);
    EXPECT_EQ (countNear (image, { 0, 0, 200, 20 }, zqrui::kCream, 20), 0) << "no release marker at the top";
}

TEST (GrMeter, ReleaseMarkerFallsAtTwelveDecibelsPerSecond)
{
    struct Case { double stepMs; int updates; float expectedDisplay; };
    const Case cases[] = {
        { 50.0,  5,  9.0f },    // 0.25 s after a 6 dB step down
        { 50.0,  10, 6.0f },    // 0.5 s: arrives at the new value
        { 50.0,  20, 6.0f },    // and stays there
        { 250.0, 1,  9.0f },
        { 2000.0, 1, 6.0f },    // a long pause drops it to the value at once
    };

    for (const auto& c : cases)
    {
        MeterFixture f;
        f.meter.setGainReductionDb (12.0f, 12.0f);
        for (int i = 0; i < c.updates; ++i)
        {
            // Every update comes later than the last: 5 x 50 ms = 0.25 s, and 12 dB/s x 0.25 s = 3
            // dB, so the marker falls from 12 to 9.
            f.now += c.stepMs;
            f.meter.setGainReductionDb (6.0f, 6.0f);
        }
        EXPECT_NEAR (f.meter.getDisplayDb (0), c.expectedDisplay, 1.0e-3) << c.stepMs << " x " << c.updates;
        // The current value follows the input at once; only the display value decays.
        EXPECT_FLOAT_EQ (f.meter.getCurrentDb (0), 6.0f);
    }

    // The marker jumps up at once and is drawn across the bar at its level.
    MeterFixture f;
    f.meter.setGainReductionDb (3.0f, 3.0f);
    f.now += 100.0;
    // Left rises from 3 to 18 and its marker jumps straight there; right drops to 0, and its
    // marker has fallen only 1.2 dB after 100 ms.
    f.meter.setGainReductionDb (18.0f, 0.0f);
    f.now += 250.0;
    f.meter.setGainReductionDb (0.0f, 0.0f);
    // 250 ms at 12 dB/s takes 3 dB off 18, giving 15; the right marker reaches 0 and stops there.
    EXPECT_NEAR (f.meter.getDisplayDb (0), 15.0f, 1.0e-3);
    EXPECT_NEAR (f.meter.getDisplayDb (1), 0.0f, 1.0e-3);

    const auto image = render (f.meter);
    save (image, "meter_release_marker");
    // floor (15 / 24 x 302.64) = floor (189.15) = 189.
    const int markerY = (int) std::floor (15.0f / 24.0f * kBarHeight);
    EXPECT_LE (distance (image.getPixelAt (kLeftColumn, markerY), zqrui::kCream), 20);
    EXPECT_GT (distance (image.getPixelAt (kLeftColumn, markerY + 6), zqrui::kCream), 100);
}

TEST (GrMeter, HoldFreezesValuesAndDimsTheBars)
{
    MeterFixture normal, held;
    normal.meter.setGainReductionDb (12.0f, 12.0f);
    held.meter.setGainReductionDb (12.0f, 12.0f);
    held.meter.hold = true;
    held.now += 100.0;
    // With hold set, this input is ignored, so both the current and the display values stay at 12.
    held.meter.setGainReductionDb (20.0f, 1.0f);

    EXPECT_FLOAT_EQ (held.meter.getCurrentDb (0), 12.0f);
    EXPECT_FLOAT_EQ (held.meter.getCurrentDb (1), 12.0f);
    EXPECT_FLOAT_EQ (held.meter.getDisplayDb (1), 12.0f);

    const auto a = render (normal.meter), b = render (held.meter);
    save (b, "meter_hold");

    // The fill gradient at one row, seen at 0.92 and at 0.55 over the dark well.
    const int y = 100;
    const auto fillNormal = a.getPixelAt (kLeftColumn, y), fillHeld = b.getPixelAt (kLeftColumn, y);
    // Normal fill is seen as well + 0.92 (fill - well) and held fill as well + 0.55 (fill - well),
    // so the held colour is the seen colour's offset from the well scaled by 0.55 / 0.92.
    const auto dimmed = [] (juce::uint8 seen, juce::uint8 well) { return (float) well + 0.55f * ((float) seen - (float) well) / 0.92f; };
    EXPECT_NEAR (fillHeld.getRed(), dimmed (fillNormal.getRed(), zqrui::kDisplay.getRed()), 3.0f);
    EXPECT_NEAR (fillHeld.getGreen(), dimmed (fillNormal.getGreen(), zqrui::kDisplay.getGreen()), 3.0f);
    EXPECT_NEAR (fillHeld.getBlue(), dimmed (fillNormal.getBlue(), zqrui::kDisplay.getBlue()), 3.0f);

    // "HOLD" badge below the top, in dim cream, only while held.
    const juce::Rectangle<int> badge (30, 34, 140, 33);   // under the channel letters
    // The held meter must show at least 10 more cream pixels in the badge box than the normal one.
    EXPECT_GT (countNear (b, badge, zqrui::kCream, 90), countNear (a, badge, zqrui::kCream, 90) + 10);
}
