/*
 * Reads the published version file into keyed fields, compares dotted versions and screens
 * download addresses. parseVersionFile fills a VersionAnnouncement, latestVersion chooses which
 * announced version counts, isVersionNewer weighs it against another string, and isSafeWebUrl vets
 * an address.
 */
#include "prefs/ZQRVersionFile.h"

namespace zqrupdate
{
juce::String VersionAnnouncement::latestVersion() const
{
    // An empty platform line falls back to the general one.
    return platformVersion.isNotEmpty() ? platformVersion : anyVersion;
}

VersionAnnouncement parseVersionFile (const juce::String& text)
{
    VersionAnnouncement result;

    for (const auto& line : juce::StringArray::fromLines (text))
    {
        // A line without a colon yields an empty value, so a bare key line clears an earlier
        // value.
        const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();

        if (line.startsWith ("ZQR-linux:"))
            result.platformVersion = value;
        else if (line.startsWith ("ZQR:"))
            result.anyVersion = value;
        else if (line.startsWith ("download-ZQR:"))
            result.downloadUrl = value;
    }

    return result;
}

bool isVersionNewer (const juce::String& candidate, const juce::String& current)
{
    const auto a = juce::StringArray::fromTokens (candidate, ".", "");
    const auto b = juce::StringArray::fromTokens (current, ".", "");

    for (int i = 0; i < a.size() && i < b.size(); ++i)
    {
        // Parts that are not numbers read as 0. For example, 1.10 against 1.9 compares 10 with 9
        // and reports newer.
        const auto x = a[i].getIntValue(), y = b[i].getIntValue();
        if (x != y)
            return x > y;
    }

    // When all shared parts are equal, the longer string wins, so 1.2.0 counts as newer than 1.2.
    // An empty candidate has no tokens and returns false.
    return a.size() > b.size();
}

bool isSafeWebUrl (const juce::String& url)
{
    const bool webScheme = url.startsWithIgnoreCase ("https://") || url.startsWithIgnoreCase ("http://");
    const auto rest = url.fromFirstOccurrenceOf ("://", false, false);

    // Rejects a bare scheme with nothing after it, as well as anything longer than 2048
    // characters.
    if (! webScheme || rest.isEmpty() || url.length() > 2048)
        return false;

    // RFC 3986 characters, less '$' (parameter and command expansion inside double quotes).
    return url.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                             "-._~:/?#[]@!&'()*+,;=%");
}
} // namespace zqrupdate
