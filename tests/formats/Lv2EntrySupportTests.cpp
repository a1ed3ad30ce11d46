// What the LV2 entry adds to JUCE's client, on its own: the transport position carried between
// the blocks a host sends it on, a long host block run in pieces with the client's event
// output gathered at block times, and the block length the client is prepared for.

#include "plugin/formats/Lv2BlockLength.h"
#include "plugin/formats/Lv2BlockSplitter.h"
#include "plugin/formats/Lv2PositionCarry.h"
#include "tools/lv2-host/UridMap.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>
#include <lv2/time/time.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using zqrformats::Lv2BlockSplitter;
using zqrformats::Lv2PositionCarry;

namespace
{
constexpr uint32_t kSequenceBytes = 4096;

// One event as the client would read it: a time:Position (frame, speed) or an Int atom.
struct Event
{
    int64_t time = 0;
    bool isPosition = false;
    double frame = 0, speed = 0, bpm = -1;
    int32_t value = 0;
};

class Atoms
{
public:
    uint32_t id (const char* uri) { return urids.map.map (urids.map.handle, uri); }
    const LV2_URID_Map& map() const { return urids.map; }
    LV2_URID_Map* forgeMap() { return &urids.map; }

    // A host's input sequence: a position at time 0 when given (with its speed when given),
    // then Int events at the given times.
    const LV2_Atom_Sequence* hostSequence (std::optional<double> frame, std::optional<float> speed,
                                           const std::vector<std::pair<int64_t, int32_t>>& ints = {},
                                           std::optional<float> bpm = std::nullopt)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &urids.map);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (buffer.data()), buffer.size() * 8);
        LV2_Atom_Forge_Frame sequence, object;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        if (frame.has_value())
        {
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, id (LV2_TIME__Position));
            lv2_atom_forge_key (&forge, id (LV2_TIME__frame));
            lv2_atom_forge_double (&forge, *frame);
            if (speed.has_value())
            {
                lv2_atom_forge_key (&forge, id (LV2_TIME__speed));
                lv2_atom_forge_float (&forge, *speed);
            }
            if (bpm.has_value())
            {
                lv2_atom_forge_key (&forge, id (LV2_TIME__beatsPerMinute));
                lv2_atom_forge_float (&forge, *bpm);
            }
            lv2_atom_forge_pop (&forge, &object);
        }
        for (const auto& [time, value] : ints)
        {
            lv2_atom_forge_frame_time (&forge, time);
            lv2_atom_forge_int (&forge, value);
        }
        lv2_atom_forge_pop (&forge, &sequence);
        return reinterpret_cast<const LV2_Atom_Sequence*> (buffer.data());
    }

    std::vector<Event> read (const LV2_Atom_Sequence* sequence)
    {
        std::vector<Event> events;
        if (sequence == nullptr || sequence->atom.type != id (LV2_ATOM__Sequence))
            return events;
        LV2_ATOM_SEQUENCE_FOREACH (sequence, e)
        {
            Event out;
            out.time = e->time.frames;
            if (e->body.type == id (LV2_ATOM__Object))
            {
                const LV2_Atom* frame = nullptr;
                const LV2_Atom* speed = nullptr;
                const LV2_Atom* bpm = nullptr;
                lv2_atom_object_get (reinterpret_cast<const LV2_Atom_Object*> (&e->body), id (LV2_TIME__frame), &frame,
                                     id (LV2_TIME__speed), &speed, id (LV2_TIME__beatsPerMinute), &bpm, 0);
                out.isPosition = true;
                out.bpm = bpm != nullptr ? reinterpret_cast<const LV2_Atom_Float*> (bpm)->body : -1.0;
                out.frame = frame != nullptr ? (double) reinterpret_cast<const LV2_Atom_Long*> (frame)->body : -1.0;
                out.speed = speed != nullptr ? reinterpret_cast<const LV2_Atom_Float*> (speed)->body : -1.0;
            }
            else if (e->body.type == id (LV2_ATOM__Int))
            {
                out.value = reinterpret_cast<const LV2_Atom_Int*> (&e->body)->body;
            }
            events.push_back (out);
        }
        return events;
    }

private:
    zqrtest::UridMap urids;
    std::vector<uint64_t> buffer = std::vector<uint64_t> (kSequenceBytes / 8);
};
} // namespace

