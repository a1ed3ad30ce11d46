// Hosts get the call order and the numbers wrong in every format. Whatever an LV2 or VST3
// host does that its interface lets it do — processing before activation, blocks longer than
// announced or empty, odd sample rates, non-finite or denormal input, a transport that jumps,
// stops or is missing, parameter values far outside their ranges — a Sum and a Send of that
// format on one Bus never crash and never output a non-finite sample, and once the host
// behaves again the track's audio comes back.

#include "tests/support/HostileInput.h"
#include "tests/formats/host/Lv2TestHost.h"
#include "tools/vst3-host/Vst3TestHost.h"
#include "tests/plugin/GroupScenario.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <map>

using namespace zqrtest;

namespace
{
constexpr double kRate = 48000.0;
// The block bound every scenario announces by default; the recovery phase also returns to it and
// to kRate.
constexpr int32_t kMaxFrames = 256;

enum class Format { vst3, lv2 };
// none means no transport at all; VST3 then processes with no context, and LV2 treats none like
// stopped because it passes only whether the transport is playing.
enum class Transport { playing, stopped, none };

const double kWildValues[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(), 1.0e12, -1.0e12, -1.0, 2.0, 1.0e300 };

Vst3Module& vst3Module (const std::string& bundle)
{
    // One module per bundle path for the whole test program, created on first request, so every
    // Vst3Track of a bundle shares it and it lives until exit.
    static std::map<std::string, std::unique_ptr<Vst3Module>> modules;
    auto& m = modules[bundle];
    if (m == nullptr)
        m = std::make_unique<Vst3Module> (bundle);
    return *m;
}

// The value a saved state holds for a parameter: <PARAM id="ID" value="..."/>.
std::string savedValue (const std::string& state, const std::string& parameterId)
{
    // Matches the first occurrence only; if no closing quote follows, find gives npos and substr
    // returns the rest of the state. For example, id="x" value="4.0" gives "4.0".
    const auto key = "id=\"" + parameterId + "\" value=\"";
    const auto at = state.find (key);
    if (at == std::string::npos)
        return {};
    const auto start = at + key.size();
    return state.substr (start, state.find ('"', start) - start);
}

// One instance through its format's interface.
class Track
{
public:
    explicit Track (const std::string& bundleDir) : bundle (bundleDir), ranges (bundleDir) {}
    virtual ~Track() = default;

    virtual bool ok() const = 0;
    // start false: a VST3 instance left active but never told to start processing.
    virtual void activate (double rate, int32_t maxFrames, bool start) = 0;
    virtual void process (const float* const* in, float* const* out, int32_t frames, int64_t position,
                          Transport transport, bool wildParameters) = 0;
    virtual std::string savedState() = 0;

    // Parameters the saved state holds outside their ranges or not at all, empty when none.
    std::string parametersOutOfRange()
    {
        const auto state = savedState();
        std::string report;
        for (const auto& p : ranges.params)
        {
            const auto text = savedValue (state, p.id);
            // A missing value becomes NaN, which fails the isfinite check and is reported as
            // <missing>.
            const double v = text.empty() ? std::numeric_limits<double>::quiet_NaN() : std::strtod (text.c_str(), nullptr);
            // Ranges are floats in the plug-in and decimals in the TTL: allow the difference.
            const double slack = 1.0e-6 * std::max ({ 1.0, std::abs (p.minimum), std::abs (p.maximum) });
            if (! (std::isfinite (v) && v >= p.minimum - slack && v <= p.maximum + slack))
                report += p.id + "=" + (text.empty() ? "<missing>" : text) + " ";
        }
        return report;
    }

protected:
    const std::string bundle;
    const Lv2Bundle ranges;   // the parameters' IDs and plain ranges, the same in every format
};

class Vst3Track : public Track
{
public:
    explicit Vst3Track (const std::string& bundleDir) : Track (bundleDir), instance (vst3Module (bundleDir)) {}

    bool ok() const override { return instance.ok(); }

    void activate (double rate, int32_t maxFrames, bool start) override
    {
        // Deactivates first, so that each call, including the recovery activation after a
        // scenario, is a full deactivate and activate cycle at the new rate.
        instance.deactivate();
        rateNow = rate;
        instance.activate (rate, maxFrames, start);
    }

    void process (const float* const* in, float* const* out, int32_t frames, int64_t position, Transport transport,
                  bool wildParameters) override
    {
        if (transport == Transport::none)
        {
            // Neither position nor play state reaches the plug-in, and wild parameter changes are
            // not sent in this case.
            instance.processWithoutContext (in, out, frames);
            return;
        }
        std::vector<std::pair<uint32_t, double>> changes;
        if (wildParameters)
        {
            // In one block, each parameter gets all eight wild values in the order listed, so the
            // last one it receives is 1.0e300.
            for (const auto& p : instance.params())
                for (double v : kWildValues)
                    changes.emplace_back (p.id, v);
            changes.emplace_back (0x7fff1234u, 0.5);   // an ID the plug-in never announced
        }
        instance.process (in, out, frames, position, transport == Transport::playing, changes);
    }

