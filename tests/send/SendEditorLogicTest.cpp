// Layout arithmetic, status texts and the Bus-mismatch timing of the Send editor, checked
// without a window.
#include "send/editor/BusMismatchWatch.h"
#include "send/editor/SendEditorLayout.h"
#include "send/editor/SendStatusText.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
const juce::String dot = juce::String::charToString ((juce::juce_wchar) 0x00b7);
const juce::String emDash = juce::String::charToString ((juce::juce_wchar) 0x2014);

TEST (SendEditorLayout, WindowSizeForEachMenuScale)
{
    struct Case { double scale; int w, h; };
    // Each size is the 560 x 1744 full-scale window times the menu scale, rounded: 1744 * 0.3 =
    // 523.2 gives 523, and 1744 * 0.6 = 1046.4 gives 1046.
    for (auto c : { Case { 0.3, 168, 523 }, Case { 0.5, 280, 872 }, Case { 0.6, 336, 1046 },
                    Case { 0.75, 420, 1308 }, Case { 1.0, 560, 1744 } })
    {
        const auto size = sendlayout::editorSizeForScale (c.scale);
        EXPECT_EQ (size.x, c.w) << c.scale;
        EXPECT_EQ (size.y, c.h) << c.scale;
    }
}

TEST (SendEditorLayout, HalvesRoundToEvenAtEveryScale)
{
    // 77.5 and 438.5 are exact halves at scale 1: they go to the even neighbours 78 and 438.
    struct Case { int width; int attackX, releaseX, lampSize; };
    // Width 168 is 0.3 of 560. So 77.5 * 0.3 = 23.25 gives 23, 438.5 * 0.3 = 131.55 gives 132, and
    // the lamp's 44 * 0.3 = 13.2 gives 13. Of these rows, only the 560 one lands on exact halves.
    for (auto c : { Case { 168, 23, 132, 13 }, Case { 280, 39, 219, 22 }, Case { 560, 78, 438, 44 } })
    {
        const auto r = sendlayout::computeRects (c.width, false);
        EXPECT_EQ (r.attackLamp.getX(), c.attackX) << c.width;
        EXPECT_EQ (r.releaseLamp.getX(), c.releaseX) << c.width;
        EXPECT_EQ (r.attackLamp.getWidth(), c.lampSize) << c.width;
    }
}

TEST (SendEditorLayout, HalfSizeHalvesEveryRectangle)
{
    // Both layouts are in advanced mode, so the scale is the only difference, and the bus chip's
    // even full-size figures halve exactly.
    const auto half = sendlayout::computeRects (280, true);
    const auto full = sendlayout::computeRects (560, true);
    EXPECT_EQ (half.busChip, juce::Rectangle<int> (40, 84, 200, 70));
    EXPECT_EQ (full.busChip, juce::Rectangle<int> (80, 168, 400, 140));
    EXPECT_EQ (half.meter, juce::Rectangle<int> (78, 612, 125, 163)); // 77.5 goes to the even 78
}

TEST (SendEditorLayout, SendToSumKnobMovesWithAdvancedMode)
{
    // At full scale, advanced mode moves the knob 100 px right to make room for Dry/Wet. At width
    // 280 the basic x of 228 halves to 114 and the size of 104 to 52.
    EXPECT_EQ (sendlayout::computeRects (560, false).sendToSumKnob, juce::Rectangle<int> (228, 862, 104, 104));
    EXPECT_EQ (sendlayout::computeRects (560, true).sendToSumKnob, juce::Rectangle<int> (328, 862, 104, 104));
    EXPECT_EQ (sendlayout::computeRects (280, false).sendToSumKnob, juce::Rectangle<int> (114, 431, 52, 52));
}

TEST (SendEditorLayout, SumChipsAreCentredInTheRow)
{
    struct Case { int n; std::vector<float> xs; };
    // Left edges step by 160 and their mean stays at 205: one chip sits at 205, and two sit 80
    // either side of it. Asking for four still yields only three edges.
    for (const auto& c : { Case { 0, {} }, Case { 1, { 205.0f } }, Case { 2, { 125.0f, 285.0f } },
                           Case { 3, { 45.0f, 205.0f, 365.0f } }, Case { 4, { 45.0f, 205.0f, 365.0f } } })
    {
        const auto xs = sendlayout::sumChipLeftEdges (c.n);
        // This is an assertion rather than an expectation, so a short result ends the case before
        // the loop indexes past its end.
        ASSERT_EQ ((size_t) xs.size(), c.xs.size()) << c.n;
        for (size_t i = 0; i < c.xs.size(); ++i)
            EXPECT_FLOAT_EQ (xs[(int) i], c.xs[i]) << c.n << " chip " << i;
    }
}

