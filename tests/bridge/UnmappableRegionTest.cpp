// A region that cannot be opened or mapped must leave the process without a bridge: every
// operation fails quietly, nothing faults on a short object, and no later call tries again.
// The mapping is opened once per process, so every case runs in a fresh child; this parent
// never makes a bridge call itself.
#include "bridge/AudioBridge.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ab = audiobridge;

namespace
{
constexpr off_t kLeftoverBytes = 100;

std::string testName (const char* tag) { return "/zqr-test-unmappable-" + std::string (tag) + "-" + std::to_string (::getpid()); }

// A short leftover object readable by its owner only.
void createShortReadOnlyObject (const std::string& name)
{
    const int fd = ::shm_open (name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::ftruncate (fd, kLeftoverBytes), 0);
    ASSERT_EQ (::fchmod (fd, 0400), 0);
    ::close (fd);
}

off_t objectSize (const std::string& name)
{
    const int fd = ::shm_open (name.c_str(), O_RDONLY, 0);
    if (fd < 0)
        return -1;
    struct stat st {};
    ::fstat (fd, &st);
    ::close (fd);
    return st.st_size;
}

// Returns the number of the first operation that did not fail quietly, or 0.
int everyOperationFails()
{
    float buf[64] {};
    float values[ab::kNumParams] {};
    int info = 0;
    int64_t end = 0;
    int step = 0;

    ++step; if (ab::Bridge::get() != nullptr) return step;
    ++step; if (ab::claimSlot (15) != -1) return step;
    ++step; if (ab::claimSlot (0) != -1) return step;
    for (int s = 0; s < ab::kNumSlots; ++s)
    {
        ++step; if (ab::claimSlotAt (s)) return step;
    }
    ab::releaseSlot (0);
    ab::publish (0, 1, buf, buf, 64, 48000.0, 0);
    ab::setSlotParams (0, values, ab::kNumParams);
    ++step; if (ab::getSlotInfo (0, &info, values, ab::kNumParams)) return step;
    ++step; if (ab::getSlotWriteEnd (0, &end)) return step;
    ++step; if (ab::readSlot (0, buf, buf, 64, 0)) return step;
    ++step; if (ab::readLatestSlot (0, buf, buf, 1, &end)) return step;
    return 0;
}

// Runs `body` in a child process and returns its exit status (signals count as failures).
int runInChild (const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit (body());
    int status = 0;
    ::waitpid (child, &status, 0);
    if (WIFSIGNALED (status))
        return 1000 + WTERMSIG (status);
    return WEXITSTATUS (status);
}
} // namespace

TEST (UnmappableRegion, EveryOperationFailsQuietlyAndNothingRetries)
{
    struct Case
    {
        const char* name;
        bool leftover;                                   // a short read-only object exists
        std::function<int (const std::string&)> child;   // restricts itself, runs, returns 0 when good
    };
    const Case cases[] = {
        { "read-only object of another user", true,
          [] (const std::string& name) {
              // Root would open anything; become an ordinary user who cannot write it.
              if (::geteuid() == 0 && (::setgid (65534) != 0 || ::setuid (65534) != 0))
                  return 90;
              ab::setRegionNameForTesting (name.c_str());
              return everyOperationFails();
          } },
        { "short object that cannot grow", true,
          [] (const std::string& name) {
              // The object opens for writing but cannot be extended: it stays 100 bytes, and
              // mapping it would fault on the first slot past its end.
              std::signal (SIGXFSZ, SIG_IGN);
              struct rlimit saved {};
              ::getrlimit (RLIMIT_FSIZE, &saved);
              struct rlimit tiny = saved;
              tiny.rlim_cur = (rlim_t) kLeftoverBytes;
              if (::setrlimit (RLIMIT_FSIZE, &tiny) != 0)
                  return 91;
              ab::setRegionNameForTesting (name.c_str());
              if (const int failed = everyOperationFails())
                  return failed;
              // With the obstacle gone, a retrying bridge would now succeed.
              ::setrlimit (RLIMIT_FSIZE, &saved);
              return everyOperationFails() == 0 ? 0 : 92;
          } },
        { "name that cannot be created", false,
          [] (const std::string&) {
              ab::setRegionNameForTesting ("/zqr-test/not/a/valid/name");
              return everyOperationFails();
          } },
    };

    for (const auto& c : cases)
    {
        const std::string name = testName (c.leftover ? "leftover" : "none");
        if (c.leftover)
            createShortReadOnlyObject (name);

        EXPECT_EQ (runInChild ([&] { return c.child (name); }), 0) << c.name;
        if (c.leftover)
            EXPECT_EQ (objectSize (name), kLeftoverBytes) << c.name << ": the leftover must not be grown or replaced";
        ::shm_unlink (name.c_str());
    }
}
