#pragma once

#include <clap/events.h>

#include <vector>

namespace zqrrender
{
// A host-owned list of parameter-value events handed to a plug-in as clap_input_events.
class ParameterEventList
{
public:
    ParameterEventList();

    void add (clap_id paramId, void* cookie, double value);
    void clear() noexcept { events.clear(); }
    bool empty() const noexcept { return events.empty(); }
    size_t size() const noexcept { return events.size(); }

    const clap_input_events_t* get() const noexcept { return &list; }

private:
    static uint32_t CLAP_ABI sizeOf (const clap_input_events_t*);
    static const clap_event_header_t* CLAP_ABI eventAt (const clap_input_events_t*, uint32_t);

    std::vector<clap_event_param_value_t> events;
    clap_input_events_t list {};
};

// Accepts and drops whatever a plug-in reports (gestures, value changes): an offline
// render has no automation lanes to record into.
const clap_output_events_t* discardingOutputEvents();

// An empty input list for blocks without parameter changes.
const clap_input_events_t* emptyInputEvents();
} // namespace zqrrender
