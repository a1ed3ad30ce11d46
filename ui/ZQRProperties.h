#pragma once

#include <juce_core/juce_core.h>

// Component properties by which an editor tints or shapes one knob or button without giving
// it a look-and-feel of its own (set in the component's getProperties()).
namespace qb
{
/** int (ARGB bits): knob value arc and pointer dot; cream button face when down or on. */
inline const juce::Identifier kAccentColour { "qbAccentColour" };

/** bool: the knob's value arc grows from the middle of its sweep. */
inline const juce::Identifier kBipolar { "qbBipolar" };
} // namespace qb

namespace zqrui
{
/** int: cap of a ZQRLookAndFeel rotary: 0 brass, 1 pink, anything else teal. */
inline const juce::Identifier kCap { "zqrCap" };

/** float: largest text height of a flat button, so that buttons of one row match. */
inline const juce::Identifier kTextHeight { "zqrTextHeight" };

/** Cap values for kCap. */
enum CapColour { kCapBrass = 0, kCapPink = 1, kCapTeal = 2 };
} // namespace zqrui
