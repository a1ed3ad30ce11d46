// Whole-editor pictures for review, written under $ZQR_TEST_OUTPUT_DIR/sum-editor.

#include "SumEditorSupport.h"

#include <cmath>

using namespace sumeditortest;

namespace
{
// Each test gets a fresh processor and editor from EditorFixture. The quick-start card is hidden
// without storing that choice, and the connection panel reads its time from panelMs, so tile ages
// depend only on the steps the test takes.
struct ScreenshotTest : EditorFixture
{
    void SetUp() override
    {
        EditorFixture::SetUp();
        editor->dismissTutorial (false);
        editor->getConnectionPanel().clock = [this] { return panelMs; };
        editor->getConnectionPanel().onceASecond = nullptr;
    }

    // Three Sends playing on the Bus and one that left 3.3 s ago, with 4 s of level history.
    void populate()
    {
        processor.timelineValid.store (true);
        const int leaving = 3;

        // Forty samples 100 ms apart give 4 s of history. Slot 3 is in the mask only for ticks 0
        // to 7, so it is last seen at 5800 ms; the step after the loop leaves panelMs at 9100 ms,
        // an age of 3300 ms.
        for (int tick = 0; tick < 40; ++tick)
        {
            panelMs += 100.0;
            const float phase = (float) tick * 0.45f;
            processor.slotLevelDb[0].store (-14.0f + 6.0f * std::sin (phase));
            processor.slotLevelDb[2].store (-22.0f + 9.0f * std::sin (1.7f * phase + 1.0f));
            // Slot 5 jumps to -6 dB for two ticks in every eight and otherwise climbs from -30 dB.
            processor.slotLevelDb[5].store (tick % 8 < 2 ? -6.0f : -30.0f + (float) (tick % 8));
            processor.slotLevelDb[leaving].store (-18.0f + 4.0f * std::cos (phase));
            setSends ((1 << 0) | (1 << 2) | (1 << 5) | (tick < 8 ? (1 << leaving) : 0));
            editor->getConnectionPanel().sample();
        }
        panelMs += 100.0;

        processor.slotSendGrDb[0].store (4.2f);
        processor.slotSendGrDb[2].store (2.1f);
        processor.slotSendGrDb[5].store (9.5f);
        processor.sumInputLevelDb.store (-9.0f);
        processor.sendGrDb[0].store (7.4f);
        processor.sendGrDb[1].store (6.1f);
        processor.attacking.store (true);
        processor.overThreshold.store (true);
        processor.collapseDb.store (1.6f);
        processor.sendsPerBus[0].store (3);
        setParam (processor, "collapse", 35.0f);
        setParam (processor, "makeup", 3.0f);
        // One editor tick moves the stored status into the controls. resetReadout then puts back
        // the resting readout over the text the parameter changes wrote.
        tickAt (1000);
        editor->resetReadout();
    }

    // Bus 4 has no Sends while Buses 1 and 6 still count some, so the panel has no tiles.
    void emptyWithOtherBuses()
    {
        setParam (processor, "bus", 4.0f);
        processor.sendsPerBus[1].store (2);
        processor.sendsPerBus[6].store (1);
        tickAt (1000);
    }

    juce::Image shoot (const juce::String& name)
    {
        // The snapshot is taken at scale 1.0, so the image is exactly the editor's pixel size:
        // 840x755 at the default half scale.
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        const auto file = savePng (image, name);
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
        return image;
    }

    double panelMs = 5000.0;
};
} // namespace

TEST_F (ScreenshotTest, PopulatedPanelAtHalfAndFullSize)
{
    populate();
    const auto tiles = editor->getConnectionPanel().tiles();
    ASSERT_EQ (tiles.size(), 4u);
    EXPECT_TRUE (tiles[2].stale);
    EXPECT_EQ (ZQRConnectionPanel::staleText (tiles[2].ageMs), juce::String::fromUTF8 ("stale \xc2\xb7 last seen 3.3s ago"));

    const auto half = shoot ("sum-editor-50-populated");
    EXPECT_EQ (half.getWidth(), 840);
    EXPECT_EQ (half.getHeight(), 755);
    EXPECT_EQ (editor->findKnob ("attack")->getWidth(), 36);

    // At full scale everything doubles: 1680x1510, and the attack knob goes from 36 to 72 px.
    editor->setUiScale (1.0f);
    const auto full = shoot ("sum-editor-100-populated");
    EXPECT_EQ (full.getWidth(), 1680);
    EXPECT_EQ (full.getHeight(), 1510);
    EXPECT_EQ (editor->findKnob ("attack")->getWidth(), 72);
}

TEST_F (ScreenshotTest, EmptyStateAtHalfAndFullSize)
{
    emptyWithOtherBuses();
    EXPECT_TRUE (editor->getConnectionPanel().tiles().empty());
    shoot ("sum-editor-50-empty");
    editor->setUiScale (1.0f);
    shoot ("sum-editor-100-empty");
}

TEST_F (ScreenshotTest, QuickStartCardOverTheEditor)
{
    // SetUp hid the card without storing the choice, so checking the stored flag shows the card
    // again.
    editor->checkTutorialSeen();
    ASSERT_TRUE (editor->isTutorialVisible());
    shoot ("sum-editor-50-quick-start");
}
