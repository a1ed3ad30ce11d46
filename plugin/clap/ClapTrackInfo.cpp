/*
 * Finds the host's track-info extension under either of its ids and copies the track's name and
 * colour into a JUCE processor's track properties.
 */
#include "plugin/clap/ClapTrackInfo.h"

#include "bridge/TrackNameText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

namespace zqrclap
{
const clap_host_track_info_t* queryHostTrackInfo (const clap_host_t* host)
{
    if (host == nullptr || host->get_extension == nullptr)
        return nullptr;
    // CLAP_EXT_TRACK_INFO is tried first. A table without get is skipped, as if it were absent.
    for (const char* id : { CLAP_EXT_TRACK_INFO, CLAP_EXT_TRACK_INFO_COMPAT })
        if (const auto* table = static_cast<const clap_host_track_info_t*> (host->get_extension (host, id));
            table != nullptr && table->get != nullptr)
            return table;
    return nullptr;
}

bool isTrackInfoId (const char* id)
{
    // A null id matches neither, so the result is false.
    return id != nullptr && (std::strcmp (id, CLAP_EXT_TRACK_INFO) == 0 || std::strcmp (id, CLAP_EXT_TRACK_INFO_COMPAT) == 0);
}

void pullTrackInfo (const clap_host_t* host, const clap_host_track_info_t* trackInfo, juce::AudioProcessor& processor)
{
    if (trackInfo == nullptr || trackInfo->get == nullptr)
        return;

    // Zero-initialised, so the flags stay clear if the host fills nothing in.
    clap_track_info_t info {};
    if (! trackInfo->get (host, &info))
        return;

    juce::AudioProcessor::TrackProperties properties;
    if ((info.flags & CLAP_TRACK_INFO_HAS_TRACK_NAME) != 0)
    {
        // A host that forgets the terminator must not make us read past the field.
        // Nor must bytes that are not UTF-8 reach the editors.
        const auto text = audiobridge::sanitiseTrackName (info.name, ::strnlen (info.name, sizeof (info.name)), sizeof (info.name));
        properties.name = juce::String::fromUTF8 (text.data(), (int) text.size());
    }
    if ((info.flags & CLAP_TRACK_INFO_HAS_TRACK_COLOR) != 0)
        properties.colour = juce::Colour (info.color.red, info.color.green, info.color.blue, info.color.alpha);

    // Fields whose flag is missing stay unset in the properties that are handed over.
    processor.updateTrackProperties (properties);
}
}
