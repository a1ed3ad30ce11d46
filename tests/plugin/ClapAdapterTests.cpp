// The JUCE-to-CLAP adapter, driven through a small test processor built into its own .clap.

#include "tests/plugin/ClapTestSupport.h"
#include "tools/clap-host/MemoryStreams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

using namespace zqrtest;

namespace
{
// The id the test .clap's factory is expected to create; the factory test checks that other ids
// give null.
constexpr const char* kTestId = "com.corvanth.zqr.adaptertest";

// The library is shared by the whole suite, while each test gets a fresh host and instance, so
// parameter values and host counters start clean in every case.
class AdapterTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { library = new ClapLibrary (ZQR_ADAPTER_TEST_CLAP); }
    static void TearDownTestSuite() { delete library; library = nullptr; }

    // ASSERT_TRUE returns from SetUp on failure and gtest then skips the body, so no test body
    // meets a missing instance.
    void SetUp() override
    {
        ASSERT_TRUE (library->ok()) << library->error;
        instance = std::make_unique<PluginInstance> (*library, host, kTestId);
        ASSERT_TRUE (instance->ok());
    }

    // Reads a value the test processor writes into its saved state, through a full save on every
    // call; tests use it to see what the processor observed in process, such as position, block
    // count and channels.
    std::string attribute (const std::string& name)
    {
        std::vector<uint8_t> state;
        EXPECT_TRUE (instance->saveState (state));
        return stateAttribute (state, name);
    }

    static ClapLibrary* library;
    TestHost host;
    std::unique_ptr<PluginInstance> instance;
};

ClapLibrary* AdapterTest::library = nullptr;
}

TEST_F (AdapterTest, FactoryRefusesForeignIdsAndNullHosts)
{
    const auto* f = library->factory;
    // An unknown id, an empty id and a null host must each yield no plugin, and descriptor index 1
    // yields none.
    EXPECT_EQ (f->create_plugin (f, host.host(), "com.corvanth.zqr.other"), nullptr);
    EXPECT_EQ (f->create_plugin (f, host.host(), ""), nullptr);
    EXPECT_EQ (f->create_plugin (f, nullptr, kTestId), nullptr);
    EXPECT_EQ (f->get_plugin_descriptor (f, 1), nullptr);
    // The entry must offer no preset-discovery factory.
    EXPECT_EQ (library->entry->get_factory ("clap.preset-discovery-factory"), nullptr);
}

