/*
 * Tests of the Bus chip that draw conclusions from clicks, renders and a bound parameter. Each
 * test builds a ChipFixture: a 0..15 integer parameter with a gesture log attached, an onChange
 * counter and, optionally, a bitmask of allowed Buses. It then clicks by calling mouseDown
 * directly, or renders the chip and checks pixels. The expected results pin down stepping,
 * wrap-around, dimming and the handling of out-of-range values.
 */
#include "UiTestSupport.h"
#include "ui/ZQRBusChip.h"
#include "ui/ZQRPalette.h"

using namespace uitest;

namespace
{
// Registered during static initialisation, so JUCE's GUI is up before any test runs; the pointer
// is kept only to force the call.
const auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

// Records listener callbacks in the order they arrive, so a test can compare the whole sequence,
// for example "begin,value,end".
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { events.add ("value"); }
    void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }
    juce::StringArray events;
};

// One bit per Bus number, so { 2, 7, 11 } gives 4 + 128 + 2048 = 2180. A Bus of 32 or more would
// shift past the 32-bit mask.
juce::uint32 maskOf (std::initializer_list<int> buses)
{
    juce::uint32 mask = 0;
    for (int b : buses)
        mask |= 1u << b;
    return mask;
}

// A chip 200 x 60: arrows 20.4 square, gaps 4.2, square 60 centred.
struct ChipFixture
{
    explicit ChipFixture (int bus, std::optional<juce::uint32> available = {})
    {
        // The starting value is set before the listener is added, so the log holds only what the
        // click causes.
        busParam.setValueNotifyingHost (busParam.convertTo0to1 ((float) bus));
        busParam.addListener (&log);
        chip.busParam = &busParam;
        chip.onChange = [this] { ++changes; };
        if (available)
            chip.availableBuses = [mask = *available] { return mask; };
        chip.setBounds (0, 0, 200, 60);
    }
    ~ChipFixture() { busParam.removeListener (&log); }

    // The MouseEvent names the chip as both the event and the originating component, with one
    // click. Calling mouseDown directly needs no message loop or peer.
    void clickAt (juce::Point<float> p)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        juce::MouseEvent event (source, p, {}, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                &chip, &chip, now, p, now, 1, false);
        chip.mouseDown (event);
    }

    juce::AudioParameterInt busParam { "bus", "Bus", 0, 15, 0 };
    GestureLog log;
    ZQRBusChip chip;
    int changes = 0;
};
} // namespace

// Worked layout for a 200 px width: the 60 px square is centred at x 70. The previous arrow ends
// 4.2 px before it, at 70 - 4.2 - 20.4 = 45.4. The next arrow starts at 130 + 4.2 = 134.2. Both
// arrows sit at y (60 - 20.4) / 2 = 19.8.
TEST (BusChip, GeometryCentresArrowsAroundTheSquare)
{
    ChipFixture f (0);
    const auto near = [] (juce::Rectangle<float> a, juce::Rectangle<float> b) { return (a.getPosition() - b.getPosition()).getDistanceFromOrigin() < 1e-3f && std::abs (a.getWidth() - b.getWidth()) < 1e-3f && std::abs (a.getHeight() - b.getHeight()) < 1e-3f; };
    EXPECT_TRUE (near (f.chip.prevArea(), { 45.4f, 19.8f, 20.4f, 20.4f })) << f.chip.prevArea().toString();
    EXPECT_TRUE (near (f.chip.chipArea(), { 70.0f, 0.0f, 60.0f, 60.0f })) << f.chip.chipArea().toString();
    EXPECT_TRUE (near (f.chip.nextArea(), { 134.2f, 19.8f, 20.4f, 20.4f })) << f.chip.nextArea().toString();
}

