#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** The Bus selector: a square in the Bus's colour showing its number 0..15, with an arrow on
    each side. Edits the owning processor's "bus" parameter directly, inside a change gesture;
    the parameter is the only truth, so repaint the chip from the editor's timer to follow
    automation. Message thread only. */
class ZQRBusChip : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    ZQRBusChip() = default;

    /** The parameter's value rounded to the nearest integer, clamped to 0..15; 0 without one. */
    int currentBus() const;

    juce::Rectangle<float> chipArea() const;
    juce::Rectangle<float> prevArea() const;
    juce::Rectangle<float> nextArea() const;

    /** Moves the Bus by delta, wrapping through 0..15 or, when availableBuses gives a non-empty
        set, through that set plus the current Bus. Writes nothing when that leaves one Bus. */
    void step (int delta);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    /** The integer "bus" parameter (0..15) of the owning processor; not owned. */
    juce::RangedAudioParameter* busParam = nullptr;

    /** Called after the chip has stepped the Bus. */
    std::function<void()> onChange;

    /** Optional: bit n set for each Bus n the arrows may step to. */
    std::function<juce::uint32()> availableBuses;

    /** Smaller corner radius (the Send editor's style). */
    bool compactStyle = false;

private:
    /** The set the arrows step through; 0 when they step through every Bus. */
    juce::uint32 steppingMask() const;
};
