// Arbitrary saved-state bytes for the Sum, directly and through the CLAP state extension.

#include "ClapStateFuzz.h"
#include "bridge/AudioBridge.h"
#include "prefs/ZQRUpdateCheck.h"
#include "sum/ZQRSumProcessor.h"

namespace
{
zqrfuzz::ClapStateRig* rig = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    audiobridge::setRegionNameForTesting (zqrfuzz::privateRegionName ("sum-state"));
    zqrfuzz::usePrivateHome ("sum-state");
    // The Sum's first prepare starts the update check: keep it off the network.
    zqrupdate::saveCheckForUpdates (false);
    zqrupdate::setUpdateServerForTesting ("http://127.0.0.1:9");
    rig = new zqrfuzz::ClapStateRig();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    rig->load (data, size);

    const auto* sum = dynamic_cast<ZQRSumProcessor*> (&rig->processor());
    if (sum == nullptr)
        zqrfuzz::fail ("not a Sum");
    if (const auto* bus = sum->apvts.getRawParameterValue ("bus"); bus == nullptr || ! (bus->load() >= 0.0f && bus->load() <= 15.0f))
        zqrfuzz::fail ("the Sum's Bus left 0..15");

    rig->checkParameters();
    rig->checkRoundTrip();
    rig->checkProcessing();
    return 0;
}
