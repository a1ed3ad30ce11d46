#include "plugin/formats/Lv2Turtle.h"

#include <cstdio>

namespace zqrformats
{
namespace
{
// Enough named steps to list; longer ranges are plain numbers.
constexpr int kMaxScalePoints = 128;

juce::String quoted (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

juce::String number (double value)
{
    // Six significant digits: a float's plain value reads as the number the range was made of
    // (10.0, not 9.999999). Turtle decimals need a digit after the point.
    char text[64];
    std::snprintf (text, sizeof (text), "%.6g", value);
    juce::String result (text);
    if (result.containsAnyOf ("eE"))
        result = juce::String (value, 6);
    if (! result.containsChar ('.'))
        result << ".0";
    return result == "-0.0" ? juce::String ("0.0") : result;
}

float plainValue (const juce::AudioProcessorParameter& p, float normalised)
{
    if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&p))
        return ranged->convertFrom0to1 (normalised);
    return normalised;
}

juce::Range<float> plainRange (const juce::AudioProcessorParameter& p)
{
    if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&p))
        return { ranged->getNormalisableRange().start, ranged->getNormalisableRange().end };
    return { 0.0f, 1.0f };
}

bool hasNamedSteps (const juce::AudioProcessorParameter& p)
{
    const int steps = p.getNumSteps();
    return (p.isDiscrete() || p.isBoolean()) && steps >= 2 && steps <= kMaxScalePoints;
}

const char* const kPrefixes =
    "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
    "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
    "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
    "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n\n";

juce::Result writeFile (const juce::File& file, const juce::String& text)
{
    return file.replaceWithText (text, false, false, "\n") ? juce::Result::ok()
                                                           : juce::Result::fail ("cannot write " + file.getFullPathName());
}

juce::String binaryIri (const Lv2TurtleInfo& info) { return "<" + juce::URL::addEscapeChars (info.binaryFile, false) + ">"; }

juce::String manifestTtl (const juce::AudioProcessor& processor, const Lv2TurtleInfo& info)
{
    juce::String os (kPrefixes);
    os << "<" << info.uri << ">\n\ta lv2:Plugin ;\n\tlv2:binary " << binaryIri (info) << " ;\n\trdfs:seeAlso <dsp.ttl> .\n";
    if (processor.hasEditor())
        os << "\n<" << info.uiUri << ">\n\ta ui:X11UI ;\n\tlv2:binary " << binaryIri (info) << " ;\n\trdfs:seeAlso <ui.ttl> .\n";
    // JUCE's one unnamed program is the current setting, not a preset to offer.
    return os;
}

// The LV2 unit of a parameter, read from the unit its value texts end with ("" when none).
juce::String lv2UnitFor (const juce::AudioProcessorParameter& p)
{
    static const std::pair<const char*, const char*> suffixes[] = {
        { " dB", "db" }, { " ms", "ms" }, { " s", "ms" }, { " kHz", "hz" }, { " Hz", "hz" }, { " %", "pc" },
    };
    // Plain values carry one unit; a text may switch to a larger one (kHz, s) or read "Off".
    for (const float normalised : { 0.0f, p.getDefaultValue(), 1.0f })
    {
        const auto text = p.getText (normalised, 1024);
        for (const auto& [suffix, unit] : suffixes)
            if (text.endsWith (suffix))
                return unit;
    }
    return {};
}

// What a parameter's property and its control port both say: plain range, default, unit and
// named steps. `indent` starts each line.
juce::String valueDescriptionTtl (const juce::AudioProcessorParameter& p, const juce::String& indent)
{
    const auto range = plainRange (p);
    juce::String os;
    os << indent << "lv2:default " << number (lv2PortDefault (p)) << " ;\n"
       << indent << "lv2:minimum " << number (range.getStart()) << " ;\n"
       << indent << "lv2:maximum " << number (range.getEnd());
    if (const auto unit = lv2UnitFor (p); unit.isNotEmpty())
        os << " ;\n" << indent << "units:unit units:" << unit;
    if (hasNamedSteps (p))
    {
        // Plain values, as the host sends them in patch:Set, so a menu stores what it shows.
        os << " ;\n" << indent << "lv2:scalePoint ";
        const int last = p.getNumSteps() - 1;
        for (int i = 0; i <= last; ++i)
        {
            const float normalised = (float) i / (float) last;
            os << (i != 0 ? " , " : "") << "[\n" << indent << "\trdfs:label " << quoted (p.getText (normalised, 1024))
               << " ;\n" << indent << "\trdf:value " << number (plainValue (p, normalised)) << "\n" << indent << "]";
        }
    }
    return os;
}

