// Fills a private bridge region through the bridge API, as Sends and Sums would, and checks
// what zqr-bridge prints about it in text and JSON.
#include "bridge/AudioBridge.h"
#include "bridge/OwnerLiveness.h"
#include "BridgeReport.h"
#include "bridge/SlotConventions.h"
#include "StatusFormat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ab = audiobridge;

namespace
{
// Named with the pid, so concurrent runs of this binary use separate regions; main points the
// bridge at it and removes it at the end.
const std::string kRegion = "/zqr-test-bridgetool-" + std::to_string (::getpid());

struct RunResult
{
    std::string out;
    // Stays -1 when popen fails or when the tool did not exit normally, for example when a signal
    // killed it.
    int exitCode = -1;
};

RunResult runTool (const std::string& args)
{
    RunResult r;
    // Stderr is merged into the pipe, so usage and error messages also land in out.
    const std::string cmd = std::string (ZQR_BRIDGE_TOOL) + " " + args + " 2>&1";
    std::FILE* pipe = ::popen (cmd.c_str(), "r");
    if (pipe == nullptr)
        return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread (buf, 1, sizeof (buf), pipe)) > 0)
        r.out.append (buf, n);
    const int status = ::pclose (pipe);
    r.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return r;
}

// Keeps the marker between 5 and 6: identity 65535 gives 5 + 65535 × 0.999 / 65536, about 5.999.
float sendMarker (int identity) { return 5.0f + (float) identity * 0.999f / 65536.0f; }

float sumMarker (float cohesion, float link, float hpfHz, float lpfHz)
{
    // Maps a frequency ratio of 1 to 100 onto steps 0 to 31 on a log scale, dividing by the
    // natural log of 100: a ratio of 6 (120 Hz over 20) gives 31 × 1.792 / 4.605 = 12.06, which is
    // step 12.
    const auto field = [] (float ratioOver100) { return (long) std::lround (31.0 * std::log (ratioOver100) / 4.6051702); };
    // Four five-bit fields: cohesion in bits 0 to 4, link in 5 to 9, HPF in 10 to 14 and LPF in 15
    // to 19; with all four at 31 the code is 2^20 − 1.
    const long code = std::lround (31.0f * cohesion) + 32 * std::lround (31.0f * link) + 1024 * field (hpfHz / 20.0f)
                    + 32768 * field (lpfHz / 200.0f);
    // Scaled like sendMarker, so even the largest code stays below 6.
    return 5.0f + (float) code * 0.999f / 1048576.0f;
}

void writeSend (int slot, int bus, int identity, float grLeft, float grRight, bool above, float sendToSum)
{
    // Index 0 holds 1 here and 2 in writeSum, which the tool reports as a Sum. Index 5 stores 1 −
    // sendToSum, so 0.75 is stored as 0.25 and printed as "to Sum 75 %". Index 15 carries the
    // identity marker.
    const float p[16] = { 1.0f, (float) bus, grLeft, above ? 1.0f : 0.0f, grRight, 1.0f - sendToSum,
                          0, 0, 0, 0, 0, 0, 0, 0, 0, sendMarker (identity) };
    ab::setSlotParams (slot, p, 16);
}

// A Sum at threshold -24, ratio 3, knee 6, attack 5 ms, release 150 ms, auto release, makeup 2,
// mix 80 % with Null Test, collapse 25 %, RMS, Density, Cohesion 50 %, LR Link 100 %, HPF 120 Hz.
void writeSum (int slot, int bus, int activeSends)
{
    // In the marker, cohesion 0.5 becomes step 16 of 31, printed as 52 %; HPF 120 Hz becomes step
    // 12, and 20 × 100^(12/31) ≈ 119 Hz; LPF 20000 Hz becomes step 31, which the tool reports as
    // Off.
    const float p[16] = { 2.0f, (float) bus, (float) activeSends, 2.8f, -24.0f, 3.0f, 6.0f, 5.0f, 150.0f, 1.0f,
                          2.0f, 0.25f, -14.0f, 1.0f, 2.0f, sumMarker (0.5f, 1.0f, 120.0f, 20000.0f) };
    ab::setSlotParams (slot, p, 16);
}

