#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// The host's track names of the instances on the bridge, in a small companion object beside
// the region (its name is the region's with kTrackNamesSuffix), so that the region and every
// value peers read stay exactly as they are. Builds that know nothing of it never open it;
// readers that cannot open it simply show no names.
//
// Entry j belongs to whoever owns slot j: it carries that claim's stamp, and a reader shows it
// only while the slot still holds the same stamp, so a crashed instance's name goes with its
// slot. Each entry is a sequence lock of plain atomic words: writers (one per slot, a message
// thread) and readers (editors, tools) never block each other. Audio threads never touch it.
namespace audiobridge
{
constexpr const char* kTrackNamesSuffix = ".trackNames";
constexpr int kTrackNameWords = 32;
constexpr std::size_t kTrackNameBytes = kTrackNameWords * 4; // UTF-8, longer names are cut

struct TrackNameEntry
{
    std::atomic<uint32_t> sequence;   // odd while a write is under way
    std::atomic<int32_t> ownerStamp;  // the slot claim this entry belongs to; 0 = none
    std::atomic<uint32_t> colour;     // ARGB; alpha 0 = the host gave no colour
    std::atomic<uint32_t> length;     // bytes of text used
    std::atomic<uint32_t> text[kTrackNameWords];
};

constexpr int kTrackNameSlots = 16;
constexpr std::size_t kTrackNamesBytes = sizeof (TrackNameEntry) * kTrackNameSlots;

// The number both editors give the track whose instance holds `slot`: the slot counted from
// 1, fixed for as long as the instance lives; 0 without a slot.
constexpr int trackNumberOfSlot (int slot) { return slot >= 0 && slot < kTrackNameSlots ? slot + 1 : 0; }

struct TrackName
{
    std::string text;    // sanitised UTF-8 (see TrackNameText.h); empty = no name
    uint32_t argb = 0;   // alpha 0 = no colour
};

// Publishes the name of the track whose instance holds `slot` in this process (any thread but
// an audio thread: it may open the object). An empty text and zero colour clear the entry.
// Returns false when the slot is not ours or the object cannot be used.
bool publishTrackName (int slot, const std::string& utf8, uint32_t argb);

// The name published for `slot` by its current owner. False when there is none: no entry,
// a previous owner's entry, a write that never settles, or no companion object.
bool readTrackName (int slot, TrackName& out);

// Name of the companion object for the region in use.
std::string trackNamesObjectName();
} // namespace audiobridge