TEST (SendStatusText, StatusLine)
{
    struct Case { bool present; int bus, number; juce::String name, expected; };
    // The Send number appears only when it is above 0, and the track name only after a number.
    // With no Sum present, both are dropped and the Bus is still named, even Bus 0.
    for (const auto& c : { Case { true, 2, 3, {}, "Connected to Sum on Bus 2  " + dot + "  Send 3" },
                           Case { true, 2, 0, {}, "Connected to Sum on Bus 2" },
                           Case { true, 15, 12, {}, "Connected to Sum on Bus 15  " + dot + "  Send 12" },
                           Case { true, 2, 3, "Snare", "Connected to Sum on Bus 2  " + dot + "  Send 3  " + dot + "  Snare" },
                           Case { true, 2, 0, "Snare", "Connected to Sum on Bus 2" },
                           Case { false, 2, 3, "Snare", "No Sum found on Bus 2." },
                           Case { false, 0, 0, {}, "No Sum found on Bus 0." } })
        EXPECT_EQ (sendstatus::statusLine (c.present, c.bus, c.number, c.name), c.expected);
}

TEST (SendStatusText, ListedSumBusesAreTheFirstThreeAscending)
{
    const juce::uint32 mask = (1u << 0) | (1u << 5) | (1u << 9) | (1u << 12);
    // Bits 0, 5, 9 and 12 are set, but the limit of 3 keeps the lowest three. Bit 15 shows that
    // the top bit maps to Bus 15.
    EXPECT_EQ (sendstatus::sumBuses (mask, 3), juce::Array<int> ({ 0, 5, 9 }));
    EXPECT_EQ (sendstatus::sumBuses (1u << 15, 3), juce::Array<int> ({ 15 }));
    EXPECT_TRUE (sendstatus::sumBuses (0, 3).isEmpty());
    EXPECT_EQ (sendstatus::lowestSumBus (mask), 0);
    EXPECT_EQ (sendstatus::lowestSumBus ((1u << 7) | (1u << 3)), 3);
    // An empty mask has no lowest Bus and returns -1.
    EXPECT_EQ (sendstatus::lowestSumBus (0), -1);
}

TEST (SendStatusText, ModeChip)
{
    struct Case { bool present, nullActive; int mode; juce::String expected; };
    // Out-of-range modes clamp to the nearest end: 9 gives PEER and -4 gives STANDARD. An active
    // null overrides every mode, and without a Sum the dash wins even over an active null.
    for (const auto& c : { Case { true, false, 0, "STANDARD" }, Case { true, false, 1, "ADAPTIVE" },
                           Case { true, false, 2, "DENSITY" }, Case { true, false, 3, "PEER" },
                           Case { true, false, 9, "PEER" }, Case { true, false, -4, "STANDARD" },
                           Case { true, true, 0, "NULL" }, Case { true, true, 2, "NULL" }, Case { true, true, 3, "NULL" },
                           Case { false, true, 1, emDash }, Case { false, false, 0, emDash } })
        EXPECT_EQ (sendstatus::modeChipText (c.present, c.nullActive, c.mode), c.expected)
            << c.present << c.nullActive << c.mode;
}

TEST (SendStatusText, Latency)
{
    struct Case { int samples; double rate; int ms; };
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // Milliseconds round to the nearest: 2400 / 48000 is exactly 50, 2048 / 44100 = 46.4 gives 46,
    // and 1024 / 96000 = 10.67 gives 11. A zero, negative or NaN rate gives 0.
    for (auto c : { Case { 2400, 48000.0, 50 }, Case { 2048, 44100.0, 46 }, Case { 1024, 96000.0, 11 },
                    Case { 2400, 0.0, 0 }, Case { 2400, -48000.0, 0 }, Case { 2400, nan, 0 } })
        EXPECT_EQ (sendstatus::latencyMs (c.samples, c.rate), c.ms) << c.samples << " @ " << c.rate;

    EXPECT_EQ (sendstatus::latencyText (2400, 48000.0), "50 ms  " + dot + "  PDC compensated");
}

TEST (SendStatusText, MeterCaption)
{
    struct Case { int mode; bool decision; float ratio; juce::String expected; };
    const auto inf = std::numeric_limits<float>::infinity();
    // The ratio is shown to one decimal, so 6.26 gives 6.3. Mode 0, mode 3, an unread decision and
    // an infinite ratio each fall back to the track caption.
    for (const auto& c : { Case { 1, true, 4.0f, "Gain Reduction  4.0:1" }, Case { 1, true, 6.26f, "Gain Reduction  6.3:1" },
                           Case { 1, false, 4.0f, "Gain Reduction (Track)" }, Case { 0, true, 4.0f, "Gain Reduction (Track)" },
                           Case { 3, true, 4.0f, "Gain Reduction (Track)" }, Case { 1, true, inf, "Gain Reduction (Track)" } })
        EXPECT_EQ (sendstatus::meterCaption (c.mode, c.decision, c.ratio), c.expected) << c.mode << c.decision;
}

TEST (SendStatusText, FixedTexts)
{
    EXPECT_EQ (sendstatus::brandLine(), "BRISENMOOR  " + dot + "  SEND");
    EXPECT_EQ (sendstatus::bypassNotice(), "Bypassed " + emDash + " latency unchanged");
    EXPECT_TRUE (sendstatus::isOffText ("Off"));
    EXPECT_FALSE (sendstatus::isOffText ("20 Hz"));
    // The editor tests check this same text as the start of the dialog's body.
    EXPECT_EQ (sendstatus::mismatchMessage (2, 0),
               "This Send is on Bus 2, but no Sum is live there right now. A Sum is live on Bus 0 instead.\n\n"
               "This usually means the Sum's bus was changed after this Send was set up, or this Send was inserted "
               "before any Sum existed.");
}

