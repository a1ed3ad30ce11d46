// The two deliverables as a host sees them: descriptors, parameters, state, latency, and
// group compression through their own entry points in one process.

#include "tests/plugin/GroupScenario.h"
#include "ZQRVersion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

using namespace zqrtest;

namespace
{
// What a host should see for one deliverable; paramNames is in the order the parameters extension
// lists them.
struct Deliverable
{
    const char* path;
    const char* id;
    const char* name;
    std::vector<std::string> features;
    std::vector<std::string> paramNames;
};

const Deliverable kSum {
    ZQR_SUM_CLAP, "com.corvanth.zqr.sum", "ZQR Sum", { "audio-effect", "compressor", "utility" },
    { "Threshold", "Ratio", "Knee", "Attack", "Release", "Auto Release", "Collapse", "Makeup", "Detector",
      "Distribution", "Release Sync", "Mix", "Bus", "Bypass", "Null Test", "Cohesion", "LR Link",
      "Global Detector HPF", "Global Detector LPF", "Lag" }
};

const Deliverable kSend {
    ZQR_SEND_CLAP, "com.corvanth.zqr.send", "ZQR Send", { "audio-effect", "compressor" },
    { "Input Trim", "Detector HPF", "Detector LPF", "LR Link", "Dry/Wet", "Send to Sum", "Bus", "Bypass",
      "Advanced Send Controls" }
};

// Picks by address, so only kSum and kSend are meant here; any other Deliverable gets the Send
// library. Both statics load on the first call, not at program start.
ClapLibrary& library (const Deliverable& d)
{
    // Loaded once per process, as a host does.
    static ClapLibrary sum (kSum.path), send (kSend.path);
    return &d == &kSum ? sum : send;
}

class DeliverableTest : public ::testing::TestWithParam<const Deliverable*>
{
protected:
    // Runs once before the suite's tests, so plug-ins created by them read the temporary settings
    // rather than the user's.
    static void SetUpTestSuite() { group::isolateUserSettings(); }
    const Deliverable& d() const { return *GetParam(); }
};
}

TEST_P (DeliverableTest, DescriptorAndFactory)
{
    auto& lib = library (d());
    ASSERT_TRUE (lib.ok()) << lib.error;

    // The entry and the descriptor must both report CLAP 1.2.7.
    EXPECT_EQ (lib.entry->clap_version.major, 1u);
    EXPECT_EQ (lib.entry->clap_version.minor, 2u);
    EXPECT_EQ (lib.entry->clap_version.revision, 7u);
    // An unknown factory id must give null rather than some other factory.
    EXPECT_EQ (lib.entry->get_factory ("clap.nothing"), nullptr);

    // Exactly one plug-in per library: index 0 has a descriptor, index 1 none.
    ASSERT_EQ (lib.factory->get_plugin_count (lib.factory), 1u);
    const auto* desc = lib.factory->get_plugin_descriptor (lib.factory, 0);
    ASSERT_NE (desc, nullptr);
    EXPECT_EQ (lib.factory->get_plugin_descriptor (lib.factory, 1), nullptr);

    EXPECT_EQ (desc->clap_version.major, 1u);
    EXPECT_EQ (desc->clap_version.minor, 2u);
    EXPECT_EQ (desc->clap_version.revision, 7u);
    EXPECT_STREQ (desc->id, d().id);
    EXPECT_STREQ (desc->name, d().name);
    EXPECT_STREQ (desc->description, d().name);
    EXPECT_STREQ (desc->vendor, "Corvanth");
    EXPECT_STREQ (desc->version, ZQR_VERSION_STRING);
    // The three link fields must be non-null empty strings.
    for (const char* url : { desc->url, desc->manual_url, desc->support_url })
    {
        ASSERT_NE (url, nullptr);
        EXPECT_STREQ (url, "");
    }

    std::vector<std::string> features;
    // The feature list ends at a null entry; a null list compares as empty.
    for (auto** f = desc->features; f != nullptr && *f != nullptr; ++f)
        features.emplace_back (*f);
    EXPECT_EQ (features, d().features);

    TestHost host;
    // Each library must refuse the other deliverable's id and a bare prefix shared by both ids.
    const char* foreign = &d() == &kSum ? kSend.id : kSum.id;
    EXPECT_EQ (lib.factory->create_plugin (lib.factory, host.host(), foreign), nullptr);
    EXPECT_EQ (lib.factory->create_plugin (lib.factory, host.host(), "com.corvanth.zqr"), nullptr);

    // Two instances of one deliverable each get their own processor.
    TestHost h1, h2;
    PluginInstance a (lib, h1, d().id), b (lib, h2, d().id);
    ASSERT_TRUE (a.ok() && b.ok());
    InputEvents events;
    // Setting Bus to 7 on a must leave b at its default 0, so the instances share no parameter
    // state.
    events.addParamValue (a.idOf ("Bus"), 7.0);
    a.flush (&events, nullptr);
    EXPECT_NEAR (a.value (a.idOf ("Bus")), 7.0, 1e-6);
    EXPECT_NEAR (b.value (b.idOf ("Bus")), 0.0, 1e-6);
}

