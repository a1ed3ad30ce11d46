/*
 * Turns command-line parameter requests into a CLAP parameter id and a plain value.
 * parseParameterRequest checks only the syntax. findParameter then matches the typed id against
 * parameterKey, display names and editor captions, in that order. resolveParameter reads the value
 * as a number, a switch word or text the plug-in parses, and checks it against the range.
 * parameterKey and formatNumber also shape the error messages and the --list-params listing, so
 * the keys shown there are the ones matched first.
 */
#include "tools/zqr-render/ParameterRequests.h"

#include "tools/zqr-render/EditorLabels.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace zqrrender
{
namespace
{
// The whole trimmed text must be one finite number: "3dB", overflow, inf and nan are refused, so
// resolveParameter can try the other readings.
bool parseNumber (const juce::String& text, double& out)
{
    const auto s = text.trim();

    if (s.isEmpty())
        return false;

    const char* begin = s.toRawUTF8();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod (begin, &end);

    if (end == begin || *end != '\0' || errno == ERANGE || ! std::isfinite (v))
        return false;

    out = v;
    return true;
}

// An ID, a host's parameter name or an editor caption ("LR Link", "SUM DRIVE", "DRY/WET").
bool isParameterName (const juce::String& s)
{
    // Excludes '=' and ':', which split a request.
    return s.isNotEmpty() && s.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-/ ");
}

// Whole numbers print without a point; others get three decimals with trailing zeros and point
// trimmed, so 0.25 becomes "0.250", then "0.25". The 1e9 bound keeps the int64 cast in range.
juce::String formatNumber (double v)
{
    if (v == std::floor (v) && std::abs (v) < 1.0e9)
        return juce::String ((juce::int64) v);
    return juce::String (v, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}
} // namespace

bool parseParameterRequest (const juce::String& text, bool forSend, ParameterRequest& out, juce::String& error)
{
    // Resets every field so nothing from an earlier call carries over.
    out = {};
    out.forSend = forSend;
    auto rest = text.trim();
    const auto usage = forSend ? juce::String ("--send [N:]id=value") : juce::String ("--sum id=value");

    // A colon counts as a stem prefix only before the first '='. "2:thresh=-20" gives track 2 and
    // rest "thresh=-20"; "thresh=1:2" keeps the colon in the value. With no '=' the index is -1,
    // so the test fails and the missing '=' error follows.
    if (forSend && rest.containsChar (':') && rest.indexOfChar (':') < rest.indexOfChar ('='))
    {
        const auto number = rest.upToFirstOccurrenceOf (":", false, false).trim();

        // Rejects empty, non-digit and zero stem numbers; without a prefix track stays 0.
        if (! number.containsOnly ("0123456789") || number.isEmpty() || number.getIntValue() < 1)
        {
            error = "bad stem number \"" + number + "\" in \"" + text + "\" (use " + usage + ", N counted from 1)";
            return false;
        }

        out.track = number.getIntValue();
        rest = rest.fromFirstOccurrenceOf (":", false, false);
    }

    if (! rest.containsChar ('='))
    {
        error = "expected " + usage + ", got \"" + text + "\"";
        return false;
    }

    // Splits at the first '=', so the value may itself contain '='.
    out.id = rest.upToFirstOccurrenceOf ("=", false, false).trim();
    out.valueText = rest.fromFirstOccurrenceOf ("=", false, false).trim();

    if (! isParameterName (out.id) || out.valueText.isEmpty())
    {
        error = "expected " + usage + ", got \"" + text + "\"";
        return false;
    }

    return true;
}

// Prefers the learned ID, then a module tail of lower-case letters and digits, then the name
// folded: "LR Link" gives "lrlink".
juce::String parameterKey (const ParameterInfo& p)
{
    if (p.key.isNotEmpty())
        return p.key;

    // A module path ending in a plain lower-case word carries the plug-in's own ID.
    const auto tail = p.module.fromLastOccurrenceOf ("/", false, false).trim();

    if (tail.isNotEmpty() && tail.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789"))
        return tail;

    return p.name.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789");
}

// Each pass returns the first match in list order, and an exact key wins over another parameter's
// display name or caption.
const ParameterInfo* findParameter (const std::vector<ParameterInfo>& params, const juce::String& id)
{
    for (auto& p : params)
        if (parameterKey (p) == id)
            return &p;

    // Display names are accepted as well ("Cohesion", "LR Link"), ignoring case and spaces.
    const auto folded = id.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789");

    for (auto& p : params)
        if (p.name.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789") == folded)
            return &p;

    // Then the captions the editors show ("THRESH", "SUM DRIVE"), for whichever plug-in has them.
    for (auto& labelled : parameterIdsForEditorLabel (id))
        for (auto& p : params)
            if (parameterKey (p) == labelled)
                return &p;

    return nullptr;
}

bool resolveParameter (const std::vector<ParameterInfo>& params, const ParameterRequest& request,
                       const juce::String& pluginName, const TextToValue& textToValue,
                       ResolvedParameter& out, juce::String& error)
{
    auto* p = findParameter (params, request.id);

    // Lists only writable parameters, the same set describeParameters prints.
    if (p == nullptr)
    {
        juce::StringArray ids;
        for (auto& q : params)
            if ((q.flags & CLAP_PARAM_IS_READONLY) == 0)
                ids.add (parameterKey (q));

        error = "unknown " + pluginName + " parameter \"" + request.id + "\"; valid ids: " + ids.joinIntoString (", ");
        return false;
    }

    const auto key = parameterKey (*p);
    const auto range = formatNumber (p->minValue) + " .. " + formatNumber (p->maxValue);
    double value = 0;
    const auto lower = request.valueText.toLowerCase();
    // A switch is a stepped parameter spanning exactly 0 to 1.
    const bool isSwitch = p->isStepped() && p->minValue == 0.0 && p->maxValue == 1.0;

    // Numbers are tried first, so "1" reaches a switch directly, while 2.5 is refused for any
    // stepped parameter.
    if (parseNumber (request.valueText, value))
    {
        if (p->isStepped() && value != std::floor (value))
        {
            error = pluginName + " parameter \"" + key + "\" takes whole numbers " + range + ", got " + request.valueText;
            return false;
        }
    }
    else if (isSwitch && (lower == "on" || lower == "true" || lower == "yes"))
        value = 1.0;
    else if (isSwitch && (lower == "off" || lower == "false" || lower == "no"))
        value = 0.0;
    else if (! (textToValue && textToValue (p->id, request.valueText, value) && std::isfinite (value)))
    {
        // Reached when the text is neither a number nor a switch word, and the plug-in's parser is
        // missing, refuses the text or returns a non-finite value.
        error = pluginName + " parameter \"" + key + "\" needs a number in " + range + ", got \"" + request.valueText + "\"";
        return false;
    }

    // Every route is range-checked, including values the plug-in parsed from text.
    if (value < p->minValue || value > p->maxValue)
    {
        error = pluginName + " parameter \"" + key + "\" = " + request.valueText + " is out of range " + range;
        return false;
    }

    // The value stays in plain units, not normalised.
    out.id = p->id;
    out.cookie = p->cookie;
    out.value = value;
    return true;
}

juce::String describeParameters (const std::vector<ParameterInfo>& params)
{
    juce::String text;

    for (auto& p : params)
    {
        if ((p.flags & CLAP_PARAM_IS_READONLY) != 0)
            continue;

        // Columns are padded to 14, 16 and 8 characters; longer entries push the rest of the line
        // right.
        text << "  " << parameterKey (p).paddedRight (' ', 14) << " "
             << (formatNumber (p.minValue) + " .. " + formatNumber (p.maxValue)).paddedRight (' ', 16)
             << " default " << formatNumber (p.defaultValue).paddedRight (' ', 8) << " " << p.name << "\n";
    }

    return text;
}
} // namespace zqrrender
