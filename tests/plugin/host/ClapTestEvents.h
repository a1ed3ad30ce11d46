#pragma once

#include <clap/events.h>

#include <cstdint>
#include <vector>

namespace zqrtest
{
    // Parameter value events the host sends into process or flush.
    class InputEvents
    {
    public:
        InputEvents();
        void addParamValue (clap_id id, double value, uint32_t time = 0);
        void addRaw (const clap_event_header_t& header);   // any event, copied as is
        void clear() { storage.clear(); offsets.clear(); }
        const clap_input_events_t* list() const { return &events; }

    private:
        std::vector<uint8_t> storage;
        std::vector<size_t> offsets;
        clap_input_events_t events;
    };

    // What the plug-in pushed back to the host.
    struct OutputEvent
    {
        uint16_t type;
        clap_id paramId;
        double value;
    };

    class OutputEvents
    {
    public:
        OutputEvents();
        std::vector<OutputEvent> received;
        const clap_output_events_t* list() const { return &events; }

    private:
        clap_output_events_t events;
    };
}