TEST_F (AdapterTest, ParameterInfoFollowsTheJuceParameters)
{
    // Rows follow the order the adapter reports parameters in, so entry i of paramInfos must match
    // row i.
    struct Row { const char* name; double min, max, def; bool stepped; };
    const Row rows[] = {
        { "Gain", -24.0, 24.0, 0.0, false },
        { "Mode", 0.0, 2.0, 0.0, true },
        { "Steps", 0.0, 10.0, 3.0, true },
        { "Enabled", 0.0, 1.0, 1.0, true },
        { "Frequency", 20.0, 20000.0, 1000.0, false },
    };

    const auto infos = instance->paramInfos();
    ASSERT_EQ (infos.size(), std::size (rows));

    std::set<clap_id> ids;
    for (size_t i = 0; i < infos.size(); ++i)
    {
        SCOPED_TRACE (rows[i].name);
        EXPECT_STREQ (infos[i].name, rows[i].name);
        EXPECT_DOUBLE_EQ (infos[i].min_value, rows[i].min);
        EXPECT_DOUBLE_EQ (infos[i].max_value, rows[i].max);
        EXPECT_NEAR (infos[i].default_value, rows[i].def, 1e-3);
        EXPECT_NE (infos[i].flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
        EXPECT_EQ (infos[i].flags & (CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_READONLY), 0u) << "the processor has no bypass";
        EXPECT_EQ ((infos[i].flags & CLAP_PARAM_IS_STEPPED) != 0, rows[i].stepped);
        // The current value right after creation must equal the default, so a new instance starts
        // at its defaults.
        EXPECT_NEAR (instance->value (infos[i].id), rows[i].def, 1e-3);
        ids.insert (infos[i].id);
    }
    // Ids must be distinct and none may be CLAP_INVALID_ID, or a host event could not address
    // exactly one parameter.
    EXPECT_EQ (ids.size(), infos.size());
    EXPECT_EQ (ids.count (CLAP_INVALID_ID), 0u);

    // A second instance must see the same ids, or saved automation would not find its target.
    TestHost otherHost;
    PluginInstance other (*library, otherHost, kTestId);
    const auto otherInfos = other.paramInfos();
    // Compared by position, since both instances must list the parameters in the same order.
    for (size_t i = 0; i < infos.size(); ++i)
        EXPECT_EQ (otherInfos[i].id, infos[i].id);

    double v = 0;
    // Unknown ids are refused: CLAP_INVALID_ID by get_value and 99 by get_info, far past the five
    // parameters.
    EXPECT_FALSE (instance->params()->get_value (instance->plugin, CLAP_INVALID_ID, &v));
    clap_param_info_t info {};
    EXPECT_FALSE (instance->params()->get_info (instance->plugin, 99, &info));
}

TEST_F (AdapterTest, TextConversionsUseTheParametersOwnFunctions)
{
    struct Row { const char* name; double value; const char* text; };
    // Values go through the adapter's value_to_text; out-of-range values are clamped and Frequency
    // snaps to its interval first, so 999.6 shows as 1000.
    const Row toText[] = {
        { "Gain", 6.0, "6.0 dB" },
        { "Gain", -30.0, "-24.0 dB" },       // clamped into range
        { "Mode", 1.0, "Warm" },
        { "Mode", 2.0, "Hot" },
        { "Steps", 7.0, "7" },
        { "Enabled", 0.0, "Off" },
        { "Enabled", 1.0, "On" },
        { "Frequency", 1000.0, "1000" },
        { "Frequency", 999.6, "1000" },        // snapped to the interval before the text
    };
    for (const auto& r : toText)
    {
        SCOPED_TRACE (std::string (r.name) + " " + std::to_string (r.value));
        EXPECT_EQ (instance->text (instance->idOf (r.name), r.value), r.text);
    }

    struct Parse { const char* name; const char* text; bool ok; double value; };
    // Units and surrounding whitespace are accepted, numbers past the range clamp (99 on Gain
    // gives 24), and unreadable or empty text fails.
    const Parse parses[] = {
        { "Gain", "-3.5", true, -3.5 },
        { "Gain", "12 dB", true, 12.0 },
        { "Gain", "99", true, 24.0 },
        { "Gain", "loud", false, 0.0 },
        { "Gain", "", false, 0.0 },
        { "Mode", "Hot", true, 2.0 },
        { "Mode", " Hot\t", true, 2.0 },             // typed with spaces around it
        { "Mode", "Cold", false, 0.0 },
        { "Steps", "4", true, 4.0 },
        { "Enabled", "Off", true, 0.0 },
        { "Frequency", "1.5 k", true, 20.0 },          // no reading matches: the number, clamped
        { "Frequency", "20000", true, 20000.0 },
    };
    for (const auto& p : parses)
    {
        SCOPED_TRACE (std::string (p.name) + " '" + p.text + "'");
        // v starts at -1000, outside every range, so a call that reports success without writing a
        // value fails the check.
        double v = -1000.0;
        EXPECT_EQ (instance->params()->text_to_value (instance->plugin, instance->idOf (p.name), p.text, &v), p.ok);
        if (p.ok)
            EXPECT_NEAR (v, p.value, 1e-4);
    }

    // The 4-byte buffer is shorter than "6.0 dB": the call still succeeds, and the last byte must
    // hold the terminator.
    char tiny[4] {};
    EXPECT_TRUE (instance->params()->value_to_text (instance->plugin, instance->idOf ("Gain"), 6.0, tiny, sizeof (tiny)));
    EXPECT_EQ (tiny[3], 0);
    // NaN is refused rather than formatted.
    EXPECT_FALSE (instance->params()->value_to_text (instance->plugin, instance->idOf ("Gain"), std::nan (""), tiny, sizeof (tiny)));
}

TEST_F (AdapterTest, HostValuesApplyInFlushAndProcessWithoutEcho)
{
    const auto gain = instance->idOf ("Gain");
    const auto mode = instance->idOf ("Mode");

    InputEvents events;
    events.addParamValue (gain, -6.0);
    events.addParamValue (mode, 2.0);
    events.addParamValue (instance->idOf ("Steps"), std::nan (""));   // ignored, not applied
    events.addParamValue (12345, 1.0);                                // unknown id, ignored
    clap_event_param_value_t foreign {};                               // another event space's type 5
    // The header fields are size, time, space id, type and flags; only the space id differs from a
    // core parameter event, so the adapter must check it.
    foreign.header = { sizeof (foreign), 0, (uint16_t) (CLAP_CORE_EVENT_SPACE_ID + 1), CLAP_EVENT_PARAM_VALUE, 0 };
    foreign.param_id = instance->idOf ("Enabled");
    foreign.value = 0.0;
    events.addRaw (foreign.header);
    OutputEvents echoed;
    // flush applies events outside process; the output list collects whatever the adapter would
    // send back.
    instance->flush (&events, &echoed);

    EXPECT_NEAR (instance->value (gain), -6.0, 1e-4);
    EXPECT_NEAR (instance->value (mode), 2.0, 1e-6);
    // Steps keeps its default 3 because the NaN event was dropped.
    EXPECT_NEAR (instance->value (instance->idOf ("Steps")), 3.0, 1e-6);
    EXPECT_NEAR (instance->value (instance->idOf ("Enabled")), 1.0, 1e-6) << "only core events are parameter values";
    EXPECT_TRUE (echoed.received.empty()) << "host changes must not come back as user edits";
    // Values that came from the host must not trigger a flush request back to it.
    EXPECT_EQ (host.flushRequests.load(), 0);

    // In process the new value applies to the very block it arrives with.
    ASSERT_TRUE (instance->activate (48000.0, 64));
    ASSERT_TRUE (instance->startProcessing());
    // One 64-frame block with the left input at 1.0 and a -20 dB Gain event at the start.
    StereoBlock block (64);
    std::fill (block.in[0].begin(), block.in[0].end(), 1.0f);
    InputEvents blockEvents;
    blockEvents.addParamValue (gain, -20.0);
    OutputEvents out;
    EXPECT_EQ (block.run (*instance, nullptr, &blockEvents, &out), CLAP_PROCESS_CONTINUE);
    // -20 dB is a factor of 10^(-20/20) = 0.1, so frame 10 of this same block already shows the
    // new Gain.
    EXPECT_NEAR (block.out[0][10], 0.1f, 1e-4);
    EXPECT_TRUE (out.received.empty());
}

TEST_F (AdapterTest, StateRoundTripsThroughPartialStreams)
{
    InputEvents events;
    events.addParamValue (instance->idOf ("Gain"), 4.2);
    events.addParamValue (instance->idOf ("Mode"), 1.0);
    instance->flush (&events, nullptr);

    // One unlimited chunk, then 1 and 7 bytes per stream call, so save and load must loop over
    // partial transfers.
    for (uint64_t chunk : { (uint64_t) UINT64_MAX, (uint64_t) 1, (uint64_t) 7 })
    {
        SCOPED_TRACE (chunk);
        std::vector<uint8_t> saved;
        ASSERT_TRUE (instance->saveState (saved, chunk));
        ASSERT_GT (saved.size(), 16u);

        TestHost otherHost;
        PluginInstance other (*library, otherHost, kTestId);
        // A fresh instance starts at Gain 0, so reading 4.2 after the load shows the load applied.
        EXPECT_NEAR (other.value (other.idOf ("Gain")), 0.0, 1e-6);
        ASSERT_TRUE (other.loadState (saved, chunk));
        EXPECT_NEAR (other.value (other.idOf ("Gain")), 4.2, 1e-4);
        EXPECT_NEAR (other.value (other.idOf ("Mode")), 1.0, 1e-6);
        EXPECT_GE (otherHost.rescans.load(), 1) << "the host must re-read values after a load";
        // The rescan must include values, not only some other flag.
        EXPECT_NE (otherHost.rescanFlags.load() & CLAP_PARAM_RESCAN_VALUES, 0);
    }
}

TEST_F (AdapterTest, BrokenStreamsFailWithoutChangingState)
{
    std::vector<uint8_t> good;
    ASSERT_TRUE (instance->saveState (good));
    const auto* state = instance->ext<clap_plugin_state_t> (CLAP_EXT_STATE);

    OutputStream failingOut (16, 32);
    EXPECT_FALSE (state->save (instance->plugin, &failingOut.stream));

    OutputStream stuckOut (0);   // accepts nothing, forever
    EXPECT_FALSE (state->save (instance->plugin, &stuckOut.stream));
    // A stream that keeps accepting zero bytes must end the save within a few calls rather than
    // loop forever.
    EXPECT_LT (stuckOut.calls, 10);

    InputEvents events;
    events.addParamValue (instance->idOf ("Gain"), -9.0);
    // Gain is moved to -9 after good was saved, so every failed load below must leave -9 in place,
    // as the last check confirms.
    instance->flush (&events, nullptr);

    // The good bytes through a failing stream, and an empty stream, must both make load fail.
    InputStream failingIn (good, 16, 32);
    EXPECT_FALSE (state->load (instance->plugin, &failingIn.stream));
    InputStream empty ({});
    EXPECT_FALSE (state->load (instance->plugin, &empty.stream));
    // A stream that claims once to have read more than it was asked for, then ends.
    int boasts = 0;
    clap_istream_t boastful {};
    boastful.ctx = &boasts;
    // The first read fills the buffer and reports size + 1 bytes, more than asked; later reads
    // report the end. Trusting that count would read past the data, so load must fail.
    boastful.read = [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
    {
        if ((*static_cast<int*> (s->ctx))++ > 0)
            return 0;
        std::memset (buffer, 0x5a, (size_t) size);
        return (int64_t) size + 1;
    };
    EXPECT_FALSE (state->load (instance->plugin, &boastful));
    // 300 bytes of 0x5a read without error, so load succeeds; the processor does not take them as
    // values, and Gain stays -9.
    InputStream garbage (std::vector<uint8_t> (300, 0x5a));
    EXPECT_TRUE (state->load (instance->plugin, &garbage.stream));   // read fine; the processor ignores it
    EXPECT_NEAR (instance->value (instance->idOf ("Gain")), -9.0, 1e-4);
}

TEST_F (AdapterTest, LatencyChangeAtActivationReachesTheHost)
{
    // Before any activation the plugin reports 100 samples.
    EXPECT_EQ (instance->latency(), 100u);

    struct Row { uint32_t block; uint32_t latency; int notificationsAfter; };
    // Latency is four times the block size (256 gives 1024); activating again at the same size
    // sends no new notification, so the second row still counts 1.
    const Row rows[] = { { 256, 1024, 1 }, { 256, 1024, 1 }, { 64, 256, 2 }, { 512, 2048, 3 } };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.block);
        ASSERT_TRUE (instance->activate (48000.0, r.block));
        EXPECT_EQ (instance->latency(), r.latency);
        EXPECT_EQ (host.latencyChanged.load(), r.notificationsAfter);
        instance->deactivate();
    }
    // Latency changes reported during activation never need a restart request.
    EXPECT_EQ (host.restartRequests.load(), 0);
}

