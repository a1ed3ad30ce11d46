// Three host processes share one Bus: a Sum and 14 Sends through the real plug-ins, taking
// turns instance by instance in a fixed order, block after block, for minutes of audio with
// transport jumps and stops, block-size changes (deactivate/activate), Bus changes and odd
// short blocks. Part-way, one process dies by SIGKILL in the middle of a block.
//
// The same schedule is first run by all 15 instances in one process. Until the kill the
// three-process outputs match that single-process run; afterwards the survivors keep
// running without a crash and without a non-finite sample.

#include "PluginRig.h"
#include "bridge/AudioBridge.h"
#include "tests/plugin/ClapTestSupport.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <linux/futex.h>
#include <random>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>

using namespace reliability;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kSends = 14;
constexpr int kInstances = kSends + 1;   // instance 0 is the Sum
constexpr int kGate = 15;                // turn index meaning "block done, the coordinator's move"
#if defined(__has_feature) // clang names its sanitizers so, gcc with the macros below
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZQR_SOAK_INSTRUMENTED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(ZQR_SOAK_INSTRUMENTED)
constexpr int kBlocks = 5000;            // instrumented builds run several times slower
#else
constexpr int kBlocks = 28000;           // about three minutes of audio
#endif
constexpr int kKillBlock = kBlocks * 3 / 5;
constexpr int kWorkers = 3;
// Instances per worker, in turn order: the Sum and four Sends, then five and five Sends.
constexpr int kFirstOf[kWorkers + 1] = { 0, 5, 10, 15 };
constexpr int kVictim = 2;               // the worker that is killed
constexpr int kVictimDiesAfter = 2;      // instances it processes in the kill block first

struct BlockPlan
{
    int64_t position = 0;
    uint32_t frames = 256, maxFrames = 256;
    bool reactivate = false, hasTransport = true, playing = true;
    int busSend = -1;                    // Send whose Bus changes before this block
    double bus = 0.0;
};

std::vector<BlockPlan> makeSchedule (uint32_t seed)
{
    std::mt19937 rng (seed);
    std::vector<BlockPlan> plan (kBlocks);
    int64_t pos = 0;
    uint32_t maxFrames = 256;
    int stopLeft = 0;
    for (int k = 0; k < kBlocks; ++k)
    {
        auto& p = plan[(size_t) k];
        if (k > 0 && rng() % 1500 == 0)
        {
            const uint32_t sizes[] = { 128, 256, 512 };
            maxFrames = sizes[rng() % 3];
            p.reactivate = true;
        }
        p.maxFrames = maxFrames;
        p.frames = rng() % 60 == 0 ? 1 + rng() % maxFrames : maxFrames;
        if (stopLeft > 0)
        {
            --stopLeft;
            p.playing = false;
        }
        else if (rng() % 700 == 0)
        {
            stopLeft = 10 + (int) (rng() % 40);
            p.playing = false;
        }
        if (p.playing && rng() % 500 == 0)
            pos = std::max<int64_t> (0, pos + (int64_t) (rng() % 2000000) - 1000000);
        p.hasTransport = rng() % 400 != 0;
        if (rng() % 700 == 0)
        {
            p.busSend = 1 + (int) (rng() % kSends);
            p.bus = (double) (rng() % 3);
        }
        p.position = pos;
        if (p.playing)
            pos += p.frames;
    }
    return plan;
}

// A different pumping tone per track, from an integer phase so every process computes the
// same samples bit for bit.
struct Tone
{
    explicit Tone (int track)
        : step ((uint32_t) ((110.0 * (1.0 + 0.31 * track)) / kRate * 4294967296.0)),
          swingPeriod ((int64_t) (kRate * (1.3 + 0.37 * track)))
    {
        for (int i = 0; i < kTable; ++i)
            table[i] = (float) std::sin (2.0 * M_PI * i / kTable);
    }

    void render (float* left, float* right, uint32_t frames, int64_t clock) const
    {
        const float swing = 0.05f + 0.45f * (0.5f + 0.5f * table[(size_t) ((clock % swingPeriod) * kTable / swingPeriod)]);
        for (uint32_t k = 0; k < frames; ++k)
        {
            const uint32_t phase = (uint32_t) (clock + k) * step;
            left[k] = swing * table[phase >> (32 - kBits)];
            right[k] = swing * table[(phase + 0x40000000u) >> (32 - kBits)];
        }
    }

