/*
 * Tests the per-plug-in editor settings: startup size and refresh rate, the settings menu, menu
 * results, and the tutorial card. A global environment keeps JUCE's GUI layer alive for every
 * test. Each test gets a fresh TempHome so stored preferences start empty. TestEditor builds a
 * ZQREditorSettings over itself with a key prefix and a full size, then applies stored prefs and
 * the tutorial check at construction. Expectations are read back from editor size, timer interval,
 * menu ticks and the stored keys.
 */
#include "TempHome.h"
#include "prefs/ZQREditorSettings.h"

#include <gtest/gtest.h>

using namespace zqrupdate;

namespace
{
struct JuceEnvironment : ::testing::Environment
{
    void SetUp() override { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { gui.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};
// Registering through a namespace-scope initialiser adds the environment before main runs the
// tests, so Components can be created.
const auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

struct SilentProcessor : juce::AudioProcessor
{
    const juce::String getName() const override { return "silent"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

struct TestEditor : juce::AudioProcessorEditor, juce::Timer
{
    TestEditor (juce::AudioProcessor& p, const char* prefix, int w, int h)
        : AudioProcessorEditor (p), settings (*this, *this, prefix, w, h)
    {
        addChildComponent (card);
        settings.applyAtStartUp();
        tutorialShown = settings.checkTutorialSeen (card);
    }
    ~TestEditor() override { stopTimer(); }
    void timerCallback() override {}

    ZQREditorSettings settings;
    juce::Component card;
    bool tutorialShown = false;
};

struct MenuEntry { int id; juce::String text; bool ticked; };

// Walks nested submenus and drops separators and submenu headers, so the ids come out in display
// order as one flat list.
std::vector<MenuEntry> flatten (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu == nullptr && ! item.isSeparator)
            entries.push_back ({ item.itemID, item.text, item.isTicked });
    }
    return entries;
}

std::vector<int> tickedIds (const juce::PopupMenu& menu)
{
    std::vector<int> ids;
    for (const auto& e : flatten (menu))
        if (e.ticked)
            ids.push_back (e.id);
    return ids;
}
} // namespace

class EditorSettings : public ::testing::Test
{
protected:
    TempHome home;
    SilentProcessor processor;
};

TEST_F (EditorSettings, FreshUserOpensAtHalfSizeFifteenHertzWithTheCard)
{
    TestEditor sum (processor, "sum", 1680, 1510);
    TestEditor send (processor, "send", 560, 1744);

    // Half of the full sizes: 1680 by 1510 becomes 840 by 755, and 560 by 1744 becomes 280 by 872.
    // The timer runs at 15 Hz, which is 66 ms after integer division.
    EXPECT_EQ (sum.getWidth(), 840);
    EXPECT_EQ (sum.getHeight(), 755);
    EXPECT_EQ (send.getWidth(), 280);
    EXPECT_EQ (send.getHeight(), 872);
    EXPECT_FALSE (sum.isResizable());
    EXPECT_EQ (sum.getTimerInterval(), 1000 / 15);
    EXPECT_TRUE (sum.settings.prefs().checkForUpdates);
    EXPECT_TRUE (sum.tutorialShown);
    EXPECT_TRUE (sum.card.isVisible());
    EXPECT_EQ (tickedIds (buildSettingsMenu (sum.settings.prefs())),
               (std::vector<int> { kMenuScale50, kMenuRefresh15, kMenuCheckForUpdates }));
}

TEST_F (EditorSettings, MenuListsItsEntriesInDisplayOrder)
{
    std::vector<int> ids;
    std::vector<juce::String> texts;
    for (const auto& e : flatten (buildSettingsMenu ({})))
        ids.push_back (e.id), texts.push_back (e.text);

    // Pins both the ids and their order; the third entry is "60%", so the scale items are not in
    // id order.
    EXPECT_EQ (ids, (std::vector<int> { 300, 301, 304, 302, 303, 101, 102, 103, 201, 202 }));
    EXPECT_EQ (texts.front(), "30%");
    EXPECT_EQ (texts[2], "60%");
    EXPECT_EQ (texts[8], "Check for updates");
    EXPECT_EQ (texts.back(), "Email " + supportEmailAddress());
}

TEST_F (EditorSettings, SizesRoundHalvesToEven)
{
    struct Case { float scale; int sendW, sendH, sumW, sumH; };
    // 0.75 times 1510 is 1132.5, and the expected 1132 is the even neighbour. 0.7f times 560 is
    // just under 392 in float, yet the expected size is still 392.
    const Case cases[] = {
        { 0.3f, 168, 523, 504, 453 },   { 0.5f, 280, 872, 840, 755 },   { 0.6f, 336, 1046, 1008, 906 },
        { 0.75f, 420, 1308, 1260, 1132 }, { 1.0f, 560, 1744, 1680, 1510 },
        { 0.7f, 392, 1221, 1176, 1057 },   // a hand-edited scale: 0.7f * 560 lies just below 392
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (editorBoundsForScale (560, 1744, c.scale), juce::Rectangle<int> (c.sendW, c.sendH)) << c.scale;
        EXPECT_EQ (editorBoundsForScale (1680, 1510, c.scale), juce::Rectangle<int> (c.sumW, c.sumH)) << c.scale;
    }
}

TEST_F (EditorSettings, MenuResultsResizeRetimeAndSave)
{
    struct Case { int id; int width, height, intervalMs; const char* storedScale; const char* storedHz; };
    const Case cases[] = {
        { 302, 1260, 1132, 1000 / 15, "0.75", "15" },
        { 303, 1680, 1510, 1000 / 15, "1.0",  "15" },
        { 304, 1008, 906,  1000 / 15, "0.6",  "15" },
        { 102, 840,  755,  1000 / 30, "0.5",  "30" },
        { 103, 840,  755,  1000 / 60, "0.5",  "60" },
        { 0,   840,  755,  1000 / 15, "<absent>", "<absent>" },
        { 999, 840,  755,  1000 / 15, "<absent>", "<absent>" },
    };

    for (const auto& c : cases)
    {
        // A fresh home per case keeps one case's stored values from leaking into the next.
        TempHome caseHome;
        TestEditor sum (processor, "sum", 1680, 1510);
        sum.settings.handleMenuResult (c.id);

        EXPECT_EQ (sum.getWidth(), c.width) << c.id;
        EXPECT_EQ (sum.getHeight(), c.height) << c.id;
        EXPECT_EQ (sum.getTimerInterval(), c.intervalMs) << c.id;
        EXPECT_EQ (caseHome.storedValue ("sum_uiScale"), c.storedScale) << c.id;
        EXPECT_EQ (caseHome.storedValue ("sum_refreshHz"), c.storedHz) << c.id;
    }
}

TEST_F (EditorSettings, StoredOffMenuScaleSizesTheEditorAndTicksNoSize)
{
    saveUiPrefs ("sum", { 0.8f, 30, true });
    TestEditor sum (processor, "sum", 1680, 1510);

    // 0.8 times 1680 is 1344 and times 1510 is 1208. No size item is ticked because 0.8 is not on
    // the menu.
    EXPECT_EQ (sum.getWidth(), 1344);
    EXPECT_EQ (sum.getHeight(), 1208);
    EXPECT_EQ (sum.getTimerInterval(), 1000 / 30);
    EXPECT_EQ (tickedIds (buildSettingsMenu (sum.settings.prefs())),
               (std::vector<int> { kMenuRefresh30, kMenuCheckForUpdates }));
}

TEST_F (EditorSettings, ToggleInOneEditorWinsOverTheSumCopyInAnother)
{
    saveUiPrefs ("sum", { 0.5f, 15, true });
    {
        TestEditor send (processor, "send", 560, 1744);
        send.settings.handleMenuResult (kMenuCheckForUpdates);
        EXPECT_FALSE (send.settings.prefs().checkForUpdates);
    }
    EXPECT_EQ (home.storedValue ("checkForUpdates"), "0");
    EXPECT_EQ (home.storedValue ("send_checkForUpdates"), "0");
    // The prefixed sum key still holds 1, yet the sum editor reads false, so the unprefixed key
    // written by the toggle takes precedence.
    EXPECT_EQ (home.storedValue ("sum_checkForUpdates"), "1");

    TestEditor sum (processor, "sum", 1680, 1510);
    EXPECT_FALSE (sum.settings.prefs().checkForUpdates);
    EXPECT_EQ (tickedIds (buildSettingsMenu (sum.settings.prefs())), (std::vector<int> { kMenuScale50, kMenuRefresh15 }));
}

TEST_F (EditorSettings, DontShowAgainHidesTheCardForThatPluginOnly)
{
    {
        TestEditor sum (processor, "sum", 1680, 1510);
        sum.settings.dismissTutorial (sum.card, false);
        EXPECT_FALSE (sum.card.isVisible());
    }
    {
        TestEditor sum (processor, "sum", 1680, 1510);
        // Dismissing with false is not stored, so the card comes back on the next open.
        EXPECT_TRUE (sum.tutorialShown) << "\"Got It\" must not be remembered";
        sum.settings.dismissTutorial (sum.card, true);
        EXPECT_FALSE (sum.card.isVisible());
    }

    TestEditor sum (processor, "sum", 1680, 1510);
    TestEditor send (processor, "send", 560, 1744);
    EXPECT_FALSE (sum.tutorialShown);
    EXPECT_FALSE (sum.card.isVisible());
    // Dismissing with true is stored under the sum prefix only, so the send editor still shows its
    // card.
    EXPECT_TRUE (send.tutorialShown);
    EXPECT_TRUE (send.card.isVisible());
}
