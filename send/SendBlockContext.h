#pragma once

#include "send/ZQRSendProcessor.h"

// Values decided once per block and used by the per-sample loop (audio thread only).
struct ZQRSendProcessor::BlockContext
{
    int hostLength = 0;  // samples the host delivered
    int n = 0;           // samples processed this block
    bool stereo = true;  // more than one channel
    float rate = 48000.0f;
    float meterAttack = 0.0f, meterRelease = 0.0f;

    int myBus = 0;
    float sendToSum = 1.0f;
    bool bypassed = false;
    bool advanced = false;

    int64_t pos = -1;   // host timeline position of the first sample, -1 when unknown
    bool playing = false;
    bool hasWanted = false;
    int64_t wantedStart = -1, wantedEnd = -1;
    // The part of the wanted window inside the current pass: the first `heldHead` samples
    // precede it and are never read; the rest, `readCount` samples from `readStart`, are.
    int heldHead = 0;
    int64_t readStart = -1;
    int readCount = 0;

    bool decisionOk = false;
    bool decisionHeld = false; // no decision read, the whole block keeps the last one
    int decisionSlot = -1; // the Sum the decision was read from
    int settingsSlot = -1;
    int candidateSlot = -1;
    int64_t candidateGap = 0;
    int busSends = 0;
    int lowerSends = 0;
    uint16_t busMask = 0;

    RemoteSettings record;
    bool engaged = false;
    float ownLevelDb = -100.0f;
    float hpfHz = 20.0f, lpfHz = 20000.0f;
};

// Accumulators of one run of the per-sample loop.
struct ZQRSendProcessor::LoopResult
{
    float maxGrL = 0.0f, maxGrR = 0.0f;
    float maxDelayed = 0.0f;
    float maxLevelDb = -180.0f;
    float maxRatio = 0.0f;
    bool attacking = false, releasing = false;
    float lastThresholdDb = -18.0f;
};
