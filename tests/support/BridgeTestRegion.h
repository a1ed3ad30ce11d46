#pragma once

// Gives a test executable its own bridge region, removed when the tests end. Register once:
//   static auto* region = ::testing::AddGlobalTestEnvironment (new zqrtest::BridgeTestRegion ("tag"));
// The name is set in the constructor, i.e. before any test touches the bridge; the region
// and its track-name companion are removed at the end.

#include "bridge/AudioBridge.h"
#include "bridge/TrackNames.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <string>

namespace zqrtest
{
class BridgeTestRegion : public ::testing::Environment
{
public:
    explicit BridgeTestRegion (const char* tag)
        : name ("/zqr-test-" + std::string (tag) + "-" + std::to_string (::getpid()))
    {
        audiobridge::setRegionNameForTesting (name.c_str());
    }

    void TearDown() override
    {
        ::shm_unlink (name.c_str());
        ::shm_unlink ((name + audiobridge::kTrackNamesSuffix).c_str());
    }

    const std::string& getName() const noexcept { return name; }

private:
    std::string name;
};
} // namespace zqrtest
