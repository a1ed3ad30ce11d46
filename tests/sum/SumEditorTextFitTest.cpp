// The Sum editor at every size the settings menu offers, in its busiest states: every text
// holds in its box, measured in the font it is drawn in, at a readable size, and none lands
// on another. The pictures go to $ZQR_TEST_OUTPUT_DIR/sum-editor.

#include "SumEditorSupport.h"

#include "support/TextAudit.h"

#include <cmath>

using namespace sumeditortest;
using namespace zqrtest;

namespace
{
struct TextFitTest : EditorFixture
{
    void SetUp() override
    {
        EditorFixture::SetUp();
        editor->dismissTutorial (false);
        editor->getConnectionPanel().clock = [this] { return panelMs; };
        editor->getConnectionPanel().onceASecond = nullptr;
    }

    // Three Sends playing, one gone stale, another Sum on the Bus, deep reduction, lamps lit,
    // and a long readout.
    void busy()
    {
        processor.timelineValid.store (true);
        for (int tick = 0; tick < 40; ++tick)
        {
            panelMs += 100.0;
            for (int slot : { 0, 2, 5, 3 })
                processor.slotLevelDb[slot].store (-30.0f + 20.0f * std::sin ((float) (tick + slot)));
            setSends (0b100101 | (tick < 8 ? 0b1000 : 0));
            editor->getConnectionPanel().sample();
        }
        panelMs += 2000.0;
        processor.slotSendGrDb[0].store (4.2f);
        processor.slotSendGrDb[5].store (9.5f);
        processor.sumInputLevelDb.store (-9.0f);
        processor.sendGrDb[0].store (24.0f);   // the widest readouts
        processor.sendGrDb[1].store (24.0f);
        processor.attacking.store (true);
        processor.releasing.store (true);
        processor.overThreshold.store (true);
        processor.collapseDb.store (2.6f);
        processor.otherSumOnBus.store (true);
        processor.inControl.store (false);
        setParam (processor, "dist", 1.0f);   // "live: loudest Send (adaptive)"
        tickAt (1000);
        editor->resetReadout();
    }

    // No Send on the Bus, three other Buses with Sends, transport stopped (meter on hold).
    void empty()
    {
        setParam (processor, "bus", 4.0f);
        processor.sendsPerBus[1].store (2);
        processor.sendsPerBus[6].store (1);
        processor.sendsPerBus[12].store (3);
        processor.timelineValid.store (false);
        processor.sendGrDb[0].store (12.5f);
        setParam (processor, "globaldethpf", 120.0f);   // the readout says what the knob is at
        tickAt (1000);
        editor->updateReadout ("GLOBAL DETECTOR HPF", "120 Hz");
    }

    void check (const juce::String& name)
    {
        const auto r = renderAudited (*editor);
        savePng (r.image, "sum-editor-text-fit-" + name);
        const auto fit = textFitFailures (r);
        EXPECT_TRUE (fit.isEmpty()) << name << ":\n" << fit.joinIntoString ("\n");
        // Only the indicator captions may go, on a small editor: each knob's label names them.
        const auto omitted = unexpectedOmissions (r, { "ENGAGED", "OVER", "COLLAPSE" });
        EXPECT_TRUE (omitted.isEmpty()) << name << " left out: " << omitted.joinIntoString (", ");
        const auto overlaps = overlappingTexts (r);
        EXPECT_TRUE (overlaps.isEmpty()) << name << ":\n" << overlaps.joinIntoString ("\n");
    }

    double panelMs = 5000.0;
};

struct Size { float scale; const char* name; };
const Size kMenuSizes[] = { { 0.3f, "30" }, { 0.5f, "50" }, { 0.6f, "60" }, { 0.75f, "75" }, { 1.0f, "100" } };

TEST_F (TextFitTest, BusyEditorAtEveryMenuSize)
{
    busy();
    for (const auto& size : kMenuSizes)
    {
        editor->setUiScale (size.scale);
        check (juce::String (size.name) + "-busy");
    }
}

TEST_F (TextFitTest, EmptyBusAndHeldMeterAtEveryMenuSize)
{
    empty();
    for (const auto& size : kMenuSizes)
    {
        editor->setUiScale (size.scale);
        check (juce::String (size.name) + "-empty");
    }
}

TEST_F (TextFitTest, QuickStartCardAtEveryMenuSize)
{
    editor->checkTutorialSeen();
    ASSERT_TRUE (editor->getTutorialCard().isVisible());
    for (const auto& size : kMenuSizes)
    {
        editor->setUiScale (size.scale);
        savePng (renderComponent (*editor), "sum-editor-text-fit-" + juce::String (size.name) + "-quick-start");

        auto& card = editor->getTutorialCard();
        const auto r = auditQuickStartCard (card, card.dontShowButton.getButtonText(), size.name);

        // Every step is drawn at one height.

        std::vector<float> stepHeights;
        for (const auto& t : r.texts)
            if (t.maxLines > 1 && t.text.isNotEmpty())
                stepHeights.push_back (t.font.getHeight());
        ASSERT_EQ (stepHeights.size(), 3u) << size.name;
        EXPECT_FLOAT_EQ (stepHeights[0], stepHeights[1]) << size.name;
        EXPECT_FLOAT_EQ (stepHeights[0], stepHeights[2]) << size.name;
    }
}
} // namespace