TEST (SendStatusText, BusFromValueAndFlags)
{
    struct Case { float v; int bus; };
    // Values round to the nearest Bus and clamp to 0..15: 2.4 gives 2, 2.6 gives 3, -3 gives 0 and
    // 99 gives 15. NaN falls to Bus 0.
    for (auto c : { Case { 2.4f, 2 }, Case { 2.6f, 3 }, Case { -3.0f, 0 }, Case { 99.0f, 15 },
                    Case { std::numeric_limits<float>::quiet_NaN(), 0 } })
        EXPECT_EQ (sendstatus::busFromValue (c.v), c.bus) << c.v;

    // Each flag takes one byte, with the first argument in the lowest: the second flag alone gives
    // 0x100, and the third alone gives 0x10000.
    EXPECT_EQ (sendstatus::packFlags (true, true, true, true), 0x01010101u);
    EXPECT_EQ (sendstatus::packFlags (false, true, false, false), 0x100u);
    EXPECT_EQ (sendstatus::packFlags (false, false, true, false), 0x10000u);
}

// One mismatch-watch scenario: a timeline of ticks with the Sum mask and this Send's Bus.
struct Tick { juce::uint32 t; juce::uint32 mask; int bus; int expectedTarget; };

// Feeds the ticks in order to one watch, so its state carries from tick to tick. An expected -1
// means no dialog; any other value is the Bus the dialog should propose.
void runTicks (BusMismatchWatch& watch, const std::vector<Tick>& ticks, const char* name)
{
    for (const auto& k : ticks)
        EXPECT_EQ (watch.update (k.mask, k.bus, k.t), k.expectedTarget) << name << " at " << k.t << " ms";
}

TEST (SendEditorMismatchWatch, Scenarios)
{
    // These are Sums on Buses 0, 5, 9 and 12 but never on 2, the Bus the scenarios give this Send,
    // so Bus 0, the lowest, is the one proposed.
    const juce::uint32 sums = (1u << 0) | (1u << 5) | (1u << 9) | (1u << 12);
    struct Scenario { const char* name; juce::uint32 t0; std::vector<Tick> ticks; };
    // A wait must exceed 2000 ms from the first tick of a mismatch, so 1000 then 3000 still gives
    // -1. A mask holding this Send's Bus, such as 1u << 2, ends the mismatch, so the second
    // timeline's wait restarts at 6700 and fires at 8701. In the wrap case, 0x500 is 0x600 = 1536
    // ms after 0xffffff00 by unsigned difference, and 0x700 is 2048 ms after it.
    const std::vector<Scenario> scenarios {
        { "shown once after just over 2 s, proposing the lowest Bus",
          1000,
          { { 1000, sums, 2, -1 }, { 2000, sums, 2, -1 }, { 3000, sums, 2, -1 }, { 3001, sums, 2, 0 },
            { 3100, sums, 2, -1 }, { 60000, sums, 2, -1 } } },
        { "a mismatch that clears after 1.5 s and returns waits again",
          0,
          { { 5000, sums, 2, -1 }, { 6500, sums, 2, -1 }, { 6600, 1u << 2, 2, -1 }, { 6700, sums, 2, -1 },
            { 8000, sums, 2, -1 }, { 8700, sums, 2, -1 }, { 8701, sums, 2, 0 } } },
        { "no Sum anywhere never warns",
          0,
          { { 100, 0, 2, -1 }, { 5000, 0, 2, -1 }, { 10000, 0, 2, -1 } } },
        { "a Sum on this Bus ends the mismatch and re-arms the warning",
          0,
          { { 100, 1u << 7, 2, -1 }, { 2200, 1u << 7, 2, 7 }, { 2300, (1u << 7) | (1u << 2), 2, -1 },
            { 2400, 1u << 7, 2, -1 }, { 4401, 1u << 7, 2, 7 } } },
        { "moving to the Sum's Bus ends the mismatch",
          0,
          { { 100, 1u << 5, 2, -1 }, { 1000, 1u << 5, 5, -1 }, { 5000, 1u << 5, 5, -1 } } },
        { "a start at counter 0 is a real start",
          0,
          { { 0, sums, 2, -1 }, { 2001, sums, 2, 0 } } },
        { "the millisecond counter wrapping does not break the wait",
          0,
          { { 0xffffff00u, sums, 2, -1 }, { 0x00000500u, sums, 2, -1 }, { 0x00000700u, sums, 2, 0 } } },
    };

    for (const auto& s : scenarios)
    {
        // A fresh watch per scenario keeps state from one timeline out of the next.
        BusMismatchWatch watch;
        runTicks (watch, s.ticks, s.name);
    }
}
} // namespace
