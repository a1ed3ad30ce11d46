/*
 * Builds the event lists the host hands a CLAP plug-in. InputEvents copies each event into one
 * byte buffer and keeps a table of offsets into it. Its clap_input_events_t callbacks find the
 * object again through ctx to answer size and get. OutputEvents turns each pushed event into an
 * OutputEvent and accepts it. The two functions at the end return static lists that need no
 * object: an empty input list and a sink that accepts and drops everything.
 */
#include "tools/clap-host/EventLists.h"

#include <cstring>

namespace claphost
{
InputEvents::InputEvents()
{
    // The callbacks below rely on ctx pointing at this object, which is why the copy constructor
    // delegates here instead of copying the list.
    events.ctx = this;
    events.size = [] (const clap_input_events_t* l) { return (uint32_t) static_cast<const InputEvents*> (l->ctx)->offsets.size(); };
    events.get = [] (const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t*
    {
        auto* self = static_cast<const InputEvents*> (l->ctx);
        // An index past the end yields null instead of reading beyond the buffer.
        if (i >= self->offsets.size())
            return nullptr;
        return reinterpret_cast<const clap_event_header_t*> (self->storage.data() + self->offsets[i]);
    };
}

InputEvents::InputEvents (const InputEvents& other) : InputEvents()
{
    storage = other.storage;
    offsets = other.offsets;
}

InputEvents& InputEvents::operator= (const InputEvents& other)
{
    storage = other.storage;
    offsets = other.offsets;
    return *this;
}

void InputEvents::addRaw (const clap_event_header_t& header)
{
    // Every event stays 8-byte aligned inside the storage.
    const auto at = (storage.size() + 7) & ~size_t (7);
    // The start is rounded up to a multiple of 8, so with 41 bytes stored the next event starts at
    // 48, and with 40 it starts at 40. header.size bytes are copied from the header's address, so
    // the header must sit at the start of an event whose full size it states.
    storage.resize (at + header.size);
    std::memcpy (storage.data() + at, &header, header.size);
    offsets.push_back (at);
}

void InputEvents::addParamValue (clap_id id, double value, uint32_t time, void* cookie)
{
    clap_event_param_value_t ev {};
    ev.header = { sizeof (ev), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    ev.param_id = id;
    ev.cookie = cookie;
    // -1 in note_id, port_index, channel and key leaves the value bound to no particular note,
    // port, channel or key.
    ev.note_id = -1;
    ev.port_index = -1;
    ev.channel = -1;
    ev.key = -1;
    ev.value = value;
    addRaw (ev.header);
}

OutputEvents::OutputEvents()
{
    events.ctx = this;
    events.try_push = [] (const clap_output_events_t* l, const clap_event_header_t* h)
    {
        auto* self = static_cast<OutputEvents*> (l->ctx);
        if (h->type == CLAP_EVENT_PARAM_VALUE)
        {
            auto* v = reinterpret_cast<const clap_event_param_value_t*> (h);
            self->received.push_back ({ h->type, v->param_id, v->value });
        }
        else if (h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || h->type == CLAP_EVENT_PARAM_GESTURE_END)
        {
            auto* g = reinterpret_cast<const clap_event_param_gesture_t*> (h);
            self->received.push_back ({ h->type, g->param_id, 0.0 });
        }
        else
        {
            // Events of other types are kept by type only, with CLAP_INVALID_ID and a value of 0.
            self->received.push_back ({ h->type, CLAP_INVALID_ID, 0.0 });
        }
        return true;
    };
}

namespace
{
bool CLAP_ABI acceptEvent (const clap_output_events_t*, const clap_event_header_t*) { return true; }
uint32_t CLAP_ABI noEvents (const clap_input_events_t*) { return 0; }
const clap_event_header_t* CLAP_ABI noEvent (const clap_input_events_t*, uint32_t) { return nullptr; }

// ctx stays null because these callbacks never read it; static storage keeps the returned pointers
// valid for the whole program.
const clap_output_events_t discardSink { nullptr, acceptEvent };
const clap_input_events_t emptyList { nullptr, noEvents, noEvent };
} // namespace

const clap_output_events_t* discardingOutputEvents() { return &discardSink; }
const clap_input_events_t* emptyInputEvents() { return &emptyList; }
} // namespace claphost
