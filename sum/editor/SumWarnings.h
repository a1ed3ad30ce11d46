#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The Sum editor's two warnings about a badly placed Sum: audio on its own track ("Wrong
// Track") and another Sum on the same Bus ("Two Sums on Bus N"). Each is shown at most once
// per episode of its condition and per open editor. Message thread only.
namespace sumwarnings
{
// Per-editor state of both warnings, advanced once per editor tick.
class SumWarningWatch
{
public:
    static constexpr juce::uint32 kTwoSumsDelayMs = 2000;

    struct Due
    {
        bool wrongTrack = false;
        bool twoSums = false;
    };

    // Feeds one tick's status; says which warnings to show now.
    Due tick (bool ownInputActive, bool otherSumOnBus, juce::uint32 nowMs);

    bool wrongTrackShown() const noexcept { return wrongShown; }
    bool twoSumsShown() const noexcept { return twoShown; }
    bool twoSumsTiming() const noexcept { return twoSinceMs != 0; }

private:
    bool wrongShown = false;
    juce::uint32 twoSinceMs = 0;   // 0 = idle
    bool twoShown = false;
};

// What the two-Sums box says and offers, fixed when it opens.
struct TwoSumsWarning
{
    int bus = 0;
    bool inControl = true;
    int freeBus = -1;   // -1: nowhere to move, the box only offers "OK"

    juce::String title() const;
    juce::String message() const;
    juce::StringArray buttons() const;
};

juce::String wrongTrackTitle();
juce::String wrongTrackMessage();

// Asynchronous warning box, not attached to any component, single "OK", no callback.
void showWrongTrackBox();

// Asynchronous box inside `parent`. When it offers a move, `onResult` receives the box's
// result (1 for the move button); with only "OK" there is no callback.
void showTwoSumsBox (const TwoSumsWarning&, juce::Component* parent, std::function<void (int)> onResult);
} // namespace sumwarnings
