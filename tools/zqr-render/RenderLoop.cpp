/*
 * Runs an offline render on a dedicated audio thread while the calling thread answers plug-in
 * main-thread callbacks and reports progress. Each track gets a PortBuffers holding one block per
 * channel. For each block the loop fills every input, processes the tracks in the order
 * BlockScheduler gives, then copies each output into its destination shifted back by the track's
 * latency. A few stopped-transport blocks run first, and the first of them carries each track's
 * parameter events. The threads share only the atomic progress value and finished flag during the
 * run; the error text and times are read after join.
 */
#include "tools/zqr-render/RenderLoop.h"

#include "tools/zqr-render/BlockScheduler.h"

#include <chrono>
#include <thread>
#include <time.h>

namespace zqrrender
{
namespace
{
// Measures only the calling thread's CPU time, so when called on the audio thread it counts
// plug-in work and not the main thread's polling.
double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

// Host-side audio buffers of one track: one block per channel, as the plug-in's ports want.
constexpr int kStoppedBlocksBeforePlay = 4;

// inBuffer and outBuffer point into this object's pointer arrays, which point at the channel
// vectors. These are sized once in the constructor and never resized, so the pointers stay valid.
struct PortBuffers
{
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPtrs, outPtrs;
    clap_audio_buffer_t inBuffer {}, outBuffer {};

    PortBuffers (uint32_t inChannels, uint32_t outChannels, int block)
        : in (inChannels, std::vector<float> ((size_t) block)), out (outChannels, std::vector<float> ((size_t) block))
    {
        for (auto& c : in) inPtrs.push_back (c.data());
        for (auto& c : out) outPtrs.push_back (c.data());
        inBuffer.data32 = inPtrs.data();
        inBuffer.channel_count = inChannels;
        outBuffer.data32 = outPtrs.data();
        outBuffer.channel_count = outChannels;
    }

    // Copies [pos, pos + n) of `source` in, silence beyond its end; a mono source feeds
    // every port channel, a stereo source into a mono port is averaged.
    void fill (const juce::AudioBuffer<float>* source, juce::int64 pos, int n)
    {
        // Clearing first keeps the tail of a short final block silent, so no samples from the
        // previous block remain.
        for (auto& c : in)
            std::fill (c.begin(), c.end(), 0.0f);

        if (source == nullptr || pos >= source->getNumSamples())
            return;

        // Example: a 1000-sample source at pos 896 with n=256 copies 104 samples, and the
        // remaining 152 stay zero.
        const int count = (int) juce::jmin ((juce::int64) n, (juce::int64) source->getNumSamples() - pos);
        const int srcChannels = source->getNumChannels();

        for (size_t ch = 0; ch < in.size(); ++ch)
        {
            if (in.size() == 1 && srcChannels == 2)
            {
                for (int i = 0; i < count; ++i)
                    in[0][(size_t) i] = 0.5f * (source->getSample (0, (int) pos + i) + source->getSample (1, (int) pos + i));
            }
            else
            {
                // Port channel ch reads source channel ch, clamped to the last source channel. A
                // mono source therefore feeds every port channel, and source channels beyond the
                // port count are dropped.
                const float* s = source->getReadPointer (juce::jmin ((int) ch, srcChannels - 1), (int) pos);
                std::copy (s, s + count, in[ch].begin());
            }
        }
    }

