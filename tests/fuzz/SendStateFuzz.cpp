// Arbitrary saved-state bytes for the Send, directly and through the CLAP state extension.

#include "ClapStateFuzz.h"
#include "bridge/AudioBridge.h"
#include "prefs/ZQRUpdateCheck.h"
#include "send/ZQRSendProcessor.h"

namespace
{
// Created once per process and reused for every input, so each load starts from whatever state the
// previous input left behind.
zqrfuzz::ClapStateRig* rig = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Set before the rig creates the Send, so the Send's bridge region is this process's own.
    audiobridge::setRegionNameForTesting (zqrfuzz::privateRegionName ("send-state"));
    zqrfuzz::usePrivateHome ("send-state");
    zqrupdate::setUpdateServerForTesting ("http://127.0.0.1:9");
    rig = new zqrfuzz::ClapStateRig();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The first three bytes select the path, the read chunk size and where the stream fails.
    rig->load (data, size);

    const auto* send = dynamic_cast<ZQRSendProcessor*> (&rig->processor());
    // Whatever bytes were loaded, the Send's identity must stay within 1..65535.
    if (send == nullptr || send->getFeedIdentity() < 1 || send->getFeedIdentity() > 65535)
        zqrfuzz::fail ("the Send's identity left 1..65535");

    rig->checkParameters();
    // Runs after the range check, so the round trip starts from values already known to be valid.
    rig->checkRoundTrip();
    rig->checkProcessing();
    return 0;
}
