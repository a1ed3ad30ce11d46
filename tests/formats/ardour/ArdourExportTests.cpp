// Both plug-ins as LV2 and as VST3 in a real DAW: a headless Ardour session (ardour7-lua,
// dummy audio backend) with demo material on three tracks, a Send on each and the Sum on a
// fourth, exported by Ardour itself and compared with zqr-render on the same material.

#include "tests/plugin/GroupScenario.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace
{
constexpr int kBlock = 256;
constexpr int kChangedBlock = 1024;   // the engine's buffer after the change in the open session
constexpr double kRate = 48000.0;
constexpr double kSeconds = 8.0;
constexpr int kClickTrack = 1;
constexpr int kClickSample = 150000;
constexpr double kThresholdDb = -30.0;
constexpr int kWindow = 2400;   // 50 ms
constexpr int kArdourAttempts = 8;

struct Format
{
    const char* name;
    const char* luaType;
    const char* sendId;
    const char* sumId;
    bool normalizedControls;   // the host's controls run 0..1
};

const Format kLv2 { "LV2", "ARDOUR.PluginType.LV2", "https://corvanth.com/plugins/zqr/send",
                    "https://corvanth.com/plugins/zqr/sum", false };
// Ardour names VST3 plug-ins by their class IDs.
const Format kVst3 { "VST3", "ARDOUR.PluginType.VST3", "ABCDEF019182FAEB437674685A715364",
                     "ABCDEF019182FAEB437674685A71536D", true };

juce::AudioBuffer<float> readWav (const juce::File& f)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (f.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}

bool writeWav (const juce::File& f, const juce::AudioBuffer<float>& b)
{
    f.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (f.createOutputStream().release(), kRate, (unsigned) b.getNumChannels(), 32, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
}

juce::AudioBuffer<float> toStereo (const juce::AudioBuffer<float>& in, int length)
{
    juce::AudioBuffer<float> out (2, length);
    out.clear();
    for (int c = 0; c < 2; ++c)
        out.copyFrom (c, 0, in, std::min (c, in.getNumChannels() - 1), 0, std::min (length, in.getNumSamples()));
    return out;
}

int loudestStep (const juce::AudioBuffer<float>& b)
{
    int best = 0;
    float bestStep = -1.0f;
    for (int i = 1; i < b.getNumSamples(); ++i)
    {
        const float step = std::abs (b.getSample (0, i) - b.getSample (0, i - 1));
        if (step > bestStep)
        {
            bestStep = step;
            best = i;
        }
    }
    return best;
}

double windowDb (const juce::AudioBuffer<float>& b, int start)
{
    double sum = 0.0;
    int n = 0;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = start; i < std::min (start + kWindow, b.getNumSamples()); ++i, ++n)
            sum += (double) b.getSample (c, i) * b.getSample (c, i);
    return 10.0 * std::log10 (std::max (sum / std::max (n, 1), 1e-20));
}

int run (const std::string& command)
{
    std::printf ("$ %s\n", command.c_str());
    std::fflush (stdout);
    return std::system (command.c_str());
}

std::string quoted (const juce::File& f) { return "'" + f.getFullPathName().toStdString() + "'"; }

class ArdourExport : public ::testing::TestWithParam<const Format*>
{
};
} // namespace

