#pragma once

// The track-info extension: the host tells the plug-in its track's name and colour. The CLAP
// headers shipped here predate it, so its small frozen ABI is declared here.

#include <clap/host.h>
#include <clap/plugin.h>
#include <clap/string-sizes.h>

#include <cstdint>

namespace juce { class AudioProcessor; }

extern "C" {

static constexpr const char CLAP_EXT_TRACK_INFO[] = "clap.track-info/1";
// The draft's id, still the one many hosts offer; the ABI is the same.
static constexpr const char CLAP_EXT_TRACK_INFO_COMPAT[] = "clap.track-info.draft/1";

enum
{
    CLAP_TRACK_INFO_HAS_TRACK_NAME = 1 << 0,
    CLAP_TRACK_INFO_HAS_TRACK_COLOR = 1 << 1,
    CLAP_TRACK_INFO_HAS_AUDIO_CHANNEL = 1 << 2,
};

typedef struct clap_color
{
    uint8_t alpha;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
} clap_color_t;

typedef struct clap_track_info
{
    uint64_t flags;
    char name[CLAP_NAME_SIZE];
    clap_color_t color;
    int32_t audio_channel_count;
    const char* audio_port_type;
} clap_track_info_t;

typedef struct clap_plugin_track_info
{
    // [main-thread]
    void (CLAP_ABI* changed) (const clap_plugin_t* plugin);
} clap_plugin_track_info_t;

typedef struct clap_host_track_info
{
    // [main-thread]
    bool (CLAP_ABI* get) (const clap_host_t* host, clap_track_info_t* info);
} clap_host_track_info_t;

} // extern "C"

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
