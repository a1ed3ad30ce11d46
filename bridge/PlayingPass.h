#pragma once

#include <algorithm>
#include <cstdint>

namespace audiobridge
{
// Where the current pass began: the stretch of blocks the host plays straight on, one after
// the other, without a stop, a locate or a loop wrap. Bridge data for positions before the
// pass were written in another pass (or by a former owner of the slot) and must never be
// taken for this one. Every instance of one host sees the same transport, so they all agree
// on where a pass begins. One per instance; audio thread only.
class PlayingPass
{
public:
    struct Step
    {
        bool begins = false;            // this block starts a new pass
        bool jumpedWhilePlaying = false; // ... and the block before it was playing elsewhere
    };

    // `position` is the block's input position (−1 when the host gives none).
    Step advance (int64_t position, bool playing, int numSamples) noexcept
    {
        Step step;
        const bool rolling = playing && position >= 0;
        if (rolling && position != expectedNext)
        {
            step.begins = true;
            step.jumpedWhilePlaying = wasRolling;
            passStart = position;
        }
        if (! rolling)
            passStart = -1;
        wasRolling = rolling;
        expectedNext = rolling ? position + numSamples : -1;
        return step;
    }

    // First position of the current pass; −1 while the transport is stopped.
    int64_t start() const noexcept { return passStart; }

    // How many of the `count` positions from `from` on precede the pass (all while stopped).
    int samplesBefore (int64_t from, int count) const noexcept
    {
        if (passStart < 0)
            return count;
        return (int) std::clamp<int64_t> (passStart - from, 0, count);
    }

private:
    int64_t expectedNext = -1;
    int64_t passStart = -1;
    bool wasRolling = false;
};
} // namespace audiobridge
