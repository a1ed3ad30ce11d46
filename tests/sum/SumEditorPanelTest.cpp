/*
 * Tests ZQRConnectionPanel with its clock tied to the fixture's now and its once-a-second callback
 * cleared. Time therefore moves only when a test sets now, and sampling happens only on explicit
 * sample() calls. setSends sets a slot bitmask and Send levels on the processor, and tiles() turns
 * the mask and each slot's last-seen time into live, stale or dropped tiles. render paints the
 * panel into an image for colour checks. The last tests claim real slots through audiobridge and
 * publish track names to check tile titles and how a name follows its slot.
 */
#include "SumEditorSupport.h"

#include "bridge/AudioBridge.h"
#include "bridge/TrackNames.h"
#include "support/TextAudit.h"
#include "support/TrackNameCases.h"
#include "ui/ZQRPalette.h"

using namespace sumeditortest;

namespace
{
struct PanelTest : ProcessorFixture
{
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        panel = std::make_unique<ZQRConnectionPanel> (processor);
        panel->clock = [this] { return now; };
        // With the callback cleared, the panel takes no samples of its own, so history and
        // last-seen times change only through the test's sample() calls.
        panel->onceASecond = nullptr;
        panel->setBounds (0, 0, 1564, 276);
    }

    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
        juce::Graphics g (image);
        panel->paintEntireComponent (g, true);
        return image;
    }

    // An exact colour match on any pixel, stopping at the first one found.
    static bool contains (const juce::Image& image, juce::Colour colour)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (data.getPixelColour (x, y) == colour)
                    return true;
        return false;
    }

    double now = 1000.0;
    std::unique_ptr<ZQRConnectionPanel> panel;
};
} // namespace

TEST_F (PanelTest, SendLeavingTheBusIsLiveThenStaleThenGone)
{
    // Slot 2 is sampled at now 1000 and then dropped from the mask: it stays live up to 1499 ms
    // later, is stale from 1500 ms, is still shown at 14999 ms and is gone at 15000 ms.
    setSends (1 << 2);
    panel->sample();
    setSends (0);

    struct Step { double at; size_t tiles; bool stale; const char* text; };
    const Step steps[] = {
        { 1000.0 + 1499.0, 1, false, nullptr },
        { 1000.0 + 1500.0, 1, true, "stale \xc2\xb7 last seen 1.5s ago" },
        { 1000.0 + 4200.0, 1, true, "stale \xc2\xb7 last seen 4.2s ago" },
        { 1000.0 + 14999.0, 1, true, nullptr },
        { 1000.0 + 15000.0, 0, false, nullptr },
    };

    for (const auto& step : steps)
    {
        now = step.at;
        const auto tiles = panel->tiles();
        ASSERT_EQ (tiles.size(), step.tiles) << step.at;
        if (tiles.empty())
            continue;
        EXPECT_EQ (tiles[0].slot, 2);
        EXPECT_EQ (tiles[0].stale, step.stale) << step.at;
        if (step.text != nullptr)
            EXPECT_EQ (ZQRConnectionPanel::staleText (tiles[0].ageMs), juce::String::fromUTF8 (step.text));
    }
}

TEST_F (PanelTest, SendsOnTheMaskAreLiveEvenBeforeTheFirstSample)
{
    // The mask alone makes tiles live, without any sample, and tiles come out in ascending slot
    // order.
    setSends ((1 << 0) | (1 << 9));
    const auto tiles = panel->tiles();
    ASSERT_EQ (tiles.size(), 2u);
    EXPECT_EQ (tiles[0].slot, 0);
    EXPECT_EQ (tiles[1].slot, 9);
    EXPECT_FALSE (tiles[1].stale);
}

TEST_F (PanelTest, HeaderCountsLiveSendsOnly)
{
    // One Send takes the singular; zero and two take the plural.
    EXPECT_EQ (ZQRConnectionPanel::headerText (1, 2), juce::String::fromUTF8 ("1 SEND  \xc2\xb7  BUS 2"));
    EXPECT_EQ (ZQRConnectionPanel::headerText (2, 0), juce::String::fromUTF8 ("2 SENDS  \xc2\xb7  BUS 0"));
    EXPECT_EQ (ZQRConnectionPanel::headerText (0, 15), juce::String::fromUTF8 ("0 SENDS  \xc2\xb7  BUS 15"));

    // Two live Sends and one that left 2 s ago: three tiles, two counted.
    setSends ((1 << 1) | (1 << 3) | (1 << 5));
    panel->sample();
    setSends ((1 << 1) | (1 << 3));
    // Slot 5 left the mask 2 s after its last sample: its tile is stale but still shown, and only
    // the two live tiles count.
    now += 2000.0;
    const auto tiles = panel->tiles();
    ASSERT_EQ (tiles.size(), 3u);
    EXPECT_EQ (std::count_if (tiles.begin(), tiles.end(), [] (auto& t) { return ! t.stale; }), 2);
}

