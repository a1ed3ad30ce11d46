#pragma once

#include "dsp/ZQRBandCompressor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace zqrsum
{

// Raw value of each Sum parameter, looked up once by ID; a missing one stays null and the
// block uses that parameter's default instead.
struct SumParameterPointers
{
    std::atomic<float>* threshold = nullptr;
    std::atomic<float>* ratio = nullptr;
    std::atomic<float>* knee = nullptr;
    std::atomic<float>* attack = nullptr;
    std::atomic<float>* release = nullptr;
    std::atomic<float>* autoRelease = nullptr;
    std::atomic<float>* collapse = nullptr;
    std::atomic<float>* makeup = nullptr;
    std::atomic<float>* detector = nullptr;
    std::atomic<float>* dist = nullptr;
    std::atomic<float>* releaseSync = nullptr;
    std::atomic<float>* mix = nullptr;
    std::atomic<float>* bus = nullptr;
    std::atomic<float>* bypass = nullptr;
    std::atomic<float>* nullTest = nullptr;
    std::atomic<float>* unison = nullptr;
    std::atomic<float>* stereoLink = nullptr;
    std::atomic<float>* globalDetHpf = nullptr;
    std::atomic<float>* globalDetLpf = nullptr;
    std::atomic<float>* lag = nullptr;

    void lookUp (juce::AudioProcessorValueTreeState& state);
};

// One block's interpretation of the parameters. Every value is finite: a missing or
// non-finite raw value is replaced by the parameter's default.
struct SumBlockSettings
{
    float thresholdDb = -18.0f;
    float ratio = 4.0f;
    float kneeDb = 6.0f;
    float attackMs = 10.0f;
    float releaseMs = 200.0f;
    bool autoRelease = false;
    float collapse = 0.0f;     // fraction
    float makeupDb = 0.0f;
    int detector = 0;          // 0 peak, 1 RMS
    int dist = 0;              // distribution law 0..3
    int distRounded = 0;       // the law before clamping
    int releaseSync = 0;       // 0 off, 1..6 the divisions
    float mix = 1.0f;          // fraction 0..1
    int bus = 0;
    bool bypass = false;
    bool nullTest = false;
    float cohesion = 0.0f;     // fraction 0..1
    float stereoLink = 1.0f;   // fraction 0..1
    float hpfHz = 20.0f;
    float lpfHz = 20000.0f;
    float lag = 0.0f;          // fraction 0..1
};

SumBlockSettings readSumSettings (const SumParameterPointers& pointers) noexcept;

// Release time locked to a fraction of a quarter note, or `releaseMs` without a usable tempo.
float syncedReleaseMs (int division, std::optional<double> bpm, float releaseMs) noexcept;

// The record all three compressors run with in a block.
ZQRBandCompressor::Params makeCompressorParams (const SumBlockSettings& settings, float releaseMs) noexcept;

// The 16 floats of the Sum's bridge slot.
void makeSumSlotParams (const SumBlockSettings& settings,
                        const ZQRBandCompressor::Params& record,
                        int activeSends,
                        float busLevelDb,
                        float linkTarget,
                        float* out16) noexcept;

// The 16 floats of the global slot: only the session-wide lag.
void makeGlobalSlotParams (float lag, float* out16) noexcept;
} // namespace zqrsum
