#pragma once

// The track-info extension: the host tells the plug-in its track's name and colour (its ABI
// is declared with the other missing extensions in ClapExtensions.h).

#include "plugin/clap/ClapExtensions.h"

#include <clap/host.h>

namespace juce { class AudioProcessor; }

namespace zqrclap
{
    // The host's table under either id, or null.
    const clap_host_track_info_t* queryHostTrackInfo (const clap_host_t* host);

    bool isTrackInfoId (const char* id);

    // [main-thread] Asks the host for the track's name and colour and hands what it gives to
    // the processor (JUCE's updateTrackProperties). Nothing happens without the extension or
    // when the host declines.
    void pullTrackInfo (const clap_host_t* host, const clap_host_track_info_t* trackInfo, juce::AudioProcessor& processor);
}
