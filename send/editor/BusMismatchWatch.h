#pragma once

#include <juce_core/juce_core.h>

// Decides when the Send editor warns that its Bus has no Sum while another Bus has one:
// once per continuous mismatch, after it has lasted more than two seconds. A mismatch ends
// when a Sum appears on this Send's Bus or no Sum is left anywhere.
class BusMismatchWatch
{
public:
    static constexpr juce::uint32 kWaitMs = 2000;

    // One timer tick. `nowMs` is a wrapping millisecond counter. Returns the Bus to propose
    // (the lowest Bus with a Sum) when the warning is due now, otherwise -1.
    int update (juce::uint32 busMask, int currentBus, juce::uint32 nowMs) noexcept;

    bool isRunning() const noexcept { return running; }
    bool wasShown() const noexcept { return shown; }

private:
    juce::uint32 startMs = 0;
    bool running = false; // kept apart from startMs so a counter reading of 0 is a valid start
    bool shown = false;
};
