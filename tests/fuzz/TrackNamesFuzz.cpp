// Track names come from hosts and, beside the bridge, from any process of the user: whatever
// bytes, lengths and stamps an entry holds, reading it never crashes and gives bounded,
// valid UTF-8 without control characters, or no name; cleaning any bytes does the same.

#include "FuzzSupport.h"
#include "bridge/AudioBridge.h"
#include "bridge/TrackNameText.h"
#include "bridge/TrackNames.h"
#include "support/Utf8Check.h"

#include <fcntl.h>

namespace
{
struct Setup
{
    Setup()
    {
        audiobridge::setRegionNameForTesting (zqrfuzz::privateRegionName ("tracknames"));
        slot = audiobridge::claimSlot (15);
        if (slot < 0 || ! audiobridge::publishTrackName (slot, "seed", 0))
            zqrfuzz::fail ("no slot or no track-name object");
        static std::string companion = audiobridge::trackNamesObjectName();
        std::atexit ([] { ::shm_unlink (companion.c_str()); });
        const int fd = ::shm_open (companion.c_str(), O_RDWR, 0);
        void* p = ::mmap (nullptr, audiobridge::kTrackNamesBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close (fd);
        if (p == MAP_FAILED)
            zqrfuzz::fail ("cannot map the track-name object");
        entries = static_cast<audiobridge::TrackNameEntry*> (p);
    }

    int slot = -1;
    audiobridge::TrackNameEntry* entries = nullptr;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Setup setup;
    zqrfuzz::Bytes in (data, size);

    // Another process's entry: its own stamp or not, any length, any sequence, any text.
    auto& e = setup.entries[setup.slot];
    const int32_t owner = audiobridge::Bridge::get()[setup.slot].owner.load();
    e.ownerStamp.store (in.u8() < 200 ? owner : (int32_t) in.u32());
    e.sequence.store (in.u8() < 220 ? 2u * in.u16() : in.u32());
    e.length.store (in.u8() < 200 ? in.u8() : in.u32());
    e.colour.store (in.u32());
    for (int w = 0; w < audiobridge::kTrackNameWords; ++w)
        e.text[w].store (in.u32());

    audiobridge::TrackName name;
    if (audiobridge::readTrackName (setup.slot, name))
    {
        if (name.text.size() > audiobridge::kTrackNameBytes)
            zqrfuzz::fail ("a name longer than an entry");
        if (! zqrtest::isCleanUtf8 (name.text))
            zqrfuzz::fail ("a name that is not clean UTF-8");
    }

    // A host's field: whatever is left, cleaned to a limit the input picks.
    const size_t limit = in.u8();
    size_t n = 0;
    const uint8_t* rest = in.rest (n);
    const auto clean = audiobridge::sanitiseTrackName (reinterpret_cast<const char*> (rest), n, limit);
    if (clean.size() > limit || ! zqrtest::isCleanUtf8 (clean))
        zqrfuzz::fail ("a cleaned name that breaks its limit or is not clean UTF-8");
    return 0;
}