TEST_P (DeliverableTest, ParametersInLayoutOrder)
{
    TestHost host;
    PluginInstance p (library (d()), host, d().id);
    ASSERT_TRUE (p.ok());

    // Names must match the expected list exactly, order included, and every parameter must carry
    // the automatable flag.
    const auto infos = p.paramInfos();
    std::vector<std::string> names;
    for (auto& info : infos)
    {
        names.emplace_back (info.name);
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u) << info.name;
    }
    EXPECT_EQ (names, d().paramNames);

    // Bus and Bypass must be stepped, while the first parameter, Threshold or Input Trim, must be
    // continuous.
    for (const char* stepped : { "Bus", "Bypass" })
        EXPECT_NE (infos[(size_t) std::distance (names.begin(), std::find (names.begin(), names.end(), stepped))].flags
                       & CLAP_PARAM_IS_STEPPED, 0u) << stepped;
    EXPECT_EQ (infos[0].flags & CLAP_PARAM_IS_STEPPED, 0u);
}

TEST_P (DeliverableTest, StateRoundTripKeepsAChangedParameter)
{
    auto& lib = library (d());
    TestHost host;
    PluginInstance a (lib, host, d().id);
    ASSERT_TRUE (a.ok());

    // A non-default value per deliverable plus Bus 11, so the round trip is checked on a
    // continuous and a stepped parameter.
    const std::string changed = &d() == &kSum ? "Release" : "Input Trim";
    const double value = &d() == &kSum ? 1500.0 : -7.5;
    InputEvents events;
    events.addParamValue (a.idOf (changed), value);
    events.addParamValue (a.idOf ("Bus"), 11.0);
    a.flush (&events, nullptr);

    std::vector<uint8_t> state;
    ASSERT_TRUE (a.saveState (state, 5));

    TestHost otherHost;
    PluginInstance b (lib, otherHost, d().id);
    ASSERT_TRUE (b.ok());
    ASSERT_TRUE (b.loadState (state, 3));
    EXPECT_NEAR (b.value (b.idOf (changed)), value, 1e-3);
    EXPECT_NEAR (b.value (b.idOf ("Bus")), 11.0, 1e-6);
    // The reloaded value must also display the same text the original shows for it.
    EXPECT_EQ (b.text (b.idOf (changed), b.value (b.idOf (changed))), a.text (a.idOf (changed), value));

    // Only the Send stores feedIdentity: it must be non-empty and come out unchanged when the
    // reloaded instance saves again.
    if (&d() == &kSend)
    {
        std::vector<uint8_t> again;
        ASSERT_TRUE (b.saveState (again));
        EXPECT_FALSE (stateAttribute (state, "feedIdentity").empty());
        EXPECT_EQ (stateAttribute (again, "feedIdentity"), stateAttribute (state, "feedIdentity"));
    }
}

