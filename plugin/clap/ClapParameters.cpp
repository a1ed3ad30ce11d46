/*
 * Maps a JUCE processor's parameters onto CLAP parameters and moves changes both ways.
 * Construction gives each parameter a clap_id hashed from its ID and registers as a processor
 * listener. Host queries look the id up in indexOfId and convert between JUCE's normalised 0..1
 * values and the plain values that CLAP carries. Host value events are applied under a
 * thread-local flag that keeps their listener callbacks out of outQueue, while user edits and
 * gestures are queued there and drainTo empties the queue into the host's output events.
 */
#include "plugin/clap/ClapParameters.h"

#include <cmath>
#include <cstring>

namespace zqrclap
{

namespace
{
    // Set on a thread while it applies a change that came from the host, so that the
    // processor's change notifications are not sent back to the host as user edits.
    thread_local bool applyingHostChange = false;

    // Types whose values come in steps count as stepped even if their isDiscrete says otherwise,
    // so the host gets CLAP_PARAM_IS_STEPPED for ints and choices.
    bool isStepped (juce::AudioProcessorParameter& p)
    {
        return p.isDiscrete() || p.isBoolean()
            || dynamic_cast<juce::AudioParameterInt*> (&p) != nullptr
            || dynamic_cast<juce::AudioParameterChoice*> (&p) != nullptr;
    }

    void copyText (const juce::String& text, char* dest, size_t size)
    {
        if (size == 0)
            return;
        // Zeroing the whole buffer first leaves no stale bytes after the copied text, which
        // copyToUTF8 cuts to fit size, terminator included.
        std::memset (dest, 0, size);
        text.copyToUTF8 (dest, size);
    }
}

// Restoring the saved flag lets nested scopes keep it set until the outermost one ends.
ClapParameters::ScopedHostChange::ScopedHostChange() : previous (applyingHostChange)  { applyingHostChange = true; }
ClapParameters::ScopedHostChange::~ScopedHostChange()                                  { applyingHostChange = previous; }

clap_id ClapParameters::idForParameterId (const juce::String& parameterId)
{
    // 32-bit FNV-1a of the UTF-8 ID.
    uint32_t hash = 2166136261u;
    for (auto* c = parameterId.toRawUTF8(); *c != 0; ++c)
    {
        hash ^= (uint8_t) *c;
        hash *= 16777619u;
    }
    // CLAP_INVALID_ID is reserved for "no parameter", so a hash that lands on it moves down by
    // one; the constructor's loop also skips that value.
    return hash == CLAP_INVALID_ID ? hash - 1 : hash;
}

ClapParameters::ClapParameters (juce::AudioProcessor& p, const HostExtensions& hostExtensions)
    : processor (p), ext (hostExtensions)
{
    for (auto* param : processor.getParameters())
    {
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param);
        // Parameters without an ID are hashed from their index, e.g. index 3 from the text
        // index:3, so their ids change if the parameter order does.
        auto id = idForParameterId (withId != nullptr ? withId->getParameterID()
                                                      : "index:" + juce::String (param->getParameterIndex()));

        // A clash between two IDs is resolved in layout order, which keeps it deterministic.
        while (id == CLAP_INVALID_ID || indexOfId.count (id) != 0)
            id = id + 1;

        indexOfId[id] = (int) params.size();
        ids.push_back (id);
        params.push_back (param);
    }

    processor.addListener (this);
}

ClapParameters::~ClapParameters()
{
    processor.removeListener (this);
}

int ClapParameters::indexOf (clap_id id) const noexcept
{
    const auto it = indexOfId.find (id);
    return it == indexOfId.end() ? -1 : it->second;
}

double ClapParameters::toPlain (int index, float normalised) const noexcept
{
    // Non-ranged parameters have no plain unit, so their normalised value is also their CLAP
    // value, which matches the 0..1 range that getInfo reports.
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[(size_t) index]))
        return ranged->convertFrom0to1 (normalised);
    return normalised;
}

