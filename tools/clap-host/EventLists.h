#pragma once

#include <clap/events.h>

#include <cstdint>
#include <vector>

namespace claphost
{
// Host-owned events handed to a plug-in as clap_input_events (process or flush).
class InputEvents
{
public:
    InputEvents();
    // Copies carry the events and point their list at themselves.
    InputEvents (const InputEvents& other);
    InputEvents& operator= (const InputEvents& other);

    void addParamValue (clap_id id, double value, uint32_t time = 0, void* cookie = nullptr);
    void addRaw (const clap_event_header_t& header); // any event, copied as is
    void clear() noexcept { storage.clear(); offsets.clear(); }
    bool empty() const noexcept { return offsets.empty(); }
    size_t size() const noexcept { return offsets.size(); }
    const clap_input_events_t* list() const noexcept { return &events; }

private:
    std::vector<uint8_t> storage;
    std::vector<size_t> offsets;
    clap_input_events_t events {};
};

// What a plug-in pushed back to the host.
struct OutputEvent
{
    uint16_t type;
    clap_id paramId;
    double value;
};

// Records what a plug-in reports (values, gestures, anything else by type only).
class OutputEvents
{
public:
    OutputEvents();
    OutputEvents (const OutputEvents&) = delete;
    OutputEvents& operator= (const OutputEvents&) = delete;

    std::vector<OutputEvent> received;
    const clap_output_events_t* list() const noexcept { return &events; }

private:
    clap_output_events_t events {};
};

// Accepts and drops whatever a plug-in reports, without allocating (safe on the audio thread).
const clap_output_events_t* discardingOutputEvents();

// An empty input list for blocks without events.
const clap_input_events_t* emptyInputEvents();
} // namespace claphost