// The position a host sent once is carried over the following blocks at the host's speed:
// a stopped transport stays where it is, a playing one moves by the blocks' lengths.
TEST (Lv2PositionCarry, CarriedPositionMovesAtTheHostsSpeed)
{
    struct Row { const char* name; std::optional<float> speed; int64_t afterThreeBlocksOf256; };
    const Row rows[] = {
        { "playing",            1.0f,         1000 + 3 * 256 },
        { "stopped",            0.0f,         1000 },
        { "half speed",         0.5f,         1000 + 3 * 128 },
        { "no speed given",     std::nullopt, 1000 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        Atoms atoms;
        Lv2PositionCarry carry (atoms.map(), kSequenceBytes);

        const auto* sent = atoms.hostSequence (1000.0, row.speed);
        EXPECT_EQ (carry.sequenceForBlock (sent), sent) << "a block with a position reads the host's own sequence";
        carry.advance (256);

        const auto* empty = atoms.hostSequence (std::nullopt, std::nullopt);
        for (int block = 1; block < 3; ++block)
        {
            carry.sequenceForBlock (empty);
            carry.advance (256);
        }
        EXPECT_EQ (carry.carriedFrame(), row.afterThreeBlocksOf256);

        const auto seen = atoms.read (carry.sequenceForBlock (empty));
        ASSERT_EQ (seen.size(), 1u);
        EXPECT_TRUE (seen[0].isPosition);
        EXPECT_EQ (seen[0].frame, (double) row.afterThreeBlocksOf256);
        EXPECT_EQ (seen[0].speed, row.speed.value_or (0.0f));
    }
}

// Before any position nothing is invented; once one is known, a block without one reads the
// carried position first and then every event of the host's at its own time, and the later
// pieces of a block run in pieces read the carried position alone.
TEST (Lv2PositionCarry, HostEventsFollowTheCarriedPosition)
{
    Atoms atoms;
    Lv2PositionCarry carry (atoms.map(), kSequenceBytes);

    const auto* withoutPosition = atoms.hostSequence (std::nullopt, std::nullopt, { { 5, 11 }, { 90, 22 } });
    EXPECT_EQ (carry.sequenceForBlock (withoutPosition), withoutPosition);
    EXPECT_FALSE (carry.hasPosition());
    EXPECT_TRUE (atoms.read (carry.sequenceForContinuation()).empty());

    carry.sequenceForBlock (atoms.hostSequence (4800.0, 1.0f, {}, 97.5f));
    carry.advance (64);

    const auto seen = atoms.read (carry.sequenceForBlock (atoms.hostSequence (std::nullopt, std::nullopt, { { 5, 11 }, { 90, 22 } })));
    ASSERT_EQ (seen.size(), 3u);
    EXPECT_TRUE (seen[0].isPosition);
    EXPECT_EQ (seen[0].time, 0);
    EXPECT_EQ (seen[0].frame, 4864.0);
    EXPECT_EQ (seen[0].bpm, 97.5) << "the tempo is carried with the position";
    EXPECT_EQ (seen[1].time, 5);
    EXPECT_EQ (seen[1].value, 11);
    EXPECT_EQ (seen[2].time, 90);
    EXPECT_EQ (seen[2].value, 22);

    carry.advance (100);
    const auto continuation = atoms.read (carry.sequenceForContinuation());
    ASSERT_EQ (continuation.size(), 1u);
    EXPECT_EQ (continuation[0].frame, 4964.0);
}

// A host's URID map may take a lock or allocate: every URID is mapped when the carry is made,
// none while blocks run.
TEST (Lv2PositionCarry, BlocksMapNoUrids)
{
    Atoms atoms;
    struct Counting
    {
        const LV2_URID_Map* inner;
        int calls = 0;
    } counting { &atoms.map() };
    const LV2_URID_Map countingMap { &counting, [] (LV2_URID_Map_Handle h, const char* uri)
    {
        auto& c = *static_cast<Counting*> (h);
        ++c.calls;
        return c.inner->map (c.inner->handle, uri);
    } };
    Lv2PositionCarry carry (countingMap, kSequenceBytes);
    const int afterConstruction = counting.calls;

    carry.sequenceForBlock (atoms.hostSequence (1000.0, 1.0f, {}, 120.0f));
    carry.advance (64);
    const auto seen = atoms.read (carry.sequenceForBlock (atoms.hostSequence (std::nullopt, std::nullopt, { { 3, 7 } })));
    carry.advance (64);
    carry.sequenceForContinuation();

    ASSERT_EQ (seen.size(), 2u) << "the carried position was forged";
    EXPECT_EQ (counting.calls, afterConstruction);
}

// A sequence that would not fit leaves the host's own in place rather than a truncated one.
TEST (Lv2PositionCarry, TooSmallForTheHostsEventsHandsOverTheHostsSequence)
{
    Atoms atoms;
    Lv2PositionCarry carry (atoms.map(), 64);
    carry.sequenceForBlock (atoms.hostSequence (0.0, 1.0f));
    std::vector<std::pair<int64_t, int32_t>> many;
    for (int i = 0; i < 20; ++i)
        many.emplace_back (i, i);
    const auto* host = atoms.hostSequence (std::nullopt, std::nullopt, many);
    EXPECT_EQ (carry.sequenceForBlock (host), host);
}

namespace
{
// The client's side of a block run in pieces: the ports it was pointed at and, per piece,
// Int events it writes to its event output at piece-local times.
struct PieceRecorder
{
    Atoms& atoms;
    std::vector<float*> audio = std::vector<float*> (5, nullptr);
    LV2_Atom_Sequence* output = nullptr;
    std::vector<std::pair<uint32_t, uint32_t>> pieces;   // offset, frames
    std::vector<std::vector<float*>> audioPerPiece;

    void connect (uint32_t port, void* data)
    {
        if (port == 4)
            output = static_cast<LV2_Atom_Sequence*> (data);
        else
            audio[port] = static_cast<float*> (data);
    }

    // Writes, as the client does, into the space the output port's atom size offers.
    void runPiece (uint32_t offset, uint32_t frames, const std::vector<int64_t>& localTimes)
    {
        pieces.emplace_back (offset, frames);
        audioPerPiece.push_back (audio);
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, atoms.forgeMap());
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (output), sizeof (LV2_Atom) + output->atom.size);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        for (auto t : localTimes)
        {
            lv2_atom_forge_frame_time (&forge, t);
            lv2_atom_forge_int (&forge, (int32_t) (offset + (uint32_t) t));
        }
        lv2_atom_forge_pop (&forge, &sequence);
    }
};
} // namespace