float ClapParameters::toNormalised (int index, double plain) const noexcept
{
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[(size_t) index]))
    {
        const auto& range = ranged->getNormalisableRange();
        // Out-of-range host values are clamped first: with a range of 20 to 20000, a plain 30000
        // becomes 20000 and normalises to 1.
        return ranged->convertTo0to1 (juce::jlimit (range.start, range.end, (float) plain));
    }
    return juce::jlimit (0.0f, 1.0f, (float) plain);
}

bool ClapParameters::getInfo (uint32_t index, clap_param_info_t& info) const
{
    if (index >= count())
        return false;

    auto& p = *params[index];
    std::memset (&info, 0, sizeof (info));
    info.id = ids[index];
    // The parameter's address serves as the cookie, and applyValue compares it with the parameter
    // it finds by id.
    info.cookie = &p;
    copyText (p.getName (CLAP_NAME_SIZE - 1), info.name, sizeof (info.name));

    if (p.isAutomatable())
        info.flags |= CLAP_PARAM_IS_AUTOMATABLE;
    if (isStepped (p))
        info.flags |= CLAP_PARAM_IS_STEPPED;
    if (&p == processor.getBypassParameter())
        info.flags |= CLAP_PARAM_IS_BYPASS;
    // A parameter is reported read-only only when it is a meta parameter that is also not
    // automatable.
    if (! p.isAutomatable() && p.isMetaParameter())
        info.flags |= CLAP_PARAM_IS_READONLY;

    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (&p))
    {
        const auto& range = ranged->getNormalisableRange();
        info.min_value = range.start;
        info.max_value = range.end;
    }
    else
    {
        info.min_value = 0.0;
        info.max_value = 1.0;
    }

    info.default_value = toPlain ((int) index, p.getDefaultValue());
    return true;
}

bool ClapParameters::getValue (clap_id id, double& value) const
{
    const auto index = indexOf (id);
    if (index < 0)
        return false;

    value = toPlain (index, params[(size_t) index]->getValue());
    return true;
}

bool ClapParameters::valueToText (clap_id id, double value, char* display, uint32_t size) const
{
    const auto index = indexOf (id);
    if (index < 0 || display == nullptr || size == 0 || ! std::isfinite (value))
        return false;

    // At most size - 1 characters are requested, which leaves the last byte for the terminator.
    copyText (params[(size_t) index]->getText (toNormalised (index, value), (int) size - 1), display, size);
    return true;
}

bool ClapParameters::textToValue (clap_id id, const char* display, double& value) const
{
    const auto index = indexOf (id);
    if (index < 0 || display == nullptr)
        return false;

    const auto text = juce::String::fromUTF8 (display).trim();
    if (text.isEmpty())
        return false;

    auto& p = *params[(size_t) index];
    const auto parsed = juce::jlimit (0.0f, 1.0f, p.getValueForText (text));
    // Compares case-insensitively and ignores surrounding spaces, so a typed "off" matches a
    // parameter that displays Off.
    const auto readsBackAs = [&] (float normalised) { return p.getText (normalised, 1024).trim().equalsIgnoreCase (text); };

    // A parser that only reads the leading number takes "1.50 kHz" for 1.5 Hz and "Off" for
    // the range start. Prefer a nearby value that reads back exactly as the user typed it:
    // the unit-scaled number, or a range end that has a name of its own.
    std::vector<float> candidates { parsed };
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (&p))
    {
        const auto& range = ranged->getNormalisableRange();
        // Tracing "1.50 kHz": the kept characters give 1.5, and each of 1500 and 0.0015 is added
        // only if it lies inside the range, so a 20 to 20000 range adds just 1500.
        const auto number = text.retainCharacters ("+-.0123456789eE").getFloatValue();
        for (auto scaled : { number * 1000.0f, number * 0.001f })
            if (std::isfinite (scaled) && scaled >= range.start && scaled <= range.end)
                candidates.push_back (ranged->convertTo0to1 (scaled));
    }
    candidates.push_back (0.0f);
    candidates.push_back (1.0f);

    for (auto candidate : candidates)
        if (readsBackAs (candidate))
        {
            value = toPlain (index, candidate);
            return true;
        }

    // JUCE's parsers never fail: without a reading that matches, only a number is accepted.
    if (! text.containsAnyOf ("0123456789"))
        return false;

    // The text did not read back exactly but it holds a digit, so the parser's own result is used,
    // already clamped to 0..1 above.
    value = toPlain (index, parsed);
    return true;
}

