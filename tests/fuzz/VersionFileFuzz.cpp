// The update server's answer is untrusted text: parsing it, comparing the versions it
// announces and vetting its downloads address must never crash, must order versions
// consistently, and must never let through an address that the desktop's URL launcher
// (a /bin/sh command line with the address in double quotes) would expand.

#include "FuzzSupport.h"
#include "prefs/ZQRSafeXml.h"
#include "prefs/ZQRVersionFile.h"

namespace
{
bool shellSafeInsideDoubleQuotes (const juce::String& s)
{
    for (auto c : s)
        if (c == '$' || c == '`' || c == '\\' || c == '"' || c < 0x21 || c > 0x7e)
            return false;
    return true;
}

void checkOrdering (const juce::String& a, const juce::String& b)
{
    using zqrupdate::isVersionNewer;
    if (isVersionNewer (a, a) || isVersionNewer (b, b))
        zqrfuzz::fail ("a version is newer than itself");
    if (isVersionNewer (a, b) && isVersionNewer (b, a))
        zqrfuzz::fail ("two versions are each newer than the other");
    if (isVersionNewer ("", a))
        zqrfuzz::fail ("an empty version is newer");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The fetcher hands on only valid UTF-8 (JUCE's string functions overrun malformed text).
    const auto* bytes = reinterpret_cast<const char*> (data);
    const int length = (int) std::min<size_t> (size, 1 << 20);
    const auto text = zqrupdate::isStrictUtf8 (bytes, (size_t) length) ? juce::String::fromUTF8 (bytes, length) : juce::String();
    const auto announced = zqrupdate::parseVersionFile (text);

    checkOrdering (announced.latestVersion(), zqrupdate::kBuildVersion);
    checkOrdering (announced.platformVersion, announced.anyVersion);

    // The raw text split in two also makes a pair of arbitrary "versions".
    const auto half = text.length() / 2;
    checkOrdering (text.substring (0, half), text.substring (half));

    const auto& url = announced.downloadUrl;
    if (zqrupdate::isSafeWebUrl (url))
    {
        if (! url.startsWithIgnoreCase ("http"))
            zqrfuzz::fail ("a non-web address was accepted");
        // What the launcher finally hands to the shell is JUCE's rendering of the address.
        if (! shellSafeInsideDoubleQuotes (url) || ! shellSafeInsideDoubleQuotes (juce::URL (url).toString (true)))
            zqrfuzz::fail ("an accepted address carries characters the shell would interpret");
    }
    return 0;
}
