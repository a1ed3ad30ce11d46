#pragma once

// Shared pieces of the Sum editor tests: a GUI-initialised process with its own settings
// home, a Sum processor with an editor, and status values set by hand.

#include "sum/editor/ZQRSumEditor.h"
#include "sum/ZQRSumProcessor.h"

#include <gtest/gtest.h>

#include <memory>

namespace sumeditortest
{
// The folder PNGs and the test home go to.
juce::File outputFolder();

// Removes the settings file, so an editor starts from the defaults.
void forgetSettings();

// Saves an image as a PNG under outputFolder()/sum-editor; returns the file.
juce::File savePng (const juce::Image&, const juce::String& name);

inline void setParam (ZQRSumProcessor& p, const char* id, float plain)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

inline float paramValue (ZQRSumProcessor& p, const char* id)
{
    auto* parameter = p.apvts.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

// A Sum processor whose status the test sets directly (no block is ever processed).
struct ProcessorFixture : public ::testing::Test
{
    void SetUp() override { forgetSettings(); }

    void setSends (int mask, std::initializer_list<std::pair<int, float>> levels = {})
    {
        processor.sendSlotMask.store (mask);
        int count = 0;
        for (int j = 0; j < 16; ++j)
            count += (mask >> j) & 1;
        processor.sendsOnMyBus.store (count);
        for (const auto& [slot, db] : levels)
            processor.slotLevelDb[slot].store (db);
    }

    ZQRSumProcessor processor;
};

// The processor with an open editor whose quick-start card has been put away.
struct EditorFixture : public ProcessorFixture
{
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        editor = std::make_unique<ZQRSumAudioProcessorEditor> (processor);
        editor->stopTimer();   // ticks are driven by the tests
        editor->millisecondClock = [this] { return nowMs; };
        editor->wrongTrackLauncher = [this] { ++wrongTrackBoxes; };
        editor->twoSumsLauncher = [this] (const sumwarnings::TwoSumsWarning& w) { twoSumsBoxes.push_back (w); };
    }

    void TearDown() override { editor.reset(); }

    void tickAt (juce::uint32 ms)
    {
        nowMs = ms;
        editor->timerCallback();
    }

    std::unique_ptr<ZQRSumAudioProcessorEditor> editor;
    juce::uint32 nowMs = 1;
    int wrongTrackBoxes = 0;
    std::vector<sumwarnings::TwoSumsWarning> twoSumsBoxes;
};
} // namespace sumeditortest
