// The bridge carries every track's audio and the decisions applied to it, so only the
// user's own processes may open it: a region someone else created is refused (another user
// could pre-create it world-writable to listen in or inject gain), and our own region is
// owner-only however it was left. The mapping is made once per process, so each case runs
// in a fresh child. The track-name companion object follows the same rule.
#include "bridge/AudioBridge.h"
#include "bridge/TrackNames.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ab = audiobridge;

namespace
{
// The uid that the "another user" cases give their object to with fchown. The closing check reads
// it back to show that a refused object kept its owner.
constexpr uid_t kOtherUser = 65534;

// One state the shared-memory region can be in before the bridge first maps it, and whether the
// bridge should then use it.
struct Leftover
{
    const char* name;
    bool exists;
    mode_t mode;
    bool ownedByOther;
    bool expectMapped;
};

// Only the first three cases, where no region exists or our own does, expect a mapping. A region
// owned by the other uid is refused at either mode.
const Leftover kCases[] = {
    { "no region yet", false, 0, false, true },
    { "own region left world-writable", true, 0666, false, true },
    { "own region, owner-only", true, 0600, false, true },
    { "another user's world-writable region", true, 0666, true, false },
    { "another user's owner-only region", true, 0600, true, false },
};

class RegionSecurity : public ::testing::TestWithParam<Leftover>
{
};

TEST_P (RegionSecurity, OnlyTheUsersOwnOwnerOnlyRegionIsUsed)
{
    const auto& c = GetParam();
    // The pid, the mode and the ownership go into the name, so runs and cases never share an
    // object. For example, pid 4321 with an own 0666 region gives "/zqr-test-security-4321-438".
    const std::string name = "/zqr-test-security-" + std::to_string (::getpid()) + "-" + std::to_string ((int) c.mode)
                           + (c.ownedByOther ? "-other" : "");
    ::shm_unlink (name.c_str());
    if (c.exists)
    {
        // O_EXCL makes sure the test created the object itself. fchmod then sets the case's exact
        // mode, which the creation mode cannot do because the process umask applies to it.
        const int fd = ::shm_open (name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (::ftruncate (fd, (off_t) ab::kRegionBytes), 0);
        ASSERT_EQ (::fchmod (fd, c.mode), 0);
        if (c.ownedByOther)
        {
            // Only root may hand a file to another uid, so unprivileged runs skip these cases.
            if (::geteuid() != 0)
                GTEST_SKIP() << "making another user's region needs root";
            ASSERT_EQ (::fchown (fd, kOtherUser, kOtherUser), 0);
        }
        ::close (fd);
    }

    // The bridge maps once per process, so each case runs in a new child. The child answers
    // through its exit status: 1 if it mapped and claimed a slot, 2 if it did neither, 3 if the
    // two disagree. _exit keeps the child from running gtest's teardown and atexit handlers.
    const pid_t child = ::fork();
    if (child == 0)
    {
        // This must come before the child's first Bridge::get, because that call makes the
        // process's only mapping.
        ab::setRegionNameForTesting (name.c_str());
        const bool mapped = ab::Bridge::get() != nullptr;
        const bool claimed = ab::claimSlot (15) >= 0;
        ::_exit (mapped == claimed ? (mapped ? 1 : 2) : 3);
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    // Own regions must give 1 and another user's must give 2, so an exit status of 3 fails every
    // case.
    EXPECT_EQ (WEXITSTATUS (status), c.expectMapped ? 1 : 2) << c.name;

    // Reopening shows what the bridge left behind. An own region ends owner-only even if it was
    // left at 0666.
    const int fd = ::shm_open (name.c_str(), O_RDONLY, 0);
    ASSERT_GE (fd, 0);
    struct stat st {};
    ASSERT_EQ (::fstat (fd, &st), 0);
    ::close (fd);
    if (c.expectMapped)
        EXPECT_EQ (st.st_mode & 0777, 0600u) << c.name;
    else
        EXPECT_EQ (st.st_uid, kOtherUser) << "another user's region is left alone";
    ::shm_unlink (name.c_str());
}

INSTANTIATE_TEST_SUITE_P (Leftovers, RegionSecurity, ::testing::ValuesIn (kCases),
                          [] (const ::testing::TestParamInfo<Leftover>& info)
                          {
                              std::string n;
                              for (const char* p = info.param.name; *p != '\0'; ++p)
                                  n += std::isalnum ((unsigned char) *p) ? *p : '_';
                              return n;
                          });
// A leftover track-name object. It carries a size, so zero-length and short objects are covered
// too.
struct CompanionLeftover
{
    const char* what;
    bool ownedByOther;
    mode_t mode;
    off_t size;
    bool expectUsed;
};

class CompanionSecurity : public ::testing::TestWithParam<CompanionLeftover>
{
};

// Each case in a fresh child: the mapping is made once per process.
TEST_P (CompanionSecurity, OnlyTheUsersOwnObjectCarriesNames)
{
    const auto& c = GetParam();
    if (c.ownedByOther && ::geteuid() != 0)
        GTEST_SKIP() << "making another user's object needs root";

    const std::string regionName = "/zqr-test-names-sec-" + std::to_string (::getpid()) + "-" + std::to_string ((int) c.mode)
                                 + "-" + std::to_string ((long) c.size) + (c.ownedByOther ? "-other" : "");
    // Only the companion is created in advance. The region itself is created by the child's
    // bridge, so both names are unlinked at the end.
    const std::string companion = regionName + ab::kTrackNamesSuffix;
    ::shm_unlink (companion.c_str());
    const int fd = ::shm_open (companion.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::ftruncate (fd, c.size), 0);
    ASSERT_EQ (::fchmod (fd, c.mode), 0);
    if (c.ownedByOther)
        ASSERT_EQ (::fchown (fd, 65534, 65534), 0);
    ::close (fd);

    // Exit status 9 means the region itself gave no slot. Otherwise 1 means the name was published
    // and read back, 2 means both were refused, and 3 means they disagree.
    const pid_t child = ::fork();
    if (child == 0)
    {
        ab::setRegionNameForTesting (regionName.c_str());
        const int slot = ab::claimSlot (15);
        if (slot < 0)
            ::_exit (9);
        const bool published = ab::publishTrackName (slot, "Overheads", 0);
        ab::TrackName name;
        const bool read = ab::readTrackName (slot, name) && name.text == "Overheads";
        ab::releaseSlot (slot);
        ::_exit (published == read ? (published ? 1 : 2) : 3);
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    // An own object must be used even when it is zero-length or 16 bytes long.
    EXPECT_EQ (WEXITSTATUS (status), c.expectUsed ? 1 : 2) << c.what;

    struct stat st {};
    const int check = ::shm_open (companion.c_str(), O_RDONLY, 0);
    ASSERT_GE (check, 0);
    ASSERT_EQ (::fstat (check, &st), 0);
    ::close (check);
    if (c.ownedByOther)
        EXPECT_EQ (st.st_uid, 65534u) << "another user's object is left alone";
    else
        EXPECT_EQ (st.st_mode & 0777, 0600u) << c.what;
    ::shm_unlink (companion.c_str());
    ::shm_unlink (regionName.c_str());
}

INSTANTIATE_TEST_SUITE_P (Leftovers, CompanionSecurity,
                          ::testing::Values (CompanionLeftover { "own, world-writable", false, 0666, 0, true },
                                             CompanionLeftover { "own, short", false, 0600, 16, true },
                                             CompanionLeftover { "another user's, world-writable", true, 0666,
                                                                 (off_t) ab::kTrackNamesBytes, false },
                                             CompanionLeftover { "another user's, owner-only", true, 0600,
                                                                 (off_t) ab::kTrackNamesBytes, false }));
} // namespace
