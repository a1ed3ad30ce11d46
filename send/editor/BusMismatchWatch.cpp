/*
 * Times a continuous bus mismatch across timer ticks and yields the proposed bus at most once per
 * mismatch.
 */
#include "send/editor/BusMismatchWatch.h"

#include "send/editor/SendStatusText.h"

int BusMismatchWatch::update (juce::uint32 busMask, int currentBus, juce::uint32 nowMs) noexcept
{
    // Keeps only the bits for buses 0 to 15, the range that hasSumOnBus accepts.
    busMask &= 0xffffu;
    if (busMask == 0 || sendstatus::hasSumOnBus (busMask, currentBus))
    {
        running = false;
        shown = false;
        startMs = 0;
        return -1;
    }

    // The first mismatching tick only starts the clock, so the warning can never fire on that
    // tick.
    if (! running)
    {
        running = true;
        startMs = nowMs;
        return -1;
    }

    // Unsigned difference survives the counter wrapping around.
    if (! shown && (juce::uint32) (nowMs - startMs) > kWaitMs)
    {
        shown = true;
        return sendstatus::lowestSumBus (busMask);
    }
    return -1;
}
