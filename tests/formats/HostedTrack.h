#pragma once

// One plug-in instance on one track, driven through the host interface of its format (CLAP
// entry, LV2 entry, VST3 entry) the way DAWs of that format drive it: a block size the host
// may change in an open session, the host's own bypass, a restored session state.

#include "tests/formats/FormatDeliverables.h"
#include "tests/formats/host/Lv2TestHost.h"
#include "tools/vst3-host/Vst3TestHost.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zqrtest
{
enum class Format { clap, lv2, vst3 };

inline const char* formatName (Format f) { return f == Format::clap ? "CLAP" : f == Format::lv2 ? "LV2" : "VST3"; }

class HostedTrack
{
public:
    static constexpr double kRate = 48000.0;
    // What Ardour announces to LV2 plug-ins beside its engine block.
    static constexpr int32_t kLv2MaxBlock = 8192;

    HostedTrack (Format f, const Deliverable& d, int32_t block) : format (f), deliverable (d)
    {
        if (f == Format::clap)
        {
            clap = std::make_unique<PluginInstance> (clapLibrary (d), clapHost, d.clapId);
            ready = clap->ok() && clap->activate (kRate, (uint32_t) block) && clap->startProcessing();
        }
        else if (f == Format::vst3)
        {
            vst3 = std::make_unique<Vst3Instance> (vst3Module (d));
            ready = vst3->ok() && vst3->activate (kRate, block);
        }
        else
        {
            lv2 = std::make_unique<Lv2Instance> (d.lv2Bundle, kRate, kLv2MaxBlock, true, block);
            ready = lv2->ok();
        }
    }

    bool ok() const { return ready; }

    // The host's engine buffer changes with the session open: CLAP and VST3 hosts re-activate,
    // LV2 hosts tell the running instance through the options interface. False when refused.
    bool changeBlock (int32_t block)
    {
        if (format == Format::clap)
        {
            clap->stopProcessing();
            clap->deactivate();
            return clap->activate (kRate, (uint32_t) block) && clap->startProcessing();
        }
        if (format == Format::vst3)
        {
            vst3->deactivate();
            return vst3->activate (kRate, block);
        }
        return lv2->setBlockLength (block, kLv2MaxBlock);
    }

    // The processor's state blob, as a session of this format stores it.
    bool loadState (const std::vector<uint8_t>& blob)
    {
        if (format == Format::clap)
            return clap->loadState (blob);
        if (format == Format::vst3)
            return vst3->loadState (blob);
        juce::MemoryBlock block (blob.data(), blob.size());
        return lv2->loadState ({ { std::string (deliverable.lv2Uri) + ":StateString", block.toBase64Encoding().toStdString() } });
    }

    // The processor's state blob as the format's session saves it (VST3: with JUCE's trailer).
    std::vector<uint8_t> savedState()
    {
        std::vector<uint8_t> bytes;
        if (format == Format::clap)
            clap->saveState (bytes);
        else if (format == Format::vst3)
            vst3->saveState (bytes);
        else
            bytes = decodeLv2State (lv2->saveState(), deliverable.lv2Uri);
        return bytes;
    }

    // The host's own bypass: the parameter the format flags as bypass (CLAP, VST3) or the
    // lv2:enabled port. A CLAP host with no such parameter bypasses by itself: the track passes
    // by the plug-in unprocessed.
    void setHostBypass (bool on)
    {
        hostBypassed = on;
        if (format == Format::lv2)
            lv2->setEnabled (! on);
        else if (hostBypassParameter())
            pendingBypass = on ? 1.0 : 0.0;
    }

    // The parameter a CLAP or VST3 host uses as its bypass; none when the plug-in flags none.
    std::optional<uint32_t> hostBypassParameter() const
    {
        if (format == Format::clap)
        {
            for (auto& p : clap->paramInfos())
                if ((p.flags & CLAP_PARAM_IS_BYPASS) != 0)
                    return p.id;
        }
        else if (format == Format::vst3)
        {
            constexpr int32_t kIsBypass = 1 << 16;
            for (auto& p : vst3->params())
                if ((p.flags & kIsBypass) != 0)
                    return p.id;
        }
        return std::nullopt;
    }

    uint32_t latency() const
    {
        if (format == Format::clap)
            return clap->latency();
        if (format == Format::vst3)
            return vst3->latency();
        return (uint32_t) lv2->latency();
    }

    // One stereo block at a timeline position; a stopped host keeps giving its position.
    void process (const float* const* in, float* const* out, int32_t frames, int64_t position, bool playing = true)
    {
        if (format == Format::clap)
        {
            if (hostBypassed && ! hostBypassParameter())
            {
                for (int c = 0; c < 2; ++c)
                    std::copy (in[c], in[c] + frames, out[c]);
                return;
            }
            InputEvents events;
            if (pendingBypass)
                events.addParamValue (*hostBypassParameter(), *pendingBypass);
            auto transport = playingTransport (position, kRate);
            if (! playing)
                transport.flags &= ~(uint32_t) CLAP_TRANSPORT_IS_PLAYING;
            clap->process (const_cast<float**> (in), const_cast<float**> (out), 2, (uint32_t) frames, &transport, &events, nullptr);
        }
        else if (format == Format::vst3)
        {
            std::vector<std::pair<uint32_t, double>> changes;
            if (pendingBypass)
                changes.emplace_back (*hostBypassParameter(), *pendingBypass);
            vst3->process (in, out, frames, position, playing, changes);
        }
        else
        {
            lv2->process (in, out, (uint32_t) frames, position, playing);
        }
        pendingBypass.reset();
    }

    Lv2Instance* lv2Instance() { return lv2.get(); }

private:
    const Format format;
    const Deliverable& deliverable;
    TestHost clapHost;
    std::unique_ptr<PluginInstance> clap;
    std::unique_ptr<Vst3Instance> vst3;
    std::unique_ptr<Lv2Instance> lv2;
    bool ready = false;
    bool hostBypassed = false;
    std::optional<double> pendingBypass;
};

// Stereo buffers of any length for HostedTrack::process.
struct TrackBuffers
{
    explicit TrackBuffers (int32_t frames) : in (2, std::vector<float> ((size_t) frames)), out (in)
    {
        for (int c = 0; c < 2; ++c)
        {
            inPtrs[c] = in[(size_t) c].data();
            outPtrs[c] = out[(size_t) c].data();
        }
    }
    std::vector<std::vector<float>> in, out;
    const float* inPtrs[2] {};
    float* outPtrs[2] {};
};
} // namespace zqrtest