TEST_F (AdapterTest, LatencyChangeWhileActiveAsksForOneRestart)
{
    ASSERT_TRUE (instance->activate (48000.0, 128));
    ASSERT_TRUE (instance->startProcessing());
    const auto notifiedAtActivation = host.latencyChanged.load();

    InputEvents events;
    // Steps 10 changes the latency while processing; the host cannot be told directly then, so
    // across these six blocks the adapter must ask for exactly one restart.
    events.addParamValue (instance->idOf ("Steps"), 10.0);
    StereoBlock block (128);
    block.run (*instance, nullptr, &events);
    for (int i = 0; i < 5; ++i)
        block.run (*instance, nullptr);

    EXPECT_EQ (host.restartRequests.load(), 1);
    EXPECT_EQ (host.latencyChanged.load(), notifiedAtActivation) << "not allowed while active";

    // The host restarts. Activating at another block size gives a latency the host has not
    // heard of, announced during activation; the unannounced 519 never needs announcing.
    instance->stopProcessing();
    instance->deactivate();
    // Once deactivated, the plugin reports the 519 it reached while active.
    EXPECT_EQ (instance->latency(), 519u);
    ASSERT_TRUE (instance->activate (48000.0, 128));
    // Back to 512, the value the host already heard at the first activation, so no notification;
    // 256 then gives a new value and exactly one.
    EXPECT_EQ (instance->latency(), 512u);
    EXPECT_EQ (host.latencyChanged.load(), notifiedAtActivation);
    instance->deactivate();
    ASSERT_TRUE (instance->activate (48000.0, 256));
    EXPECT_EQ (host.latencyChanged.load(), notifiedAtActivation + 1);
    EXPECT_EQ (host.restartRequests.load(), 1);
}