TEST_P (ArdourExport, SameGroupReductionsAndAlignmentAsZqrRender)
{
    const Format& format = *GetParam();
    const auto dir = juce::File::createTempFile ("zqr-ardour-" + juce::String (format.name));
    ASSERT_TRUE (dir.createDirectory());
    const auto home = dir.getChildFile ("home");
    const auto scripts = home.getChildFile (".config/ardour7/scripts");
    const auto presets = home.getChildFile (".config/ardour7/export");
    ASSERT_TRUE (scripts.createDirectory() && presets.createDirectory());
    const juce::File source (ZQR_ARDOUR_TEST_DIR);
    ASSERT_TRUE (source.getChildFile ("zqr_test_player.lua").copyFileTo (scripts.getChildFile ("zqr_test_player.lua")));
    ASSERT_TRUE (source.getChildFile ("zqr-float.preset").copyFileTo (presets.getChildFile ("zqr-float.preset")));

    // The plug-ins where Ardour looks for a user's plug-ins, in this HOME only.
    for (const auto* kind : { ".lv2", ".vst3" })
    {
        const auto folder = home.getChildFile (kind);
        ASSERT_TRUE (folder.createDirectory());
        const bool lv2 = juce::String (kind) == ".lv2";   // LV2 bundle folders carry no spaces
        for (const auto* name : { "ZQR Send", "ZQR Sum" })
        {
            const auto stem = lv2 ? juce::String (name).replaceCharacter (' ', '-') : juce::String (name);
            const juce::File bundle (juce::String (ZQR_BUNDLE_DIR) + "/" + stem + kind);
            ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();
            ASSERT_TRUE (bundle.createSymbolicLink (folder.getChildFile (bundle.getFileName()), true));
        }
    }
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    zqrtest::group::writeUserSettings();   // no update check, no quick-start card

    // Three demo stems (a click added to one), as raw float for the session's player.
    const auto demo = dir.getChildFile ("demo");
    ASSERT_EQ (run (std::string (ZQR_RENDER) + " --demo-stems " + quoted (demo) + " --demo-length "
                    + std::to_string ((int) kSeconds)), 0);
    auto stems = demo.findChildFiles (juce::File::findFiles, false, "*.wav");
    stems.sort();
    ASSERT_GE (stems.size(), 3);
    const int length = (int) (kSeconds * kRate);
    std::string materialList;
    for (int k = 0; k < 3; ++k)
    {
        auto audio = toStereo (readWav (stems[k]), length);
        ASSERT_GT (audio.getMagnitude (0, length), 0.01f) << stems[k].getFullPathName();
        if (k + 1 == kClickTrack)
            for (int c = 0; c < 2; ++c)
                audio.setSample (c, kClickSample, 0.95f);
        const auto raw = dir.getChildFile ("material" + juce::String (k + 1) + ".f32");
        juce::FileOutputStream out (raw);
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < 2; ++c)
                out.writeFloat (audio.getSample (c, i));
        materialList += "\"" + raw.getFullPathName().toStdString() + "\", ";
    }

    // Ardour's Sum control for the threshold: plain dB for LV2, 0..1 for VST3.
    const double threshold = format.normalizedControls ? (kThresholdDb + 60.0) / 60.0 : kThresholdDb;
    {
        std::ofstream cfg (dir.getChildFile ("config.lua").getFullPathName().toStdString());
        cfg << "cfg = {\n  dir = \"" << dir.getFullPathName() << "\", block = " << kBlock << ", changed_block = " << kChangedBlock
            << ", length = " << length << ",\n"
            << "  material = { " << materialList << "},\n"
            << "  plugin_type = " << format.luaType << ",\n"
            << "  send_id = \"" << format.sendId << "\", sum_id = \"" << format.sumId << "\",\n"
            << "  sum_params = { { \"threshold\", \"Threshold\", " << threshold << " } },\n"
            << "  preset = \"4f0c2a77-3e39-4d4b-9a55-2c1f6d2b8e10\",\n}\n";
    }

    // Ardour finds VST3 plug-ins through its scanner's cache, as after "scan for plug-ins".
    if (std::string (format.name) == "VST3")
        ASSERT_EQ (run (std::string (ZQR_PRIVATE_SHM) + " env LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q "
                        + quoted (home.getChildFile (".vst3/ZQR Send.vst3")) + " "
                        + quoted (home.getChildFile (".vst3/ZQR Sum.vst3"))), 0);

    // Two phases: the session with its material, then the plug-ins and the exports. Ardour 7.3
    // crashes now and then here, also with its own plug-ins (in PortExportChannel's destructor
    // and after bounces); a phase runs again until its marker says it finished.
    for (const auto* phase : { "material", "export" })
    {
        const auto marker = dir.getChildFile (std::string (phase) == "material" ? "material-done" : "done");
        const auto log = dir.getChildFile (juce::String ("ardour-") + phase + ".log");
        for (int attempt = 1; attempt <= kArdourAttempts && ! marker.existsAsFile(); ++attempt)
        {
            const auto started = juce::Time::getMillisecondCounterHiRes();
            // Each attempt with its own bridge region: a crashed run leaves its slots claimed.
            run ("cd " + quoted (dir) + " && " + ZQR_PRIVATE_SHM + " env -u DISPLAY ZQR_ARDOUR_PHASE=" + phase + " ZQR_ARDOUR_CONFIG="
                 + quoted (dir.getChildFile ("config.lua")) + " timeout 600 ardour7-lua "
                 + quoted (source.getChildFile ("zqr_session.lua")) + " > " + quoted (log) + " 2>&1");
            std::printf ("ardour7-lua %s, attempt %d: %.1f s\n", phase, attempt,
                         (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0);
        }
        ASSERT_TRUE (marker.existsAsFile())
            << dir.getChildFile ("failed").loadFileAsString() << "\n" << log.loadFileAsString()
            << "\nkept " << dir.getFullPathName();
    }

    // The bounced sources are the material both renders start from.
    std::map<int, juce::StringArray> sourceFiles;
    {
        std::ifstream in (dir.getChildFile ("sources.txt").getFullPathName().toStdString());
        int track, channel;
        std::string path;
        while (in >> track >> channel && std::getline (in >> std::ws, path))
            sourceFiles[track].add (path);
    }
    const auto zqrIn = dir.getChildFile ("zqr-in"), zqrOut = dir.getChildFile ("zqr-out"),
               zqrOutChanged = dir.getChildFile ("zqr-out-changed");
    ASSERT_TRUE (zqrIn.createDirectory());
    std::string stemArgs;
    for (int k = 1; k <= 3; ++k)
    {
        ASSERT_EQ (sourceFiles[k].size(), 2) << "track " << k;
        juce::AudioBuffer<float> stereo (2, length);
        stereo.clear();
        for (int c = 0; c < 2; ++c)
        {
            const auto mono = readWav (juce::File (sourceFiles[k][c]));
            ASSERT_GT (mono.getNumSamples(), 0);
            stereo.copyFrom (c, 0, mono, 0, 0, std::min (length, mono.getNumSamples()));
        }
        const auto f = zqrIn.getChildFile ("stem" + juce::String (k) + ".wav");
        ASSERT_TRUE (writeWav (f, stereo));
        stemArgs += " " + quoted (f);
    }
    for (const auto& [block, out] : { std::pair (kBlock, zqrOut), std::pair (kChangedBlock, zqrOutChanged) })
        ASSERT_EQ (run (std::string (ZQR_PRIVATE_SHM) + " " + ZQR_RENDER + " -q --bus 0 --block " + std::to_string (block)
                        + " --sum threshold=" + std::to_string (kThresholdDb) + stemArgs + " -o " + quoted (out)), 0);

    // Per track, per 50 ms window from the session's first sample: the same reduction as
    // zqr-render within 0.1 dB, for both processed exports (plug-ins active since they were
    // added, and after Ardour deactivated and re-activated them). Ardour 7.3 has been seen to
    // export silence for the first `latency` samples after a re-activation although the
    // plug-ins deliver the audio there (with 32768 samples of latency); the group's reduction
    // then builds up again as from a fresh start. Such a take is judged from 400 ms after the
    // silence, and the test says so. After the engine's buffer changed in the open session, one
    // track is compared with zqr-render at the new block.
    struct Take { const char* name; int block; juce::File render; int tracks; const char* latencyFile; };
    const Take takes[] = { { "wet-added", kBlock, zqrOut, 3, "send-latency.txt" },
                           { "wet-reactivated", kBlock, zqrOut, 3, "send-latency.txt" },
                           { "wet-changed", kChangedBlock, zqrOutChanged, 1, "send-latency-changed.txt" } };
    for (const auto& t : takes)
    {
        const char* take = t.name;
        const int block = t.block;
        SCOPED_TRACE (take);
        const auto latency = dir.getChildFile (t.latencyFile).loadFileAsString().getIntValue();
        std::printf ("%s %s: the Sends' latency in Ardour is %d samples\n", format.name, take, latency);
        EXPECT_EQ (latency, 4 * block) << "four of the engine's blocks, in either format";
        const auto silentHead = [&]
        {
            const auto wet = readWav (dir.getChildFile ("export/" + juce::String (take) + "1.wav"));
            return latency > 0 && wet.getNumSamples() >= latency && wet.getMagnitude (0, latency) == 0.0f;
        }();
        const int firstJudged = silentHead ? (latency + 19200) / kWindow + 1 : 0;
        if (silentHead)
            std::printf ("%s %s: Ardour exported silence for the first %d samples\n", format.name, take, latency);
        for (int k = 1; k <= t.tracks; ++k)
        {
            SCOPED_TRACE ("track " + std::to_string (k));
            const auto dry = readWav (dir.getChildFile ("export/dry" + juce::String (k) + ".wav"));
            const auto wet = readWav (dir.getChildFile ("export/" + juce::String (take) + juce::String (k) + ".wav"));
            const auto in = readWav (zqrIn.getChildFile ("stem" + juce::String (k) + ".wav"));
            const auto out = readWav (t.render.getChildFile ("stem" + juce::String (k) + ".wav"));
            ASSERT_GE (dry.getNumSamples(), length - block);
            ASSERT_GE (wet.getNumSamples(), length - block);
            ASSERT_GE (out.getNumSamples(), length - block);

            double worst = 0.0, sumArdour = 0.0, sumRender = 0.0, maxReduction = 0.0, unjudged = 0.0;
            int windows = 0, worstWindow = -1;
            for (int w = 0; (w + 1) * kWindow <= std::min ({ dry.getNumSamples(), wet.getNumSamples(), out.getNumSamples() }); ++w)
            {
                const int at = w * kWindow;
                if (windowDb (dry, at) < -60.0)
                    continue;
                const double ardour = windowDb (dry, at) - windowDb (wet, at);
                const double render = windowDb (in, at) - windowDb (out, at);
                const double diff = std::abs (ardour - render);
                if (w < firstJudged)
                {
                    unjudged = std::max (unjudged, diff);
                    continue;
                }
                if (diff > worst)
                {
                    worst = diff;
                    worstWindow = w;
                }
                sumArdour += ardour;
                sumRender += render;
                maxReduction = std::max (maxReduction, render);
                ++windows;
            }
            std::printf ("%s %s track %d: %d windows from window %d, mean reduction Ardour %.3f dB, zqr-render %.3f dB, "
                         "max %.2f dB, worst difference %.4f dB (window %d); before window %d up to %.2f dB\n",
                         format.name, take, k, windows, firstJudged, sumArdour / std::max (windows, 1),
                         sumRender / std::max (windows, 1), maxReduction, worst, worstWindow, firstJudged, unjudged);
            EXPECT_GT (windows, 100);
            EXPECT_GT (maxReduction, 2.0) << "the group must compress";
            EXPECT_LE (worst, 0.1);
        }

        // Sample alignment: the click comes out where it does in the dry export.
        const auto dryClick = loudestStep (readWav (dir.getChildFile ("export/dry" + juce::String (kClickTrack) + ".wav")));
        const auto wetClick = loudestStep (readWav (dir.getChildFile ("export/" + juce::String (take) + juce::String (kClickTrack) + ".wav")));
        std::printf ("%s %s click: dry export sample %d, processed export sample %d\n", format.name, take, dryClick, wetClick);
        EXPECT_EQ (wetClick, dryClick);
    }

    if (! HasFailure())
        dir.deleteRecursively();
    else
        std::printf ("kept %s\n", dir.getFullPathName().toRawUTF8());
}

INSTANTIATE_TEST_SUITE_P (Formats, ArdourExport, ::testing::Values (&kLv2, &kVst3),
                          [] (const auto& info) { return std::string (info.param->name); });