    static constexpr int kBits = 12, kTable = 1 << kBits;
    uint32_t step;
    int64_t swingPeriod;
    float table[kTable];
};

// Memory shared by the coordinator and the workers of one run.
struct Shared
{
    std::atomic<int64_t> turn;           // block * 16 + instance index, or + kGate
    std::atomic<int32_t> changes;        // bumped at every change below; waiters sleep on it
    std::atomic<int> created;            // workers that have created their instances
    std::atomic<bool> quit;
    std::atomic<bool> dead[kWorkers];
    std::atomic<int> nonFinite;
    std::atomic<int> failures;
};

// Waiters sleep in the kernel until the word changes, so a hand-off costs one wake-up
// rather than a scheduler time slice on a busy machine.
void sleepWhile (std::atomic<int32_t>& word, int32_t seen)
{
    const timespec timeout { 0, 50 * 1000 * 1000 };
    ::syscall (SYS_futex, reinterpret_cast<int32_t*> (&word), FUTEX_WAIT, seen, &timeout, nullptr, 0);
}

void announce (Shared& sh)
{
    sh.changes.fetch_add (1);
    ::syscall (SYS_futex, reinterpret_cast<int32_t*> (&sh.changes), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

void setTurn (Shared& sh, int64_t turn)
{
    sh.turn.store (turn);
    announce (sh);
}

struct Digest
{
    double sum, sumSquares;
};

template <typename T>
T* sharedArray (size_t count)
{
    void* p = ::mmap (nullptr, sizeof (T) * count, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : new (p) T[count]();
}

int workerOf (int instance)
{
    for (int w = 0; w < kWorkers; ++w)
        if (instance < kFirstOf[w + 1])
            return w;
    return kWorkers - 1;
}

// The turn after `instance` in `block` among the living instances, or the block's gate.
int64_t nextTurn (const Shared& sh, int64_t block, int instance, int workersInRun)
{
    for (int i = instance + 1; i < kInstances; ++i)
        if (workersInRun == 1 || ! sh.dead[workerOf (i)].load())
            return block * 16 + i;
    return block * 16 + kGate;
}

class Worker
{
public:
    Worker (Shared& s, Digest* d, const std::vector<BlockPlan>& p, int firstIn, int endIn, int killAfter)
        : sh (s), digests (d), plan (p), first (firstIn), end (endIn), dieAfter (killAfter)
    {
    }

    int run (int index, int workersInRun)
    {
        wait ([&] { return sh.created.load() == index; });
        Plugins libs;
        if (! libs.sum.ok() || ! libs.send.ok())
            return 10;
        for (int i = first; i < end; ++i)
        {
            instances.push_back (std::make_unique<Instance> (i == 0 ? libs.sum : libs.send));
            if (! instances.back()->plugin->ok())
                return 11;
            tones.emplace_back (i);
        }
        configure();
        sh.created.store (index + 1);
        announce (sh);

        uint32_t activeMax = 0;
        std::vector<float> in[2], out[2];
        for (auto* v : { &in[0], &in[1], &out[0], &out[1] })
            v->assign (512, 0.0f);

        for (int64_t k = 0; k < kBlocks; ++k)
        {
            const auto& p = plan[(size_t) k];
            int processedHere = 0;
            for (int i = first; i < end; ++i)
            {
                if (! wait ([&] { return sh.turn.load() == k * 16 + i || sh.quit.load(); }) || sh.quit.load())
                    return sh.quit.load() ? 0 : 12;
                if (index == kVictim && k == kKillBlock && processedHere == dieAfter)
                    std::raise (SIGKILL);

                auto& inst = *instances[(size_t) (i - first)]->plugin;
                if (activeMax != p.maxFrames || p.reactivate)
                {
                    if (inst.processing)
                        inst.stopProcessing();
                    if (inst.active)
                        inst.deactivate();
                    if (! inst.activate (kRate, p.maxFrames) || ! inst.startProcessing())
                        return 13;
                }

                zqrtest::InputEvents events;
                if (p.busSend == i)
                    events.addParamValue (inst.idOf ("Bus"), p.bus);
                auto transport = zqrtest::playingTransport (p.position, kRate);
                if (! p.playing)
                    transport.flags &= ~(uint32_t) CLAP_TRANSPORT_IS_PLAYING;

                tones[(size_t) (i - first)].render (in[0].data(), in[1].data(), p.frames, clock);
                float* inPtrs[2] = { in[0].data(), in[1].data() };
                float* outPtrs[2] = { out[0].data(), out[1].data() };
                inst.process (inPtrs, outPtrs, 2, p.frames, p.hasTransport ? &transport : nullptr, &events);

                if (i > 0)
                {
                    Digest d { 0.0, 0.0 };
                    for (int ch = 0; ch < 2; ++ch)
                        for (uint32_t f = 0; f < p.frames; ++f)
                        {
                            const float v = out[ch][f];
                            if (! std::isfinite (v))
                                sh.nonFinite.fetch_add (1);
                            d.sum += v;
                            d.sumSquares += (double) v * v;
                        }
                    digests[(size_t) ((i - 1) * kBlocks + k)] = d;
                }
                ++processedHere;
                // Only a hand-off to another process (or to the coordinator) wakes anyone.
                const int64_t next = nextTurn (sh, k, i, workersInRun);
                const int nextInstance = (int) (next - k * 16);
                sh.turn.store (next);
                if (nextInstance < first || nextInstance >= end)
                    announce (sh);
            }
            activeMax = p.maxFrames;
            clock += p.frames;
        }
        wait ([&] { return sh.quit.load(); });
        instances.clear();
        return 0;
    }

private:
    void configure()
    {
        if (first != 0)
            return;
        auto& sum = *instances[0]->plugin;
        zqrtest::InputEvents events;
        events.addParamValue (sum.idOf ("Threshold"), -30.0);
        events.addParamValue (sum.idOf ("Ratio"), 6.0);
        events.addParamValue (sum.idOf ("Cohesion"), 80.0);
        events.addParamValue (sum.idOf ("Makeup"), 3.0);
        sum.flush (&events, nullptr);
    }

    // Sleeps until `ready`; false after two minutes without progress.
    template <typename Ready>
    bool wait (Ready ready)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (2);
        for (;;)
        {
            const int32_t seen = sh.changes.load();
            if (ready())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            sleepWhile (sh.changes, seen);
        }
    }

    Shared& sh;
    Digest* digests;
    const std::vector<BlockPlan>& plan;
    int first, end, dieAfter;
    int64_t clock = 0;
    std::vector<std::unique_ptr<Instance>> instances;
    std::vector<Tone> tones;
};

struct RunResult
{
    bool completed = false;
    int nonFinite = 0;
    bool victimKilled = false;
    std::string error;
};

// Runs the schedule with the instances spread over `workers` processes (1 or 3).
RunResult runSchedule (const std::vector<BlockPlan>& plan, Digest* digests, int workers)
{
    RunResult result;
    ::shm_unlink (audiobridge::kRegionName);   // each run starts from an empty region
    auto* sh = sharedArray<Shared> (1);
    sh->turn.store (-1);

    std::vector<pid_t> pids;
    for (int w = 0; w < workers; ++w)
    {
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            const int first = workers == 1 ? 0 : kFirstOf[w], end = workers == 1 ? kInstances : kFirstOf[w + 1];
            Worker worker (*sh, digests, plan, first, end, workers == 1 ? -1 : kVictimDiesAfter);
            std::_Exit (worker.run (w, workers));
        }
        pids.push_back (pid);
    }

    auto reap = [&] (bool block) -> bool
    {
        for (int w = 0; w < workers; ++w)
        {
            if (pids[(size_t) w] <= 0)
                continue;
            int status = 0;
            if (::waitpid (pids[(size_t) w], &status, block ? 0 : WNOHANG) == pids[(size_t) w])
            {
                pids[(size_t) w] = 0;
                const bool expectedDeath = workers > 1 && w == kVictim && WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL;
                if (expectedDeath)
                {
                    result.victimKilled = true;
                    sh->dead[w].store (true);
                }
                else if (! (WIFEXITED (status) && WEXITSTATUS (status) == 0 && sh->quit.load()))
                {
                    result.error = "worker " + std::to_string (w) + " ended early, status " + std::to_string (status);
                    return false;
                }
            }
        }
        return true;
    };

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (10);
    setTurn (*sh, 0);
    for (int64_t k = 0; k < kBlocks && result.error.empty(); ++k)
    {
        for (;;)
        {
            const int32_t seen = sh->changes.load();
            const int64_t t = sh->turn.load();
            if (t == k * 16 + kGate)
                break;
            // A turn that a dead process can never take is passed on.
            const int i = (int) (t - k * 16);
            if (t >= k * 16 && i < kInstances && sh->dead[workerOf (i)].load())
            {
                int64_t expected = t;
                if (sh->turn.compare_exchange_strong (expected, nextTurn (*sh, k, i, workers)))
                    announce (*sh);
                continue;
            }
            if (! reap (false) || std::chrono::steady_clock::now() > deadline)
            {
                if (result.error.empty())
                    result.error = "the run stalled at block " + std::to_string (k);
                break;
            }
            sleepWhile (sh->changes, seen);
        }
        if (k + 1 < kBlocks)
            setTurn (*sh, nextTurn (*sh, k + 1, -1, workers));
    }

    sh->quit.store (true);
    announce (*sh);
    for (pid_t pid : pids)
        if (pid > 0 && ! result.error.empty())
            ::kill (pid, SIGKILL);
    if (! reap (true) && result.error.empty())
        result.error = "a worker failed at the end";
    result.completed = result.error.empty();
    result.nonFinite = sh->nonFinite.load();
    ::munmap (sh, sizeof (Shared));
    ::shm_unlink (audiobridge::kRegionName);
    return result;
}
} // namespace

