#pragma once

#include <juce_graphics/juce_graphics.h>

// The fixed colours shared by both editors. Internal linkage: each translation unit has its
// own copy, initialised at load time.
namespace zqrui
{
const juce::Colour kFace    { 0xff5c2a66 };   // editors' panel face
const juce::Colour kFace2   { 0xff45204f };   // rotary body gradient, inner
const juce::Colour kFace3   { 0xff331839 };   // rotary body gradient, outer; arrow buttons
const juce::Colour kFaceTop { 0xff9a4a9e };
const juce::Colour kFaceBot { 0xff200c26 };
const juce::Colour kBezel   { 0xff2a1030 };
const juce::Colour kBezel2  { 0xff180a1c };
const juce::Colour kDisplay { 0xff140a18 };   // display wells
const juce::Colour kInk     { 0xff140a18 };   // outlines, pointers, shadows (same value, other role)
const juce::Colour kCream   { 0xfffdf0e4 };   // light text
const juce::Colour kCreamDim = kCream.withAlpha (0.66f);
const juce::Colour kAmber   { 0xffff8a4c };
const juce::Colour kAmberD  { 0xffe0662a };
const juce::Colour kBrass   { 0xffffce54 };
const juce::Colour kBrassHi { 0xfff4cf7a };
const juce::Colour kBrassLo { 0xffd49e2e };
const juce::Colour kPink    { 0xffff3d9a };
const juce::Colour kPinkHi  { 0xfff59ec0 };
const juce::Colour kPinkLo  { 0xffd44d80 };
const juce::Colour kTeal    { 0xff2fe6d9 };
const juce::Colour kTealHi  { 0xff8fe9de };
const juce::Colour kTealLo  { 0xff39b3a4 };
const juce::Colour kGold    { 0xffffd166 };

/** One hue per Bus, once around the colour wheel from pink to violet. */
const juce::uint32 kBus[16] = { 0xfff275a0, 0xfff97775, 0xfff47f46, 0xffe58e00, 0xffcb9e00, 0xffa7ae00,
                                0xff76ba4b, 0xff27c27c, 0xff00c4a8, 0xff00c0d0, 0xff00b7ef, 0xff41abff,
                                0xff7e9dff, 0xffa98fff, 0xffca83e9, 0xffe37ac8 };

/** The colour of Bus 0..15; other numbers take the nearest end. */
inline juce::Colour busColour (int bus)
{
    return juce::Colour (kBus[juce::jlimit (0, 15, bus)]);
}
} // namespace zqrui
