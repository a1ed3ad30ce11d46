/*
 * Presents a vector of CLAP parameter-value events to a plug-in through the clap_input_events_t
 * callback table. It also provides fixed tables for blocks that send nothing and for output that
 * is dropped. The constructor puts `this` in list.ctx, so the static trampolines sizeOf and
 * eventAt can reach the vector.
 */
#include "tools/zqr-render/ClapEvents.h"

namespace zqrrender
{
ParameterEventList::ParameterEventList()
{
    list.ctx = this;
    list.size = sizeOf;
    list.get = eventAt;
}

// Time 0 applies the change at the start of the block. The -1 note, port, channel and key fields
// mark the value as global rather than per-note.
void ParameterEventList::add (clap_id paramId, void* cookie, double value)
{
    clap_event_param_value_t e {};
    e.header.size = sizeof (e);
    e.header.time = 0;
    e.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    e.header.type = CLAP_EVENT_PARAM_VALUE;
    e.header.flags = 0;
    e.param_id = paramId;
    e.cookie = cookie;
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = value;
    events.push_back (e);
}

uint32_t ParameterEventList::sizeOf (const clap_input_events_t* l)
{
    return (uint32_t) static_cast<const ParameterEventList*> (l->ctx)->events.size();
}

const clap_event_header_t* ParameterEventList::eventAt (const clap_input_events_t* l, uint32_t index)
{
    auto& evs = static_cast<const ParameterEventList*> (l->ctx)->events;
    // An out-of-range index returns null instead of reading past the vector.
    return index < evs.size() ? &evs[index].header : nullptr;
}

namespace
{
bool CLAP_ABI acceptEvent (const clap_output_events_t*, const clap_event_header_t*) { return true; }
uint32_t CLAP_ABI noEvents (const clap_input_events_t*) { return 0; }
const clap_event_header_t* CLAP_ABI noEvent (const clap_input_events_t*, uint32_t) { return nullptr; }

// Both tables carry a null ctx because they store nothing. acceptEvent reports every push as
// succeeded.
const clap_output_events_t discardSink { nullptr, acceptEvent };
const clap_input_events_t emptyList { nullptr, noEvents, noEvent };
} // namespace

const clap_output_events_t* discardingOutputEvents() { return &discardSink; }
const clap_input_events_t* emptyInputEvents() { return &emptyList; }
} // namespace zqrrender
