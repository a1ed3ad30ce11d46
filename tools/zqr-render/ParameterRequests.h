#pragma once

#include "tools/zqr-render/ParameterCatalogue.h"

#include <functional>
#include <vector>

namespace zqrrender
{
// One "--sum id=value" or "--send [N:]id=value" from the command line, before the plug-in
// has been asked whether it knows the ID.
struct ParameterRequest
{
    bool forSend = false;
    int track = 0;       // 1-based stem number a Send request is for; 0 = every Send
    juce::String id;
    juce::String valueText;
};

// Syntax only: "id=value" (Sum) or "[N:]id=value" (Send), where id may also be a host's
// parameter name or an editor caption (spaces and '/' allowed). Fills `error` when malformed.
bool parseParameterRequest (const juce::String& text, bool forSend, ParameterRequest& out, juce::String& error);

// The ID a user types for a parameter: the plug-in's own parameter ID when it exposes one,
// else its display name in lower case without spaces or punctuation.
juce::String parameterKey (const ParameterInfo& p);

const ParameterInfo* findParameter (const std::vector<ParameterInfo>& params, const juce::String& id);

struct ResolvedParameter
{
    clap_id id = 0;
    void* cookie = nullptr;
    double value = 0;
};

using TextToValue = std::function<bool (clap_id, const juce::String&, double&)>;

// Checks a request against the plug-in's parameter list: the ID must exist and the plain
// value must lie in its range (whole numbers for stepped parameters). Values may also be
// given as on/off/true/false for switches, or as text the plug-in itself can parse.
// On failure `error` names the valid IDs or the allowed range.
bool resolveParameter (const std::vector<ParameterInfo>& params, const ParameterRequest& request,
                       const juce::String& pluginName, const TextToValue& textToValue,
                       ResolvedParameter& out, juce::String& error);

// "id  min .. max (default d)" lines for --list-params.
juce::String describeParameters (const std::vector<ParameterInfo>& params);
} // namespace zqrrender
