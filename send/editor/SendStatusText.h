#pragma once

#include <juce_core/juce_core.h>

// Texts and decisions of the Send editor's status drawing, kept free of components so
// that they can be checked without a window.
namespace sendstatus
{
// Bits of the status flags word that the editor compares between timer ticks.
enum FlagBits : juce::uint32
{
    kSumPresentBit = 1u << 0,
    kDecisionReadBit = 1u << 8,
    kBypassBit = 1u << 16,
    kNullActiveBit = 1u << 24
};

juce::uint32 packFlags (bool sumPresent, bool decisionRead, bool bypassed, bool nullActive) noexcept;

// Bus from a raw parameter value: nearest integer, clamped to 0..15; non-finite gives 0.
int busFromValue (float value) noexcept;

bool hasSumOnBus (juce::uint32 busMask, int bus) noexcept;

// Lowest Bus with a Sum, or -1 when the mask has none.
int lowestSumBus (juce::uint32 busMask) noexcept;

// Buses with a Sum in ascending order, at most `limit` of them.
juce::Array<int> sumBuses (juce::uint32 busMask, int limit);

// "Connected to Sum on Bus 2  ·  Send 3", then "  ·  " and the track's name when the host
// gave one / "No Sum found on Bus 2.". A track number of 0 leaves the Send part out.
juce::String statusLine (bool sumPresent, int bus, int trackNumber, const juce::String& trackName = {});

juce::String sumChipText (int bus);

// Mode chip: the distribution mode name, "NULL" while the null test is in force, or an em
// dash without a Sum.
juce::String modeChipText (bool sumPresent, bool nullActive, int mode);

// "50 ms  ·  PDC compensated"; 0 ms when the rate is not positive.
int latencyMs (int latencySamples, double sampleRate) noexcept;
juce::String latencyText (int latencySamples, double sampleRate);

// Meter caption: the Adaptive ratio while decisions arrive, the local caption otherwise.
juce::String meterCaption (int mode, bool decisionRead, float maxEffectiveRatio);

juce::String bypassNotice();
juce::String brandLine();

// Detector-filter value texts at their off end are drawn dimmed.
bool isOffText (const juce::String& valueText) noexcept;

// Mismatch dialog message for a Send on `bus` with a Sum live on `target`.
juce::String mismatchMessage (int bus, int target);
} // namespace sendstatus
