/*
 * The Bus selector component: its layout derives from its height, with a square chip centred
 * between two smaller arrow squares. currentBus reads the parameter, step writes it inside a
 * change gesture, and paint redraws from it. A click on the left arrow steps back; a click on the
 * chip or the right arrow steps forward. When availableBuses supplies a set, stepping cycles
 * through that set plus the current Bus, and both arrows are dimmed when that leaves only one Bus.
 */
#include "ui/ZQRBusChip.h"
#include "ui/ZQRFonts.h"
#include "ui/ZQRText.h"
#include "ui/ZQRPalette.h"

#include <cmath>
#include <vector>

using namespace zqrui;

namespace
{
int countBits (juce::uint32 mask)
{
    int n = 0;
    // Each pass clears the lowest set bit, so the loop runs once per set bit: 0b1011 takes three
    // passes.
    for (; mask != 0; mask &= mask - 1)
        ++n;
    return n;
}

void drawArrow (juce::Graphics& g, juce::Rectangle<float> area, juce::juce_wchar glyph, float alpha)
{
    const auto corner = 0.22f * area.getWidth();
    g.setColour (kFace3.withAlpha (alpha));
    g.fillRoundedRectangle (area, corner);
    g.setColour (kInk.withAlpha (alpha));
    g.drawRoundedRectangle (area, corner, 2.0f);
    g.setColour (kCream.withAlpha (alpha));
    const auto font = sansFont (0.66f * area.getWidth(), juce::Font::bold);
    // Below the readable text floor the glyph gives way to a drawn chevron.
    if (font.getHeight() >= kMinTextHeight)
    {
        drawLine (g, juce::String::charToString (glyph), area, font, juce::Justification::centred);
        return;
    }

    // Too small for a readable glyph: the same angle as a stroked chevron.
    const auto c = area.getCentre();
    // For 0x2039 d is positive, so the chevron's tip at c.x - d points left; for the other glyph
    // it points right. The arms reach 1.6 times |d| above and below.
    const auto d = 0.18f * area.getWidth() * (glyph == 0x2039 ? 1.0f : -1.0f);
    juce::Path chevron;
    chevron.startNewSubPath (c.x + d, c.y - 1.6f * std::abs (d));
    chevron.lineTo (c.x - d, c.y);
    chevron.lineTo (c.x + d, c.y + 1.6f * std::abs (d));
    g.strokePath (chevron, juce::PathStrokeType (juce::jmax (1.0f, 0.1f * area.getWidth()), juce::PathStrokeType::mitered,
                                                 juce::PathStrokeType::rounded));
}
} // namespace

int ZQRBusChip::currentBus() const
{
    if (busParam == nullptr)
        return 0;

    const auto value = busParam->convertFrom0to1 (busParam->getValue());
    // A non-finite value reads as Bus 0; otherwise it is rounded, then clamped to 0..15.
    return std::isfinite (value) ? juce::jlimit (0, 15, juce::roundToInt (value)) : 0;
}

juce::Rectangle<float> ZQRBusChip::prevArea() const
{
    const auto b = getLocalBounds().toFloat();
    const auto h = b.getHeight(), a = 0.34f * h, g = 0.07f * h;
    // Arrows of 0.34 h, gaps of 0.07 h and the chip of h are centred as one group: for h = 50 the
    // group is 17 + 3.5 + 50 + 3.5 + 17 = 91 wide.
    const auto left = b.getX() + b.getWidth() / 2.0f - (2.0f * a + 2.0f * g + h) / 2.0f;
    return { left, b.getY() + h / 2.0f - a / 2.0f, a, a };
}

juce::Rectangle<float> ZQRBusChip::chipArea() const
{
    const auto b = getLocalBounds().toFloat();
    const auto h = b.getHeight(), a = 0.34f * h, g = 0.07f * h;
    return { prevArea().getX() + a + g, b.getY(), h, h };
}

juce::Rectangle<float> ZQRBusChip::nextArea() const
{
    const auto b = getLocalBounds().toFloat();
    const auto h = b.getHeight(), a = 0.34f * h, g = 0.07f * h;
    return { chipArea().getRight() + g, b.getY() + h / 2.0f - a / 2.0f, a, a };
}

juce::uint32 ZQRBusChip::steppingMask() const
{
    const auto available = availableBuses ? availableBuses() : 0u;
    // The current Bus's bit is added so that step always finds it in the list; only the low 16
    // bits are kept. No callback, or an empty set, gives 0.
    return available != 0 ? (available & 0xffffu) | (1u << currentBus()) : 0u;
}

void ZQRBusChip::step (int delta)
{
    const auto cur = currentBus();
    // delta % 16 + 16 keeps the sum positive before the final modulo: Bus 0 stepped by -1 gives
    // 15.
    int target = (cur + delta % 16 + 16) % 16;

    if (const auto mask = steppingMask())
    {
        std::vector<int> buses;
        for (int bus = 0; bus < 16; ++bus)
            if ((mask >> bus) & 1u)
                buses.push_back (bus);

        const auto n = (int) buses.size();
        // With one Bus in the set, nothing is written and onChange is not called.
        if (n <= 1)
            return;

        const auto index = (int) (std::find (buses.begin(), buses.end(), cur) - buses.begin());
        // With buses {2, 5, 9}, current 2 and delta -1: index 0 becomes ((0 - 1) % 3 + 3) % 3 = 2,
        // so the target is Bus 9.
        target = buses[(size_t) (((index + delta) % n + n) % n)];
    }

    if (busParam != nullptr)
    {
        // The gesture brackets the write, so the host records one edit.
        busParam->beginChangeGesture();
        busParam->setValueNotifyingHost (busParam->convertTo0to1 ((float) target));
        busParam->endChangeGesture();
    }

    repaint();

    if (onChange)
        onChange();
}

void ZQRBusChip::mouseDown (const juce::MouseEvent& event)
{
    const auto p = event.position;

    // The left arrow is tested first; a click outside all three areas does nothing.
    if (prevArea().contains (p))
        step (-1);
    else if (nextArea().contains (p) || chipArea().contains (p))
        step (+1);
}

void ZQRBusChip::paint (juce::Graphics& g)
{
    const auto chip = chipArea();
    const auto h = chip.getHeight();
    const auto corner = (compactStyle ? 0.16f : 0.18f) * h;
    const auto bus = currentBus();

    g.setColour (kInk.withAlpha (0.5f));
    g.fillRoundedRectangle (chip.translated (0.03f * h, 0.03f * h), corner);
    g.setColour (busColour (bus));
    g.fillRoundedRectangle (chip, corner);
    g.setColour (kInk);
    g.drawRoundedRectangle (chip, corner, juce::jmax (0.025f * h, 2.0f));

    drawLine (g, juce::String (bus), chip.reduced (0.08f * h, 0.0f), sansFont (0.5f * h, juce::Font::bold),
              juce::Justification::centred);

    const auto mask = steppingMask();
    // Dimmed only when a set is given and it holds a single Bus; a zero mask steps through all 16
    // Buses.
    const auto alpha = mask != 0 && countBits (mask) <= 1 ? 0.35f : 1.0f;
    drawArrow (g, prevArea(), 0x2039, alpha);
    drawArrow (g, nextArea(), 0x203a, alpha);
}
