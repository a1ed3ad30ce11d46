// Where a pass of the transport begins, and which positions precede it.

#include "bridge/PlayingPass.h"

#include <gtest/gtest.h>

TEST (PlayingPass, BeginsAtEveryStartLocateAndWrapOnly)
{
    struct Step { int64_t position; bool playing; bool begins; bool jumped; int64_t start; };
    // Blocks of 100 samples.
    const Step steps[] = {
        { 0, false, false, false, -1 },      // stopped: no pass
        { 0, false, false, false, -1 },      // a stopped host repeats its position
        { 0, true, true, false, 0 },         // play
        { 100, true, false, false, 0 },
        { 200, true, false, false, 0 },
        { 5000, true, true, true, 5000 },    // locate forward while playing
        { 5100, true, false, false, 5000 },
        { 1000, true, true, true, 1000 },    // loop wrap (backward)
        { 1100, false, false, false, -1 },   // stop
        { 9000, false, false, false, -1 },   // locate while stopped
        { 9000, true, true, false, 9000 },   // play there: a start, not a jump while playing
        { -1, true, false, false, -1 },      // no position: no pass
        { 9200, true, true, false, 9200 },
    };
    audiobridge::PlayingPass pass;
    int i = 0;
    for (const auto& s : steps)
    {
        const auto step = pass.advance (s.position, s.playing, 100);
        EXPECT_EQ (step.begins, s.begins) << "step " << i;
        EXPECT_EQ (step.jumpedWhilePlaying, s.jumped) << "step " << i;
        EXPECT_EQ (pass.start(), s.start) << "step " << i;
        ++i;
    }
}

TEST (PlayingPass, CountsThePositionsBeforeThePass)
{
    audiobridge::PlayingPass pass;
    EXPECT_EQ (pass.samplesBefore (0, 64), 64); // stopped: nothing belongs to a pass
    pass.advance (1000, true, 64);
    struct Row { int64_t from; int count; int before; };
    const Row rows[] = { { 800, 64, 64 }, { 936, 64, 64 }, { 960, 64, 40 }, { 1000, 64, 0 }, { 1500, 64, 0 } };
    for (const auto& r : rows)
        EXPECT_EQ (pass.samplesBefore (r.from, r.count), r.before) << r.from;
}