juce::String parameterTtl (const juce::AudioProcessorParameter& p, const Lv2TurtleInfo& info)
{
    juce::String os;
    os << "plug:" << info.parameterIri (p) << "\n\ta lv2:Parameter ;\n"
       << "\trdfs:label " << quoted (p.getName (1024)) << " ;\n"
       // Its name in generic hosts' control lists (jalv's), the same as its port's symbol.
       << "\tlv2:symbol " << quoted (info.parameterIri (p)) << " ;\n"
       << "\trdfs:range atom:Float ;\n"
       << valueDescriptionTtl (p, "\t") << " .\n\n";
    return os;
}

// The parameter's own control port, for hosts that set ports only. Hidden from hosts that
// show the property (Ardour names such ports "hidden"), and never automated there, so a
// parameter appears once and a host's automation of the property is never fought by the port.
juce::String parameterPortTtl (const juce::AudioProcessorParameter& p, const Lv2TurtleInfo& info, int index)
{
    juce::String os;
    os << "\t] , [\n"
       << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
       << "\t\tlv2:index " << index << " ;\n"
       << "\t\tlv2:symbol " << quoted (info.parameterIri (p)) << " ;\n"
       << "\t\tlv2:name " << quoted (p.getName (1024)) << " ;\n"
       << "\t\tlv2:portProperty lv2:connectionOptional , pprop:notOnGUI , pprop:notAutomatic ;\n"
       << valueDescriptionTtl (p, "\t\t") << " ;\n";
    return os;
}

juce::String audioPortsTtl (const Lv2TurtleInfo& info)
{
    juce::String os;
    for (const bool input : { true, false })
    {
        const int count = input ? info.audioInputs : info.audioOutputs;
        for (int c = 0; c < count; ++c)
            os << "\t\ta lv2:" << (input ? "InputPort" : "OutputPort") << " , lv2:AudioPort ;\n"
               << "\t\tlv2:index " << (input ? c : info.audioInputs + c) << " ;\n"
               << "\t\tlv2:symbol \"" << (input ? "audio_in_" : "audio_out_") << (c + 1) << "\" ;\n"
               << "\t\tlv2:name \"" << (input ? "Audio In " : "Audio Out ") << (c + 1) << "\" ;\n"
               << "\t\tpg:group plug:" << (input ? "input_group_1" : "output_group_1") << " ;\n"
               << "\t\tlv2:designation pg:" << (c == 0 ? "left" : "right") << " ;\n"
               << "\t] , [\n";
    }
    return os;
}

