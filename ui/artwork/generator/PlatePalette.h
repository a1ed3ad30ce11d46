#pragma once

#include <juce_graphics/juce_graphics.h>

// The editors' palette, restated here because the generator is a build tool that must not
// depend on the UI library it decorates.
namespace artwork::palette
{
const juce::Colour face    { 0xff5c2a66 };
const juce::Colour face2   { 0xff45204f };
const juce::Colour face3   { 0xff331839 };
const juce::Colour faceTop { 0xff9a4a9e };
const juce::Colour faceBot { 0xff200c26 };
const juce::Colour bezel   { 0xff2a1030 };
const juce::Colour bezel2  { 0xff180a1c };
const juce::Colour display { 0xff140a18 };
const juce::Colour ink     { 0xff140a18 };
const juce::Colour cream   { 0xfffdf0e4 };

// Screw and lamp-ring metal: a cool steel with a hint of the face's violet.
const juce::Colour steelHi { 0xffe6dde8 };
const juce::Colour steelMid { 0xff9d90a3 };
const juce::Colour steelLo { 0xff4a3d50 };
} // namespace artwork::palette