void publishSome (int slot, int bus, int64_t position)
{
    float a[64] {}, b[64] {};
    ab::publish (slot, bus, a, b, 64, 48000.0, position);
}

// A Send claimed by a process that then ended without releasing its slot.
int claimInProcessThatEnds (int bus, int identity)
{
    // An anonymous shared mapping carries the child's slot number back across the fork; the parent
    // reads the preset -1 if the claim fails.
    int* shared = static_cast<int*> (::mmap (nullptr, sizeof (int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    *shared = -1;
    const pid_t child = ::fork();
    if (child == 0)
    {
        // The child uses the bridge mapping it inherited and then leaves with _exit without
        // releasing, so the slot stays claimed by a pid that no longer exists.
        const int slot = ab::claimSlot (15);
        if (slot >= 0)
        {
            writeSend (slot, bus, identity, 0, 0, false, 1);
            publishSome (slot, bus, 4096);
        }
        *shared = slot;
        ::_exit (0);
    }
    ::waitpid (child, nullptr, 0);
    const int slot = *shared;
    ::munmap (shared, sizeof (int));
    return slot;
}

// A pid that names no process here, as a sandboxed host's own pid would.
int32_t pidUnknownHere()
{
    // Scans upward from 2. ESRCH means there is no such process; any other failure, such as EPERM,
    // means a process exists, so that pid is skipped.
    for (pid_t p = 2;; ++p)
        if (::kill (p, 0) != 0 && errno == ESRCH)
            return (int32_t) p;
}

void releaseAll()
{
    for (int i = 0; i < ab::kNumSlots; ++i)
        ab::releaseSlot (i);
}

bool contains (const std::string& haystack, const std::string& needle) { return haystack.find (needle) != std::string::npos; }
} // namespace

TEST (BridgeTool, StatusOfTypicalBridgeStates)
{
    struct Case
    {
        const char* name;
        std::string region;
        std::function<void()> fill;
        int exitCode;
        std::vector<std::string> text;   // fragments of the text output
        std::vector<std::string> json;   // fragments of the JSON output
        std::vector<std::string> absent; // must appear in neither
    };
    // Computed once, before any case runs, and captured by the last case.
    const int32_t sandboxPid = pidUnknownHere();
    // After releaseAll, the expected slot numbers assume that claims hand out the lowest free
    // indices in order, so the claims in a case get 0, 1 and 2.
    const Case cases[] = {
        { "no region", "/zqr-test-bridgetool-none", [] {}, 1,
          { "No bridge region \"/zqr-test-bridgetool-none\"" },
          { "\"status\":\"no-region\"" }, { "SLOT" } },

        { "empty region", kRegion, [] {}, 0,
          { "no slot claimed" },
          { "\"status\":\"ok\"", "\"slots\":[]", "\"buses\":[]" }, { "Warnings" } },

        { "Sum with two Sends", kRegion,
          [] {
              writeSend (ab::claimSlot (15), 3, 101, 2.5f, 2.0f, true, 0.75f);
              writeSend (ab::claimSlot (15), 3, 102, 0, 0, false, 1.0f);
              writeSum (ab::claimSlot (15), 3, 2);
          },
          0,
          { "   0  Send      3             0  idle   ", "\n                                                 makeup 2.0 dB", "id 101, reduction L 2.5 dB R 2.0 dB, to Sum 75 %, above threshold",
            "threshold -24.0 dB, ratio 3.0:1, knee 6.0 dB, attack 5.00 ms, release 150 ms, auto release on",
            "makeup 2.0 dB, mix 80 %, null test on, collapse 25.0 %",
            "Cohesion 52 %, LR Link 100 %, detector RMS, HPF 119 Hz, LPF Off",
            "distribution Density, active Sends 2, Bus level -14.0 dB",
            "  3  slot 2          2      -" },
          { "\"role\":\"sum\",\"bus\":3", "\"identity\":101", "\"sendToSum\":0.75", "\"detector\":\"RMS\"",
            "\"distribution\":\"Density\"", "\"nullTest\":true", "\"detectorLpfOn\":false", "\"detectorHpfOn\":true",
            "\"sumInControl\":2", "\"sendSlots\":[0,1]", "\"warnings\":[]" },
          { "Sends without a Sum" } },

        { "two Sums on a Bus", kRegion,
          [] {
              writeSum (ab::claimSlot (15), 5, 1);
              writeSend (ab::claimSlot (15), 5, 7, 0, 0, false, 1);
              // Two Sums on bus 5, at slots 0 and 2; the expectations name the later slot as in
              // control and list it first.
              writeSum (ab::claimSlot (15), 5, 1);
          },
          0,
          { "2 Sums on this Bus: slot 2 is in control, slot 0 ignored by the Sends", "  5  slot 2" },
          { "\"sumInControl\":2", "\"sumSlots\":[2,0]", "2 Sums on this Bus" }, {} },

        { "Send without a Sum", kRegion,
          [] {
              writeSend (ab::claimSlot (15), 9, 44, 0, 0, false, 1);
              // A Send on bus 9 with no Sum and a Sum on bus 2 with no Sends, so both warnings are
              // expected.
              writeSum (ab::claimSlot (15), 2, 0);
          },
          0,
          { "  9  none", "Sends without a Sum", "Sum without Sends" },
          { "\"bus\":9,\"sumInControl\":null", "Sends without a Sum" }, {} },

        { "stale writer", kRegion,
          [] {
              const int slot = claimInProcessThatEnds (1, 300);
              // An ASSERT inside the lambda returns only from the lambda, so a failed claim is
              // recorded and the case still runs the tool.
              ASSERT_GE (slot, 0);
          },
          0,
          { "idle", "which has ended without releasing it" },
          { "\"live\":false", "\"pidGone\":true", "which has ended without releasing it" }, { "live " } },

        { "live writer in another pid namespace, whose pid names nothing here", kRegion,
          [sandboxPid] {
              const int slot = ab::claimSlot (15);
              ASSERT_GE (slot, 0);
              writeSend (slot, 2, 301, 0, 0, false, 1);
              // Overwrites the slot's reserved field with the mark for a pid that names no process
              // here; the tool must not report this writer as ended.
              ab::Bridge::get()[slot].reserved = ab::livenessMarkFor (sandboxPid);
          },
          0,
          { "id 301" },
          { "\"pid\":" + std::to_string (sandboxPid) + ",\"pidGone\":false" }, { "which has ended without releasing it" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every case starts from an empty slot table; the "no region" case names a region that
        // does not exist.
        releaseAll();
        c.fill();
        const RunResult text = runTool ("status --colour never --region " + c.region);
        const RunResult json = runTool ("status --json --region " + c.region);
        EXPECT_EQ (text.exitCode, c.exitCode) << text.out;
        EXPECT_EQ (json.exitCode, c.exitCode) << json.out;
        for (const auto& f : c.text)
            EXPECT_TRUE (contains (text.out, f)) << "missing \"" << f << "\" in:\n" << text.out;
        for (const auto& f : c.json)
            EXPECT_TRUE (contains (json.out, f)) << "missing \"" << f << "\" in:\n" << json.out;
        for (const auto& f : c.absent)
        {
            EXPECT_FALSE (contains (text.out, f)) << "unexpected \"" << f << "\" in:\n" << text.out;
            EXPECT_FALSE (contains (json.out, f)) << "unexpected \"" << f << "\" in:\n" << json.out;
        }
        // The JSON output must hold exactly one newline, at its very end.
        EXPECT_EQ (json.out.find ('\n'), json.out.size() - 1) << "one JSON object on one line";
    }
    releaseAll();
}

TEST (BridgeTool, WriterThatPublishesIsLive)
{
    releaseAll();
    const int slot = ab::claimSlot (15);
    ASSERT_GE (slot, 0);
    writeSend (slot, 0, 1, 0, 0, false, 1);
    std::atomic<bool> stop { false };
    // Keeps publishing every 5 ms for the whole tool run, so the tool sees the write position
    // move.
    std::thread writer ([&] {
        for (int64_t pos = 0; ! stop; pos += 64)
        {
            publishSome (slot, 0, pos);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });
    const RunResult r = runTool ("--json --region " + kRegion);
    // The writer stops only after the tool has returned.
    stop = true;
    writer.join();
    EXPECT_TRUE (contains (r.out, "\"live\":true")) << r.out;
    EXPECT_TRUE (contains (r.out, "\"pid\":" + std::to_string (::getpid()))) << r.out;
    EXPECT_TRUE (contains (r.out, "\"pidGone\":false")) << r.out;
    releaseAll();
}

TEST (BridgeTool, BusNumbersAreColouredOnlyWhenAsked)
{
    releaseAll();
    writeSend (ab::claimSlot (15), 0, 5, 0, 0, false, 1);
    const std::string busZero = "\033[1;38;2;242;117;160m";
    EXPECT_TRUE (contains (runTool ("--colour always --region " + kRegion).out, busZero));
    // popen gives the tool a pipe, so without --colour it must print no escape sequence.
    EXPECT_FALSE (contains (runTool ("--region " + kRegion).out, "\033[")) << "a pipe is not a terminal";
    // JSON never carries colour, even when always is requested.
    EXPECT_FALSE (contains (runTool ("--json --colour always --region " + kRegion).out, "\033["));
    releaseAll();
}

TEST (BridgeTool, RegionThatIsTooSmallIsReportedNotMapped)
{
    const std::string name = kRegion + "-short";
    const int fd = ::shm_open (name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE (fd, 0);
    // A 100-byte object, far smaller than a region; the tool must exit with 2 and report the size
    // instead of mapping it.
    ASSERT_EQ (::ftruncate (fd, 100), 0);
    ::close (fd);
    const RunResult r = runTool ("--region " + name);
    ::shm_unlink (name.c_str());
    EXPECT_EQ (r.exitCode, 2);
    EXPECT_TRUE (contains (r.out, "too small (100 bytes, expected 8390016)")) << r.out;
}

TEST (BridgeTool, BadArgumentsAreRefused)
{
    // An unknown option, an unknown colour mode and an unknown subcommand must each give exit code
    // 64 and the usage text.
    for (const char* args : { "--frobnicate", "--colour sometimes", "stats" })
    {
        const RunResult r = runTool (args);
        EXPECT_EQ (r.exitCode, 64) << args;
        EXPECT_TRUE (contains (r.out, "Usage: zqr-bridge")) << args;
    }
    const RunResult help = runTool ("--help");
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (contains (help.out, "250 ms apart"));
}

TEST (BridgeTool, PackedSumFieldsDecode)
{
    // Every corner step of the packed code maps back onto its logarithmic scale.
    struct Case { float hpf, lpf; int hpfField, lpfField; };
    // 5000 Hz over 200 is 25, and 31 × ln 25 / ln 100 ≈ 21.7, which rounds to step 22.
    const Case cases[] = { { 20, 20000, 0, 31 }, { 2000, 200, 31, 0 }, { 120, 5000, 12, 22 } };
    for (const auto& c : cases)
    {
        const int code = slotconv::decodeSumCode (sumMarker (0.0f, 0.0f, c.hpf, c.lpf));
        EXPECT_EQ ((code >> 10) & 31, c.hpfField) << c.hpf;
        EXPECT_EQ ((code >> 15) & 31, c.lpfField) << c.lpf;
    }
    EXPECT_FLOAT_EQ (slotconv::hpfFromField (31), 2000.0f);
    EXPECT_FLOAT_EQ (slotconv::lpfFromField (0), 200.0f);
    // All four fields at 31 set every one of the 20 bits.
    EXPECT_EQ (slotconv::decodeSumCode (sumMarker (1.0f, 1.0f, 2000, 20000)), (1 << 20) - 1);
    EXPECT_EQ (slotconv::decodeSendIdentity (sendMarker (65535)), 65535);
    // A value outside the 5-to-6 marker range gives identity 0.
    EXPECT_EQ (slotconv::decodeSendIdentity (2.0f), 0);
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // Set before the first bridge call, so the one mapping made by Bridge::get is of this test
    // region; forked children inherit it.
    ab::setRegionNameForTesting (kRegion.c_str());
    // Exits with 2 without running any test when the region cannot be mapped.
    if (ab::Bridge::get() == nullptr)
        return 2;
    // The region is unlinked after all tests have run, whatever their result.
    const int rc = RUN_ALL_TESTS();
    ::shm_unlink (kRegion.c_str());
    return rc;
}
