#include "tools/zqr-render/DemoSession.h"

#include "tools/zqr-render/OutputStaging.h"

#include <cmath>

namespace zqrrender
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;

double midiToHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

// Deterministic noise (xorshift32), so every run synthesises the same samples.
struct Noise
{
    uint32_t s;
    explicit Noise (uint32_t seed) : s (seed) {}
    double next()
    {
        s ^= s << 13; s ^= s >> 17; s ^= s << 5;
        return (double) s / 2147483648.0 - 1.0;
    }
};

// Band-limited sawtooth (polyBLEP), phase in 0..1.
double polyBlep (double t, double dt)
{
    if (t < dt) { t /= dt; return t + t - t * t - 1.0; }
    if (t > 1.0 - dt) { t = (t - 1.0) / dt; return t * t + t + t + 1.0; }
    return 0.0;
}

double saw (double phase, double dt) { return 2.0 * phase - 1.0 - polyBlep (phase, dt); }

struct OnePole
{
    double a = 0, z = 0;
    void setCutoff (double hz, double sr) { a = std::exp (-kTwoPi * hz / sr); }
    double lowpass (double x) { return z = (1.0 - a) * x + a * z; }
    double highpass (double x) { return x - lowpass (x); }
};

// Chord of each bar: A minor, F major, C major, G major.
constexpr int kChords[4][3] = { { 57, 60, 64 }, { 53, 57, 60 }, { 55, 60, 64 }, { 55, 59, 62 } };
constexpr int kRoots[4] = { 45, 41, 48, 43 };

struct Clock
{
    double sr, beatSeconds;
    double beatAt (int sample) const { return sample / sr / beatSeconds; }
    int barOf (double beat) const { return (int) std::floor (beat / 4.0); }
};

// Kick on every beat, snare on 2 and 4, closed hats on eighths; bar 5 of every 8 is a
// break without kick and snare, so the other tracks come back up and the pumping is heard
// again when the drums return.
void renderDrums (juce::AudioBuffer<float>& out, const Clock& c)
{
    Noise noise (0x1234567u);
    OnePole snareHp, hatHp;
    snareHp.setCutoff (900.0, c.sr);
    hatHp.setCutoff (6500.0, c.sr);
    double kickPhase = 0;

    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const double beat = c.beatAt (i);
        const int beatIndex = (int) std::floor (beat);
        const double tBeat = (beat - beatIndex) * c.beatSeconds;
        const double tEighth = std::fmod (beat, 0.5) * c.beatSeconds;
        const bool inBreak = c.barOf (beat) % 8 == 4;
        const double n = noise.next();

        double kick = 0, snare = 0;
        if (! inBreak)
        {
            const double f = 45.0 + 95.0 * std::exp (-tBeat / 0.035);
            kickPhase += f / c.sr;
            kick = std::sin (kTwoPi * kickPhase) * std::exp (-tBeat / 0.22) + 0.25 * n * std::exp (-tBeat / 0.004);

            if (beatIndex % 2 == 1)
                snare = 0.55 * snareHp.highpass (n) * std::exp (-tBeat / 0.11)
                      + 0.35 * std::sin (kTwoPi * 185.0 * tBeat) * std::exp (-tBeat / 0.05);
        }
        else
            kickPhase = 0;

        const double hatAmp = (std::fmod (beat, 1.0) < 0.5 ? 0.12 : 0.08) * std::exp (-tEighth / 0.028);
        const double hat = hatAmp * hatHp.highpass (noise.next());

        const double centre = 0.85 * kick + 0.8 * snare;
        out.setSample (0, i, (float) (centre + 0.8 * hat));
        out.setSample (1, i, (float) (centre + 0.5 * hat));
    }
}

// Sustained bass: one note per beat, legato, a filtered saw over a sine sub.
void renderBass (juce::AudioBuffer<float>& out, const Clock& c)
{
    OnePole lp;
    lp.setCutoff (420.0, c.sr);
    double phase = 0;

    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const double beat = c.beatAt (i);
        const int bar = c.barOf (beat);
        const double inBeat = std::fmod (beat, 1.0);
        const int note = kRoots[bar % 4] + ((int) std::floor (beat) % 4 == 3 ? 7 : 0);
        const double hz = midiToHz (note);
        phase += hz / c.sr;
        phase -= std::floor (phase);

        const double env = juce::jmin (1.0, inBeat * c.beatSeconds / 0.006) * (0.75 + 0.25 * std::exp (-inBeat * c.beatSeconds / 0.15));
        const double x = 0.6 * lp.lowpass (saw (phase, hz / c.sr)) + 0.55 * std::sin (kTwoPi * phase);
        out.setSample (0, i, (float) (0.42 * env * x));
    }
}

// Soft sustained keys: three detuned saws per chord note, panned apart, slowly swelling in
// each bar. On their own they stay below the default threshold.
void renderKeys (juce::AudioBuffer<float>& out, const Clock& c)
{
    constexpr double detune[3] = { -0.07, 0.0, 0.06 };
    double phases[2][3][3] = {};
    OnePole lp[2];
    lp[0].setCutoff (1800.0, c.sr);
    lp[1].setCutoff (1800.0, c.sr);

    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const double beat = c.beatAt (i);
        const int bar = c.barOf (beat);
        const double tBar = (beat - bar * 4.0) * c.beatSeconds;
        const double env = juce::jmin (1.0, tBar / 0.12) * (0.9 + 0.1 * std::sin (kTwoPi * 0.5 * tBar));

        for (int side = 0; side < 2; ++side)
        {
            double x = 0;
            for (int v = 0; v < 3; ++v)
                for (int d = 0; d < 3; ++d)
                {
                    const double hz = midiToHz (kChords[bar % 4][v]) * std::pow (2.0, (detune[d] + (side == 0 ? -0.02 : 0.02)) / 12.0);
                    auto& ph = phases[side][v][d];
                    ph += hz / c.sr;
                    ph -= std::floor (ph);
                    x += saw (ph, hz / c.sr);
                }
            out.setSample (side, i, (float) (0.0105 * env * lp[side].lowpass (x)));
        }
    }
}