TEST_F (PanelTest, NoticePrefersAnotherSumOverAStoppedTransport)
{
    struct Case { bool otherSum, inControl, timeline; const char* notice; };
    // Another Sum's notice wins over a stopped transport, and inControl picks between "in control"
    // and "overruled"; with nothing to report the notice is empty.
    const Case cases[] = {
        { false, true, true, "" },
        { false, true, false, "transport stopped" },
        { true, true, false, "another Sum on this bus - this one is in control" },
        { true, false, true, "another Sum on this bus - this one is overruled" },
    };
    for (const auto& c : cases)
    {
        processor.otherSumOnBus.store (c.otherSum);
        processor.inControl.store (c.inControl);
        processor.timelineValid.store (c.timeline);
        EXPECT_EQ (panel->noticeText(), c.notice);
    }
}

TEST_F (PanelTest, EmptyStateListsOtherBusesWithTheirColours)
{
    setParam (processor, "bus", 4.0f);
    processor.sendsPerBus[1].store (2);
    processor.sendsPerBus[6].store (1);
    processor.sendsPerBus[4].store (0);

    ASSERT_EQ (panel->currentBus(), 4);
    // The current bus 4 and buses with no Sends are left out; here bus 1 comes before bus 6.
    const auto others = panel->otherBuses (4);
    ASSERT_EQ (others.size(), 2u);
    EXPECT_EQ (others[0].bus, 1);
    EXPECT_EQ (others[0].sends, 2);
    EXPECT_EQ (others[1].bus, 6);
    EXPECT_EQ (others[1].sends, 1);

    const auto withChips = render();
    EXPECT_TRUE (contains (withChips, zqrui::busColour (1)));
    EXPECT_TRUE (contains (withChips, zqrui::busColour (6)));
    savePng (withChips, "panel-empty-with-chips");

    // Once their counts drop to zero, the chips and their colours disappear from the render.
    processor.sendsPerBus[1].store (0);
    processor.sendsPerBus[6].store (0);
    const auto bare = render();
    EXPECT_FALSE (contains (bare, zqrui::busColour (1)));
    EXPECT_FALSE (contains (bare, zqrui::busColour (6)));
}

TEST_F (PanelTest, TileGridRows)
{
    // Four tiles per row: 5 tiles need 2 rows, 9 need 3 and 16 need 4.
    const std::pair<size_t, int> cases[] = { { 1, 1 }, { 4, 1 }, { 5, 2 }, { 8, 2 }, { 9, 3 }, { 16, 4 } };
    for (const auto& [tiles, rows] : cases)
        EXPECT_EQ (ZQRConnectionPanel::rowsFor (tiles), rows) << tiles;
}

TEST_F (PanelTest, HistoryIsARingPerSlotOfTheBus)
{
    setSends (1 << 7, { { 7, -12.0f } });
    for (int i = 0; i < 45; ++i)
        panel->sample();

    // 45 samples wrap a 40-entry ring once, leaving the write position at 45 - 40 = 5; entry 39
    // was written on the 40th sample.
    EXPECT_EQ (panel->historyPosition (7), 5);
    EXPECT_FLOAT_EQ (panel->history (7)[39], -12.0f);
    // Slots off the Bus keep their history untouched.
    EXPECT_EQ (panel->historyPosition (6), 0);
    // A slot never on the bus keeps its -100 fill and a last-seen time of 0.
    EXPECT_FLOAT_EQ (panel->history (6)[0], -100.0f);
    EXPECT_EQ (panel->lastSeen (6), 0.0);
}

TEST_F (PanelTest, OutputBarFollowsTheSendLevelAndIsEmptyAtTheFloor)
{
    // One tile at full scale: x 0..380, y 95..225; its Out well spans x 253..364, y 153..215.
    const auto countOutBarPixels = [this]
    {
        const auto image = render();
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        int n = 0;
        for (int y = 158; y < 210; ++y)
            for (int x = 260; x < 355; ++x)
            {
                const auto c = data.getPixelColour (x, y);
                // Only opaque, bright, nearly unsaturated pixels inside the Out well are counted,
                // which picks out the cream bar fill.
                n += (c.getAlpha() > 200 && c.getBrightness() > 0.9f && c.getSaturation() < 0.2f) ? 1 : 0;
            }
        return n;
    };

    // -100 is the floor, so the Out bar draws nothing; at -10 dB it fills well over 1000 pixels.
    setSends (1 << 0, { { 0, -100.0f } });
    panel->sample();
    EXPECT_EQ (countOutBarPixels(), 0);

    setSends (1 << 0, { { 0, -10.0f } });
    EXPECT_GT (countOutBarPixels(), 1000);
}