TEST_P (DeliverableTest, LatencyIsFourBlocksAfterActivation)
{
    TestHost host;
    PluginInstance p (library (d()), host, d().id);
    ASSERT_TRUE (p.ok());
    EXPECT_EQ (p.latency(), 2048u);

    struct Row { double rate; uint32_t block; uint32_t latency; int notified; };
    // Latency is four times the block size whatever the rate. Before activation it reads 2048; 48
    // kHz with 256 gives 1024 and one change notice, 512 gives 2048 and a second, and the third
    // row stays at 2048, so the count stays at 2. No restart may be requested.
    for (const auto& r : { Row { 48000.0, 256, 1024, 1 }, Row { 44100.0, 512, 2048, 2 }, Row { 96000.0, 512, 2048, 2 } })
    {
        ASSERT_TRUE (p.activate (r.rate, r.block));
        EXPECT_EQ (p.latency(), r.latency);
        EXPECT_EQ (host.latencyChanged.load(), r.notified);
        p.deactivate();
    }
    EXPECT_EQ (host.restartRequests.load(), 0);
}

TEST_P (DeliverableTest, StereoByDefaultAndMonoOnRequest)
{
    TestHost host;
    PluginInstance p (library (d()), host, d().id);
    ASSERT_TRUE (p.ok());
    // Both audio-ports extensions must exist; config index 1 is expected to be the mono one.
    const auto* ports = p.ext<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    const auto* configs = p.ext<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    ASSERT_NE (ports, nullptr);
    ASSERT_NE (configs, nullptr);

    clap_audio_port_info_t info {};
    // Output port 0 is stereo by default; after selecting the mono config, input port 0 must
    // report one channel.
    ASSERT_TRUE (ports->get (p.plugin, 0, false, &info));
    EXPECT_EQ (info.channel_count, 2u);

    ASSERT_EQ (configs->count (p.plugin), 2u);
    clap_audio_ports_config_t mono {};
    ASSERT_TRUE (configs->get (p.plugin, 1, &mono));
    ASSERT_EQ (mono.main_input_channel_count, 1u);
    ASSERT_TRUE (configs->select (p.plugin, mono.id));
    ASSERT_TRUE (ports->get (p.plugin, 0, true, &info));
    EXPECT_EQ (info.channel_count, 1u);

    // Twenty 128-sample blocks then run with the mono config active, at positions 0, 128, 256 and
    // so on.
    ASSERT_TRUE (p.activate (48000.0, 128));
    ASSERT_TRUE (p.startProcessing());
    StereoBlock block (128, 1);
    for (int i = 0; i < 20; ++i)
    {
        const auto transport = playingTransport (i * 128, 48000.0);
        ASSERT_EQ (block.run (p, &transport), CLAP_PROCESS_CONTINUE);
    }
}

TEST_P (DeliverableTest, LegalCallOrdersDoNotCrash)
{
    TestHost host;
    auto p = std::make_unique<PluginInstance> (library (d()), host, d().id);
    ASSERT_TRUE (p->ok());
    StereoBlock block (256);
    const auto transport = playingTransport (0, 48000.0);

    // Processing before activate must report an error rather than crash.
    EXPECT_EQ (block.run (*p, &transport), CLAP_PROCESS_ERROR) << "not active yet";
    // Each pass reactivates with a different maximum block size: 256, then 64, then 256 again.
    for (uint32_t size : { 256u, 64u, 256u })
    {
        ASSERT_TRUE (p->activate (48000.0, size));
        // A block between activate and start_processing must still continue.
        EXPECT_EQ (block.run (*p, &transport), CLAP_PROCESS_CONTINUE) << "before start_processing";
        ASSERT_TRUE (p->startProcessing());
        p->plugin->reset (p->plugin);
        // After reset, a block without a transport must still process.
        EXPECT_EQ (block.run (*p, nullptr), CLAP_PROCESS_CONTINUE);
        p->stopProcessing();
        p->deactivate();
        // A second deactivate in a row must be harmless.
        p->deactivate();
    }

    // Destroyed while active and processing.
    ASSERT_TRUE (p->activate (44100.0, 512));
    ASSERT_TRUE (p->startProcessing());
    EXPECT_EQ (block.run (*p, &transport), CLAP_PROCESS_CONTINUE);
    // Only the wrapper's flags are cleared; the plugin itself was never stopped or deactivated
    // before it is destroyed.
    p->active = p->processing = false;
    p.reset();
}

