// Hosts get the call order and the numbers wrong. Whatever a host does through the CLAP
// interface — processing before activation or before start_processing, blocks longer than
// announced or empty, odd sample rates, non-finite or denormal input, a transport that jumps
// around, parameter values far outside their ranges — a Sum and a Send on one Bus never
// crash and never output a non-finite sample, and once the host behaves again the track's
// audio comes back.

#include "tests/support/HostileInput.h"
#include "PluginRig.h"
#include "tests/plugin/ClapTestSupport.h"

#include <cctype>
#include <functional>
#include <limits>

using namespace reliability;
using zqrtest::Input;
using zqrtest::inputSample;

namespace
{
constexpr double kRate = 48000.0;
constexpr uint32_t kMaxFrames = 256;


class Group
{
public:
    explicit Group (Plugins& libs) : sum (libs.sum), send (libs.send) {}

    bool ok() const { return sum.plugin->ok() && send.plugin->ok(); }

    // Stops processing and deactivates each instance before activating it again, so any scenario
    // can call this at any point. It also records the rate that play stamps into its transports.
    void activate (double rate, uint32_t maxFrames)
    {
        for (auto* i : { &sum, &send })
        {
            if (i->plugin->processing)
                i->plugin->stopProcessing();
            if (i->plugin->active)
                i->plugin->deactivate();
            i->plugin->activate (rate, maxFrames);
        }
        sampleRate = rate;
    }

    // Only instances that are active and not yet processing get start_processing. An instance
    // whose activation did not take, for example at sample rate 0, is left unstarted rather than
    // forced.
    void start()
    {
        for (auto* i : { &sum, &send })
            if (i->plugin->active && ! i->plugin->processing)
                i->plugin->startProcessing();
    }

    // One block through the Sum, then the Send, as one host block for both tracks.
    void block (uint32_t frames, Input kind, const clap_event_transport_t* transport,
                const zqrtest::InputEvents* events = nullptr)
    {
        ++blocks;
        for (auto* i : { &sum, &send })
        {
            // Buffers hold at least one frame, so even a zero-length block hands the plug-in real
            // pointers. out starts as a copy of in, giving it the same shape.
            std::vector<std::vector<float>> in (2, std::vector<float> (std::max (frames, 1u))), out = in;
            for (int ch = 0; ch < 2; ++ch)
                for (uint32_t k = 0; k < frames; ++k)
                {
                    // Input is indexed by inputClock, which advances only after both instances
                    // ran. The Sum and the Send therefore see the same samples within a block, and
                    // the signal continues across blocks.
                    in[(size_t) ch][k] = inputSample (kind, inputClock + k, ch);
                    out[(size_t) ch][k] = 0.0f;
                }
            float* inPtrs[2] = { in[0].data(), in[1].data() };
            float* outPtrs[2] = { out[0].data(), out[1].data() };
            i->plugin->process (inPtrs, outPtrs, 2, frames, transport, events);

            // The whole buffer is checked, including the spare zeroed frame of a zero-length
            // block. A failing block is counted once per instance and named in offenders.
            if (! allFinite (out))
            {
                ++nonFiniteBlocks;
                offenders += i == &sum ? "Sum " : "Send ";
            }
            // Only the Send's output is kept; sendOutputRms measures this last block alone.
            if (i == &send)
                lastSendOut = out;
        }
        inputClock += frames;
    }

    // Consecutive well-formed blocks from `position`.
    void play (int64_t& position, int count, uint32_t frames = kMaxFrames, Input kind = Input::sine)
    {
        // position belongs to the caller, so consecutive play calls continue the transport where
        // the previous one stopped. Each block is stamped with the rate of the last activate call.
        for (int b = 0; b < count; ++b)
        {
            const auto t = zqrtest::playingTransport (position, sampleRate);
            block (frames, kind, &t);
            position += frames;
        }
    }

    double sendOutputRms() const { return zqrtest::stereoRms (lastSendOut); }

