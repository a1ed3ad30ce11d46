/*
 * Draws the Sum editor's connection panel from a 10 Hz timer. Each tick samples the processor's
 * send-slot mask, per-slot levels and the bridge's track names into fixed per-slot arrays, then
 * repaints. About once a second the timer also runs onceASecond, which the constructor sets to
 * sweep dead owners. paint asks tiles() which slots to show, judged from the mask and each slot's
 * age since it was last sampled. It then draws either the empty state, with chips for the other
 * buses, or a four-column grid of tiles. sample() is the only writer of names, colours, last-seen
 * stamps and level rings; painting only reads them and the processor's atomics.
 */
#include "sum/editor/ZQRConnectionPanel.h"

#include "bridge/DeadOwnerSweep.h"
#include "bridge/TrackNames.h"
#include "sum/ZQRSumProcessor.h"
#include "ui/ZQRElide.h"
#include "ui/ZQRFonts.h"
#include "ui/ZQRPalette.h"
#include "ui/ZQRText.h"

#include <algorithm>
#include <cmath>

using namespace zqrui;

namespace
{
// Also the number of ticks between onceASecond calls, and with kHistory it sets the span of the
// level trace (40 entries at 10 Hz is 4 s).
constexpr int kTimerHz = 10;
constexpr int kColumns = 4;

// Width and height never go negative, so insets larger than a small area give an empty box rather
// than an inverted one.
juce::Rectangle<float> clipped (float x, float y, float w, float h)
{
    return { x, y, std::max (w, 0.0f), std::max (h, 0.0f) };
}

// The bar covers the clamped fraction of the well's width; fromRight grows it leftwards from the
// right edge. For example, a 100-wide well at 0.25 from the right fills the last 25 px.
void fillBar (juce::Graphics& g, juce::Rectangle<float> well, float fraction, bool fromRight, float corner)
{
    const float w = juce::jlimit (0.0f, 1.0f, fraction) * well.getWidth();
    // Half a pixel or less draws nothing, so an empty meter leaves no sliver of rounded rectangle.
    if (w <= 0.5f)
        return;
    g.fillRoundedRectangle (fromRight ? well.withLeft (well.getRight() - w) : well.withWidth (w), corner);
}
} // namespace

ZQRConnectionPanel::ZQRConnectionPanel (ZQRSumProcessor& p) : processor (p)
{
    // Every ring starts at -100 dB, below the -60 dB floor of the trace, so a new slot's trace
    // lies flat at the bottom.
    for (auto& ring : levelHistory)
        std::fill (std::begin (ring), std::end (ring), -100.0f);

    onceASecond = [] { audiobridge::sweepDeadOwners(); };
    startTimerHz (kTimerHz);
}

ZQRConnectionPanel::~ZQRConnectionPanel()
{
    stopTimer();
}

void ZQRConnectionPanel::timerCallback()
{
    sample();

    // Counts to kTimerHz, so onceASecond fires on every tenth tick.
    if (++ticks >= kTimerHz)
    {
        ticks = 0;
        if (onceASecond)
            onceASecond();
    }

    // Repaints on every tick, even when no slot is on the bus, so stale ages keep counting and
    // tiles drop out on time.
    repaint();
}

void ZQRConnectionPanel::sample()
{
    // One clock reading per tick, so every slot sampled in the same tick gets the same stamp.
    const double now = clock();
    const int mask = processor.sendSlotMask.load (std::memory_order_relaxed);

    for (int j = 0; j < kSlots; ++j)
    {
        // Slots off the bus are not touched: they keep their stamp, name, colour and history,
        // which is what lets tiles() show them as stale.
        if (((mask >> j) & 1) == 0)
            continue;

        const float level = processor.slotLevelDb[j].load (std::memory_order_relaxed);
        audiobridge::TrackName name;
        // On failure the name and colour are cleared, so a slot's new owner never shows the
        // previous track's name.
        if (audiobridge::readTrackName (j, name))
        {
            names[j] = juce::String::fromUTF8 (name.text.data(), (int) name.text.size());
            // A zero alpha byte counts as no colour; the default juce::Colour is transparent, and
            // paintTile skips the colour bar for it.
            colours[j] = (name.argb >> 24) != 0 ? juce::Colour (name.argb) : juce::Colour();
        }
        else
        {
            names[j].clear();
            colours[j] = {};
        }
        lastSeenMs[j] = now;
        // A non-finite level is stored as the -100 floor. Writing at historyPos and then advancing
        // it keeps historyPos on the oldest entry; at pos 39 the write goes to 39 and pos wraps to
        // 0.
        levelHistory[j][historyPos[j]] = std::isfinite (level) ? level : -100.0f;
        historyPos[j] = (historyPos[j] + 1) % kHistory;
    }
}