TEST (MultiProcessSoak, ThreeHostsMatchOneUntilOneIsKilledAndTheSurvivorsCarryOn)
{
    useQuietHome ("soak");
    const auto plan = makeSchedule (20240611u);
    auto* reference = sharedArray<Digest> ((size_t) kSends * kBlocks);
    auto* spread = sharedArray<Digest> ((size_t) kSends * kBlocks);
    ASSERT_TRUE (reference != nullptr && spread != nullptr);

    int64_t audioFrames = 0;
    for (const auto& p : plan)
        audioFrames += p.frames;
    std::cout << "schedule: " << kBlocks << " blocks, " << (double) audioFrames / kRate << " s of audio per track\n";

    auto started = std::chrono::steady_clock::now();
    const auto single = runSchedule (plan, reference, 1);
    std::cout << "one process: " << std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count() << " s\n";
    ASSERT_TRUE (single.completed) << single.error;
    EXPECT_EQ (single.nonFinite, 0);

    started = std::chrono::steady_clock::now();
    const auto multi = runSchedule (plan, spread, kWorkers);
    std::cout << "three processes: " << std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count() << " s\n";
    ASSERT_TRUE (multi.completed) << multi.error;
    EXPECT_TRUE (multi.victimKilled);
    EXPECT_EQ (multi.nonFinite, 0);

    int mismatches = 0;
    std::string firstMismatch;
    double referenceEnergy = 0.0;
    for (int s = 0; s < kSends; ++s)
        for (int k = 0; k < kKillBlock; ++k)
        {
            const auto& a = reference[(size_t) (s * kBlocks + k)];
            const auto& b = spread[(size_t) (s * kBlocks + k)];
            referenceEnergy += a.sumSquares;
            const bool same = std::abs (a.sumSquares - b.sumSquares) <= 1.0e-6 * (a.sumSquares + b.sumSquares) + 1.0e-9
                           && std::abs (a.sum - b.sum) <= 1.0e-6 * (std::abs (a.sum) + std::abs (b.sum)) + 1.0e-6;
            if (! same && mismatches++ == 0)
                firstMismatch = "Send " + std::to_string (s) + " block " + std::to_string (k) + ": "
                              + std::to_string (a.sumSquares) + " vs " + std::to_string (b.sumSquares);
        }
    EXPECT_EQ (mismatches, 0) << "first: " << firstMismatch;
    EXPECT_GT (referenceEnergy, 1.0);

    // The survivors' tracks still carry audio after the kill.
    double survivorEnergy = 0.0;
    for (int s = 0; s < kFirstOf[kVictim] - 1; ++s)
        for (int k = kKillBlock; k < kBlocks; ++k)
            survivorEnergy += spread[(size_t) (s * kBlocks + k)].sumSquares;
    EXPECT_GT (survivorEnergy, 1.0);
}
