#include "SumEditorSupport.h"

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
    setSends ((1 << 0) | (1 << 9));
    const auto tiles = panel->tiles();
    ASSERT_EQ (tiles.size(), 2u);
    EXPECT_EQ (tiles[0].slot, 0);
    EXPECT_EQ (tiles[1].slot, 9);
    EXPECT_FALSE (tiles[1].stale);
}

TEST_F (PanelTest, HeaderCountsLiveSendsOnly)
{
    EXPECT_EQ (ZQRConnectionPanel::headerText (1, 2), juce::String::fromUTF8 ("1 SEND  \xc2\xb7  BUS 2"));
    EXPECT_EQ (ZQRConnectionPanel::headerText (2, 0), juce::String::fromUTF8 ("2 SENDS  \xc2\xb7  BUS 0"));
    EXPECT_EQ (ZQRConnectionPanel::headerText (0, 15), juce::String::fromUTF8 ("0 SENDS  \xc2\xb7  BUS 15"));

    // Two live Sends and one that left 2 s ago: three tiles, two counted.
    setSends ((1 << 1) | (1 << 3) | (1 << 5));
    panel->sample();
    setSends ((1 << 1) | (1 << 3));
    now += 2000.0;
    const auto tiles = panel->tiles();
    ASSERT_EQ (tiles.size(), 3u);
    EXPECT_EQ (std::count_if (tiles.begin(), tiles.end(), [] (auto& t) { return ! t.stale; }), 2);
}

TEST_F (PanelTest, NoticePrefersAnotherSumOverAStoppedTransport)
{
    struct Case { bool otherSum, inControl, timeline; const char* notice; };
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

    processor.sendsPerBus[1].store (0);
    processor.sendsPerBus[6].store (0);
    const auto bare = render();
    EXPECT_FALSE (contains (bare, zqrui::busColour (1)));
    EXPECT_FALSE (contains (bare, zqrui::busColour (6)));
}

TEST_F (PanelTest, TileGridRows)
{
    const std::pair<size_t, int> cases[] = { { 1, 1 }, { 4, 1 }, { 5, 2 }, { 8, 2 }, { 9, 3 }, { 16, 4 } };
    for (const auto& [tiles, rows] : cases)
        EXPECT_EQ (ZQRConnectionPanel::rowsFor (tiles), rows) << tiles;
}

TEST_F (PanelTest, HistoryIsARingPerSlotOfTheBus)
{
    setSends (1 << 7, { { 7, -12.0f } });
    for (int i = 0; i < 45; ++i)
        panel->sample();

    EXPECT_EQ (panel->historyPosition (7), 5);
    EXPECT_FLOAT_EQ (panel->history (7)[39], -12.0f);
    // Slots off the Bus keep their history untouched.
    EXPECT_EQ (panel->historyPosition (6), 0);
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
                n += (c.getAlpha() > 200 && c.getBrightness() > 0.9f && c.getSaturation() < 0.2f) ? 1 : 0;
            }
        return n;
    };

    setSends (1 << 0, { { 0, -100.0f } });
    panel->sample();
    EXPECT_EQ (countOutBarPixels(), 0);

    setSends (1 << 0, { { 0, -10.0f } });
    EXPECT_GT (countOutBarPixels(), 1000);
}
