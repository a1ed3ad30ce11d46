#pragma once

#include <juce_graphics/juce_graphics.h>

// The kit's two font families. JUCE resolves the default names through fontconfig to an
// installed face (DejaVu Sans / DejaVu Sans Mono from fonts-dejavu-core); without any
// installed font JUCE would silently draw no text at all.
namespace zqrui
{
/** Default sans-serif. Italic is mapped to the face the family really has ("Oblique" in
    DejaVu), which JUCE's style-name lookup would otherwise miss and draw upright. */
juce::Font sansFont (float height, int styleFlags = juce::Font::plain);

/** Default monospaced. */
juce::Font monoFont (float height, int styleFlags = juce::Font::plain);
} // namespace zqrui
