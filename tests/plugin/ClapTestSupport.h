#pragma once

#include "tools/clap-host/ClapLibrary.h"
#include "tools/clap-host/EventLists.h"
#include "tools/clap-host/Host.h"
#include "tools/clap-host/MemoryStreams.h"
#include "tools/clap-host/PluginInstance.h"
#include "tools/clap-host/Transport.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace zqrtest
{
    // The tests drive the plug-ins through the repository's one CLAP host; a host made for
    // one test instance is a TestHost.
    using namespace claphost;
    using TestHost = claphost::Host;

    // Stereo buffers for one block, addressed the way a host hands them over.
    struct StereoBlock
    {
        explicit StereoBlock (uint32_t frames, uint32_t channels = 2)
            : in (channels, std::vector<float> (frames, 0.0f)), out (channels, std::vector<float> (frames, 0.0f))
        {
            for (uint32_t c = 0; c < channels; ++c)
            {
                inPtrs.push_back (in[c].data());
                outPtrs.push_back (out[c].data());
            }
        }

        clap_process_status run (PluginInstance& instance, const clap_event_transport_t* transport,
                                 const InputEvents* events = nullptr, OutputEvents* outEvents = nullptr)
        {
            return instance.process (inPtrs.data(), outPtrs.data(), (uint32_t) in.size(), (uint32_t) in[0].size(),
                                     transport, events, outEvents);
        }

        std::vector<std::vector<float>> in, out;
        std::vector<float*> inPtrs, outPtrs;
    };

    // The value of an XML attribute inside a JUCE binary XML state blob.
    inline std::string stateAttribute (const std::vector<uint8_t>& state, const std::string& name)
    {
        const std::string text (state.begin(), state.end());
        const auto key = " " + name + "=\"";
        const auto at = text.find (key);
        if (at == std::string::npos)
            return {};
        const auto start = at + key.size();
        return text.substr (start, text.find ('"', start) - start);
    }

    inline std::string outputDir()
    {
        const char* dir = std::getenv ("ZQR_TEST_OUTPUT_DIR");
        return dir != nullptr ? dir : ".";
    }
}