juce::String dspTtl (const juce::AudioProcessor& processor, const Lv2TurtleInfo& info)
{
    juce::String os (kPrefixes);
    os << "@prefix plug:  <" << info.uri << ":> .\n\n";
    const auto& params = processor.getParameters();
    for (auto* p : params)
        os << parameterTtl (*p, info);

    for (const bool input : { true, false })
    {
        const auto* bus = processor.getBus (input, 0);
        os << "plug:" << (input ? "input_group_1" : "output_group_1") << "\n\ta pg:"
           << (input ? "InputGroup" : "OutputGroup") << " , pg:StereoGroup ;\n"
           << "\tlv2:name " << quoted (bus != nullptr ? bus->getName() : juce::String (input ? "Input" : "Output")) << " ;\n"
           << "\tlv2:symbol \"" << (input ? "input_group_1" : "output_group_1") << "\" .\n\n";
    }

    os << "<" << info.uri << ">\n";
    if (processor.hasEditor())
        os << "\tui:ui <" << info.uiUri << "> ;\n";
    os << "\ta doap:Project , lv2:Plugin , lv2:CompressorPlugin ;\n"
       << "\tdoap:name " << quoted (info.name) << " ;\n"
       << "\trdfs:comment " << quoted (info.comment) << " ;\n"
       << "\tlv2:minorVersion " << info.minorVersion << " ;\n"
       << "\tlv2:microVersion " << info.microVersion << " ;\n"
       << "\tdoap:maintainer [\n\t\ta foaf:Organization ;\n\t\tfoaf:name " << quoted (info.vendor)
       << " ;\n\t\tfoaf:homepage <" << info.vendorWebsite << "> ;\n\t] ;\n"
       << "\tdoap:release [\n\t\ta doap:Version ;\n\t\tdoap:revision " << quoted (info.version) << " ;\n\t] ;\n"
       // Nothing is required: the entry supplies a URID map, a block length and options when a
       // host gives none, and runs longer blocks in pieces.
       << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , bufs:boundedBlockLength , opts:options ;\n"
       // Every extension the entry serves is listed here, one by one, as it is added.
       << "\tlv2:extensionData state:interface , opts:interface ;\n"
       << "\tpg:mainInput plug:input_group_1 ;\n"
       << "\tpg:mainOutput plug:output_group_1 ;\n";
    for (const auto* header : { "writable", "readable" })
    {
        os << "\tpatch:" << header;
        for (int i = 0; i < params.size(); ++i)
            os << (i == 0 ? "" : " ,") << "\n\t\tplug:" << info.parameterIri (*params[i]);
        os << " ;\n";
    }

    const int seqIn = info.audioInputs + info.audioOutputs;
    const int atomBytes = params.size() * 72 + 8192;   // every parameter in one go, and room to spare
    os << "\tlv2:port [\n" << audioPortsTtl (info)
       // The atom ports may stay unconnected: hosts with audio and control ports only can run it.
       << "\t\ta lv2:InputPort , atom:AtomPort ;\n\t\trsz:minimumSize " << atomBytes << " ;\n"
       << "\t\tatom:bufferType atom:Sequence ;\n\t\tatom:supports patch:Message , time:Position ;\n"
       << "\t\tlv2:designation lv2:control ;\n\t\tlv2:portProperty lv2:connectionOptional ;\n"
       << "\t\tlv2:index " << seqIn << " ;\n\t\tlv2:symbol \"in\" ;\n\t\tlv2:name \"In\" ;\n"
       << "\t] , [\n"
       << "\t\ta lv2:OutputPort , atom:AtomPort ;\n\t\trsz:minimumSize " << atomBytes << " ;\n"
       << "\t\tatom:bufferType atom:Sequence ;\n\t\tatom:supports patch:Message ;\n"
       << "\t\tlv2:designation lv2:control ;\n\t\tlv2:portProperty lv2:connectionOptional ;\n"
       << "\t\tlv2:index " << (seqIn + 1) << " ;\n\t\tlv2:symbol \"out\" ;\n\t\tlv2:name \"Out\" ;\n"
       << "\t] , [\n"
       << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n\t\tlv2:designation lv2:latency ;\n"
       << "\t\tlv2:symbol \"latency\" ;\n\t\tlv2:name \"Latency\" ;\n\t\tlv2:index " << (seqIn + 2) << " ;\n"
       << "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
       << "\t\tunits:unit units:frame ;\n"
       << "\t] , [\n"
       << "\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:designation lv2:freeWheeling ;\n"
       << "\t\tlv2:symbol \"freeWheeling\" ;\n\t\tlv2:name \"Free Wheeling\" ;\n"
       << "\t\tlv2:default 0.0 ;\n\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 1.0 ;\n\t\tlv2:index " << (seqIn + 3) << " ;\n"
       << "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
       << "\t] , [\n"
       << "\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:designation lv2:enabled ;\n"
       << "\t\tlv2:symbol \"enabled\" ;\n\t\tlv2:name \"Enabled\" ;\n"
       << "\t\tlv2:default 1.0 ;\n\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 1.0 ;\n\t\tlv2:index " << (seqIn + 4) << " ;\n"
       << "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n";
    // After JUCE's own ports, whose indices sessions and hosts already know.
    for (int i = 0; i < params.size(); ++i)
        os << parameterPortTtl (*params[i], info, seqIn + 5 + i);
    os << "\t] ;\n"
       << "\topts:supportedOption bufs:maxBlockLength , bufs:nominalBlockLength .\n";
    return os;
}

juce::String uiTtl (const Lv2TurtleInfo& info, bool resizable)
{
    juce::String os (kPrefixes);
    // What JUCE's editor wrapper serves: idle, options and resize interfaces.
    os << "<" << info.uiUri << ">\n"
       << "\tlv2:extensionData ui:idleInterface , opts:interface , ui:resize ;\n"
       << "\tlv2:requiredFeature ui:idleInterface , urid:map , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
       << "\tlv2:optionalFeature " << (resizable ? "ui:resize" : "ui:noUserResize") << " , opts:options ;\n"
       << "\topts:supportedOption ui:scaleFactor , param:sampleRate .\n";
    return os;
}
} // namespace

float lv2PortDefault (const juce::AudioProcessorParameter& p)
{
    // The decimal the TTL states, so the port's first value compares equal to it.
    return number (plainValue (p, p.getDefaultValue())).getFloatValue();
}

juce::Result writeLv2Turtle (juce::AudioProcessor& processor, const Lv2TurtleInfo& info, const juce::File& bundle)
{
    if (auto r = writeFile (bundle.getChildFile ("manifest.ttl"), manifestTtl (processor, info)); r.failed())
        return r;
    if (auto r = writeFile (bundle.getChildFile ("dsp.ttl"), dspTtl (processor, info)); r.failed())
        return r;
    if (! processor.hasEditor())
        return juce::Result::ok();
    const std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    return writeFile (bundle.getChildFile ("ui.ttl"), uiTtl (info, editor != nullptr && editor->isResizable()));
}
} // namespace zqrformats
