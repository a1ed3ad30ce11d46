#pragma once

// Both real plug-ins loaded into one test process through the test CLAP host, with the
// process kept away from the user's settings file and the network.

#include "tests/plugin/ClapTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace reliability
{
// A HOME of this process's own whose settings file turns the Sum's update check off, so a
// prepared Sum never reaches for the network.
inline void useQuietHome (const char* tag)
{
    const char* out = std::getenv ("ZQR_TEST_OUTPUT_DIR");
    const std::string home = std::string (out != nullptr ? out : "/tmp") + "/" + tag + "-home-" + std::to_string ((long) ::getpid());
    ::mkdir (home.c_str(), 0700);
    ::mkdir ((home + "/ZQR").c_str(), 0700);
    std::ofstream (home + "/ZQR/ZQR.settings")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
           "  <VALUE name=\"checkForUpdates\" val=\"0\"/>\n</PROPERTIES>\n";
    ::setenv ("HOME", home.c_str(), 1);
}

struct Plugins
{
    Plugins()
        : sum (std::string (ZQR_PLUGIN_DIR) + "/ZQR Sum.clap"),
          send (std::string (ZQR_PLUGIN_DIR) + "/ZQR Send.clap")
    {
    }

    static const char* idOf (const zqrtest::ClapLibrary& lib)
    {
        return lib.ok() ? lib.factory->get_plugin_descriptor (lib.factory, 0)->id : "";
    }

    zqrtest::ClapLibrary sum, send;
};

// One plug-in instance with its own host.
struct Instance
{
    Instance (const zqrtest::ClapLibrary& lib)
        : host (std::make_unique<zqrtest::TestHost>()),
          plugin (std::make_unique<zqrtest::PluginInstance> (lib, *host, Plugins::idOf (lib)))
    {
    }

    std::unique_ptr<zqrtest::TestHost> host;
    std::unique_ptr<zqrtest::PluginInstance> plugin;
};

inline bool allFinite (const std::vector<std::vector<float>>& channels)
{
    for (const auto& ch : channels)
        for (float v : ch)
            if (! std::isfinite (v))
                return false;
    return true;
}
} // namespace reliability