TEST (BusChip, Stepping)
{
    enum Where { left, right, square, outside };
    struct Case { int from; std::optional<juce::uint32> available; Where click; int expected; };
    const Case cases[] = {
        { 15, {},                   right,   0 },
        { 0,  {},                   left,    15 },
        { 6,  {},                   square,  7 },
        { 6,  {},                   outside, 6 },
        { 7,  maskOf ({ 2, 7, 11 }), left,    2 },
        { 7,  maskOf ({ 2, 7, 11 }), right,   11 },
        { 11, maskOf ({ 2, 7, 11 }), right,   2 },
        { 2,  maskOf ({ 2, 7, 11 }), left,    11 },
        { 11, maskOf ({ 2, 7, 11 }), square,  2 },
        { 5,  maskOf ({ 5 }),        right,   5 },
        { 5,  maskOf ({ 5 }),        left,    5 },
        { 3,  maskOf ({ 5 }),        right,   5 },
        { 3,  maskOf ({ 5 }),        left,    5 },
        { 4,  maskOf ({ 2, 9 }),     right,   9 },   // current Bus outside the set joins it
        { 4,  juce::uint32 (0),      right,   5 },   // an empty set means every Bus
    };

    // Clicking the square steps forward like the right arrow, so 6 becomes 7, and 11 becomes 2
    // within { 2, 7, 11 }. A miss outside every area changes nothing.
    for (const auto& c : cases)
    {
        ChipFixture f (c.from, c.available);
        const auto target = c.click == left ? f.chip.prevArea().getCentre()
                          : c.click == right ? f.chip.nextArea().getCentre()
                          : c.click == square ? f.chip.chipArea().getCentre()
                                              : juce::Point<float> (5.0f, 5.0f);
        f.clickAt (target);

        const bool moved = c.expected != c.from;
        EXPECT_EQ (f.chip.currentBus(), c.expected) << c.from << " click " << (int) c.click;
        // onChange fires once per click on any area, except with a restricted set when the Bus
        // stayed put. Host gestures appear only when the value actually moved.
        EXPECT_EQ (f.changes, c.click == outside || (c.available && ! moved) ? 0 : 1) << c.from;
        if (moved)
            EXPECT_EQ (f.log.events.joinIntoString (","), "begin,value,end");
        else
            EXPECT_TRUE (f.log.events.isEmpty()) << f.log.events.joinIntoString (",");
    }
}

TEST (BusChip, ClickEdgesAreHalfOpen)
{
    ChipFixture f (4);
    // The top-left corner counts as inside the arrow, while its right edge falls in the gap and
    // does nothing.
    f.clickAt (f.chip.prevArea().getTopLeft());
    EXPECT_EQ (f.chip.currentBus(), 3);
    f.clickAt ({ f.chip.prevArea().getRight(), f.chip.prevArea().getCentreY() });   // in the gap
    EXPECT_EQ (f.chip.currentBus(), 3);
}

TEST (BusChip, ArrowsDimWhenThereIsNowhereToGo)
{
    struct Case { const char* name; int bus; std::optional<juce::uint32> available; float alpha; };
    const Case cases[] = {
        { "chip_all_buses",  9, {},              1.0f },
        { "chip_only_5_at_5", 5, maskOf ({ 5 }), 0.35f },
        { "chip_only_5_at_3", 3, maskOf ({ 5 }), 1.0f },
    };

    for (const auto& c : cases)
    {
        ChipFixture f (c.bus, c.available);
        const auto image = render (f.chip);
        save (image, c.name);

        // Arrow face, away from its glyph and outline; and the square in the Bus's colour.
        const auto prev = f.chip.prevArea();
        // The sample point is 4 px in from the arrow's bottom-left, clear of its glyph. It must
        // match the face colour blended over the background at the expected alpha: 0.35 when the
        // only allowed Bus is already current.
        const juce::Point<int> face ((int) prev.getX() + 4, (int) prev.getBottom() - 4);
        EXPECT_LE (distance (image.getPixelAt (face.x, face.y), over (zqrui::kFace3, c.alpha, kBackground)), 4) << c.name;
        // (80, 50) lies inside the square, which spans x 70 to 130.
        EXPECT_LE (distance (image.getPixelAt (80, 50), zqrui::busColour (c.bus)), 2) << c.name;
        EXPECT_GT (countNear (image, f.chip.chipArea().reduced (10.0f).toNearestInt(), zqrui::kInk, 30), 20) << "the number";
    }
}

TEST (BusChip, CompactStyleHasTheSmallerCorner)
{
    ChipFixture round (9), compact (9);
    compact.chip.compactStyle = true;
    const auto a = render (round.chip), b = render (compact.chip);
    save (b, "chip_compact");

    // Count square-coloured pixels in the top-left corner of the square: a smaller radius covers more.
    const juce::Rectangle<int> corner (70, 0, 12, 12);
    EXPECT_GT (countNear (b, corner, zqrui::busColour (9), 10), countNear (a, corner, zqrui::busColour (9), 10));
}

TEST (BusChip, OutOfRangeParameterShowsTheNearestEnd)
{
    // The range is wider than 0..15, so clamping and rounding are exercised: -3 shows 0, 7.4 shows
    // 7, 7.6 shows 8, and 31 shows 15.
    juce::AudioParameterFloat wide ("bus", "Bus", -5.0f, 40.0f, 0.0f);
    ZQRBusChip chip;
    chip.busParam = &wide;

    struct Case { float value; int shown; };
    for (const auto& c : { Case { -3.0f, 0 }, Case { 7.4f, 7 }, Case { 7.6f, 8 }, Case { 31.0f, 15 } })
    {
        wide.setValueNotifyingHost (wide.convertTo0to1 (c.value));
        EXPECT_EQ (chip.currentBus(), c.shown) << c.value;
    }
    // The clamped 15 steps on to 0 by wrapping.
    chip.step (+1);
    EXPECT_EQ (chip.currentBus(), 0) << "15 steps on to 0";
}
