/*
 * Renders a BridgeReport for people and for scripts. formatText lays the claimed slots out in
 * fixed-width columns, with further detail lines indented under the DETAILS column, then a per-Bus
 * table and the general warnings; formatJson writes the same data through a small streaming writer
 * that places its own commas. Both start from the region state: when it is not ok they give only
 * the problem sentence. Helpers round fractions to percentages, show frequencies in Hz or kHz, and
 * wrap Bus numbers in 24-bit colour escapes taken from the Bus colour table.
 */
#include "StatusFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace zqrbridge
{
namespace
{
// The attribute lets the compiler check each call's arguments against its format string.
std::string format (const char* fmt, ...) __attribute__ ((format (printf, 1, 2)));
std::string format (const char* fmt, ...)
{
    // vsnprintf always terminates the buffer, so output past 511 characters is cut off there.
    char buf[512];
    va_list args;
    va_start (args, fmt);
    std::vsnprintf (buf, sizeof (buf), fmt, args);
    va_end (args);
    return buf;
}

// Rounds to the nearest whole percent: 0.746 gives "75 %".
std::string percent (float fraction) { return format ("%d %%", (int) std::lround (fraction * 100.0f)); }

// 440 gives "440 Hz", 1500 gives "1.50 kHz".
std::string frequency (float hz)
{
    if (hz >= 1000.0f)
        return format ("%.2f kHz", hz / 1000.0f);
    return format ("%d Hz", (int) std::lround (hz));
}
// At or below 20.5 Hz the high-pass reads Off, and at or above 19900 Hz the low-pass does; the On
// flags in formatJson use the same two limits.
std::string hpfText (float hz) { return hz <= 20.5f ? "Off" : frequency (hz); }
std::string lpfText (float hz) { return hz >= 19900.0f ? "Off" : frequency (hz); }

// Callers pad before colouring, so the invisible escape bytes do not shift the columns. The
// 0xRRGGBB value is split into bytes, e.g. 0x102030 gives "38;2;16;32;48", and the trailing escape
// resets the attributes.
std::string colourise (const std::string& text, int bus, bool colour)
{
    if (! colour)
        return text;
    const uint32_t rgb = busColourRgb (bus);
    return format ("\033[1;38;2;%u;%u;%um", (rgb >> 16) & 255u, (rgb >> 8) & 255u, rgb & 255u) + text + "\033[0m";
}

// Neither pad truncates: a string already at or past the width comes back unchanged.
std::string padLeft (const std::string& s, size_t width) { return s.size() >= width ? s : std::string (width - s.size(), ' ') + s; }
std::string padRight (const std::string& s, size_t width) { return s.size() >= width ? s : s + std::string (width - s.size(), ' '); }

// Always returns at least one line, so formatText may take front(); a Sum gives four lines, every
// other role one.
std::vector<std::string> detailLines (const SlotView& v)
{
    switch (v.role)
    {
        case Role::send:
        {
            // e.g. "id 7, reduction L 3.2 dB R 2.9 dB, to Sum 75 %, below threshold".
            std::string line = (v.send.identity != 0 ? format ("id %d, ", v.send.identity) : std::string ("no id, "))
                             + format ("reduction L %.1f dB R %.1f dB, to Sum ", v.send.reductionLeftDb, v.send.reductionRightDb)
                             + percent (v.send.sendToSum) + (v.send.aboveThreshold ? ", above threshold" : ", below threshold");
            return { line };
        }
        case Role::sum:
        {
            const SumView& s = v.sum;
            std::vector<std::string> lines {
                format ("threshold %.1f dB, ratio %.1f:1, knee %.1f dB, attack %.2f ms, release %.0f ms, auto release %s",
                        s.thresholdDb, s.ratio, s.kneeDb, s.attackMs, s.releaseMs, s.autoRelease ? "on" : "off"),
                format ("makeup %.1f dB, mix ", s.makeupDb) + (s.mixIsZero ? std::string ("0 % (or bypassed)") : percent (s.mix))
                    + ", null test " + (s.nullTest ? "on" : "off") + format (", collapse %.1f %%", s.collapse * 100.0f),
            };
            // Without packed fields the line still names the detector.
            if (s.packed)
                lines.push_back ("Cohesion " + percent (s.cohesion) + ", LR Link " + percent (s.lrLink) + ", detector "
                                 + detectorName (s.detector) + ", HPF " + hpfText (s.detectorHpfHz) + ", LPF " + lpfText (s.detectorLpfHz));
            else
                lines.push_back (std::string ("detector ") + detectorName (s.detector) + ", Cohesion, LR Link and filters not published");
            lines.push_back (std::string ("distribution ") + distributionName (s.distribution)
                             + format (", active Sends %d, Bus level %.1f dB", s.activeSends, s.busLevelDb));
            return lines;
        }
        case Role::global: return { "lag " + percent (v.lag) };
        case Role::none: break;
    }
    return { "claimed, no role published yet" };
}

// Minimal JSON writer: objects and arrays are opened and closed by the caller.
class Json
{
public:
    // The text built so far; the caller reads it once the outermost container is closed.
    std::string out;

    // A key marks the next value as its own, so that value's comma() writes no comma.
    void key (const char* k) { comma(); out += '"'; out += k; out += "\":"; pendingValue = true; }
    // After a key no comma is written; inside a container one is, unless this is its first item.
    // The new container then starts with no items.
    void open (char c) { comma(); out += c; first = true; pendingValue = false; }
    // A closed container counts as an item, so its next sibling gets a comma.
    void close (char c) { out += c; first = false; }
    void str (const std::string& s)
    {
        comma();
        out += '"';
        for (char c : s)
        {
            if (c == '"' || c == '\\')
                (out += '\\') += c;
            else if ((unsigned char) c < 0x20)
                out += format ("\\u%04x", c);
            else
                out += c;
        }
        out += '"';
    }
    // JSON has no NaN or infinity, so they become null; finite values keep six significant digits.
    void num (double v) { comma(); out += std::isfinite (v) ? format ("%.6g", v) : std::string ("null"); }
    void integer (long long v) { comma(); out += std::to_string (v); }
    void boolean (bool v) { comma(); out += v ? "true" : "false"; }
    void null() { comma(); out += "null"; }

    void field (const char* k, const std::string& v) { key (k); str (v); }
    void field (const char* k, const char* v) { key (k); str (v); }
    void field (const char* k, double v) { key (k); num (v); }
    void field (const char* k, float v) { key (k); num (v); }
    void field (const char* k, int v) { key (k); integer (v); }
    void field (const char* k, long long v) { key (k); integer (v); }
    void field (const char* k, bool v) { key (k); boolean (v); }

private:
    // A pending key swallows the comma; otherwise every item but the first in its container gets
    // one. Example: {"a":1,"b":[2,3]} needs commas only before "b" and before 3.
    void comma()
    {
        if (pendingValue)
            pendingValue = false;
        else if (! first)
            out += ',';
        first = false;
    }
    bool first = true, pendingValue = false;
};

// These are the status strings formatJson writes.
const char* stateName (RegionState s)
{
    switch (s)
    {
        case RegionState::ok: return "ok";
        case RegionState::missing: return "no-region";
        case RegionState::unreadable: return "unreadable";
        case RegionState::tooSmall: return "too-small";
    }
    return "unknown";
}

// Empty for ok; callers use it only when the state is not ok.
std::string problemText (const BridgeReport& r)
{
    switch (r.state)
    {
        case RegionState::missing:
            return "No bridge region \"" + r.region + "\" on this machine: no ZQR plug-in has run since it started (or the region was removed).";
        case RegionState::unreadable:
            return "The bridge region \"" + r.region + "\" cannot be read: " + r.detail + ".";
        case RegionState::tooSmall:
            return "The bridge region \"" + r.region + "\" is too small (" + r.detail + "); it was not mapped.";
        case RegionState::ok: break;
    }
    return {};
}
} // namespace

// Bus numbers below 0 take the first colour and those above 15 the last.
uint32_t busColourRgb (int bus)
{
    static const uint32_t colours[16] = {
        0xf275a0, 0xf97775, 0xf47f46, 0xe58e00, 0xcb9e00, 0xa7ae00, 0x76ba4b, 0x27c27c,
        0x00c4a8, 0x00c0d0, 0x00b7ef, 0x41abff, 0x7e9dff, 0xa98fff, 0xca83e9, 0xe37ac8,
    };
    return colours[std::clamp (bus, 0, 15)];
}

// The final return covers values outside the enumerators.
int exitCodeFor (const BridgeReport& report)
{
    switch (report.state)
    {
        case RegionState::ok: return 0;
        case RegionState::missing: return 1;
        case RegionState::unreadable:
        case RegionState::tooSmall: return 2;
    }
    return 2;
}

std::string formatText (const BridgeReport& r, bool colour)
{
    if (r.state != RegionState::ok)
        return problemText (r) + "\n";

    std::string out = "Bridge region " + r.region + ": ";
    if (r.slots.empty())
        return out + "no slot claimed (no plug-in instance is connected).\n";
    out += format ("%d of 16 slots claimed (write positions compared %d ms apart)\n\n", (int) r.slots.size(), r.sampleMs);

    out += padLeft ("SLOT", 4) + "  " + padRight ("ROLE", 6) + "  " + "BUS" + "  " + padLeft ("WRITE END", 12) + "  "
         + padRight ("STATE", 5) + "  " + padRight ("PID", 7) + "  DETAILS\n";
    // Continuation lines start at column 49, the sum of the header's column widths and two-space
    // gaps, so they sit under DETAILS.
    const std::string indent (4 + 2 + 6 + 2 + 3 + 2 + 12 + 2 + 5 + 2 + 7 + 2, ' ');
    for (const auto& v : r.slots)
    {
        const bool hasBus = v.role == Role::send || v.role == Role::sum;
        // Only Sends and Sums show a Bus; other roles get a dash padded to the column's three
        // characters.
        const std::string bus = hasBus ? colourise (padLeft (std::to_string (v.bus), 3), v.bus, colour) : std::string ("  -");
        // The global slot shows no live or idle state.
        const std::string state = v.role == Role::global ? "-" : (v.live ? "live" : "idle");
        // A trailing "?" marks a claimer found gone, e.g. "4321?".
        const std::string pid = v.pid > 0 ? std::to_string (v.pid) + (v.pidGone ? "?" : "") : "-";
        const auto details = detailLines (v);
        out += padLeft (std::to_string (v.slot), 4) + "  " + padRight (roleName (v.role), 6) + "  " + bus + "  "
             + padLeft (std::to_string (v.writeEnd), 12) + "  " + padRight (state, 5) + "  " + padRight (pid, 7) + "  "
             + details.front() + "\n";
        for (size_t i = 1; i < details.size(); ++i)
            out += indent + details[i] + "\n";
    }

    if (! r.buses.empty())
    {
        out += "\nBUS  SUM IN CONTROL  SENDS  WARNINGS\n";
        for (const auto& b : r.buses)
        {
            const std::string sum = b.sumInControl >= 0 ? "slot " + std::to_string (b.sumInControl) : "none";
            out += colourise (padLeft (std::to_string (b.bus), 3), b.bus, colour) + "  " + padRight (sum, 14) + "  "
                 + padRight (std::to_string (b.sendSlots.size()), 5) + "  " + (b.warnings.empty() ? "-" : b.warnings.front()) + "\n";
            // Further warnings are indented by 28 spaces, the width of the first three columns and
            // their gaps, to sit under WARNINGS.
            for (size_t i = 1; i < b.warnings.size(); ++i)
                out += std::string (3 + 2 + 14 + 2 + 5 + 2, ' ') + b.warnings[i] + "\n";
        }
    }

    if (! r.warnings.empty())
    {
        out += "\nWarnings:\n";
        for (const auto& w : r.warnings)
            out += "  " + w + "\n";
    }
    return out;
}

// For a region that is not ok the object holds only region, status and message.
std::string formatJson (const BridgeReport& r)
{
    Json j;
    j.open ('{');
    j.field ("region", r.region);
    j.field ("status", stateName (r.state));
    if (r.state != RegionState::ok)
    {
        j.field ("message", problemText (r));
        j.close ('}');
        return j.out;
    }
    j.field ("sampleIntervalMs", r.sampleMs);

    j.key ("slots");
    j.open ('[');
    for (const auto& v : r.slots)
    {
        j.open ('{');
        j.field ("slot", v.slot);
        // Role names are lowercase here, unlike roleName's "Send" and "Sum".
        j.field ("role", std::string (v.role == Role::global ? "global" : v.role == Role::none ? "none" : v.role == Role::send ? "send" : "sum"));
        if (v.role == Role::send || v.role == Role::sum)
            j.field ("bus", v.bus);
        j.field ("writeEnd", (long long) v.writeEnd);
        j.field ("live", v.live);
        // A pid of 0 or below is written as null.
        j.key ("pid");
        if (v.pid > 0)
            j.integer (v.pid);
        else
            j.null();
        j.field ("pidGone", v.pidGone);
        // A float field goes through num, so a NaN rate becomes null.
        j.field ("sampleRate", v.sampleRate);
        if (v.role == Role::send)
        {
            j.key ("send");
            j.open ('{');
            j.key ("identity");
            // Identity 0 (none) is written as null.
            if (v.send.identity != 0)
                j.integer (v.send.identity);
            else
                j.null();
            j.field ("reductionLeftDb", v.send.reductionLeftDb);
            j.field ("reductionRightDb", v.send.reductionRightDb);
            j.field ("aboveThreshold", v.send.aboveThreshold);
            j.field ("sendToSum", v.send.sendToSum);
            j.close ('}');
        }
        else if (v.role == Role::sum)
        {
            const SumView& s = v.sum;
            j.key ("sum");
            j.open ('{');
            j.field ("thresholdDb", s.thresholdDb);
            j.field ("ratio", s.ratio);
            j.field ("kneeDb", s.kneeDb);
            j.field ("attackMs", s.attackMs);
            j.field ("releaseMs", s.releaseMs);
            j.field ("autoRelease", s.autoRelease);
            j.field ("makeupDb", s.makeupDb);
            j.field ("mix", s.mix);
            j.field ("mixZeroOrBypassed", s.mixIsZero);
            j.field ("nullTest", s.nullTest);
            j.field ("collapse", s.collapse);
            j.field ("detector", detectorName (s.detector));
            j.field ("distribution", distributionName (s.distribution));
            j.field ("activeSends", s.activeSends);
            j.field ("busLevelDb", s.busLevelDb);
            j.field ("suppliesSettings", s.suppliesSettings);
            j.field ("packed", s.packed);
            // These fields appear only when the Sum publishes them.
            if (s.packed)
            {
                j.field ("cohesion", s.cohesion);
                j.field ("lrLink", s.lrLink);
                j.field ("detectorHpfHz", s.detectorHpfHz);
                j.field ("detectorHpfOn", s.detectorHpfHz > 20.5f);
                j.field ("detectorLpfHz", s.detectorLpfHz);
                j.field ("detectorLpfOn", s.detectorLpfHz < 19900.0f);
            }
            j.close ('}');
        }
        else if (v.role == Role::global)
        {
            j.key ("global");
            j.open ('{');
            j.field ("lag", v.lag);
            j.close ('}');
        }
        j.close ('}');
    }
    j.close (']');

    j.key ("buses");
    j.open ('[');
    for (const auto& b : r.buses)
    {
        j.open ('{');
        j.field ("bus", b.bus);
        j.key ("sumInControl");
        if (b.sumInControl >= 0)
            j.integer (b.sumInControl);
        else
            j.null();
        j.key ("sumSlots");
        j.open ('[');
        for (int s : b.sumSlots)
            j.integer (s);
        j.close (']');
        j.key ("sendSlots");
        j.open ('[');
        for (int s : b.sendSlots)
            j.integer (s);
        j.close (']');
        j.key ("warnings");
        j.open ('[');
        for (const auto& w : b.warnings)
            j.str (w);
        j.close (']');
        j.close ('}');
    }
    j.close (']');

    j.key ("warnings");
    j.open ('[');
    for (const auto& w : r.warnings)
        j.str (w);
    j.close (']');
    j.close ('}');
    // No trailing newline; show in main adds one.
    return j.out;
}
} // namespace zqrbridge
