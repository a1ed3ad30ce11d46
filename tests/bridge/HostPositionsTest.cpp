// Which hosts give a plug-in its output's position, and when a block counts as rolling.

#include "bridge/HostPositions.h"

#include <gtest/gtest.h>

#include <vector>

using audiobridge::HostPositions;

TEST (HostPositions, ArdourAndItsRelativesGiveOutputPositions)
{
    struct Row { const char* path; HostPositions expected; };
    const Row rows[] = {
        { "/usr/lib/ardour7/ardour-7.3.0", HostPositions::ofOutput },
        { "/opt/Ardour-8.12.0/lib/ardour-8.12.0", HostPositions::ofOutput },
        { "/usr/bin/Ardour8", HostPositions::ofOutput },
        { "/usr/lib/ardour7/luasession", HostPositions::ofOutput },        // ardour7-lua
        { "/opt/Mixbus32C-10.0/lib/mixbus32c-10", HostPositions::ofOutput },
        { "/usr/bin/qtractor", HostPositions::ofInput },
        { "/opt/REAPER/reaper", HostPositions::ofInput },
        { "/opt/bitwig-studio/bitwig-studio", HostPositions::ofInput },
        { "/home/ardourfan/bin/reaper", HostPositions::ofInput },         // only the program's name counts
        { "/usr/local/bin/luasession", HostPositions::ofInput },           // not under an Ardour folder
        { "", HostPositions::ofInput },
    };
    for (const auto& r : rows)
        EXPECT_EQ (audiobridge::hostPositionsOf (r.path), r.expected) << r.path;
}

TEST (HostPositions, ShiftIsTheOwnLatencyOnlyForOutputPositions)
{
    EXPECT_EQ (audiobridge::hostPositionShift (HostPositions::ofOutput, 1024), 1024);
    EXPECT_EQ (audiobridge::hostPositionShift (HostPositions::ofInput, 1024), 0);
}

// Ardour's pre-roll: the timeline advances block by block while the host reports stopped.
TEST (HostPositions, ContiguousBlocksRollOnlyWhereHostsPreRollStopped)
{
    struct Step { int64_t position; bool hostSaysPlaying; int frames; bool rolling; };
    struct Row { const char* name; HostPositions kind; std::vector<Step> steps; };
    const Row rows[] = {
        { "pre-roll then play", HostPositions::ofOutput,
          { { 0, false, 256, false }, { 256, false, 256, true }, { 512, false, 100, true }, { 612, true, 256, true } } },
        { "stopped with a frozen position", HostPositions::ofOutput,
          { { 4096, false, 256, false }, { 4096, false, 256, false }, { 4096, false, 256, false } } },
        { "a locate breaks the run", HostPositions::ofOutput,
          { { 0, false, 256, false }, { 256, false, 256, true }, { 9000, false, 256, false }, { 9256, false, 256, true } } },
        { "no position", HostPositions::ofOutput, { { -1, false, 256, false }, { -1, false, 256, false } } },
        { "other hosts: only their flag counts", HostPositions::ofInput,
          { { 0, false, 256, false }, { 256, false, 256, false }, { 512, true, 256, true } } },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        audiobridge::RollingTimeline rolling;
        for (size_t i = 0; i < r.steps.size(); ++i)
        {
            const auto& s = r.steps[i];
            EXPECT_EQ (rolling.isRolling (r.kind, s.position, s.hostSaysPlaying, s.frames), s.rolling) << "step " << i;
        }
    }
}

// Hosts built on Ardour are known by its engine library in their memory map, whatever the
// program is called; a plug-in bridged into another host's process does not see it.
TEST (HostPositions, ArdourEngineInTheProcessMapMeansOutputPositions)
{
    struct Row { const char* maps; bool ardour; };
    const Row rows[] = {
        { "7f00-7f10 r-xp 00000000 fe:01 123 /usr/lib/ardour7/libardour.so.3.0.0\n", true },
        { "7f00-7f10 r-xp 00000000 fe:01 9 /opt/LiveTrax/lib/libardour.so.3\n", true },
        { "55aa-55ab r-xp 0 fe:01 1 /usr/bin/qtractor\n7f00-7f10 r-xp 0 fe:01 2 /usr/lib/libc.so.6\n", false },
        { "7f00-7f10 r-xp 0 fe:01 2 /usr/lib/ardour7/libardour_midisurface.so\n", false }, // a surface, not the engine
        { "7f00-7f10 r-xp 0 fe:01 2 /home/libardour.so.notes/libc.so.6", false },            // only the file's name counts
        { "7f00-7f10 rw-p 0 00:00 0 [heap]\n7f00-7f10 r-xp 0 fe:01 5 /usr/lib/x86_64-linux-gnu/libardour.so", true },
        { "", false },
    };
    for (const auto& r : rows)
        EXPECT_EQ (audiobridge::mapsArdourEngine (r.maps), r.ardour) << r.maps;
}