// A 600-frame block on a client prepared for 256 runs as 256 + 256 + 88 with the audio ports
// moved along the host's buffers; what the client reports in each piece reaches the host at
// its time in the whole block, and every port points at the host's buffers again afterwards.
TEST (Lv2BlockSplitter, PiecesSeeTheirPartOfTheBlockAndReportAtBlockTimes)
{
    Atoms atoms;
    Lv2BlockSplitter splitter (atoms.map(), 256, kSequenceBytes);
    std::vector<std::vector<float>> host (4, std::vector<float> (600));
    for (uint32_t p = 0; p < 4; ++p)
        splitter.connectAudio (p, host[p].data());
    std::vector<uint64_t> hostOutput (kSequenceBytes / 8);
    auto* hostSequence = reinterpret_cast<LV2_Atom_Sequence*> (hostOutput.data());
    hostSequence->atom.size = kSequenceBytes - sizeof (LV2_Atom);
    splitter.connectOutputSequence (hostSequence);

    PieceRecorder client { atoms };
    splitter.run (600, 4, [&] (uint32_t port, void* data) { client.connect (port, data); },
                  [&] (uint32_t offset, uint32_t frames) { client.runPiece (offset, frames, { 0, 10 }); });

    const std::vector<std::pair<uint32_t, uint32_t>> pieces { { 0, 256 }, { 256, 256 }, { 512, 88 } };
    ASSERT_EQ (client.pieces, pieces);
    for (size_t i = 0; i < pieces.size(); ++i)
        for (uint32_t p = 0; p < 4; ++p)
            EXPECT_EQ (client.audioPerPiece[i][p], host[p].data() + pieces[i].first) << "piece " << i << ", port " << p;
    for (uint32_t p = 0; p < 4; ++p)
        EXPECT_EQ (client.audio[p], host[p].data());
    EXPECT_EQ (client.output, hostSequence);

    const auto reported = atoms.read (hostSequence);
    ASSERT_EQ (reported.size(), 6u);
    for (const auto& e : reported)
        EXPECT_EQ (e.time, e.value) << "an event the client wrote at " << e.value << " in the block";
}

