/*
 * Returns the Send's backplate image from embedded data when the build includes it, else an empty
 * image.
 */
#include "send/SendBackplate.h"

#if ZQR_HAS_SEND_BACKPLATE
 #include "plugin/artwork/BinaryData.h"
#endif

juce::Image loadSendBackplate()
{
#if ZQR_HAS_SEND_BACKPLATE
    return juce::ImageCache::getFromMemory (BinaryData::backplate_send_png, BinaryData::backplate_send_pngSize);
#else
    return {};
#endif
}