    Instance sum, send;
    double sampleRate = kRate;
    int blocks = 0, nonFiniteBlocks = 0;
    std::string offenders;
    int64_t inputClock = 0;
    std::vector<std::vector<float>> lastSendOut;
};

// Every parameter of one instance set far outside its range, through process events.
zqrtest::InputEvents wildParameterEvents (const Instance& instance)
{
    // Non-finite values, huge magnitudes and a negative value. Each parameter also gets one step
    // past each end of its own range.
    const double wild[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), 1.0e12, -1.0e12, -1.0, 1.0e300 };
    zqrtest::InputEvents events;
    uint32_t time = 0;
    for (const auto& info : instance.plugin->paramInfos())
    {
        for (double v : wild)
            events.addParamValue (info.id, v, time);
        events.addParamValue (info.id, info.max_value + 1.0, time);
        events.addParamValue (info.id, info.min_value - 1.0, time);
        // Successive parameters land at different offsets inside a 256-frame block: 0, 13, 26 …
        // 247, then 260 % 256 = 4.
        time = (time + 13) % kMaxFrames;
    }
    // An unknown id must be ignored like any other event.
    events.addParamValue (0x7fff1234u, 0.5, 0);   // an id the plug-in never announced
    return events;
}

struct Misbehaviour
{
    const char* name;
    std::function<void (Group&)> run;
    bool expectAudioBack = true;   // false where the scenario's own settings may silence the track
};

const Misbehaviour kCases[] = {
    { "process before activate", [] (Group& g) {
          // Blocks run straight away, with no activate or start call from the Group.
          const auto t = zqrtest::playingTransport (0, kRate);
          for (int b = 0; b < 4; ++b)
              g.block (kMaxFrames, Input::sine, &t);
      } },
    { "process before start_processing", [] (Group& g) {
          g.activate (kRate, kMaxFrames);
          int64_t pos = 0;
          g.play (pos, 8);
      } },
    { "blocks longer than announced", [] (Group& g) {
          g.activate (kRate, kMaxFrames);
          g.start();
          int64_t pos = 0;
          for (uint32_t frames : { 1024u, 4096u, 257u, 8192u, 256u, 3000u })
              g.play (pos, 2, frames);
      } },
    { "zero-length blocks", [] (Group& g) {
          g.activate (kRate, kMaxFrames);
          g.start();
          int64_t pos = 0;
          for (int b = 0; b < 20; ++b)
              g.play (pos, 1, (b % 2) == 0 ? 0u : kMaxFrames);
      } },
    { "sample rate 0", [] (Group& g) {
          // Rate 0 also reaches play, whose transports are built with sampleRate 0.
          g.activate (0.0, kMaxFrames);
          g.start();
          for (int b = 0; b < 10; ++b)
              g.block (kMaxFrames, Input::sine, nullptr);
          int64_t pos = 0;
          g.play (pos, 10);
      } },
    { "sample rate 8000", [] (Group& g) {
          // The announced maximum of 64 frames matches the blocks that follow.
          g.activate (8000.0, 64);
          g.start();
          int64_t pos = 0;
          g.play (pos, 200, 64);
      } },
    { "sample rate 384000", [] (Group& g) {
          g.activate (384000.0, 4096);
          g.start();
          int64_t pos = 0;
          g.play (pos, 60, 4096);
      } },
    { "NaN input", [] (Group& g) {
          g.activate (kRate, kMaxFrames);
          g.start();
          int64_t pos = 0;
          g.play (pos, 12);
          g.play (pos, 30, kMaxFrames, Input::nan);
          g.play (pos, 30, kMaxFrames, Input::mixed);
      } },
    { "infinite input", [] (Group& g) {
          g.activate (kRate, kMaxFrames);
          g.start();
          int64_t pos = 0;
          g.play (pos, 12);
          g.play (pos, 30, kMaxFrames, Input::inf);
      } },
    { "denormal input", [] (Group& g) {
          g.activate (kRate, kMaxFrames);
          g.start();
          int64_t pos = 0;
          g.play (pos, 40, kMaxFrames, Input::denormal);
      } },
    { "transport jumping back and forth", [] (Group& g) {
          g.activate (kRate, kMaxFrames);
          g.start();
          // Three blocks start at each position, among them a negative one and 2^40. The copy p
          // keeps the list's values unchanged.
          for (int64_t pos : { (int64_t) 0, (int64_t) 48000000, (int64_t) 256, (int64_t) -96000, (int64_t) 1 << 40,
                               (int64_t) 100, (int64_t) 65536 - 128, (int64_t) 0, (int64_t) 1 << 31 })
          {
              int64_t p = pos;
              g.play (p, 3);
          }
      } },
    { "no transport, stopped transport", [] (Group& g) {
          g.activate (kRate, kMaxFrames);
          g.start();
          int64_t pos = 0;
          for (int b = 0; b < 30; ++b)
          {
              auto t = zqrtest::playingTransport (pos, kRate);
              // The pattern repeats every three blocks: b = 0 has no transport, b = 1 a stopped
              // one, b = 2 a playing one.
              if (b % 3 == 1)
                  t.flags &= ~(uint32_t) CLAP_TRANSPORT_IS_PLAYING;
              g.block (kMaxFrames, Input::sine, b % 3 == 0 ? nullptr : &t);
              pos += kMaxFrames;
          }
      } },
    { "out-of-range parameter events", [] (Group& g) {
          g.activate (kRate, kMaxFrames);
          g.start();
          const auto sumEvents = wildParameterEvents (g.sum), sendEvents = wildParameterEvents (g.send);
          int64_t pos = 0;
          for (int b = 0; b < 20; ++b)
          {
              const auto t = zqrtest::playingTransport (pos, kRate);
              // The same event list goes to both instances of a block. On even blocks the Send
              // therefore also receives the Sum's parameter ids, and on odd blocks the reverse.
              g.block (kMaxFrames, Input::sine, &t, (b % 2) == 0 ? &sumEvents : &sendEvents);
              pos += kMaxFrames;
          }
          zqrtest::OutputEvents out;
          // Flushing outside process must reach the same values; the output events are not
          // inspected.
          g.sum.plugin->flush (&sumEvents, &out);
          g.send.plugin->flush (&sendEvents, &out);
          for (auto* instance : { &g.sum, &g.send })
              for (const auto& info : instance->plugin->paramInfos())
              {
                  // After all of this, every announced parameter must read finite and inside its
                  // announced range.
                  const double v = instance->plugin->value (info.id);
                  EXPECT_TRUE (std::isfinite (v) && v >= info.min_value && v <= info.max_value)
                      << "parameter " << info.name << " reads " << v;
              }
          // With clamped values the track may legitimately stay silent, hence expectAudioBack is
          // false for this case.
          g.play (pos, 20);
      },
      false },
};