// Mono lead from bar 3 on: a short pentatonic phrase, triangle with a little vibrato.
void renderLead (juce::AudioBuffer<float>& out, const Clock& c)
{
    // Eighth-note steps of one two-bar phrase; -1 rests.
    constexpr int phrase[16] = { 76, -1, 74, 72, 69, -1, 72, 74, 76, 79, -1, 76, 74, -1, 72, 69 };
    double phase = 0;

    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const double beat = c.beatAt (i);
        const int step = (int) std::floor (beat * 2.0);
        const double tStep = (beat * 2.0 - step) * c.beatSeconds * 0.5;
        const int note = c.barOf (beat) >= 2 ? phrase[step % 16] : -1;

        if (note < 0)
        {
            out.setSample (0, i, 0.0f);
            continue;
        }

        const double hz = midiToHz (note) * (1.0 + 0.004 * std::sin (kTwoPi * 5.5 * (double) i / c.sr));
        phase += hz / c.sr;
        phase -= std::floor (phase);
        const double tri = 4.0 * std::abs (phase - 0.5) - 1.0;
        const double stepSeconds = c.beatSeconds * 0.5;
        const double env = juce::jmin (1.0, tStep / 0.01) * std::exp (-tStep / 0.6) * juce::jlimit (0.0, 1.0, (stepSeconds - tStep) / 0.01);
        out.setSample (0, i, (float) (0.2 * env * tri));
    }
}

// Sixteenth-note plucks through the chord tones, alternating left and right.
void renderArp (juce::AudioBuffer<float>& out, const Clock& c)
{
    double phase = 0;
    OnePole lp;
    lp.setCutoff (3000.0, c.sr);

    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const double beat = c.beatAt (i);
        const int step = (int) std::floor (beat * 4.0);
        const double tStep = (beat * 4.0 - step) * c.beatSeconds * 0.25;
        const int bar = c.barOf (beat);
        const int note = kChords[bar % 4][step % 3] + 12 * (1 + (step / 3) % 2);

        const double hz = midiToHz (note);
        phase += hz / c.sr;
        phase -= std::floor (phase);
        const double x = lp.lowpass (saw (phase, hz / c.sr)) * std::exp (-tStep / 0.07);
        const double pan = step % 2 == 0 ? 0.3 : 0.7;
        out.setSample (0, i, (float) (0.12 * x * std::sqrt (1.0 - pan)));
        out.setSample (1, i, (float) (0.12 * x * std::sqrt (pan)));
    }
}

// Scales a stem to a fixed peak, so the balance of the session is set in one place.
void normalisePeak (juce::AudioBuffer<float>& audio, float peakDb)
{
    float peak = 0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        peak = juce::jmax (peak, audio.getMagnitude (ch, 0, audio.getNumSamples()));
    if (peak > 0)
        audio.applyGain (juce::Decibels::decibelsToGain (peakDb) / peak);
}

Stem makeStem (const char* name, int channels, int samples, double sr)
{
    Stem s;
    s.name = name;
    s.sampleRate = sr;
    s.bitsPerSample = 24;
    s.audio.setSize (channels, samples);
    s.audio.clear();
    return s;
}
} // namespace

std::vector<Stem> synthesiseDemoSession (double seconds, double sampleRate)
{
    const int samples = (int) std::lround (seconds * sampleRate);
    const Clock clock { sampleRate, 60.0 / kDemoTempo };

    std::vector<Stem> stems;
    // Peaks: the drums far above the Sum's default threshold (-18 dB), the keys below its
    // knee, the rest in between; the sum of all keeps headroom below full scale.
    struct Part { const char* name; int channels; void (*render) (juce::AudioBuffer<float>&, const Clock&); float peakDb; };
    const Part parts[] = {
        { "drums", 2, renderDrums, -5.0f },
        { "bass", 1, renderBass, -13.0f },
        { "keys", 2, renderKeys, -24.0f },
        { "lead", 1, renderLead, -15.0f },
        { "arp", 2, renderArp, -21.0f },
    };

    for (auto& part : parts)
    {
        stems.push_back (makeStem (part.name, part.channels, samples, sampleRate));
        part.render (stems.back().audio, clock);
        normalisePeak (stems.back().audio, part.peakDb);
    }

    // Short fades keep the session free of clicks at both ends.
    const int fade = juce::jmin (samples / 2, (int) (0.01 * sampleRate));
    for (auto& s : stems)
    {
        s.audio.applyGainRamp (0, fade, 0.0f, 1.0f);
        s.audio.applyGainRamp (samples - fade, fade, 1.0f, 0.0f);
    }
    return stems;
}

bool writeDemoStems (const std::vector<Stem>& stems, const juce::File& folder, juce::String& error)
{
    if (! OutputStaging::checkWritable (folder, error))
        return false;

    OutputStaging staging (folder);
    if (! staging.createFolder (error))
        return false;

    for (auto& s : stems)
        if (! writeWav (staging.stage (s.name + ".wav"), s.audio, s.sampleRate, s.bitsPerSample, error))
            return false;

    return staging.commit (error);
}

juce::StringArray demoSumSettings()
{
    return { "unison=100", "ratio=6", "attack=3", "release=250" };
}
} // namespace zqrrender
