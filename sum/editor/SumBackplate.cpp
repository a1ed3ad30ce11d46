#include "sum/editor/SumBackplate.h"

// The images live in the artwork library, which the plug-in links as a whole archive. Weak
// references keep the editor linkable without it (tools and tests that never show the
// artwork); the backplate is then simply absent.
namespace BinaryData
{
extern const char* backplate_sum_png __attribute__ ((weak));
extern const int backplate_sum_pngSize __attribute__ ((weak));
} // namespace BinaryData

juce::Image loadSumBackplate()
{
    if (&BinaryData::backplate_sum_png == nullptr || &BinaryData::backplate_sum_pngSize == nullptr)
        return {};
    return juce::ImageCache::getFromMemory (BinaryData::backplate_sum_png, BinaryData::backplate_sum_pngSize);
}