    std::string savedState() override
    {
        std::vector<uint8_t> bytes;
        instance.saveState (bytes);
        // The state bytes are taken as text so that savedValue can search them.
        return { bytes.begin(), bytes.end() };
    }

private:
    Vst3Instance instance;
    double rateNow = 0.0;
};

// An LV2 host fixes the sample rate and block bound at instantiation: a new rate or bound is a
// new instance, anything else keeps the one it has.
class Lv2Track : public Track
{
public:
    // Created already active at kRate and kMaxFrames, which is why "process before activate" runs
    // only for VST3.
    explicit Lv2Track (const std::string& bundleDir) : Track (bundleDir) { activate (kRate, kMaxFrames, true); }

    bool ok() const override { return instance != nullptr && instance->ok(); }

    void activate (double rate, int32_t maxFrames, bool) override
    {
        // The start flag is ignored; an unchanged rate and bound keep the current instance and its
        // state.
        if (instance != nullptr && rate == rateNow && maxFrames == framesNow)
            return;
        // The old instance is destroyed before the new one is made, so at most one exists at a
        // time.
        instance.reset();
        instance = std::make_unique<Lv2Instance> (bundle, rate, maxFrames, false);
        rateNow = rate;
        framesNow = maxFrames;
    }

    void process (const float* const* in, float* const* out, int32_t frames, int64_t position, Transport transport,
                  bool wildParameters) override
    {
        std::vector<std::pair<std::string, float>> changes;
        if (wildParameters)
        {
            for (const auto& p : ranges.params)
            {
                for (double v : kWildValues)
                    changes.emplace_back (p.id, (float) v);
                // Beyond the wild values, each parameter also gets one unit above its plain
                // maximum and one below its plain minimum.
                changes.emplace_back (p.id, (float) (p.maximum + 1.0));
                changes.emplace_back (p.id, (float) (p.minimum - 1.0));
            }
            changes.emplace_back ("nosuchparameter", 0.5f);
        }
        instance->process (in, out, (uint32_t) frames, position, transport == Transport::playing, changes);
    }

    std::string savedState() override
    {
        // The state string is stored base64-encoded under this key; if the key is absent the
        // result is empty, and every parameter then reports as missing.
        const auto state = instance->saveState();
        const auto it = state.find (ranges.uri + ":StateString");
        if (it == state.end())
            return {};
        juce::MemoryBlock block;
        block.fromBase64Encoding (juce::String::fromUTF8 (it->second.c_str()));
        return { static_cast<const char*> (block.getData()), block.getSize() };
    }

private:
    std::unique_ptr<Lv2Instance> instance;
    double rateNow = 0.0;
    int32_t framesNow = 0;
};

std::unique_ptr<Track> makeTrack (Format format, const std::string& bundle)
{
    if (format == Format::vst3)
        return std::make_unique<Vst3Track> (bundle);
    return std::make_unique<Lv2Track> (bundle);
}

// A Sum and a Send of one format on Bus 0, run block by block as one host runs both tracks.
class Group
{
public:
    explicit Group (Format format)
        : sum (makeTrack (format, format == Format::vst3 ? ZQR_SUM_VST3 : ZQR_SUM_LV2)),
          send (makeTrack (format, format == Format::vst3 ? ZQR_SEND_VST3 : ZQR_SEND_LV2))
    {
    }

    bool ok() const { return sum->ok() && send->ok(); }

    void activate (double rate, int32_t maxFrames, bool start = true)
    {
        // The Sum is activated before the Send; block runs them in that same order too.
        sum->activate (rate, maxFrames, start);
        send->activate (rate, maxFrames, start);
    }

    void block (int32_t frames, Input kind, int64_t position, Transport transport = Transport::playing, bool wild = false)
    {
        for (auto* track : { sum.get(), send.get() })
        {
            // Buffers hold at least one frame, so data() points at storage even for a zero-length
            // block.
            std::vector<std::vector<float>> in (2, std::vector<float> ((size_t) std::max (frames, 1))), out = in;
            for (int ch = 0; ch < 2; ++ch)
                for (int32_t k = 0; k < frames; ++k)
                {
                    // The input follows inputClock, not the host position, so the music continues
                    // smoothly while the reported transport jumps or stops.
                    in[(size_t) ch][(size_t) k] = inputSample (kind, inputClock + k, ch);
                    out[(size_t) ch][(size_t) k] = 0.0f;
                }
            const float* inPtrs[2] = { in[0].data(), in[1].data() };
            float* outPtrs[2] = { out[0].data(), out[1].data() };
            track->process (inPtrs, outPtrs, frames, position, transport, wild);

            bool finite = true;
            for (int ch = 0; ch < 2; ++ch)
                for (int32_t k = 0; k < frames; ++k)
                    finite = finite && std::isfinite (out[(size_t) ch][(size_t) k]);
            // Counts one entry per offending track per block and names the track; the test's
            // message shows only the first 60 characters.
            if (! finite)
            {
                ++nonFiniteBlocks;
                offenders += track == sum.get() ? "Sum " : "Send ";
            }
            // Only the Send's most recent block is kept, and sendOutputRms reads it.
            if (track == send.get())
                lastSendOut = out;
        }
        inputClock += frames;
    }