// A host that offers little space gets the events that fit, in order, and nothing past it.
TEST (Lv2BlockSplitter, FullHostOutputDropsLaterEventsWithoutOverrun)
{
    Atoms atoms;
    Lv2BlockSplitter splitter (atoms.map(), 100, kSequenceBytes);
    // Three Int events of 24 bytes and part of a fourth.
    constexpr uint32_t kOffered = sizeof (LV2_Atom_Sequence_Body) + 3 * 24 + 16;
    std::vector<uint64_t> hostOutput (64, 0xdeadbeefdeadbeefull);
    auto* hostSequence = reinterpret_cast<LV2_Atom_Sequence*> (hostOutput.data());
    hostSequence->atom.size = kOffered;
    splitter.connectOutputSequence (hostSequence);

    PieceRecorder client { atoms };
    splitter.run (300, 4, [&] (uint32_t port, void* data) { client.connect (port, data); },
                  [&] (uint32_t offset, uint32_t frames) { client.runPiece (offset, frames, { 1, 2 }); });

    const auto reported = atoms.read (hostSequence);
    ASSERT_EQ (reported.size(), 3u);
    EXPECT_EQ (reported[2].time, 101);
    const auto firstWordPast = (sizeof (LV2_Atom) + kOffered) / 8;
    for (auto i = firstWordPast; i < hostOutput.size(); ++i)
        ASSERT_EQ (hostOutput[i], 0xdeadbeefdeadbeefull) << "written past the space the host offered";
}

// The client is prepared for the host's nominal block when the host names one smaller than its
// maximum; the features it gets then say so, and every other feature and option is the host's.
TEST (Lv2BlockLength, NominalBlockBelowTheMaximumBecomesTheClientsMaximum)
{
    struct Row { const char* name; int64_t maximum, nominal; bool longValues; uint32_t prepared; };
    const Row rows[] = {
        { "Ardour: 8192 announced, 256 run", 8192, 256,  false, 256 },
        { "64-bit option values",            8192, 64,   true,  64 },
        { "nominal equals the maximum",      512,  512,  false, 0 },
        { "nominal above the maximum",       256,  1024, false, 0 },
        { "no nominal block",                512,  -1,   false, 0 },
        { "zero nominal block",              512,  0,    false, 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        Atoms atoms;
        const auto maxKey = atoms.id (LV2_BUF_SIZE__maxBlockLength), nominalKey = atoms.id (LV2_BUF_SIZE__nominalBlockLength);
        const auto type = atoms.id (row.longValues ? LV2_ATOM__Long : LV2_ATOM__Int);
        const uint32_t size = row.longValues ? 8 : 4;
        const int32_t max32 = (int32_t) row.maximum, nominal32 = (int32_t) row.nominal;
        const void* maxValue = row.longValues ? (const void*) &row.maximum : &max32;
        const void* nominalValue = row.longValues ? (const void*) &row.nominal : &nominal32;
        const float rate = 48000.0f;

        std::vector<LV2_Options_Option> options {
            { LV2_OPTIONS_INSTANCE, 0, atoms.id (LV2_PARAMETERS__sampleRate), 4, atoms.id (LV2_ATOM__Float), &rate },
            { LV2_OPTIONS_INSTANCE, 0, maxKey, size, type, maxValue },
        };
        if (row.nominal >= 0)
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, nominalKey, size, type, nominalValue });
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

        LV2_Feature optionsFeature { LV2_OPTIONS__options, options.data() };
        LV2_Feature other { "urn:test:other", nullptr };
        LV2_Feature bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr }; // as Ardour gives it
        const LV2_Feature* hostFeatures[] = { &other, &optionsFeature, &bounded, nullptr };

        const zqrformats::Lv2BlockLength length (hostFeatures, atoms.map());
        EXPECT_EQ (length.preparedBlock(), row.prepared);

        const auto* features = length.features();
        ASSERT_EQ (features[0], &other);
        ASSERT_NE (features[1], nullptr);
        ASSERT_EQ (features[2], &bounded);
        ASSERT_EQ (features[3], nullptr);
        if (row.prepared == 0)
        {
            EXPECT_EQ (features[1], &optionsFeature) << "the host's own options, untouched";
            continue;
        }
        const auto* given = static_cast<const LV2_Options_Option*> (features[1]->data);
        int seen = 0;
        for (auto* o = given; o->key != 0 || o->value != nullptr; ++o, ++seen)
        {
            if (o->key == maxKey)
            {
                ASSERT_EQ (o->type, atoms.id (LV2_ATOM__Int));
                ASSERT_EQ (o->size, 4u);
                EXPECT_EQ (*static_cast<const int32_t*> (o->value), (int32_t) row.nominal);
            }
            else
            {
                EXPECT_EQ (o->value, options[(size_t) seen].value) << "option " << seen;
            }
        }
        EXPECT_EQ (seen, (int) options.size() - 1);
    }
}