TEST_F (AdapterTest, TransportBecomesThePlayHead)
{
    // Several rates, block sizes and tempos, including an hour in at 44.1 kHz and about 1400
    // seconds in at 88.2 kHz; each must reach the play head as the same sample position and tempo.
    struct Row { double rate; int64_t position; uint32_t block; double bpm; };
    const Row rows[] = {
        { 48000.0, 0, 256, 120.0 },
        { 48000.0, 1234567, 256, 97.5 },
        { 44100.0, 44100LL * 3600, 512, 140.0 },   // an hour in
        { 96000.0, 7, 64, 60.0 },
        { 88200.0, 123456789, 128, 174.0 },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (std::to_string (r.rate) + " @" + std::to_string (r.position));
        ASSERT_TRUE (instance->activate (r.rate, r.block));
        StereoBlock block (r.block);
        const auto transport = playingTransport (r.position, r.rate, r.bpm);
        ASSERT_EQ (block.run (*instance, &transport), CLAP_PROCESS_CONTINUE);
        // These attributes are what the test processor recorded from its play head during the
        // block.
        EXPECT_EQ (attribute ("lastPosition"), std::to_string (r.position));
        EXPECT_EQ (attribute ("lastPlaying"), "1");
        EXPECT_NEAR (std::stod (attribute ("lastBpm")), r.bpm, 1e-9);
        instance->deactivate();
    }

    // A free-running host (no transport), and a stopped one without a seconds timeline.
    ASSERT_TRUE (instance->activate (48000.0, 64));
    StereoBlock block (64);
    block.run (*instance, nullptr);
    // Without a transport the position reads -1 and playing 0.
    EXPECT_EQ (attribute ("lastPosition"), "-1");
    EXPECT_EQ (attribute ("lastPlaying"), "0");

    auto stopped = playingTransport (4800, 48000.0);
    // With neither the playing flag nor the seconds timeline, the position again reads -1.
    stopped.flags &= ~(uint32_t) (CLAP_TRANSPORT_IS_PLAYING | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE);
    block.run (*instance, &stopped);
    EXPECT_EQ (attribute ("lastPosition"), "-1");
    EXPECT_EQ (attribute ("lastPlaying"), "0");
}

