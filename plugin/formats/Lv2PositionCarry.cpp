/*
 * Carries the host's last transport position across blocks. readPosition keeps the final
 * time:Position of a host sequence. sequenceForBlock passes that sequence through when it had one
 * or when nothing is known yet; otherwise forge builds a sequence in the preallocated storage,
 * with the carried position at time 0 followed by the host's events. advance then moves the
 * carried frame on at the last speed.
 */
#include "plugin/formats/Lv2PositionCarry.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/time/time.h>

#include <cmath>
#include <cstring>

namespace zqrformats
{
namespace
{
// Widens any of the four numeric atom types to double; a null or other-typed atom gives false and
// leaves out untouched.
bool readNumber (const LV2_Atom* atom, LV2_URID tLong, LV2_URID tFloat, LV2_URID tDouble, LV2_URID tInt, double& out)
{
    if (atom == nullptr)
        return false;
    if (atom->type == tLong)   { out = (double) reinterpret_cast<const LV2_Atom_Long*> (atom)->body;   return true; }
    if (atom->type == tFloat)  { out = (double) reinterpret_cast<const LV2_Atom_Float*> (atom)->body;  return true; }
    if (atom->type == tDouble) { out = reinterpret_cast<const LV2_Atom_Double*> (atom)->body;          return true; }
    if (atom->type == tInt)    { out = (double) reinterpret_cast<const LV2_Atom_Int*> (atom)->body;    return true; }
    return false;
}
} // namespace

Lv2PositionCarry::Lv2PositionCarry (const LV2_URID_Map& mapIn, uint32_t sequenceCapacityBytes)
    : map (mapIn),
      storage ((sequenceCapacityBytes + 7u) / 8u, 0u)
{
    const auto m = [this] (const char* uri) { return map.map (map.handle, uri); };
    atomSequence = m (LV2_ATOM__Sequence);
    atomObject = m (LV2_ATOM__Object);
    atomBlank = m (LV2_ATOM__Blank);
    atomLong = m (LV2_ATOM__Long);
    atomFloat = m (LV2_ATOM__Float);
    atomDouble = m (LV2_ATOM__Double);
    atomInt = m (LV2_ATOM__Int);
    timePosition = m (LV2_TIME__Position);
    timeFrame = m (LV2_TIME__frame);
    timeSpeed = m (LV2_TIME__speed);
    timeBpm = m (LV2_TIME__beatsPerMinute);
    lv2_atom_forge_init (&forgeTemplate, &map);
}

// Scans the whole sequence, so when there are several positions the values of the last one stay;
// returns whether any was seen.
bool Lv2PositionCarry::readPosition (const LV2_Atom_Sequence& sequence) noexcept
{
    bool found = false;
    LV2_ATOM_SEQUENCE_FOREACH (&sequence, event)
    {
        if (event->body.type != atomObject && event->body.type != atomBlank)
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != timePosition)
            continue;

        const LV2_Atom* atomFrameValue = nullptr;
        const LV2_Atom* atomSpeedValue = nullptr;
        const LV2_Atom* atomBpmValue = nullptr;
        lv2_atom_object_get (object, timeFrame, &atomFrameValue, timeSpeed, &atomSpeedValue,
                             timeBpm, &atomBpmValue, 0);

        // The client reads the last position of a block as the block's; so do we.
        double value = 0.0;
        // A position without a readable frame clears known, so later blocks pass through unforged
        // until a frame arrives.
        known = readNumber (atomFrameValue, atomLong, atomFloat, atomDouble, atomInt, value);
        frame = known ? (int64_t) std::llround (value) : 0;
        speed = readNumber (atomSpeedValue, atomLong, atomFloat, atomDouble, atomInt, value) ? value : 0.0;
        hasBpm = readNumber (atomBpmValue, atomLong, atomFloat, atomDouble, atomInt, value);
        bpm = hasBpm ? (float) value : 0.0f;
        found = true;
    }
    return found;
}

const LV2_Atom_Sequence* Lv2PositionCarry::sequenceForBlock (const LV2_Atom_Sequence* hostSequence)
{
    const bool hostSequenceValid = hostSequence != nullptr && hostSequence->atom.type == atomSequence;
    if (hostSequenceValid && readPosition (*hostSequence))
        return hostSequence;
    // With no position yet, the host's sequence goes on as it is, even when it is null or not a
    // sequence.
    if (! known)
        return hostSequence;
    return forge (hostSequenceValid ? hostSequence : nullptr);
}

const LV2_Atom_Sequence* Lv2PositionCarry::forge (const LV2_Atom_Sequence* hostSequence) noexcept
{
    auto* buffer = reinterpret_cast<uint8_t*> (storage.data());
    // Capacity in bytes: a 256 KiB request becomes (262144 + 7) / 8 = 32768 words, which is 262144
    // bytes again.
    const auto capacity = (uint32_t) (storage.size() * sizeof (uint64_t));

    LV2_Atom_Forge forge = forgeTemplate;
    lv2_atom_forge_set_buffer (&forge, buffer, capacity);

    LV2_Atom_Forge_Frame sequenceFrame, objectFrame;
    // With nothing known this yields an empty sequence, which is what a continuation piece gets
    // before any position.
    bool ok = lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0) != 0;
    if (known)
    {
        // Time 0 puts the carried position ahead of every host event; the frame is written as a
        // long, and speed and tempo as floats.
        ok = ok && lv2_atom_forge_frame_time (&forge, 0) != 0;
        ok = ok && lv2_atom_forge_object (&forge, &objectFrame, 0, timePosition) != 0;
        ok = ok && lv2_atom_forge_key (&forge, timeFrame) != 0 && lv2_atom_forge_long (&forge, frame) != 0;
        ok = ok && lv2_atom_forge_key (&forge, timeSpeed) != 0 && lv2_atom_forge_float (&forge, (float) speed) != 0;
        if (hasBpm)
            ok = ok && lv2_atom_forge_key (&forge, timeBpm) != 0 && lv2_atom_forge_float (&forge, bpm) != 0;
        if (ok)
            lv2_atom_forge_pop (&forge, &objectFrame);
    }

    if (ok && hostSequence != nullptr)
    {
        LV2_ATOM_SEQUENCE_FOREACH (hostSequence, event)
        {
            // The event body is copied together with its atom header, so a 16-byte body writes 24
            // bytes.
            const auto bodyBytes = (uint32_t) sizeof (LV2_Atom) + event->body.size;
            ok = lv2_atom_forge_frame_time (&forge, event->time.frames) != 0
                 && lv2_atom_forge_write (&forge, &event->body, bodyBytes) != 0;
            if (! ok)
                break;
        }
    }
    // If anything did not fit, the host's sequence is returned instead, and for a continuation
    // piece that is null.
    if (! ok)
        return hostSequence;

    lv2_atom_forge_pop (&forge, &sequenceFrame);
    return reinterpret_cast<const LV2_Atom_Sequence*> (buffer);
}

void Lv2PositionCarry::advance (uint32_t frames) noexcept
{
    // With speed 1.0, a 512-frame block adds 512 and speed 0.5 adds 256; a stopped transport adds
    // nothing.
    if (known)
        frame += (int64_t) std::llround (speed * (double) frames);
}
} // namespace zqrformats