// The backplates travel inside the shared objects: the Sum carries both, the Send only its own.
TEST_P (DeliverableTest, CarriesItsBackplates)
{
    // Reads the whole shared object and looks for embedded PNG images by their file signature.
    std::ifstream file (d().path, std::ios::binary);
    const std::string bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE (bytes.empty());

    std::set<std::pair<uint32_t, uint32_t>> pngSizes;
    const std::string signature ("\x89PNG\r\n\x1a\n", 8);
    // Each search restarts one byte past the last hit, so every occurrence is visited.
    for (auto at = bytes.find (signature); at != std::string::npos; at = bytes.find (signature, at + 1))
    {
        // A PNG header puts the IHDR chunk type at offset 12 and width and height at 16 and 20;
        // hits without it, or too close to the end for 24 bytes, are skipped.
        if (at + 24 > bytes.size() || bytes.compare (at + 12, 4, "IHDR") != 0)
            continue;
        // Big-endian 32-bit read, as PNG stores its sizes.
        const auto be32 = [&] (size_t i)
        {
            return (uint32_t) (uint8_t) bytes[i] << 24 | (uint32_t) (uint8_t) bytes[i + 1] << 16
                 | (uint32_t) (uint8_t) bytes[i + 2] << 8 | (uint32_t) (uint8_t) bytes[i + 3];
        };
        // The set keeps each width and height pair once, so the counts below are 0 or 1 however
        // many copies exist.
        pngSizes.emplace (be32 (at + 16), be32 (at + 20));
    }

    const std::pair<uint32_t, uint32_t> sumPlate { 1323, 1189 }, sendPlate { 756, 2079 };
    EXPECT_EQ (pngSizes.count (sendPlate), 1u);
    EXPECT_EQ (pngSizes.count (sumPlate), &d() == &kSum ? 1u : 0u);
}

// Names the instances Sum and Send instead of numeric suffixes.
INSTANTIATE_TEST_SUITE_P (Deliverables, DeliverableTest, ::testing::Values (&kSum, &kSend),
                          [] (const auto& info) { return std::string (info.param == &kSum ? "Sum" : "Send"); });

TEST (DeliverableTexts, HostSeesTheProcessorsOwnTexts)
{
    group::isolateUserSettings();

    // parses: typing the shown text back in lands on a value with the same text.
    struct Row { const Deliverable* d; const char* param; double value; const char* text; bool parses = true; };
    // Rows with parses false skip the round trip; the rows also pin each boundary, such as 1000 ms
    // turning into seconds and 20 Hz into Off.
    const Row rows[] = {
        { &kSum, "Release", 1000.0, "1.00 s" },
        { &kSum, "Release", 999.0, "999 ms" },
        { &kSum, "Release", 200.0, "200 ms" },
        { &kSum, "Global Detector HPF", 20.0, "Off" },
        { &kSum, "Global Detector HPF", 21.0, "21 Hz" },
        { &kSum, "Global Detector HPF", 1200.0, "1.20 kHz" },
        { &kSum, "Global Detector LPF", 19899.0, "19.90 kHz", false },   // 19900 reads "Off"
        { &kSum, "Global Detector LPF", 19900.0, "Off" },
        { &kSum, "Global Detector LPF", 20000.0, "Off" },
        { &kSum, "Threshold", -18.0, "-18.0 dB" },
        { &kSum, "Ratio", 4.0, "4.0:1" },
        { &kSum, "Attack", 0.5, "0.50 ms" },
        { &kSum, "Attack", 10.0, "10.0 ms" },
        { &kSum, "Collapse", 12.5, "12.5 %" },
        { &kSum, "Mix", 100.0, "100 %" },
        { &kSum, "Detector", 1.0, "RMS" },
        { &kSum, "Distribution", 3.0, "Peer" },
        { &kSum, "Release Sync", 3.0, "1/8T" },
        { &kSend, "Input Trim", -3.5, "-3.5 dB" },
        { &kSend, "Detector HPF", 20.0, "Off" },
        { &kSend, "Detector HPF", 1500.0, "1.50 kHz" },
        { &kSend, "Detector LPF", 19899.0, "19.90 kHz", false },
        { &kSend, "Detector LPF", 19900.0, "Off" },
        { &kSend, "Send to Sum", 100.0, "100 %" },
    };

    TestHost sumHost, sendHost;
    PluginInstance sum (library (kSum), sumHost, kSum.id), send (library (kSend), sendHost, kSend.id);
    ASSERT_TRUE (sum.ok() && send.ok());

    for (const auto& r : rows)
    {
        auto& p = r.d == &kSum ? sum : send;
        const auto id = p.idOf (r.param);
        SCOPED_TRACE (std::string (r.param) + " " + std::to_string (r.value));
        // An unknown name gives CLAP_INVALID_ID, and the row would then test nothing.
        ASSERT_NE (id, CLAP_INVALID_ID);
        EXPECT_EQ (p.text (id, r.value), r.text);

        double parsed = 0.0;
        if (r.parses)
        {
            // The value parsed from the text need not equal r.value; it only has to display the
            // same text.
            ASSERT_TRUE (p.params()->text_to_value (p.plugin, id, r.text, &parsed));
            EXPECT_EQ (p.text (id, parsed), r.text);
        }
    }
}