    // Writes the block that left the plug-in at timeline `pos` to `dest` at pos - latency.
    void collect (juce::AudioBuffer<float>* dest, juce::int64 pos, int n, int latency) const
    {
        if (dest == nullptr || out.empty())
            return;

        for (int i = 0; i < n; ++i)
        {
            // Example: with latency 64, pos 0 and n 256, samples 0..63 fall before frame 0 and are
            // dropped, and sample 64 lands at frame 0.
            const auto t = pos + i - latency;
            if (t < 0 || t >= dest->getNumSamples())
                continue;
            for (int ch = 0; ch < dest->getNumChannels(); ++ch)
                dest->setSample (ch, (int) t, out[(size_t) juce::jmin (ch, (int) out.size() - 1)][(size_t) i]);
        }
    }
};
} // namespace

bool runRender (std::vector<RenderTrack>& tracks, int lengthInSamples, int blockSize, const claphost::TransportSettings& transportSettings,
                const std::function<void (double)>& progress, RenderTimes& times, juce::String& error)
{
    // The slowest track sets how long the timeline runs past the input's end.
    int maxLatency = 0;
    for (auto& t : tracks)
        maxLatency = juce::jmax (maxLatency, t.latency);

    // Run until the last input sample has come out of the slowest track.
    const juce::int64 timelineEnd = (juce::int64) lengthInSamples + maxLatency;

    // One PortBuffers per track, in the same order as `tracks`, so index k pairs them.
    std::vector<PortBuffers> buffers;
    buffers.reserve (tracks.size());
    for (auto& t : tracks)
        buffers.emplace_back (t.instance->getMainInputChannels(), t.instance->getMainOutputChannels(), blockSize);

    // Outputs start silent, and frames are then overwritten as aligned blocks arrive.
    for (auto& t : tracks)
        if (t.output != nullptr)
            t.output->clear();

    std::atomic<double> done { 0.0 };
    std::atomic<bool> finished { false };
    juce::String threadError;

    std::thread audio ([&]
    {
        // The audio thread is registered with the host before any start or process call is made
        // from it.
        claphost::Host::setAudioThread (std::this_thread::get_id());

        // A refusal records the error and stops starting further tracks. Both block loops then
        // skip their work because they check threadError, yet stopProcessing is still called on
        // every track.
        for (auto& t : tracks)
            if (! t.instance->startProcessing())
            {
                threadError = t.instance->getLabel() + " refused to start processing";
                break;
            }

        BlockScheduler scheduler ((int) tracks.size());
        const auto cpuStart = threadCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();

        // Counts processed samples, stopped blocks included. A value of 0 marks the very first
        // block, which carries the parameter events.
        int64_t steadyTime = 0;
        // One block of every track, all with the same transport, as from one play head.
        const auto runBlock = [&] (const clap_event_transport_t& transport, juce::int64 pos)
        {
            for (int k : scheduler.nextOrder())
            {
                auto& t = tracks[(size_t) k];
                auto& b = buffers[(size_t) k];
                clap_process_t p {};
                p.steady_time = steadyTime;
                p.frames_count = (uint32_t) blockSize;
                p.transport = &transport;
                p.audio_inputs = &b.inBuffer;
                p.audio_outputs = &b.outBuffer;
                p.audio_inputs_count = b.in.empty() ? 0 : 1;
                p.audio_outputs_count = b.out.empty() ? 0 : 1;
                // Parameter events go only into the very first block, which is a stopped one.
                // Every later block gets an empty list, and all output events are discarded.
                p.in_events = (steadyTime == 0 && t.firstBlockEvents != nullptr) ? t.firstBlockEvents->list() : claphost::emptyInputEvents();
                p.out_events = claphost::discardingOutputEvents();

                if (! t.instance->process (p))
                {
                    threadError = t.instance->getLabel() + " reported a processing error at sample " + juce::String (pos);
                    // Returning skips the remaining tracks of this block and the steadyTime step,
                    // and the outer loops end on the non-empty error.
                    return;
                }
            }
            steadyTime += blockSize;
        };

        // As in a DAW, the instances run a moment with the transport stopped before it starts:
        // every Send then knows its Sum's settings from the first sample played.
        auto stopped = claphost::playingTransport (transportSettings, 0);
        // The transport has the same settings and position 0, but with the playing flag cleared.
        stopped.flags &= ~(uint32_t) CLAP_TRANSPORT_IS_PLAYING;
        for (int i = 0; i < kStoppedBlocksBeforePlay && threadError.isEmpty(); ++i)
        {
            for (size_t k = 0; k < tracks.size(); ++k)
                buffers[k].fill (nullptr, 0, blockSize);
            runBlock (stopped, 0);
        }

        // pos steps by whole blocks, so the last block can run past timelineEnd. Example: 1000
        // samples, latency 64 and block 256 give timelineEnd 1064 and blocks at 0, 256, 512, 768
        // and 1024.
        for (juce::int64 pos = 0; pos < timelineEnd && threadError.isEmpty(); pos += blockSize)
        {
            for (size_t k = 0; k < tracks.size(); ++k)
                buffers[k].fill (tracks[k].input, pos, blockSize);

            runBlock (claphost::playingTransport (transportSettings, pos), pos);

            for (size_t k = 0; k < tracks.size(); ++k)
                buffers[k].collect (tracks[k].output, pos, blockSize, tracks[k].latency);

            // Only this thread writes the value; the main thread's poll loop reads it.
            done = (double) (pos + blockSize) / (double) timelineEnd;
        }

        // Times cover the stopped and playing blocks, from after startProcessing to before
        // stopProcessing.
        times.cpuSeconds = threadCpuSeconds() - cpuStart;
        times.wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();

        for (auto& t : tracks)
            t.instance->stopProcessing();

        finished = true;
    });

    const auto started = std::chrono::steady_clock::now();

    // While the audio thread runs, this thread answers pending callback requests every 20 ms.
    while (! finished)
    {
        for (auto& t : tracks)
            t.instance->serviceMainThread();

        // Only renders that take more than a moment get a progress bar.
        if (progress && std::chrono::steady_clock::now() - started > std::chrono::milliseconds (300))
            progress (done.load());

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    audio.join();

    // One more pass after join answers requests made during the last blocks or during
    // stopProcessing.
    for (auto& t : tracks)
        t.instance->serviceMainThread();

    if (threadError.isNotEmpty())
    {
        error = threadError;
        return false;
    }

    // 1.0 is reported only on success and only when the bar would have been showing.
    if (progress && std::chrono::steady_clock::now() - started > std::chrono::milliseconds (300))
        progress (1.0);
    return true;
}
} // namespace zqrrender