    // Consecutive well-formed blocks from `position`.
    void play (int64_t& position, int count, int32_t frames = kMaxFrames, Input kind = Input::sine)
    {
        // Advances the caller's position by frames after each block, so scenarios can keep going
        // from where the last call stopped.
        for (int b = 0; b < count; ++b)
        {
            block (frames, kind, position);
            position += frames;
        }
    }

    double sendOutputRms() const { return zqrtest::stereoRms (lastSendOut); }

    std::unique_ptr<Track> sum, send;
    int nonFiniteBlocks = 0;
    std::string offenders;
    int64_t inputClock = 0;
    std::vector<std::vector<float>> lastSendOut;
};

struct Misbehaviour
{
    const char* name;
    std::function<void (Group&)> run;
    std::vector<Format> formats;   // those whose interface lets a host do it
    bool expectAudioBack = true;   // false where the scenario's own settings may silence the track
};

const std::vector<Format> kBoth { Format::vst3, Format::lv2 };

const Misbehaviour kCases[] = {
    { "process before activate", [] (Group& g) {
          // Every block claims position 0, and no activation comes first.
          for (int b = 0; b < 4; ++b)
              g.block (kMaxFrames, Input::sine, 0);
      }, { Format::vst3 } },   // an LV2 instance is active before a host can run it here
    { "process before start processing", [] (Group& g) {
          g.activate (kRate, kMaxFrames, false);
          int64_t pos = 0;
          g.play (pos, 8);
      }, { Format::vst3 } },
    { "blocks longer than announced", [] (Group& g) {
          g.activate (kRate, kMaxFrames);
          int64_t pos = 0;
          // All of these are longer than the 256 announced except the closing 256, and 257 and
          // 3000 are not powers of two.
          for (int32_t frames : { 1024, 4096, 257, 8192, 256, 3000 })
              g.play (pos, 2, frames);
      }, kBoth },
    { "zero-length blocks", [] (Group& g) {
          g.activate (kRate, kMaxFrames);
          int64_t pos = 0;
          // Empty blocks alternate with full ones, and the position does not advance over the
          // empty ones.
          for (int b = 0; b < 20; ++b)
              g.play (pos, 1, (b % 2) == 0 ? 0 : kMaxFrames);
      }, kBoth },
    { "sample rate 0", [] (Group& g) {
          // A zero rate, then ten stopped blocks at position 0, then ten playing blocks.
          g.activate (0.0, kMaxFrames);
          for (int b = 0; b < 10; ++b)
              g.block (kMaxFrames, Input::sine, 0, Transport::stopped);
          int64_t pos = 0;
          g.play (pos, 10);
      }, kBoth },
    { "sample rate 8000", [] (Group& g) {
          g.activate (8000.0, 64);
          int64_t pos = 0;
          // 200 blocks of 64 make 12800 samples, 1.6 s at 8000 Hz.
          g.play (pos, 200, 64);
      }, kBoth },
    { "sample rate 384000", [] (Group& g) {
          g.activate (384000.0, 4096);
          int64_t pos = 0;
          // 60 blocks of 4096 make 245760 samples, 0.64 s at 384000 Hz.
          g.play (pos, 60, 4096);
      }, kBoth },
    { "NaN input", [] (Group& g) {
          g.activate (kRate, kMaxFrames);
          int64_t pos = 0;
          g.play (pos, 12);
          // Twelve clean blocks come first, so the bad input hits a group that is already running.
          g.play (pos, 30, kMaxFrames, Input::nan);
          g.play (pos, 30, kMaxFrames, Input::mixed);
      }, kBoth },
    { "infinite input", [] (Group& g) {
          g.activate (kRate, kMaxFrames);
          int64_t pos = 0;
          g.play (pos, 12);
          g.play (pos, 30, kMaxFrames, Input::inf);
      }, kBoth },
    { "denormal input", [] (Group& g) {
          g.activate (kRate, kMaxFrames);
          int64_t pos = 0;
          g.play (pos, 40, kMaxFrames, Input::denormal);
      }, kBoth },
    { "transport jumping back and forth", [] (Group& g) {
          g.activate (kRate, kMaxFrames);
          // Includes a negative position, 2^31 and 2^40; each target plays three blocks from its
          // own copy, so the jumps happen between targets.
          for (int64_t pos : { (int64_t) 0, (int64_t) 48000000, (int64_t) 256, (int64_t) -96000, (int64_t) 1 << 40,
                               (int64_t) 100, (int64_t) 65536 - 128, (int64_t) 0, (int64_t) 1 << 31 })
          {
              int64_t p = pos;
              g.play (p, 3);
          }
      }, kBoth },
    { "transport stopping and starting", [] (Group& g) {
          g.activate (kRate, kMaxFrames);
          int64_t pos = 0;
          for (int b = 0; b < 30; ++b)
          {
              // Every third block, starting from the second, is stopped and does not move the
              // position.
              const bool stopped = b % 3 == 1;
              g.block (kMaxFrames, Input::sine, pos, stopped ? Transport::stopped : Transport::playing);
              pos += stopped ? 0 : kMaxFrames;
          }
      }, kBoth },
    { "no transport", [] (Group& g) {
          g.activate (kRate, kMaxFrames);
          int64_t pos = 0;
          for (int b = 0; b < 30; ++b)
          {
              // Blocks with no context alternate with playing ones, while the position keeps
              // advancing.
              g.block (kMaxFrames, Input::sine, pos, b % 2 == 0 ? Transport::none : Transport::playing);
              pos += kMaxFrames;
          }
      }, { Format::vst3 } },   // an LV2 host that never sends a position is the plain case here
    { "out-of-range parameter values", [] (Group& g) {
          g.activate (kRate, kMaxFrames);
          int64_t pos = 0;
          for (int b = 0; b < 20; ++b)
          {
              g.block (kMaxFrames, Input::sine, pos, Transport::playing, true);
              pos += kMaxFrames;
          }
          // After the wild values, each saved state must still hold every parameter inside its
          // range.
          EXPECT_EQ (g.sum->parametersOutOfRange(), "") << "Sum";
          EXPECT_EQ (g.send->parametersOutOfRange(), "") << "Send";
          // Twenty clean blocks after the wild ones, while the non-finite count is still active.
          g.play (pos, 20);
      }, kBoth, false },
};

// One scenario paired with one format whose interface permits it.
struct Cell
{
    const Misbehaviour* row;
    Format format;
};

// Google Test calls this to print a cell in failure messages.
void PrintTo (const Cell& c, std::ostream* os) { *os << c.row->name << (c.format == Format::vst3 ? " (VST3)" : " (LV2)"); }

// One cell per scenario and format, so a VST3-only row gives a single cell.
std::vector<Cell> cells()
{
    std::vector<Cell> out;
    for (const auto& row : kCases)
        for (auto f : row.formats)
            out.push_back ({ &row, f });
    return out;
}

class FormatBadInput : public ::testing::TestWithParam<Cell>
{
protected:
    static void SetUpTestSuite() { group::isolateUserSettings(); }
};
} // namespace