std::vector<ZQRConnectionPanel::Tile> ZQRConnectionPanel::tiles() const
{
    const double now = clock();
    const int mask = processor.sendSlotMask.load (std::memory_order_relaxed);
    std::vector<Tile> list;

    for (int j = 0; j < kSlots; ++j)
    {
        const bool onBus = ((mask >> j) & 1) != 0;

        // A zero stamp means never sampled, since the array starts zeroed. Seen slots show live
        // while on the bus or younger than 1500 ms, stale from 1500 ms up to 15000 ms, and are
        // dropped after that. For example, a slot off the bus for 4200 ms becomes a stale tile.
        if (lastSeenMs[j] > 0.0)
        {
            const double age = now - lastSeenMs[j];
            if (onBus || age < kLiveGraceMs)
                list.push_back ({ j, false, age });
            else if (age < kStaleUntilMs)
                list.push_back ({ j, true, age });
        }
        else if (onBus)
        {
            // On the bus but not yet sampled, which happens when a paint comes before the first
            // tick; the huge age marks it as never seen.
            list.push_back ({ j, false, kNeverSeenAge });
        }
    }
    return list;
}

std::vector<ZQRConnectionPanel::BusCount> ZQRConnectionPanel::otherBuses (int bus) const
{
    std::vector<BusCount> list;
    for (int b = 0; b < ZQRSumStatus::kBuses; ++b)
    {
        const int sends = processor.sendsPerBus[b].load (std::memory_order_relaxed);
        // Leaves out the Sum's own bus and empty buses; the loop order keeps the list ascending.
        if (b != bus && sends > 0)
            list.push_back ({ b, sends });
    }
    return list;
}

int ZQRConnectionPanel::rowsFor (size_t tileCount)
{
    // Ceiling division, with at least one row: 5 tiles give (5 + 3) / 4 = 2 rows, and 0 tiles give
    // 1.
    return std::max ((int) (tileCount + kColumns - 1) / kColumns, 1);
}

int ZQRConnectionPanel::currentBus() const
{
    auto* p = processor.apvts.getParameter ("bus");
    if (p == nullptr)
        return 0;
    const float v = p->convertFrom0to1 (p->getValue());
    // Converts the normalised value to a bus number, rounded and clamped to 0..15; NaN or infinity
    // gives bus 0.
    return std::isfinite (v) ? juce::jlimit (0, 15, juce::roundToInt (v)) : 0;
}

float ZQRConnectionPanel::makeupDb() const
{
    auto* p = processor.apvts.getParameter ("makeup");
    if (p == nullptr)
        return 0.0f;
    const float v = p->convertFrom0to1 (p->getValue());
    // The makeup gain in dB; a non-finite value reads as 0 dB.
    return std::isfinite (v) ? v : 0.0f;
}

juce::String ZQRConnectionPanel::tileTitle (int slot, const juce::String& trackName)
{
    // The number comes from trackNumberOfSlot, not the raw slot index.
    auto title = "Send " + juce::String (audiobridge::trackNumberOfSlot (slot));
    if (trackName.isNotEmpty())
        title << "  " << juce::String::charToString (0x00b7) << "  " << trackName;
    return title;
}

