#include "send/editor/SendBackplate.h"

#include "ui/artwork/BinaryData.h"

// The artwork is linked by the final binary (the plug-in carries it whole), not by this
// library: the two plug-ins' resource tables define the same names, and a program that
// links both processors must be able to take just one. Weak references let a binary
// without the table still link; the editor then draws its plain face.
namespace BinaryData
{
extern const char* backplate_send_png __attribute__ ((weak));
extern const int backplate_send_pngSize __attribute__ ((weak));
} // namespace BinaryData

juce::Image loadSendBackplate()
{
    if (&BinaryData::backplate_send_png == nullptr || &BinaryData::backplate_send_pngSize == nullptr
        || BinaryData::backplate_send_png == nullptr || BinaryData::backplate_send_pngSize <= 0)
        return {};
    return juce::ImageCache::getFromMemory (BinaryData::backplate_send_png, BinaryData::backplate_send_pngSize);
}
