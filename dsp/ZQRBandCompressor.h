#pragma once

#include <cstdint>

// The one compressor of the system: a sample-by-sample gain computer. It receives a stereo
// detector signal and returns a gain reduction in dB (0 = none); it never touches audio.
// Used by one thread at a time (its owner's audio thread); outputLevelDb is pure.
class ZQRBandCompressor
{
public:
    struct Params
    {
        float thresholdDb = -18.0f;
        float ratio = 4.0f;
        float kneeDb = 6.0f;
        float attackMs = 10.0f;
        float releaseMs = 200.0f;
        bool autoRelease = false;
        float collapse = 0.0f;
        bool adaptive = false;
        uint32_t detector = 0; // 0 = peak, 1 = RMS
        float hpfHz = 20.0f;
        float lpfHz = 20000.0f;
    };

    ZQRBandCompressor();

    void prepare (double sampleRate);
    void setParams (const Params& newParams);
    // Defined inline in dsp/ZQRBandCompressorSample.h: include it where samples are processed.
    float processStereoSample (float left, float right);

    static float outputLevelDb (float inputDb, float thresholdDb, float ratio, float kneeDb, bool adaptive);

    // A run of samples through the three detectors of a stereo owner, side by side in SIMD
    // lanes: `leftOnly` fed (left, left), `rightOnly` fed (right, right), `linked` fed (left,
    // right). Every state and readable result ends as if processStereoSample had been called
    // on each instance for each sample in turn.
    struct TrioRun
    {
        const float* left = nullptr;
        const float* right = nullptr;
        int numSamples = 0;
        float* reductionLeft = nullptr;
        float* reductionRight = nullptr;
        float* reductionLinked = nullptr;
        // Running over the run, carried in and out: the largest levelDb and effectiveRatio of
        // any instance after any sample, and 1 / 2 when `leftOnly` was last attacking / releasing.
        float maxLevelDb = -180.0f;
        float maxRatio = 0.0f;
        int leftDirection = 0;
        // The same for `linked` alone (its largest levelDb, from maxLevelDb at entry, and
        // direction), and its largest collapseDb from linkedMaxCollapseDb at entry.
        float linkedMaxLevelDb = -180.0f;
        float linkedMaxCollapseDb = 0.0f;
        int linkedDirection = 0;
    };
    // Returns false, touching nothing, when the three differ in settings or use the adaptive
    // curve (the caller then runs them one by one).
    static bool processTrio (ZQRBandCompressor& leftOnly, ZQRBandCompressor& rightOnly, ZQRBandCompressor& linked,
                             TrioRun& run);

    // The accepted (sanitised) settings. The owner may overwrite `ratio` between samples.
    Params params;

    // Results of the latest sample.
    float levelDb = -180.0f;
    float effectiveRatio = 4.0f;
    float collapseDb = 0.0f;
    bool attacking = false;
    bool releasing = false;

    bool isHighPassOn() const noexcept { return hpfOn; }
    bool isLowPassOn() const noexcept { return lpfOn; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    void updateCoefficients();
    bool coefficientsMatch() const noexcept;
    void clearState();
    float filterChannel (float v, float* state) const;

    // processStereoSample off its default path (filters, RMS, adaptive curve, auto release,
    // collapse), out of line so that the inlined default path stays short.
    float processGeneral (float left, float right);
    void refreshShape();
    float resetAfterNonFinite();
    bool sharesSettingsWith (const ZQRBandCompressor& other) const noexcept;

    double sampleRate = 48000.0;
    bool hpfOn = false, lpfOn = false;

    // What the coefficients below were made from: a setParams that changes none of these
    // (owners set their settings every block) keeps them instead of recomputing the same values.
    struct CoefficientSource
    {
        double sampleRate = -1.0;
        float attackMs = -1.0f, releaseMs = -1.0f, hpfHz = -1.0f, lpfHz = -1.0f;
    } coefficientSource;

    float aAttack = 0, aRelease = 0, aFastRelease = 0, aSlowRelease = 0;
    float aRms = 0, aFast10 = 0, aSlow300 = 0, aDevRise = 0, aDevFall = 0;
    float aBase80 = 0, aTransRise = 0, aTransFall = 0;
    float aHp = 0, aLp = 0;

    float filterL[4] {}; // s1, s2 (high-pass), t1, t2 (low-pass)
    float filterR[4] {};
    float meanSqL = 0, meanSqR = 0;
    float env = 0;
    // Double so the 300 ms tracker does not stall short of a steady target in float and fake
    // a lasting deviation (which would shorten the release of a steady reduction).
    double fastTrack = 0, slowTrack = 0, deviation = 0;
    float base = 0, extra = 0;

    // Per-setting constants of the static curve, refreshed whenever the ratio or knee they were
    // made from differs (the owner may write the ratio directly between samples).
    float shapeInverseRatio = 0.25f;
    float shapeKneeEnd = 3.0f;   // K: half the knee width, 0 for a hard knee
    float shapeKneeScale = 0.0f; // (1/R - 1) / (2W)
    float shapeRatio = -1.0f, shapeKnee = -1.0f;

    // Constant part of the adaptive curve's integral, refreshed when the ratio or knee changes.
    float adaptiveRatio = -1.0f, adaptiveKneeEnd = 0.0f;
    double adaptiveSqrtD = 1.0, adaptiveIntegralAtP = 0.0;
};

