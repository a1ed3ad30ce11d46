#pragma once

// The two plug-ins as each format ships them, the one module or library per file that a test
// process loads, and what their saved states hold.

#include "tools/vst3-host/Vst3TestHost.h"
#include "tests/plugin/ClapTestSupport.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zqrtest
{
struct Deliverable
{
    const char* name;
    const char* clapPath;
    const char* clapId;
    const char* lv2Bundle;
    const char* lv2Uri;
    const char* vst3Bundle;
    uint8_t vst3Cid[16];
};

inline const Deliverable kSend { "ZQR Send", ZQR_SEND_CLAP, "com.corvanth.zqr.send", ZQR_SEND_LV2,
                                 "https://corvanth.com/plugins/zqr/send", ZQR_SEND_VST3,
                                 { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 0x43, 0x76, 0x74, 0x68, 0x5A, 0x71, 0x53, 0x64 } };
inline const Deliverable kSum { "ZQR Sum", ZQR_SUM_CLAP, "com.corvanth.zqr.sum", ZQR_SUM_LV2,
                                "https://corvanth.com/plugins/zqr/sum", ZQR_SUM_VST3,
                                { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 0x43, 0x76, 0x74, 0x68, 0x5A, 0x71, 0x53, 0x6D } };

inline ClapLibrary& clapLibrary (const Deliverable& d)
{
    static std::map<std::string, std::unique_ptr<ClapLibrary>> libs;
    auto& lib = libs[d.clapPath];
    if (lib == nullptr)
        lib = std::make_unique<ClapLibrary> (d.clapPath);
    return *lib;
}

inline Vst3Module& vst3Module (const Deliverable& d)
{
    static std::map<std::string, std::unique_ptr<Vst3Module>> modules;
    auto& m = modules[d.vst3Bundle];
    if (m == nullptr)
        m = std::make_unique<Vst3Module> (d.vst3Bundle);
    return *m;
}

// VST3 parameter IDs are JUCE's hash of the same string IDs the LV2 bundle lists, top bit
// clear (JUCE keeps them positive for hosts that need it).
inline uint32_t vst3IdFor (const std::string& parameterId) { return (uint32_t) juce::String (parameterId).hashCode() & 0x7fffffffu; }

// The value a saved state holds for a parameter: <PARAM id="ID" value="..."/>.
inline std::string savedValue (const std::vector<uint8_t>& state, const std::string& parameterId)
{
    const std::string text (state.begin(), state.end());
    const auto key = "id=\"" + parameterId + "\" value=\"";
    const auto at = text.find (key);
    if (at == std::string::npos)
        return {};
    const auto start = at + key.size();
    return text.substr (start, text.find ('"', start) - start);
}

// The processor state blob inside an LV2 plug-in's saved state.
inline std::vector<uint8_t> decodeLv2State (const std::map<std::string, std::string>& state, const std::string& uri)
{
    const auto it = state.find (uri + ":StateString");
    if (it == state.end())
        return {};
    juce::MemoryBlock block;
    block.fromBase64Encoding (juce::String::fromUTF8 (it->second.c_str()));
    return { (const uint8_t*) block.getData(), (const uint8_t*) block.getData() + block.getSize() };
}

// A processor state blob made by the CLAP file after configure(instance): the blob is the same
// in every format.
template <typename Configure>
std::vector<uint8_t> clapMadeState (const Deliverable& d, Configure&& configure)
{
    TestHost host;
    PluginInstance p (clapLibrary (d), host, d.clapId);
    configure (p);
    std::vector<uint8_t> bytes;
    p.saveState (bytes);
    return bytes;
}
} // namespace zqrtest