TEST (GroupCompression, TwoSendsAndASumInOneProcess)
{
    group::isolateUserSettings();

    struct Row { bool withSum; double minLoudDb, maxLoudDb, minQuietDb, maxQuietDb; };
    const Row rows[] = {
        { false, -0.1, 0.1, -0.1, 0.1 },   // no Sum on the Bus: both tracks pass, only delayed
        { true, 6.0, 40.0, 6.0, 40.0 },    // the loud track pulls the quiet one down with it
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.withSum ? "with Sum" : "without Sum");
        TestHost hostA, hostB, hostSum;
        PluginInstance a (library (kSend), hostA, kSend.id), b (library (kSend), hostB, kSend.id);
        // The Sum exists only in the row that uses it, and is configured before activation and
        // activated before the Sends.
        std::unique_ptr<PluginInstance> sum;
        ASSERT_TRUE (a.ok() && b.ok());

        if (r.withSum)
        {
            sum = std::make_unique<PluginInstance> (library (kSum), hostSum, kSum.id);
            ASSERT_TRUE (sum->ok());
            group::configureSum (*sum);
            ASSERT_TRUE (sum->activate (group::kRate, group::kBlock));
            ASSERT_TRUE (sum->startProcessing());
        }
        for (auto* s : { &a, &b })
        {
            ASSERT_TRUE (s->activate (group::kRate, group::kBlock));
            ASSERT_TRUE (s->startProcessing());
        }

        StereoBlock blockA (group::kBlock), blockB (group::kBlock), blockSum (group::kBlock);
        group::Meter meterA, meterB;

        for (int i = 0; i < group::kBlocks; ++i)
        {
            const int64_t pos = (int64_t) i * group::kBlock;
            const auto transport = playingTransport (pos, group::kRate);
            group::fill (blockA, pos, group::loud);
            group::fill (blockB, pos, group::quiet);

            ASSERT_EQ (blockA.run (a, &transport), CLAP_PROCESS_CONTINUE);
            ASSERT_EQ (blockB.run (b, &transport), CLAP_PROCESS_CONTINUE);
            // Each block runs on both Sends first, then the Sum, all with the same transport
            // position.
            if (sum != nullptr)
                ASSERT_EQ (blockSum.run (*sum, &transport), CLAP_PROCESS_CONTINUE);

            // Only blocks 300 to 399 are metered, since kBlocks is 400 and kMeasuredBlocks 100.
            if (i >= group::kBlocks - group::kMeasuredBlocks)
            {
                meterA.add (blockA);
                meterB.add (blockB);
            }
        }

        // Since reductionDb compares whole-tail energy, a pure delay of a steady sine leaves it
        // near 0 dB, which the first row relies on.
        EXPECT_GE (meterA.reductionDb(), r.minLoudDb);
        EXPECT_LE (meterA.reductionDb(), r.maxLoudDb);
        EXPECT_GE (meterB.reductionDb(), r.minQuietDb);
        EXPECT_LE (meterB.reductionDb(), r.maxQuietDb);
    }
}
