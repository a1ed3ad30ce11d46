#pragma once

// A Send processor with its editor, painted headless into images. HOME points at an empty
// temporary folder so the editor's preferences never touch the real settings file.
#include "prefs/TempHome.h"
#include "support/TestImages.h"
#include "send/editor/ZQRSendEditor.h"
#include "send/ZQRSendProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace sendeditortest
{
using JuceEnvironment = zqrtest::JuceGuiEnvironment;

inline juce::uint32 busBits (std::initializer_list<int> buses)
{
    juce::uint32 mask = 0;
    for (auto b : buses)
        mask |= 1u << b;
    return mask;
}

// What the processor publishes for its editor, set directly.
struct Published
{
    juce::uint32 busMask = 0;
    int myIndex = 0;
    bool decisionRead = false;
    int mode = 0;
    bool nullActive = false;
    float ratio = 4.0f;
    float grLeft = 0.0f, grRight = 0.0f;
    bool attacking = false, releasing = false;
};

class EditorFixture : public ::testing::Test
{
protected:
    // Opens the editor; by default the quick-start card has been dismissed for good.
    void open (bool tutorialSeen = true)
    {
        if (tutorialSeen)
            home.writeSettings ([] { juce::StringPairArray v; v.set ("send_tutorialSeen", "1"); return v; }());
        editor = std::make_unique<ZQRSendAudioProcessorEditor> (processor);
        editor->millisecondClock = [this] { return nowMs; };
        editor->mismatchDialogLauncher = [this] (int bus, int target) { dialogs.push_back ({ bus, target }); };
    }

    void TearDown() override { editor.reset(); }

    void setParam (const char* id, float value)
    {
        auto* p = processor.getParameterTree().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    float paramValue (const char* id)
    {
        auto* p = processor.getParameterTree().getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    void publish (const Published& s)
    {
        processor.busMask = (uint16_t) s.busMask;
        processor.myIndex = s.myIndex;
        processor.decisionRead = s.decisionRead;
        processor.distributionMode = s.mode;
        processor.nullActive = s.nullActive;
        processor.maxEffectiveRatio = s.ratio;
        processor.appliedGrLeftDb = s.grLeft;
        processor.appliedGrRightDb = s.grRight;
        processor.attackingLatch = s.attacking;
        processor.releasingLatch = s.releasing;
    }

    void tick (juce::uint32 atMs)
    {
        nowMs = atMs;
        editor->timerCallback();
    }

    juce::Image render() { return zqrtest::renderComponent (*editor); }

    struct Dialog { int bus, target; };

    TempHome home; // first in, last out: the editor writes preferences until it is gone
    ZQRSendProcessor processor;
    std::unique_ptr<ZQRSendAudioProcessorEditor> editor;
    juce::uint32 nowMs = 5000;
    std::vector<Dialog> dialogs;
};

inline juce::File outputFolder()
{
    return zqrtest::testOutputFolder ("send-editor");
}

inline void savePng (const juce::Image& image, const juce::String& name)
{
    zqrtest::savePng (image, "send-editor", name);
}

using zqrtest::countNear;
using zqrtest::distance;
} // namespace sendeditortest