juce::String ZQRConnectionPanel::headerText (int liveSends, int bus)
{
    // Singular only for exactly one: (1, 3) gives "1 SEND  ·  BUS 3", and 0 gives "0 SENDS".
    return juce::String (liveSends) + (liveSends == 1 ? " SEND" : " SENDS") + "  " + juce::String::charToString (0x00b7)
         + "  BUS " + juce::String (bus);
}

juce::String ZQRConnectionPanel::staleText (double ageMs)
{
    // Seconds with one decimal: an age of 4200 ms reads "last seen 4.2s ago".
    return "stale " + juce::String::charToString (0x00b7) + " last seen " + juce::String (ageMs / 1000.0, 1) + "s ago";
}

juce::String ZQRConnectionPanel::noticeText() const
{
    // A second Sum on the bus outranks a stopped transport; paintTiles checks in the same order so
    // that the colour matches the text.
    if (processor.otherSumOnBus.load (std::memory_order_relaxed))
        return processor.inControl.load (std::memory_order_relaxed)
                 ? "another Sum on this bus - this one is in control"
                 : "another Sum on this bus - this one is overruled";

    if (! processor.timelineValid.load (std::memory_order_relaxed))
        return "transport stopped";

    return {};
}

void ZQRConnectionPanel::paint (juce::Graphics& g)
{
    const int bus = currentBus();
    const auto list = tiles();

    // The empty state shows only when there is no tile at all, live or stale.
    if (list.empty())
        paintEmpty (g, bus);
    else
        paintTiles (g, list, bus);
}

void ZQRConnectionPanel::paintEmpty (juce::Graphics& g, int bus)
{
    const float s = scale;
    const auto b = getLocalBounds().toFloat();
    const auto others = otherBuses (bus);
    // k decides whether a row of chips follows, and that changes the vertical split below.
    const auto k = (int) others.size();

    // Dashed border
    {
        juce::Path outline, dashed;
        outline.addRoundedRectangle (b.reduced (1.5f * s), 14.0f * s);
        const float dashes[] = { 9.0f * s, 7.0f * s };
        // Dashes of 9 on and 7 off, scaled; the stroke is turned into a path and filled.
        juce::PathStrokeType (2.5f * s).createDashedStroke (dashed, outline, dashes, 2);
        g.setColour (kCream.withAlpha (0.3f));
        g.fillPath (dashed);
    }

    const auto inner = clipped (b.getX() + 30.0f * s, b.getY() + 30.0f * s, b.getWidth() - 60.0f * s, b.getHeight() - 60.0f * s);
    const float Q = inner.getHeight();
    // The title band takes a third of the inner height when chips follow, otherwise half. The
    // title sits at the band's bottom, and the hint starts right under it.
    const float T = (k > 0 ? 0.34f : 0.5f) * Q;

    g.setColour (kCream);
    drawLine (g, "No Sends publishing on Bus " + juce::String (bus), inner.withHeight (T),
              sansFont (readable (30.0f * s), juce::Font::bold), juce::Justification::centredBottom);

    // At least 46 s, or kMinTextHeight + 2 if that is larger, but never more than what the title
    // band leaves and never negative.
    const float hintHeight = std::max (std::min (Q - T, std::max (46.0f * s, kMinTextHeight + 2.0f)), 0.0f);
    const auto hint = juce::Rectangle<float> (inner.getX(), inner.getY() + T, inner.getWidth(), hintHeight);
    g.setColour (kCreamDim);
    // drawLine is offered a full wording and a shorter wording of the hint.
    drawLine (g, { "Add ZQR Send to the tracks you want compressed, set them to Bus " + juce::String (bus) + ".",
                   "Add ZQR Send to tracks on Bus " + juce::String (bus) + "." },
              hint, sansFont (readable (24.0f * s)), juce::Justification::centredTop);

    if (k == 0)
        return;

    const float top = hint.getBottom() + 8.0f * s;
    const float remaining = inner.getBottom() - top;
    // Up to 66 s of what is left below the hint, less a 16 s margin, never negative.
    const float chipH = std::max (std::min (remaining, 66.0f * s) - 16.0f * s, 0.0f);
    const float chipW = 200.0f * s, gap = 12.0f * s;
    // The chips row is centred on the inner area: with k = 2 and s = 1 it is 412 wide and starts
    // 206 left of centre.
    const float rowW = (float) k * chipW + (float) (k - 1) * gap;
    float x = inner.getCentreX() - rowW / 2.0f;

    for (const auto& other : others)
    {
        const juce::Rectangle<float> chip (x, top, chipW, chipH);
        g.setColour (busColour (other.bus));
        g.fillRoundedRectangle (chip, 8.0f * s);
        g.setColour (kInk);
        g.drawRoundedRectangle (chip, 8.0f * s, 2.0f * s);
        // The second wording is the short form with a right arrow (0x2192), such as "3→2" for
        // three Sends on Bus 2.
        drawLine (g, { juce::String (other.sends) + " on Bus " + juce::String (other.bus),
                       juce::String (other.sends) + juce::String::charToString (0x2192) + juce::String (other.bus) },
                  chip.reduced (4.0f * s, 0.0f), sansFont (readable (20.0f * s), juce::Font::bold), juce::Justification::centred);
        x += chipW + gap;
    }
}