TEST_F (AdapterTest, OversizedHostBlocksAreSlicedWithAdvancingPositions)
{
    ASSERT_TRUE (instance->activate (48000.0, 64));
    // A 200-frame host block against a maximum of 64 set at activation: 64 + 64 + 64 + 8 makes
    // four processor blocks, the last of 8 frames, starting at 1000 + 192 = 1192.
    StereoBlock block (200);
    for (auto& s : block.in[1]) s = 0.5f;
    const auto transport = playingTransport (1000, 48000.0);
    ASSERT_EQ (block.run (*instance, &transport), CLAP_PROCESS_CONTINUE);

    EXPECT_EQ (attribute ("blocks"), "4");
    EXPECT_EQ (attribute ("lastBlockSize"), "8");
    EXPECT_EQ (attribute ("lastPosition"), "1192");
    // The right input's 0.5 reaches the last output frame, so the final 8-frame slice is written
    // back too.
    EXPECT_FLOAT_EQ (block.out[1][199], 0.5f);
}

TEST_F (AdapterTest, AudioPortsAndMonoConfiguration)
{
    const auto* ports = instance->ext<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    const auto* configs = instance->ext<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    ASSERT_NE (ports, nullptr);
    ASSERT_NE (configs, nullptr);

    for (bool isInput : { true, false })
    {
        // Exactly one stereo main port each way, and no second port.
        ASSERT_EQ (ports->count (instance->plugin, isInput), 1u);
        clap_audio_port_info_t info {};
        ASSERT_TRUE (ports->get (instance->plugin, 0, isInput, &info));
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_NE (info.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
        EXPECT_EQ (info.in_place_pair, 0u);
        EXPECT_FALSE (ports->get (instance->plugin, 1, isInput, &info));
    }

    // Two configurations, of which index 1 is mono in and out.
    ASSERT_EQ (configs->count (instance->plugin), 2u);
    clap_audio_ports_config_t mono {};
    ASSERT_TRUE (configs->get (instance->plugin, 1, &mono));
    EXPECT_EQ (mono.main_input_channel_count, 1u);
    EXPECT_EQ (mono.main_output_channel_count, 1u);
    EXPECT_STREQ (mono.main_input_port_type, CLAP_PORT_MONO);
    EXPECT_STREQ (mono.main_output_port_type, CLAP_PORT_MONO);
    // An unknown configuration id is refused.
    EXPECT_FALSE (configs->select (instance->plugin, 77));

    // Selecting mono changes what the ports extension reports for the output.
    ASSERT_TRUE (configs->select (instance->plugin, mono.id));
    clap_audio_port_info_t info {};
    ASSERT_TRUE (ports->get (instance->plugin, 0, false, &info));
    EXPECT_EQ (info.channel_count, 1u);
    EXPECT_STREQ (info.port_type, CLAP_PORT_MONO);

    ASSERT_TRUE (instance->activate (48000.0, 32));
    EXPECT_FALSE (configs->select (instance->plugin, 0)) << "layouts only change while inactive";
    // A 0.25 input must pass unchanged to the last frame, and the processor must record one
    // channel.
    StereoBlock block (32, 1);
    for (auto& s : block.in[0]) s = 0.25f;
    ASSERT_EQ (block.run (*instance, nullptr), CLAP_PROCESS_CONTINUE);
    EXPECT_FLOAT_EQ (block.out[0][31], 0.25f);
    EXPECT_EQ (attribute ("lastChannels"), "1");
}

TEST_F (AdapterTest, LegalCallOrdersDoNotCrash)
{
    auto* p = instance->plugin;
    StereoBlock block (32);

    // Before activation processing is refused; after it, even without start_processing, it works.
    EXPECT_EQ (block.run (*instance, nullptr), CLAP_PROCESS_ERROR);
    // start_processing is refused too, and reset and deactivate on an inactive plugin must be
    // tolerated.
    EXPECT_FALSE (p->start_processing (p));
    p->reset (p);
    p->deactivate (p);

    // Three full cycles, each processing once before start_processing and again after a reset.
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE (instance->activate (48000.0, 32));
        EXPECT_EQ (block.run (*instance, nullptr), CLAP_PROCESS_CONTINUE);
        ASSERT_TRUE (instance->startProcessing());
        p->reset (p);
        EXPECT_EQ (block.run (*instance, nullptr), CLAP_PROCESS_CONTINUE);
        instance->stopProcessing();
        instance->deactivate();
    }

    // A zero sample rate or a zero maximum frame count is refused.
    EXPECT_FALSE (p->activate (p, 0.0, 1, 32));
    EXPECT_FALSE (p->activate (p, 48000.0, 1, 0));

    // Activating twice in a row, then destroying while active and processing.
    ASSERT_TRUE (instance->activate (44100.0, 16));
    ASSERT_TRUE (instance->activate (48000.0, 32));
    ASSERT_TRUE (instance->startProcessing());
    EXPECT_EQ (p->get_extension (p, "clap.no-such-extension"), nullptr);
    // The wrapper's flags are cleared so that resetting it destroys the plugin while it is still
    // active and processing.
    instance->processing = false;
    instance->active = false;
    instance.reset();

    // Destroyed without init.
    TestHost other;
    // Created straight from the factory and destroyed without init.
    const auto* raw = library->factory->create_plugin (library->factory, other.host(), kTestId);
    ASSERT_NE (raw, nullptr);
    raw->destroy (raw);
}

