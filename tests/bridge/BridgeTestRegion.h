#pragma once

#include "bridge/AudioBridge.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/mman.h>
#include <unistd.h>

// Points this test process at a region of its own and removes it when the tests end, so a
// run never touches (or leaves behind) the region that running plug-ins use.
class BridgeTestRegion : public ::testing::Environment
{
public:
    explicit BridgeTestRegion (const char* tag)
        : name ("/zqr-test-" + std::string (tag) + "-" + std::to_string (::getpid()))
    {
        audiobridge::setRegionNameForTesting (name.c_str());
    }

    void TearDown() override { ::shm_unlink (name.c_str()); }

    const std::string name;
};
