#pragma once

#include "RegionSnapshot.h"

#include <string>
#include <vector>

// What the region holds, decoded into the values a person reads: roles, Buses, a Send's
// reductions and weight, a Sum's settings, and the warnings per Bus.
namespace zqrbridge
{
enum class Role { none, send, sum, global };

struct SendView
{
    int identity = 0;            // 0 when the Send carries none
    float reductionLeftDb = 0, reductionRightDb = 0;
    bool aboveThreshold = false;
    float sendToSum = 1.0f;      // fraction of its audio that goes into the Sum's detector
};

struct SumView
{
    int activeSends = 0;
    float mix = 1.0f;
    bool nullTest = false;
    bool mixIsZero = false;      // the Sum is bypassed or its mix is 0 %
    float thresholdDb = -18, ratio = 4, kneeDb = 6, attackMs = 10, releaseMs = 200;
    bool autoRelease = false;
    float makeupDb = 0, collapse = 0, busLevelDb = 0;
    int detector = 0;            // 0 Peak, 1 RMS
    int distribution = 0;        // 0 Standard, 1 Adaptive, 2 Density, 3 Peer
    bool suppliesSettings = true; // marker of at least 3: Sends take settings from it
    bool packed = false;         // marker of at least 5: the four packed fields below are valid
    float cohesion = 0, lrLink = 1;
    float detectorHpfHz = 20, detectorLpfHz = 20000;
};

struct SlotView
{
    int slot = 0;
    Role role = Role::none;
    int bus = 0;
    int64_t writeEnd = 0;
    bool live = false;           // the write position moved between the two readings
    int32_t pid = 0;
    bool pidGone = false;        // the claimer has ended: its claim's lock is free (or, for a claim without
                                 // a liveness mark, the recorded process no longer exists)
    float sampleRate = 0;
    SendView send;
    SumView sum;
    float lag = 0;               // global slot only
};

struct BusView
{
    int bus = 0;
    int sumInControl = -1;       // slot of the Sum whose settings the Sends follow, or -1
    std::vector<int> sumSlots;   // every Sum on the Bus, highest slot first
    std::vector<int> sendSlots;
    std::vector<std::string> warnings;
};

struct BridgeReport
{
    std::string region;
    RegionState state = RegionState::missing;
    std::string detail;
    int sampleMs = 0;            // interval between the two readings of the write positions
    std::vector<SlotView> slots; // claimed slots only, ascending
    std::vector<BusView> buses;  // Buses with a Send or a Sum, ascending
    std::vector<std::string> warnings; // not tied to one Bus
};

// `pidExists` is asked for the recorded claimer of every slot.
using PidProbe = bool (*) (int32_t pid);
bool processExists (int32_t pid);

BridgeReport buildReport (const std::string& region, const RegionSnapshot& before, const RegionSnapshot& after,
                          int sampleMs, PidProbe pidExists = &processExists);

const char* roleName (Role role);
const char* detectorName (int index);
const char* distributionName (int index);
} // namespace zqrbridge