TEST_P (FormatBadInput, NoCrashNoNonFiniteOutputAndAudioComesBack)
{
    const auto& scenario = *GetParam().row;
    Group g (GetParam().format);
    ASSERT_TRUE (g.ok());

    scenario.run (g);
    EXPECT_EQ (g.nonFiniteBlocks, 0) << "during: " << scenario.name << ", from: " << g.offenders.substr (0, 60);

    // The host comes to its senses: a normal activation and a few seconds of music.
    g.activate (kRate, kMaxFrames);
    // Starts far from the positions that scenarios use; the counters are reset so that this check
    // counts only the recovery.
    int64_t pos = 1000000;
    g.nonFiniteBlocks = 0;
    g.offenders.clear();
    g.play (pos, 200);
    EXPECT_EQ (g.nonFiniteBlocks, 0) << "after: " << scenario.name << ", from: " << g.offenders.substr (0, 60);
    // Measured on the Send's last block only.
    if (scenario.expectAudioBack)
        EXPECT_GT (g.sendOutputRms(), 0.05) << "the Send's track stayed silent after: " << scenario.name;
}

INSTANTIATE_TEST_SUITE_P (Cases, FormatBadInput, ::testing::ValuesIn (cells()),
                          [] (const ::testing::TestParamInfo<Cell>& info)
                          {
                              std::string name;
                              // Characters other than letters and digits become '_', so "NaN
                              // input" for LV2 is named NaN_input_Lv2.
                              for (const char* c = info.param.row->name; *c != '\0'; ++c)
                                  name += std::isalnum ((unsigned char) *c) ? *c : '_';
                              return name + (info.param.format == Format::vst3 ? "_Vst3" : "_Lv2");
                          });