void ClapParameters::applyValue (const clap_event_param_value_t& event)
{
    // The index is always resolved from param_id; a cookie only confirms it, and a mismatch falls
    // back to the same lookup.
    auto index = -1;
    if (event.cookie != nullptr)
    {
        const auto candidate = indexOf (event.param_id);
        if (candidate >= 0 && params[(size_t) candidate] == event.cookie)
            index = candidate;
    }
    if (index < 0)
        index = indexOf (event.param_id);
    // Unknown ids and NaN or infinite values are ignored rather than clamped.
    if (index < 0 || ! std::isfinite (event.value))
        return;

    auto& p = *params[(size_t) index];
    const auto normalised = toNormalised (index, event.value);

    // setValue alone does not notify anyone. The explicit message updates listeners such as the
    // editor, and this scope makes enqueue drop the callback it triggers, so the change is not
    // echoed back to the host.
    const ScopedHostChange scope;
    p.setValue (normalised);
    p.sendValueChangedMessageToListeners (normalised);
}

void ClapParameters::applyHostEvents (const clap_input_events_t* in)
{
    if (in == nullptr || in->size == nullptr || in->get == nullptr)
        return;

    const auto n = in->size (in);
    for (uint32_t i = 0; i < n; ++i)
    {
        const auto* header = in->get (in, i);
        if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID)
            continue;

        // The size check keeps a shorter event from being read as a full param-value struct.
        if (header->type == CLAP_EVENT_PARAM_VALUE && header->size >= sizeof (clap_event_param_value_t))
            applyValue (*reinterpret_cast<const clap_event_param_value_t*> (header));
    }
}

void ClapParameters::drainTo (const clap_output_events_t* out)
{
    // Without a usable output list the queue is still emptied, so stale events are discarded
    // instead of filling it up.
    const bool canPush = out != nullptr && out->try_push != nullptr;

    outQueue.drain ([&] (const ParamOutEvent& e)
    {
        if (! canPush)
            return;

        const auto index = (size_t) e.index;
        if (e.kind == ParamOutEvent::Kind::value)
        {
            clap_event_param_value_t ev {};
            ev.header = { sizeof (ev), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            ev.param_id = ids[index];
            ev.cookie = params[index];
            // A value of -1 in note_id, port, channel and key means the change applies to all of
            // them, not to one note.
            ev.note_id = -1;
            ev.port_index = -1;
            ev.channel = -1;
            ev.key = -1;
            ev.value = e.plainValue;
            out->try_push (out, &ev.header);
        }
        else
        {
            clap_event_param_gesture_t ev {};
            const auto type = e.kind == ParamOutEvent::Kind::gestureBegin ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                                           : CLAP_EVENT_PARAM_GESTURE_END;
            ev.header = { sizeof (ev), 0, CLAP_CORE_EVENT_SPACE_ID, (uint16_t) type, 0 };
            ev.param_id = ids[index];
            out->try_push (out, &ev.header);
        }
    });
}

void ClapParameters::enqueue (const ParamOutEvent& event)
{
    // Events raised while a host change is being applied are dropped, and so are indexes outside
    // the list.
    if (applyingHostChange || event.index < 0 || event.index >= (int) params.size())
        return;

    outQueue.push (event);

    // While processing, the next process call drains the queue anyway.
    if (! processing && ext.params != nullptr && ext.params->request_flush != nullptr)
        ext.params->request_flush (ext.host);
}

void ClapParameters::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    if (index < 0 || index >= (int) params.size())
        return;
    enqueue ({ ParamOutEvent::Kind::value, index, toPlain (index, newValue) });
}

void ClapParameters::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    enqueue ({ ParamOutEvent::Kind::gestureBegin, index, 0.0 });
}

void ClapParameters::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    enqueue ({ ParamOutEvent::Kind::gestureEnd, index, 0.0 });
}

}