// Buffers as hosts hand them: a channel without data reads as silence (not as whatever the
// previous block left), an output channel the processor does not have is cleared, and the
// outputs are never marked constant.
TEST_F (AdapterTest, MissingAndExtraChannelsAreSilenceAndOutputsAreNotConstant)
{
    const auto* configs = instance->ext<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    ASSERT_NE (configs, nullptr);

    struct Row { const char* name; bool mono; };
    for (const auto& row : { Row { "stereo, right input without data", false }, Row { "mono, two output channels", true } })
    {
        SCOPED_TRACE (row.name);
        ASSERT_TRUE (configs->select (instance->plugin, row.mono ? 1 : 0));
        ASSERT_TRUE (instance->activate (48000.0, 32));

        // A loud block of 0.5 on every input runs first, so data left from it would show in the
        // next block.
        StereoBlock loud (32);
        for (auto& channel : loud.in)
            std::fill (channel.begin(), channel.end(), 0.5f);
        ASSERT_EQ (loud.run (*instance, nullptr), CLAP_PROCESS_CONTINUE);

        StereoBlock block (32);
        // Outputs pre-filled with 9 and a full constant mask: the adapter must clear every output
        // channel and the mask.
        for (auto& channel : block.out)
            std::fill (channel.begin(), channel.end(), 9.0f);
        // In stereo the right input has no data; in mono both input pointers are set, but the
        // second output channel has no processor channel behind it.
        float* inputs[2] = { block.in[0].data(), row.mono ? block.in[1].data() : nullptr };
        clap_audio_buffer_t input {}, output {};
        input.data32 = inputs;
        input.channel_count = 2;
        output.data32 = block.outPtrs.data();
        output.channel_count = 2;
        output.constant_mask = ~0ull;

        clap_process_t p {};
        // steady_time -1 marks no steady time; there is no transport and the event lists are
        // empty.
        p.steady_time = -1;
        p.frames_count = 32;
        p.audio_inputs = &input;
        p.audio_outputs = &output;
        p.audio_inputs_count = 1;
        p.audio_outputs_count = 1;
        InputEvents none;
        OutputEvents out;
        p.in_events = none.list();
        p.out_events = out.list();
        ASSERT_EQ (instance->process (p), CLAP_PROCESS_CONTINUE);

        EXPECT_EQ (output.constant_mask, 0u);
        // Every sample of both outputs must be exactly 0, neither the 9 written before nor the
        // loud block's 0.5.
        for (size_t c = 0; c < 2; ++c)
            for (float s : block.out[c])
                ASSERT_EQ (s, 0.0f) << "channel " << c;
        instance->deactivate();
    }
}