void ZQRConnectionPanel::paintTiles (juce::Graphics& g, const std::vector<Tile>& list, int bus)
{
    const float s = scale;
    const auto b = getLocalBounds().toFloat();
    const float X = b.getX(), Y = b.getY(), W = b.getWidth(), H = b.getHeight();

    // A 34 s header band, capped at the panel's height.
    const auto header = juce::Rectangle<float> (X, Y, W, std::min (H, 34.0f * s));
    // Only live tiles count in the header; stale ones are left out of the number.
    const int live = (int) std::count_if (list.begin(), list.end(), [] (const Tile& t) { return ! t.stale; });

    g.setColour (kCreamDim);
    const auto headerFont = sansFont (readable (22.0f * s), juce::Font::bold);
    // The returned string is the text drawLine actually drew, so its width is measured below.
    const auto count = drawLine (g, headerText (live, bus), header, headerFont, juce::Justification::centredLeft);

    // The notice takes what the count leaves, so the two never run into each other.
    const float countWidth = count.isEmpty() ? 0.0f
                                             : headerFont.withHeight (fittedHeight (headerFont, count, header)).getStringWidthFloat (count);
    const auto noticeArea = header.withTrimmedLeft (countWidth + 16.0f * s + 4.0f);
    // Gold when another Sum shares the bus, dim when the transport is stopped, and nothing when
    // neither holds.
    if (processor.otherSumOnBus.load (std::memory_order_relaxed))
    {
        g.setColour (kGold);
        drawLine (g, { noticeText(), "another Sum on this bus" }, noticeArea, sansFont (readable (20.0f * s), juce::Font::bold),
                  juce::Justification::centredRight);
    }
    else if (! processor.timelineValid.load (std::memory_order_relaxed))
    {
        g.setColour (kCreamDim);
        drawLine (g, noticeText(), noticeArea, sansFont (readable (20.0f * s)), juce::Justification::centredRight);
    }

    const float gap = 14.0f * s;
    // Four columns share the full width with three gaps between them.
    const float column = (W - 3.0f * gap) / (float) kColumns;
    const int rows = rowsFor (list.size());
    const float remaining = H - header.getHeight();
    const float pad = std::min (remaining, 10.0f * s);
    // Rows share what is left after the header, pad and row gaps, capped at 130 s. For example, H
    // = 300 and s = 1 give 266 left, and two rows are each (266 - 10 - 14) / 2 = 121.
    const float rowH = std::min (130.0f * s, (remaining - pad - (float) (rows - 1) * gap) / (float) rows);
    // On a panel too small for any row, only the header is drawn.
    if (rowH <= 0.0f || column <= 0.0f)
        return;

    const float block = (float) rows * rowH + (float) (rows - 1) * gap;
    // The grid block is centred vertically in the space below the header and pad.
    const float top = header.getBottom() + pad + (remaining - pad - block) / 2.0f;
    const float makeup = makeupDb();

    for (size_t i = 0; i < list.size(); ++i)
    {
        // Tiles fill the grid row by row in the order tiles() gave them.
        const int col = (int) i % kColumns, row = (int) i / kColumns;
        paintTile (g, { X + (float) col * (column + gap), top + (float) row * (rowH + gap), column, rowH }, list[i], makeup);
    }
}

