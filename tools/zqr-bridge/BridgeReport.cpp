/*
 * Turns two readings of the bridge region into a report: each claimed slot is decoded by its role
 * into a SlotView, then the slots are grouped by Bus and checked for conditions worth a warning.
 * buildReport takes the earlier and the later snapshot; liveness comes from comparing their owners
 * and write ends, and every other value is read from the later one. The Bus pass walks the
 * finished slot list from the highest slot down, so sumSlots comes out highest first, sendSlots
 * ascending, and the highest Sum slot takes control. The pid check is a parameter that defaults to
 * processExists.
 */
#include "BridgeReport.h"

#include "bridge/SlotConventions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <string>

namespace zqrbridge
{
namespace
{
// Non-finite values (NaN, infinity) published in a slot become the fallback, so the clamps that
// follow always get a number.
float finiteOr (float v, float fallback) { return std::isfinite (v) ? v : fallback; }

// The role comes from the first parameter; when it names neither Send nor Sum, only the global
// slot index gets the global role and any other claim is none.
Role roleOf (int slot, const float* p)
{
    if (slotconv::isSendRole (p[0]))
        return Role::send;
    if (slotconv::isSumRole (p[0]))
        return Role::sum;
    return slot == audiobridge::kGlobalSlot ? Role::global : Role::none;
}

// Reductions are clamped to 0..120 dB. p[5] is stored inverted: 0.25 there gives a sendToSum of
// 0.75, and a NaN gives 1.
SendView decodeSend (const float* p)
{
    SendView v;
    v.reductionLeftDb = std::clamp (finiteOr (p[2], 0.0f), 0.0f, 120.0f);
    v.aboveThreshold = p[3] > 0.5f;
    v.reductionRightDb = std::clamp (finiteOr (p[4], 0.0f), 0.0f, 120.0f);
    v.sendToSum = std::clamp (1.0f - finiteOr (p[5], 0.0f), 0.0f, 1.0f);
    v.identity = slotconv::decodeSendIdentity (p[15]);
    return v;
}

// Copies the shared decoder's fields; mixIsZero is read from the raw fourth parameter rather than
// from the decoded mix.
SumView decodeSum (const float* p)
{
    const auto d = slotconv::decodeSumSlot (p);
    SumView v;
    v.activeSends = d.activeSends;
    v.mix = d.mix;
    v.nullTest = d.nullTest;
    v.mixIsZero = (p[3] == 0.0f);
    v.thresholdDb = d.thresholdDb;
    v.ratio = d.ratio;
    v.kneeDb = d.kneeDb;
    v.attackMs = d.attackMs;
    v.releaseMs = d.releaseMs;
    v.autoRelease = d.autoRelease;
    v.makeupDb = d.makeupDb;
    v.collapse = d.collapse;
    v.busLevelDb = d.busLevelDb;
    v.detector = d.detector;
    v.distribution = d.distribution;
    v.suppliesSettings = d.suppliesSettings;
    v.packed = d.packed;
    // Without the packed marker the four fields keep the SumView defaults.
    if (v.packed)
    {
        v.cohesion = d.fields.cohesion;
        v.lrLink = d.fields.lrLink;
        v.detectorHpfHz = d.fields.hpfHz;
        v.detectorLpfHz = d.fields.lpfHz;
    }
    return v;
}

// Joins slot numbers as a sentence: {3} gives "3", {3, 5} gives "3 and 5", {3, 5, 7} gives "3, 5
// and 7".
std::string slotList (const std::vector<int>& slots)
{
    std::string s;
    for (size_t i = 0; i < slots.size(); ++i)
        s += (i == 0 ? "" : (i + 1 == slots.size() ? " and " : ", ")) + std::to_string (slots[i]);
    return s;
}
} // namespace

// Signal 0 sends nothing and only tests whether the pid can be signalled; pids of 0 or below are
// rejected first because kill would address a process group for them.
bool processExists (int32_t pid)
{
    // EPERM: the process exists but belongs to another user.
    return pid > 0 && (::kill ((pid_t) pid, 0) == 0 || errno == EPERM);
}

const char* roleName (Role role)
{
    switch (role)
    {
        case Role::send: return "Send";
        case Role::sum: return "Sum";
        case Role::global: return "global";
        case Role::none: break;
    }
    return "none";
}

// Any index other than 1, out-of-range ones included, names Peak.
const char* detectorName (int index) { return index == 1 ? "RMS" : "Peak"; }

// Out-of-range indices are clamped, so -1 reads Standard and 9 reads Peer.
const char* distributionName (int index)
{
    static const char* const names[] = { "Standard", "Adaptive", "Density", "Peer" };
    return names[std::clamp (index, 0, 3)];
}

// When the later reading is not ok the report holds only its state and detail, with no slots,
// Buses or warnings.
BridgeReport buildReport (const std::string& region, const RegionSnapshot& before, const RegionSnapshot& after,
                          int sampleMs, PidProbe pidExists)
{
    BridgeReport report;
    report.region = region;
    report.state = after.state;
    report.detail = after.detail;
    report.sampleMs = sampleMs;
    if (after.state != RegionState::ok)
        return report;

    // As many Buses as slots, indexed by Bus number; only Buses that end up with a Send or a Sum
    // are copied into the report.
    std::vector<BusView> buses (audiobridge::kNumSlots);
    for (int b = 0; b < (int) buses.size(); ++b)
        buses[(size_t) b].bus = b;

    for (int i = 0; i < audiobridge::kNumSlots; ++i)
    {
        const SlotCopy& s = after.slots[i];
        // Owner 0 marks a free slot, which gets no view.
        if (s.owner == 0)
            continue;
        SlotView v;
        v.slot = i;
        v.role = roleOf (i, s.params);
        v.bus = slotconv::busFromFloat (s.params[1]);
        v.writeEnd = s.writeEnd;
        const SlotCopy& earlier = before.slots[i];
        // Live needs both readings ok, the same owner in both and a moved write end; a slot taken
        // over by another owner between the readings reads idle.
        v.live = before.state == RegionState::ok && earlier.owner == s.owner && earlier.writeEnd != s.writeEnd;
        v.pid = s.pid;
        // The pid of a claim made in another pid namespace names nothing here: it is only
        // consulted for claims that carry no liveness mark.
        v.pidGone = s.claimer == ClaimerState::gone
                 || (s.claimer == ClaimerState::unknown && s.pid > 0 && ! pidExists (s.pid));
        v.sampleRate = s.rate;
        if (v.role == Role::send)
            v.send = decodeSend (s.params);
        else if (v.role == Role::sum)
            v.sum = decodeSum (s.params);
        else if (v.role == Role::global)
            v.lag = std::clamp (finiteOr (s.params[1], 0.0f), 0.0f, 1.0f);
        report.slots.push_back (v);

        if (v.pidGone)
            report.warnings.push_back ("slot " + std::to_string (i) + " is held by process " + std::to_string (v.pid)
                                       + ", which has ended without releasing it");
    }

    // Scan downwards as the Sends do: the Sum in the highest slot of a Bus is in control.
    for (auto it = report.slots.rbegin(); it != report.slots.rend(); ++it)
    {
        BusView& bus = buses[(size_t) it->bus];
        if (it->role == Role::sum)
        {
            bus.sumSlots.push_back (it->slot);
            // The first Sum met in this downward pass sits in the highest slot, so it takes
            // control.
            if (bus.sumInControl < 0)
                bus.sumInControl = it->slot;
        }
        else if (it->role == Role::send)
            bus.sendSlots.insert (bus.sendSlots.begin(), it->slot);
    }

    for (auto& bus : buses)
    {
        if (bus.sumSlots.empty() && bus.sendSlots.empty())
            continue;
        // Example: Sums in slots 9, 4 and 2 give "3 Sums on this Bus: slot 9 is in control, slots
        // 4 and 2 ignored by the Sends".
        if (bus.sumSlots.size() > 1)
        {
            std::vector<int> others (bus.sumSlots.begin() + 1, bus.sumSlots.end());
            bus.warnings.push_back (std::to_string (bus.sumSlots.size()) + " Sums on this Bus: slot "
                                    + std::to_string (bus.sumInControl) + " is in control, slot" + (others.size() > 1 ? "s " : " ")
                                    + slotList (others) + " ignored by the Sends");
        }
        if (bus.sumSlots.empty())
            bus.warnings.push_back ("Sends without a Sum: nothing compresses them as a group");
        else if (bus.sendSlots.empty())
            bus.warnings.push_back ("Sum without Sends");

        // Finds nothing on a Bus without a Sum, since sumInControl is then -1.
        for (const auto& v : report.slots)
        {
            if (v.slot == bus.sumInControl && ! v.sum.suppliesSettings)
                bus.warnings.push_back ("the Sum in control publishes no settings (older version): Sends keep their defaults");
        }

        // Twins: two Send slots with one identity, e.g. a Send copied together with its state.
        for (size_t a = 0; a < bus.sendSlots.size(); ++a)
            for (size_t b = a + 1; b < bus.sendSlots.size(); ++b)
            {
                // The slot is always found, because sendSlots was built from report.slots.
                const auto find = [&] (int slot) {
                    return *std::find_if (report.slots.begin(), report.slots.end(), [&] (const SlotView& v) { return v.slot == slot; });
                };
                const int id = find (bus.sendSlots[a]).send.identity;
                // Identity 0 means the Send carries none, so two such Sends are not reported as
                // twins.
                if (id != 0 && id == find (bus.sendSlots[b]).send.identity)
                    bus.warnings.push_back ("Sends in slots " + std::to_string (bus.sendSlots[a]) + " and "
                                            + std::to_string (bus.sendSlots[b]) + " share identity " + std::to_string (id)
                                            + " (a copied instance): the lower one is ignored at first");
            }
        report.buses.push_back (bus);
    }
    return report;
}
} // namespace zqrbridge
