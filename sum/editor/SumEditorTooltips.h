/*
 * Holds the Sum editor's fixed hover texts as string constants, and forKnob maps a knob's
 * parameter ID to its text by a linear search of a five-entry table.
 */
#pragma once

#include <juce_core/juce_core.h>

// Hover help of the Sum editor's controls (shown after 600 ms; no other control has one).
namespace sumtooltips
{
inline const char* const kBusChip = "Bus id. Every ZQR Send set to this bus is summed by, and compressed to, this Sum's settings.";
inline const char* const kMeter = "The deepest reduction any Send is applying. Under Adaptive the Sends no longer agree, so this is the hardest-hit track.";
inline const char* const kReleaseSync = "Locks Release to the host tempo. The Sum resolves the division to milliseconds from its own playhead, so the Sends need no tempo of their own. Falls back to the Release knob if the host reports no BPM.";
// "Up to 4 dB" is also the full scale of the collapse bar in the editor's indicators.
inline const char* const kCollapse = "Adds up to 4 dB of fast extra reduction on hard hits, then blooms back.";
inline const char* const kDetectorHpf = "Global detector high-pass filter. Shapes only what the Sum's joint decision listens to, never the audio; each Send's own detector uses that Send's HPF. Nothing to hear at Cohesion 0 %.";
inline const char* const kDetectorLpf = "Global detector low-pass filter. Shapes only what the Sum's joint decision listens to, never the audio; each Send's own detector uses that Send's LPF. Nothing to hear at Cohesion 0 %.";
inline const char* const kStereoLink = "How the joint decision treats left and right: 0 % each side on its own, 100 % one decision for both. Each Send's own detector uses that Send's LINK. Nothing to hear at Cohesion 0 %.";
inline const char* const kLag = "Delays when every Send applies its already-computed gain reduction, letting the initial transient through before compression clamps down. Detection itself is unchanged. Session-wide, not per-bus.";
// E.g. Release at 100 ms lets Auto range from 25 ms to 400 ms.
inline const char* const kAuto = "Program-dependent release: transient material releases fast, sustained material slow. The Release knob still sets the centre. Auto brackets it from a quarter to four times.";
inline const char* const kBypass = "Bypass: the Sum publishes a unity (transparent) decision. Sends stay latency-compensated.";
inline const char* const kNull = "Null test: every Send outputs processed minus its aligned dry signal. Inert while bypassed.";

// The knob tooltip for a parameter ID; nullptr for knobs without one.
inline const char* forKnob (const char* paramId)
{
    struct Entry { const char* id; const char* text; };
    static const Entry entries[] = { { "collapse", kCollapse }, { "globaldethpf", kDetectorHpf },
                                     { "globaldetlpf", kDetectorLpf }, { "stereolink", kStereoLink }, { "lag", kLag } };
    // The ID is wrapped in juce::String so texts are compared, not pointers.
    for (const auto& e : entries)
        if (juce::String (paramId) == e.id)
            return e.text;
    // Knobs without an entry get nullptr, which callers must test before use.
    return nullptr;
}
} // namespace sumtooltips
