/*
 * Packs editor state into flag bits, reads bus numbers out of a bus mask, and builds the Send
 * editor's status, chip, latency, meter, bypass and mismatch texts. Bus n is bit n of the mask,
 * for buses 0 to 15.
 */
#include "send/editor/SendStatusText.h"

#include <cmath>

namespace sendstatus
{
namespace
{
const juce::String middleDot() { return juce::String::charToString ((juce::juce_wchar) 0x00b7); }
const juce::String emDash() { return juce::String::charToString ((juce::juce_wchar) 0x2014); }
} // namespace

juce::uint32 packFlags (bool sumPresent, bool decisionRead, bool bypassed, bool nullActive) noexcept
{
    // Each true flag contributes its own bit constant; each false flag contributes 0.
    return (sumPresent ? kSumPresentBit : 0u) | (decisionRead ? kDecisionReadBit : 0u)
         | (bypassed ? kBypassBit : 0u) | (nullActive ? kNullActiveBit : 0u);
}

int busFromValue (float value) noexcept
{
    // NaN or infinity maps to bus 0. Finite values round to the nearest bus and clamp to 0..15;
    // for example, 3.6 gives 4 and -2 gives 0.
    if (! std::isfinite (value))
        return 0;
    return juce::jlimit (0, 15, juce::roundToInt (value));
}

bool hasSumOnBus (juce::uint32 busMask, int bus) noexcept
{
    // Checking the range before shifting keeps the shift within 32 bits and rejects negative bus
    // numbers.
    return bus >= 0 && bus < 16 && (busMask & (1u << bus)) != 0;
}

int lowestSumBus (juce::uint32 busMask) noexcept
{
    for (int b = 0; b < 16; ++b)
        if (hasSumOnBus (busMask, b))
            return b;
    // -1 means no bit is set for any of buses 0 to 15.
    return -1;
}

juce::Array<int> sumBuses (juce::uint32 busMask, int limit)
{
    juce::Array<int> buses;
    // Returns at most `limit` buses, in ascending order. A limit of 0 or less gives an empty
    // array.
    for (int b = 0; b < 16 && buses.size() < limit; ++b)
        if (hasSumOnBus (busMask, b))
            buses.add (b);
    return buses;
}

juce::String statusLine (bool sumPresent, int bus, int trackNumber, const juce::String& trackName)
{
    if (! sumPresent)
        return "No Sum found on Bus " + juce::String (bus) + ".";

    auto text = "Connected to Sum on Bus " + juce::String (bus);
    // The Send number and track name are appended only when trackNumber is positive, so a name
    // without a number is dropped.
    if (trackNumber > 0)
        text << "  " << middleDot() << "  Send " << trackNumber;
    if (trackNumber > 0 && trackName.isNotEmpty())
        text << "  " << middleDot() << "  " << trackName;
    return text;
}

juce::String sumChipText (int bus)
{
    return "Sum on Bus " + juce::String (bus);
}

juce::String modeChipText (bool sumPresent, bool nullActive, int mode)
{
    // A missing Sum takes precedence over NULL and over the mode name.
    if (! sumPresent)
        return emDash();
    if (nullActive)
        return "NULL";
    static const char* const names[] = { "STANDARD", "ADAPTIVE", "DENSITY", "PEER" };
    // Out-of-range modes are clamped, so values below 0 show STANDARD and values above 3 show
    // PEER.
    return names[juce::jlimit (0, 3, mode)];
}

int latencyMs (int latencySamples, double sampleRate) noexcept
{
    // The negated comparison also rejects NaN; a zero, negative or non-finite rate yields 0 ms.
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return 0;
    // Example: 480 samples at 48000 Hz gives 10 ms.
    return juce::roundToInt ((double) latencySamples * 1000.0 / sampleRate);
}

juce::String latencyText (int latencySamples, double sampleRate)
{
    return juce::String (latencyMs (latencySamples, sampleRate)) + " ms  " + middleDot() + "  PDC compensated";
}

juce::String meterCaption (int mode, bool decisionRead, float maxEffectiveRatio)
{
    // The ratio appears only in mode 1 (ADAPTIVE in modeChipText), with a decision read and a
    // finite value. It is shown with one decimal place, for example "3.0:1".
    if (mode == 1 && decisionRead && std::isfinite (maxEffectiveRatio))
        return "Gain Reduction  " + juce::String (maxEffectiveRatio, 1) + ":1";
    return "Gain Reduction (Track)";
}

juce::String bypassNotice()
{
    return "Bypassed " + emDash() + " latency unchanged";
}

juce::String brandLine()
{
    return "BRISENMOOR  " + middleDot() + "  SEND";
}

bool isOffText (const juce::String& valueText) noexcept
{
    // Matches the exact text "Off" only; any difference in case or any surrounding spaces gives
    // false.
    return valueText == "Off";
}

juce::String mismatchMessage (int bus, int target)
{
    return "This Send is on Bus " + juce::String (bus) + ", but no Sum is live there right now. A Sum is live on Bus "
         + juce::String (target) + " instead.\n\n"
         + "This usually means the Sum's bus was changed after this Send was set up, or this Send was inserted before any Sum existed.";
}
} // namespace sendstatus