namespace
{
// A Send's slot in this process, named as its host named it.
struct NamedSlot
{
    NamedSlot() : slot (audiobridge::claimSlot (15)) {}
    // Releasing the slot lets a later claim get the same slot number, which the last test relies
    // on.
    ~NamedSlot() { audiobridge::releaseSlot (slot); }
    void name (const juce::String& text, juce::uint32 argb = 0)
    {
        ASSERT_TRUE (audiobridge::publishTrackName (slot, text.toStdString(), argb));
    }
    int slot;
};

const zqrui::DrawnText* titleOf (const zqrtest::AuditedRender& r, int slot)
{
    // Matches the number-only title, or that title followed by two spaces and a name.
    const auto plain = ZQRConnectionPanel::tileTitle (slot, {});
    for (const auto& t : r.texts)
        if (t.wanted == plain || t.wanted.startsWith (plain + "  "))
            return &t;
    return nullptr;
}
} // namespace

TEST_F (PanelTest, TilesShowTheHostsTrackNamesShortenedToFitWithTheirColours)
{
    NamedSlot send;
    ASSERT_GE (send.slot, 0);
    const auto colour = juce::Colour (0xffdc3c8c);

    for (const float scale : { 1.0f, 0.5f })
    {
        panel->scale = scale;
        // The panel is resized together with its scale, so text-fit checks run at both 1.0 and
        // 0.5.
        panel->setBounds (0, 0, juce::roundToInt (1564 * scale), juce::roundToInt (276 * scale));
        for (const auto& c : zqrtest::trackNameCases())
        {
            send.name (c.name, colour.getARGB());
            setSends (1 << send.slot);
            panel->sample();
            const auto r = zqrtest::renderAudited (*panel);
            const auto fit = zqrtest::textFitFailures (r);
            EXPECT_TRUE (fit.isEmpty()) << c.what << " at " << scale << ":\n" << fit.joinIntoString ("\n");

            const auto* title = titleOf (r, send.slot);
            ASSERT_NE (title, nullptr) << c.what;
            // Titling the slot "x" and dropping that character leaves the text that comes before
            // any name.
            const auto prefix = ZQRConnectionPanel::tileTitle (send.slot, "x").dropLastCharacters (1);
            ASSERT_TRUE (title->text.startsWith (prefix)) << c.what << " at " << scale << ": " << title->text;
            EXPECT_TRUE (zqrtest::showsNameOrItsStart (title->text.substring (prefix.length()), c.name))
                << c.what << " at " << scale;
            // The colour bar is searched in a strip starting 6 px in (scaled) and at least 2 px
            // wide, over the full height.
            EXPECT_GE (zqrtest::countNear (r.image, { juce::roundToInt (6 * scale), 0, juce::jmax (2, juce::roundToInt (4 * scale)), r.image.getHeight() },
                                           colour, 12),
                       4)
                << c.what << " colour bar";
        }
    }
}

TEST_F (PanelTest, ANameFollowsItsTrackAndGoesWithItsSlot)
{
    auto send = std::make_unique<NamedSlot>();
    const int slot = send->slot;
    ASSERT_GE (slot, 0);
    setSends (1 << slot);

    send->name ("Kick");
    panel->sample();
    EXPECT_EQ (panel->trackName (slot), "Kick");

    // Renamed in the host: the next sample (a tenth of a second later) has it.
    send->name ("Kick In");
    panel->sample();
    EXPECT_EQ (panel->trackName (slot), "Kick In");

    // The Send leaves: its stale tile keeps the name it had.
    setSends (0);
    // The slot is released while its tile is stale, yet the panel keeps the last name it read.
    send.reset();
    now += 2000.0;
    const auto stale = panel->tiles();
    ASSERT_EQ (stale.size(), 1u);
    EXPECT_TRUE (stale[0].stale);
    EXPECT_EQ (panel->trackName (slot), "Kick In");

    // Another Send takes the slot without naming it: it shows its number, not the old name.
    NamedSlot next;
    // The new claim reuses the freed slot; unnamed, its tile shows only the number-only title, not
    // the previous Send's name.
    ASSERT_EQ (next.slot, slot);
    setSends (1 << slot);
    panel->sample();
    EXPECT_EQ (panel->trackName (slot), juce::String());
    const auto r = zqrtest::renderAudited (*panel);
    const auto* title = titleOf (r, slot);
    ASSERT_NE (title, nullptr);
    EXPECT_EQ (title->text, ZQRConnectionPanel::tileTitle (slot, {}));
}