// The plug-ins are loaded once per suite and shared by every scenario. Each test builds a fresh
// Group of instances from them.
class HostMisbehaviour : public ::testing::TestWithParam<Misbehaviour>
{
protected:
    static void SetUpTestSuite()
    {
        useQuietHome ("misbehaviour");
        libs = new Plugins();
    }
    static void TearDownTestSuite() { delete libs; libs = nullptr; }
    static Plugins* libs;
};

Plugins* HostMisbehaviour::libs = nullptr;

TEST_P (HostMisbehaviour, NoCrashNoNonFiniteOutputAndAudioComesBack)
{
    // Loading failures are reported with both libraries' error text.
    ASSERT_TRUE (libs->sum.ok() && libs->send.ok()) << libs->sum.error << libs->send.error;
    const auto& scenario = GetParam();
    Group g (*libs);
    ASSERT_TRUE (g.ok());

    scenario.run (g);
    // offenders is cut to 60 characters to keep the message short.
    EXPECT_EQ (g.nonFiniteBlocks, 0) << "during: " << scenario.name << ", from: " << g.offenders.substr (0, 60);

    // The host comes to its senses: a normal activation and a few seconds of music.
    g.activate (kRate, kMaxFrames);
    // After the reactivation above, both instances are started again, whatever state the scenario
    // left them in.
    g.start();
    // Playback restarts far from any position a scenario used.
    int64_t pos = 1000000;
    // Counters are reset so the next check covers only the recovery: 200 blocks of 256 frames,
    // which is 51200 frames or about 1.07 s at 48 kHz.
    g.nonFiniteBlocks = 0;
    g.offenders.clear();
    g.play (pos, 200);
    EXPECT_EQ (g.nonFiniteBlocks, 0) << "after: " << scenario.name << ", from: " << g.offenders.substr (0, 60);
    // Only the final Send block's RMS is compared, against 0.05.
    if (scenario.expectAudioBack)
        EXPECT_GT (g.sendOutputRms(), 0.05) << "the Send's track stayed silent after: " << scenario.name;
}

// Each test takes its name from its scenario, with every non-alphanumeric character turned into
// '_'. For example, "sample rate 0" becomes sample_rate_0, a name gtest accepts.
INSTANTIATE_TEST_SUITE_P (Cases, HostMisbehaviour, ::testing::ValuesIn (kCases),
                          [] (const ::testing::TestParamInfo<Misbehaviour>& info)
                          {
                              std::string name;
                              // The cast keeps isalnum defined for bytes above 127.
                              for (const char* c = info.param.name; *c != '\0'; ++c)
                                  name += std::isalnum ((unsigned char) *c) ? *c : '_';
                              return name;
                          });
} // namespace
