#include "bridge/DeadOwnerSweep.h"

#include "bridge/AudioBridge.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <signal.h>
#include <unistd.h>

namespace audiobridge
{
namespace
{
struct Sighting
{
    bool valid = false;
    int32_t owner = 0;
    int32_t pid = 0;
    int64_t writeEnd = 0;
    float params[kNumParams] {};
    double firstSeen = 0.0;
};

double steadySeconds()
{
    using namespace std::chrono;
    return duration<double> (steady_clock::now().time_since_epoch()).count();
}

std::mutex sweepMutex; // several instances may be constructed on different host threads
Sighting sightings[kNumSlots];
double (*sweepClock)() = &steadySeconds;

bool processIsGone (int32_t pid)
{
    // EPERM means the process exists but belongs to someone else: not gone.
    return ::kill ((pid_t) pid, 0) != 0 && errno == ESRCH;
}

bool sameAsSighting (const Sighting& s, int32_t owner, int32_t pid, int64_t writeEnd, const float* params)
{
    return s.valid && s.owner == owner && s.pid == pid && s.writeEnd == writeEnd
        && std::memcmp (s.params, params, sizeof (s.params)) == 0;
}
} // namespace

void setSweepClockForTesting (double (*clock)())
{
    std::lock_guard<std::mutex> lock (sweepMutex);
    sweepClock = clock != nullptr ? clock : &steadySeconds;
}

int sweepDeadOwners()
{
    Slot* base = Bridge::get();
    if (base == nullptr)
        return 0;

    std::lock_guard<std::mutex> lock (sweepMutex);
    const double now = sweepClock();
    const int32_t self = (int32_t) ::getpid();
    int released = 0;

    for (int i = 0; i < kNumSlots; ++i)
    {
        Slot& slot = base[i];
        Sighting& seen = sightings[i];
        const int32_t owner = slot.owner.load (std::memory_order_acquire);
        const int32_t pid = slot.reserved.load (std::memory_order_relaxed);

        if (owner == 0 || pid <= 0 || pid == self || ! processIsGone (pid))
        {
            seen.valid = false;
            continue;
        }

        float params[kNumParams];
        std::memcpy (params, slot.params, sizeof (params));
        const int64_t writeEnd = slot.writeEnd.load (std::memory_order_acquire);

        if (! sameAsSighting (seen, owner, pid, writeEnd, params))
        {
            seen.valid = true;
            seen.owner = owner;
            seen.pid = pid;
            seen.writeEnd = writeEnd;
            std::memcpy (seen.params, params, sizeof (params));
            seen.firstSeen = now;
            continue;
        }

        if (now - seen.firstSeen < kSweepQuietSeconds)
            continue;

        // Only the exact stamp we watched is released: a new claimer, or another sweeper
        // that got there first, makes this compare-and-swap fail harmlessly.
        int32_t expected = owner;
        if (slot.owner.compare_exchange_strong (expected, 0, std::memory_order_acq_rel))
            ++released;
        seen.valid = false;
    }
    return released;
}
} // namespace audiobridge
