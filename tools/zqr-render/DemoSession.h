#pragma once

#include "tools/zqr-render/AudioFileIO.h"

#include <vector>

namespace zqrrender
{
// The bundled demo session, synthesised here from scratch and identical on every run:
// a four-bar minor progression at 120 BPM with drums (kick on every beat, a drum break
// in the middle), a sustained bass, soft sustained keys that sit below the compressor's
// default threshold on their own, a mono lead and a plucked arpeggio. Together the tracks
// push far over the threshold on every kick, so a joined detector audibly pumps the keys
// and bass while each track on its own barely compresses.
constexpr double kDemoSampleRate = 48000.0;
constexpr double kDemoTempo = 120.0;

std::vector<Stem> synthesiseDemoSession (double seconds, double sampleRate = kDemoSampleRate);

// Writes each stem as "<name>.wav" (24-bit) into `folder`; returns false with `error`.
bool writeDemoStems (const std::vector<Stem>& stems, const juce::File& folder, juce::String& error);

// The Sum settings the demo renders with unless the command line overrides them.
juce::StringArray demoSumSettings();
} // namespace zqrrender
