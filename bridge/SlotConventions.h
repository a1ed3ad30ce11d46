#pragma once

// What the Send and the Sum put into the 16 floats of a bridge slot and how they read them
// back. The bridge itself moves the floats without looking at them; every reader of a slot
// (both plug-ins and the inspection tool) decodes through here so that they cannot disagree.
namespace slotconv
{
// params[0]: 1 for a Send, 2 for a Sum; anything else is neither.
inline bool isSendRole (float role) noexcept { return role > 0.5f && role < 1.5f; }
inline bool isSumRole (float role) noexcept { return role > 1.5f; } // true for +inf, false for NaN

// A float rounded half up and clamped to 0..hi; 0 when not finite.
int indexFromFloat (float value, int hi) noexcept;

// params[1] (or the Bus parameter) as a Bus 0..15.
inline int busFromFloat (float value) noexcept { return indexFromFloat (value, 15); }

// A Send's params[15]: 5 + identity · 0.999 / 65536 for an identity 1..65535; 0 when it carries none.
int decodeSendIdentity (float marker) noexcept;
float encodeSendIdentity (int identity) noexcept;
// The identity a slot's role word and marker (params[0] and params[15]) give when they are a
// Send's; 0 for any other slot.
inline int sendIdentityOfSlot (float role, float marker) noexcept
{
    return isSendRole (role) ? decodeSendIdentity (marker) : 0;
}

// A Sum's params[15]: at least 3 when it carries settings, at least 5 when it also carries
// the packed code, 5 + code · 0.999 / 2^20.
inline bool sumSuppliesSettings (float marker) noexcept { return marker >= 3.0f; } // false for NaN
inline bool sumMarkerIsPacked (float marker) noexcept { return marker >= 5.0f; }
constexpr int kSumCodeSize = 1 << 20;
int decodeSumCode (float marker) noexcept;   // 0 .. kSumCodeSize - 1; 0 below 5 or for NaN
float encodeSumCode (int code) noexcept;

// The packed code: four 5-bit steps, Cohesion + 32 · LR Link + 1024 · HPF + 32768 · LPF. The
// corners are steps on logarithmic scales, 20 Hz .. 2 kHz and 200 Hz .. 20 kHz.
struct SumCodeFields
{
    float cohesion = 0.0f;   // fraction 0..1
    float lrLink = 1.0f;     // fraction 0..1
    float hpfHz = 20.0f;
    float lpfHz = 20000.0f;
};

int packSumCode (float cohesion, float lrLink, float hpfHz, float lpfHz) noexcept;
SumCodeFields unpackSumCode (int code) noexcept;
float hpfFromField (int field) noexcept;
float lpfFromField (int field) noexcept;

// Indices 2..15 of a Sum slot with the defaults for non-finite values and the clamps every
// reader applies.
struct SumSlotValues
{
    int activeSends = 0;
    float mix = 1.0f;            // 0..1, without the Null Test offset
    bool nullTest = false;
    float thresholdDb = -18.0f, ratio = 4.0f, kneeDb = 6.0f, attackMs = 10.0f, releaseMs = 200.0f;
    bool autoRelease = false;
    float makeupDb = 0.0f;       // -12..24
    float collapse = 0.0f;       // 0..1
    float busLevelDb = 0.0f;
    int detector = 0;            // 0 peak, 1 RMS
    int distribution = 0;        // 0 standard, 1 adaptive, 2 density, 3 peer
    bool suppliesSettings = false;
    bool packed = false;         // the fields below come from the packed code
    SumCodeFields fields;
};

SumSlotValues decodeSumSlot (const float* params) noexcept;

// The two figures a Sum refreshes in every block, alone, for readers that keep the rest: the
// words they come from, and their values as decodeSumSlot gives them.
constexpr int kSumActiveSendsIndex = 2;
constexpr int kSumBusLevelIndex = 12;
int decodeSumActiveSends (const float* params) noexcept;
float decodeSumBusLevel (const float* params) noexcept;
} // namespace slotconv