void ZQRConnectionPanel::paintTitle (juce::Graphics& g, juce::Rectangle<float> box, int slot, const juce::Font& font)
{
    const auto& name = names[slot];
    // The bare "Send N" title, used when there is no name, when elision leaves nothing, and as the
    // second wording.
    const auto plain = tileTitle (slot, {});
    if (name.isEmpty())
    {
        drawLine (g, plain, box, font, juce::Justification::centredLeft);
        return;
    }

    // The number always shows; the name takes what is left and ends in an ellipsis when it
    // does not fit, rather than shrinking the title out of line with its neighbours.
    const auto room = box.getWidth() - (font.getStringWidthFloat (tileTitle (slot, "x")) - font.getStringWidthFloat ("x")) - 1.0f;
    const auto shown = zqrui::elideToWidth (name, font, room);
    // Passed to drawLine with the two wordings: 85% of the font's height, but never under
    // kMinTextHeight.
    const float keepHeight = std::max (font.getHeight() * 0.85f, kMinTextHeight);
    drawLine (g, { shown.isEmpty() ? plain : tileTitle (slot, shown), plain }, box, font, juce::Justification::centredLeft,
              keepHeight);
}

void ZQRConnectionPanel::paintTile (juce::Graphics& g, juce::Rectangle<float> area, const Tile& tile, float makeup)
{
    const float s = scale;

    // Stale tiles get a fainter fill and a half-alpha outline.
    g.setColour (kCream.withAlpha (tile.stale ? 0.05f : 0.09f));
    g.fillRoundedRectangle (area, 12.0f * s);
    g.setColour (kInk.withAlpha (tile.stale ? 0.5f : 1.0f));
    g.drawRoundedRectangle (area, 12.0f * s, 2.5f * s);

    const auto inner = clipped (area.getX() + 16.0f * s, area.getY() + 10.0f * s,
                                area.getWidth() - 32.0f * s, area.getHeight() - 20.0f * s);
    const float h = inner.getHeight();
    // The title band is 42% of the inner height, capped at 30 s and at the inner height itself.
    const float t = std::min (std::min (0.42f * h, 30.0f * s), h);
    const float rest = h - t;

    if (! colours[tile.slot].isTransparent())
    {
        // The host's track colour along the tile's left edge, inside its outline.
        const float bar = 5.0f * s;
        g.setColour (colours[tile.slot].withAlpha (tile.stale ? 0.5f : 1.0f));
        g.fillRoundedRectangle (area.getX() + 5.0f * s, area.getY() + 14.0f * s, bar, std::max (area.getHeight() - 28.0f * s, 0.0f),
                                bar / 2.0f);
    }

    // The status dot's column is right of the title, at most 16 s wide.
    const float dotColumn = std::min (inner.getWidth(), 16.0f * s);
    auto titleRow = inner.withHeight (t);
    g.setColour (kCream.withAlpha (tile.stale ? 0.55f : 1.0f));
    paintTitle (g, titleRow.withTrimmedRight (dotColumn), tile.slot,
                sansFont (std::max (std::min (0.86f * t, 24.0f * s), 11.0f), juce::Font::bold));

    const float dot = 13.0f * s;
    // Teal for a live tile, dim for a stale one.
    g.setColour (tile.stale ? kCreamDim : kTeal);
    g.fillEllipse (juce::Rectangle<float> (dot, dot).withCentre (titleRow.removeFromRight (dotColumn).getCentre()));

    const auto restArea = juce::Rectangle<float> (inner.getX(), inner.getY() + t, inner.getWidth(), rest);

    // Stale tiles show only their age, with no meters.
    if (tile.stale)
    {
        g.setColour (kCreamDim);
        // The shorter wording drops " last seen", as in "stale · 4.2s ago".
        drawLine (g, { staleText (tile.ageMs), staleText (tile.ageMs).replace (" last seen", {}) }, restArea,
                  sansFont (readable (19.0f * s)), juce::Justification::centredLeft);
        return;
    }

    const float colGap = 7.0f * s;
    // Three meter columns with two gaps between them.
    const float colW = (inner.getWidth() - 2.0f * colGap) / 3.0f;
    // A label band that still holds readable text on a small panel.
    const float l = std::min (0.4f * rest, std::max (16.0f * s, kMinTextHeight + 1.0f));
    // Each well is at least 4 s tall, even when the label band takes most of the rest.
    const float wellH = std::max (rest - l - 2.0f * s, 4.0f * s);
    // GR and output bars read the processor's atomics at paint time; only the input trace uses the
    // sampled history.
    const float level = processor.slotLevelDb[tile.slot].load (std::memory_order_relaxed);
    const float gr = processor.slotSendGrDb[tile.slot].load (std::memory_order_relaxed);
    const char* labels[3] = { "In", "GR", "Out" };

    for (int c = 0; c < 3; ++c)
    {
        const float x = restArea.getX() + (float) c * (colW + colGap);
        g.setColour (kCreamDim);
        drawLine (g, juce::String (labels[c]).toUpperCase(), juce::Rectangle<float> (x, restArea.getY(), colW, l),
                  sansFont (std::max (0.82f * l, 8.0f), juce::Font::bold), juce::Justification::topLeft);

        const auto well = juce::Rectangle<float> (x, restArea.getY() + l + 2.0f * s, std::max (colW, 0.0f), wellH);
        const float corner = std::min (0.5f * wellH, 3.0f * s);
        g.setColour (kInk.withAlpha (0.55f));
        g.fillRoundedRectangle (well, corner);

        if (c == 0)
        {
            juce::Path trace;
            for (int k = 0; k < kHistory; ++k)
            {
                // Starting at historyPos, the oldest entry, draws the trace from oldest on the
                // left to newest on the right.
                const float sampleDb = levelHistory[tile.slot][(historyPos[tile.slot] + k) % kHistory];
                // -60..0 dB maps to 0..1, clamped; -30 dB sits halfway up, and the -100 floor lies
                // on the bottom edge.
                const float v = juce::jlimit (0.0f, 1.0f, (sampleDb + 60.0f) / 60.0f);
                const juce::Point<float> p (well.getX() + (float) k / (float) (kHistory - 1) * well.getWidth(),
                                            well.getBottom() - v * well.getHeight());
                if (k == 0)
                    trace.startNewSubPath (p);
                else
                    trace.lineTo (p);
            }
            g.setColour (kCream.withAlpha (0.95f));
            g.strokePath (trace, juce::PathStrokeType (std::max (1.5f * s, 1.0f), juce::PathStrokeType::curved,
                                                       juce::PathStrokeType::rounded));
        }
        else if (c == 1)
        {
            g.setColour (kAmber.withAlpha (0.95f));
            // Full scale is 24 dB, growing from the right: 6 dB fills a quarter, and a non-finite
            // reduction leaves the well empty.
            fillBar (g, well, std::isfinite (gr) ? gr / 24.0f : 0.0f, true, corner);
        }
        else
        {
            // The output is estimated as level minus reduction plus makeup, on the same -60..0
            // scale. A level at the floor or any non-finite input shows empty. For example, -12 -
            // 6 + 3 = -15 dB fills 0.75.
            const float out = (level <= -99.0f || ! std::isfinite (level) || ! std::isfinite (gr))
                                ? 0.0f : (level - gr + makeup + 60.0f) / 60.0f;
            g.setColour (kCream.withAlpha (0.95f));
            fillBar (g, well, out, false, corner);
        }
    }
}
