// Track names travel beside the region in their own owner-only object. A name belongs to the
// claim that published it, any bytes another process leaves there read back as valid text,
// and a reader never sees half of one name and half of another.
#include "support/BridgeTestRegion.h"

#include "bridge/TrackNameText.h"
#include "bridge/TrackNames.h"
#include "support/Utf8Check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace ab = audiobridge;

namespace
{
// Registered during static initialisation, so the region is named before any test runs; Google
// Test owns the environment.
auto* const region = ::testing::AddGlobalTestEnvironment (new zqrtest::BridgeTestRegion ("tracknames"));

// Concatenates piece times times; zero or fewer gives an empty string.
std::string repeat (const std::string& piece, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

struct TextCase
{
    const char* what;
    std::string in;
    // Byte limit for the output, which must never be exceeded.
    size_t maxBytes;
    std::string expected;
};

TEST (TrackNameText, EveryInputBecomesDrawableText)
{
    const std::string ae = "\xC3\xA4";            // ä, two bytes
    const std::string kanji = "\xE6\x97\xA5";      // 日, three bytes
    const std::string fffd = "\xEF\xBF\xBD";
    // Worked limits: 100 two-byte letters under 127 bytes keep 63, which is 126 bytes, because 64
    // would need 128; 50 three-byte letters under 128 keep 42, also 126 bytes; 126 x, a space and
    // a three-byte letter make 130 bytes, the letter does not fit, and the space left at the end
    // is trimmed. The invalid cases expect one fffd per rejected byte.
    const TextCase cases[] = {
        { "plain", "Snare", 128, "Snare" },
        { "line breaks and tabs become single spaces", "Kick\r\n\tIn", 128, "Kick In" },
        { "ends trimmed", "  Bass  ", 128, "Bass" },
        { "a C string ends at its terminator", std::string ("Vox\0junk", 8), 128, "Vox" },
        { "lone continuation byte", "a\x80" "b", 128, "a" + fffd + "b" },
        { "overlong slash", "a\xC0\xAF" "b", 128, "a" + fffd + fffd + "b" },
        { "surrogate", "\xED\xA0\x80", 128, fffd + fffd + fffd },
        { "sequence cut at the end", "ab\xE6\x97", 128, "ab" + fffd + fffd },
        { "above U+10FFFF", "\xF4\x90\x80\x80", 128, fffd + fffd + fffd + fffd },
        { "long ASCII cut at the limit", repeat ("x", 300), 128, repeat ("x", 128) },
        { "two-byte letters never split", repeat (ae, 100), 127, repeat (ae, 63) },
        { "three-byte letters never split", repeat (kanji, 50), 128, repeat (kanji, 42) },
        { "space before the cut is dropped", repeat ("x", 126) + " " + kanji, 128, repeat ("x", 126) },
        { "C1 control", "a\xC2\x85" "b", 128, "a b" },
        { "empty", "", 128, "" },
    };
    for (const auto& c : cases)
    {
        // The size is passed explicitly, so in the terminator case the input still holds the bytes
        // after it.
        const auto out = ab::sanitiseTrackName (c.in.data(), c.in.size(), c.maxBytes);
        EXPECT_EQ (out, c.expected) << c.what;
        EXPECT_LE (out.size(), c.maxBytes) << c.what;
        EXPECT_TRUE (zqrtest::isCleanUtf8 (out)) << c.what;
    }
    // A null pointer with a non-zero length gives empty text.
    EXPECT_EQ (ab::sanitiseTrackName (nullptr, 12, 128), "");
}

class TrackNames : public ::testing::Test
{
protected:
    // Every slot is released before and after each test, so no claim or name carries over between
    // tests.
    void SetUp() override
    {
        ASSERT_NE (ab::Bridge::get(), nullptr);
        for (int i = 0; i < ab::kNumSlots; ++i)
            ab::releaseSlot (i);
    }
    void TearDown() override
    {
        for (int i = 0; i < ab::kNumSlots; ++i)
            ab::releaseSlot (i);
    }

    // The entries as any process of this user can write them.
    static ab::TrackNameEntry* rawEntries()
    {
        // Opens the object by name, read-write, without the bridge API; the mapping stays valid
        // after the descriptor is closed, and the caller must unmap it.
        const int fd = ::shm_open (ab::trackNamesObjectName().c_str(), O_RDWR, 0);
        if (fd < 0)
            return nullptr;
        void* p = ::mmap (nullptr, ab::kTrackNamesBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close (fd);
        return p == MAP_FAILED ? nullptr : static_cast<ab::TrackNameEntry*> (p);
    }
};

TEST_F (TrackNames, ANameBelongsToTheClaimThatPublishedIt)
{
    const int slot = ab::claimSlot (15);
    ASSERT_GE (slot, 0);
    ab::TrackName name;
    EXPECT_FALSE (ab::readTrackName (slot, name)) << "nothing published yet";

    ASSERT_TRUE (ab::publishTrackName (slot, "Snare Top", 0xffcc3344u));
    ASSERT_TRUE (ab::readTrackName (slot, name));
    EXPECT_EQ (name.text, "Snare Top");
    EXPECT_EQ (name.argb, 0xffcc3344u);

    ASSERT_TRUE (ab::publishTrackName (slot, "Snare Bottom", 0));
    ASSERT_TRUE (ab::readTrackName (slot, name));
    EXPECT_EQ (name.text, "Snare Bottom") << "a renamed track reads its new name";

    ASSERT_TRUE (ab::publishTrackName (slot, "", 0));
    EXPECT_FALSE (ab::readTrackName (slot, name)) << "cleared";

    ASSERT_TRUE (ab::publishTrackName (slot, "Gone", 0));
    ab::releaseSlot (slot);
    EXPECT_FALSE (ab::readTrackName (slot, name)) << "a free slot has no name";
    ASSERT_TRUE (ab::claimSlotAt (slot));
    EXPECT_FALSE (ab::readTrackName (slot, name)) << "the next owner does not inherit it";

    // Only one slot is claimed, so slot + 1 is free, or out of range when slot is the last index;
    // either way it must be refused.
    EXPECT_FALSE (ab::publishTrackName (slot + 1, "Not mine", 0)) << "a free slot cannot be named";
    // One before the first index, one past the last, and far out of range.
    for (const int bad : { -1, ab::kNumSlots, 1 << 20 })
    {
        EXPECT_FALSE (ab::publishTrackName (bad, "x", 0));
        EXPECT_FALSE (ab::readTrackName (bad, name));
    }
}

TEST_F (TrackNames, AnyBytesFromAnotherProcessReadAsBoundedValidText)
{
    const int slot = ab::claimSlot (15);
    ASSERT_GE (slot, 0);
    ASSERT_TRUE (ab::publishTrackName (slot, "Bass", 0));
    auto* raw = rawEntries();
    ASSERT_NE (raw, nullptr);
    // The same entry as seen through this second, writable mapping; changes made here reach the
    // bridge's reads.
    auto& e = raw[slot];

    // Garbage text with a length that points far past the entry.
    for (int w = 0; w < ab::kTrackNameWords; ++w)
        e.text[w].store (0x80C0FFFEu ^ (uint32_t) (w * 0x01010101), std::memory_order_relaxed);
    // A length of all ones, lengths around the limit and a short one. A read may refuse, but one
    // that succeeds must stay bounded and valid.
    for (const uint32_t length : { 0xFFFFFFFFu, 129u, 128u, 7u })
    {
        e.length.store (length);
        ab::TrackName name;
        if (ab::readTrackName (slot, name))
        {
            EXPECT_LE (name.text.size(), ab::kTrackNameBytes);
            EXPECT_TRUE (zqrtest::isCleanUtf8 (name.text)) << length;
        }
    }

    // A writer that died half-way: readers give up instead of waiting, the next write recovers.
    e.sequence.store (e.sequence.load() | 1u);
    ab::TrackName name;
    EXPECT_FALSE (ab::readTrackName (slot, name));
    ASSERT_TRUE (ab::publishTrackName (slot, "Bass DI", 0));
    ASSERT_TRUE (ab::readTrackName (slot, name));
    EXPECT_EQ (name.text, "Bass DI");
    // The write leaves the sequence even again, so later reads are not refused.
    EXPECT_EQ (e.sequence.load() & 1u, 0u);

    // An entry stamped for another claim is not this owner's name.
    e.ownerStamp.store (e.ownerStamp.load() + 1);
    EXPECT_FALSE (ab::readTrackName (slot, name));
    ::munmap (raw, ab::kTrackNamesBytes);
}

TEST_F (TrackNames, AReaderNeverSeesHalfOfTwoNames)
{
    const int slot = ab::claimSlot (15);
    ASSERT_GE (slot, 0);
    // Both names are 120 bytes, so a mix of the two cannot be caught by length alone; each also
    // carries its own colour, so text from one publish with the colour of another also counts as
    // torn.
    const std::string a = repeat ("A", 120), b = repeat ("\xE6\x97\xA5", 40);
    ASSERT_TRUE (ab::publishTrackName (slot, a, 0xff000001u));

    std::atomic<bool> done { false };
    std::thread writer ([&]
    {
        // 20000 publishes alternate between the two names while the main thread keeps reading.
        for (int i = 0; i < 20000; ++i)
            ab::publishTrackName (slot, (i & 1) ? b : a, (i & 1) ? 0xff000002u : 0xff000001u);
        done = true;
    });
    int reads = 0, torn = 0;
    while (! done.load())
    {
        ab::TrackName name;
        // Refused reads are skipped; only successful ones are counted and checked.
        if (! ab::readTrackName (slot, name))
            continue;
        ++reads;
        const bool isA = name.text == a && name.argb == 0xff000001u;
        const bool isB = name.text == b && name.argb == 0xff000002u;
        torn += (isA || isB) ? 0 : 1;
    }
    writer.join();
    EXPECT_EQ (torn, 0) << "of " << reads << " reads";
}

} // namespace
