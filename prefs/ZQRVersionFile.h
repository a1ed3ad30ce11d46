#pragma once

#include "ZQRVersion.h"

#include <juce_core/juce_core.h>

// The published version file and the comparisons made on what it announces.
namespace zqrupdate
{
/** The version of this build, as announced to the host. */
inline const char* const kBuildVersion = ZQR_VERSION_STRING;

/** What a version file announced. A later line with the same key replaces an earlier one. */
struct VersionAnnouncement
{
    juce::String platformVersion;  // "ZQR-linux:" line
    juce::String anyVersion;       // "ZQR:" line
    juce::String downloadUrl;      // "download-ZQR:" line

    /** The platform's version when announced, else the one for every platform. */
    juce::String latestVersion() const;
};

/** Reads the lines of a version file. Keys match case-sensitively from the first
    character of a line; the value is the rest of the line, trimmed. */
VersionAnnouncement parseVersionFile (const juce::String& text);

/** True when candidate is a later dotted version than current; "" is never newer. */
bool isVersionNewer (const juce::String& candidate, const juce::String& current);

/** True only for an "http://" or "https://" address (any case) that is safe to hand to the
    desktop's URL handler: printable ASCII URL characters only, nothing a shell would expand
    (JUCE launches the browser through /bin/sh with the address in double quotes). */
bool isSafeWebUrl (const juce::String& url);
} // namespace zqrupdate
