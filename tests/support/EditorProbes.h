#pragma once

// Probes for tests that look at what an editor draws: a mouse drag on a control found by
// its position, the areas a component asked to have repainted, and what a person would see
// after those repaints.
#include "support/TestImages.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace zqrtest
{
// Presses the left button in the middle of the component, moves up by `pixels`, releases.
inline void dragUp (juce::Component& c, float pixels)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto start = c.getLocalBounds().getCentre().toFloat();
    const auto event = [&] (juce::Point<float> at)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (source, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, &c, &c, now, start, now, 1, false);
    };
    c.mouseDown (event (start));
    c.mouseDrag (event (start.translated (0.0f, -pixels / 2.0f)));
    c.mouseDrag (event (start.translated (0.0f, -pixels)));
    c.mouseUp (event (start.translated (0.0f, -pixels)));
}

// Installed on a top-level component, it notes every area the component or any child asks
// to have repainted (a window without a screen has no other trace of them). The component
// owns it; it is never used to paint.
struct RepaintRecorder : juce::CachedComponentImage
{
    explicit RepaintRecorder (juce::Component& c) : owner (c) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { areas.add (owner.getLocalBounds()); return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return true; }
    void releaseResources() override {}

    juce::Component& owner;
    juce::RectangleList<int> areas;

    static RepaintRecorder& installOn (juce::Component& c)
    {
        auto* recorder = new RepaintRecorder (c);
        c.setCachedComponentImage (recorder);
        recorder->areas.clear();   // installing it asked for a repaint of everything
        return *recorder;
    }
};

// What the screen shows after a repaint of `areas`: the old picture with those areas taken
// from the new one.
inline juce::Image repaintedScreen (const juce::Image& before, const juce::Image& after, const juce::RectangleList<int>& areas)
{
    auto screen = before.createCopy();
    juce::Graphics g (screen);
    for (const auto& area : areas)
    {
        const auto a = area.getIntersection (screen.getBounds());
        g.drawImage (after, a.getX(), a.getY(), a.getWidth(), a.getHeight(), a.getX(), a.getY(), a.getWidth(), a.getHeight());
    }
    return screen;
}

// Pixels of the area that differ between two pictures by more than the tolerance.
inline int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance = 8)
{
    int n = 0;
    area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += distance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > tolerance ? 1 : 0;
    return n;
}

// Pixels of a text drawn in `colour` at `alpha` over whatever lies under the area: each
// pixel is compared with the colour laid over the area's typical background (the median of
// its border pixels).
inline int textPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, float alpha = 1.0f,
                       int tolerance = 24)
{
    area = area.getIntersection (image.getBounds());
    if (area.isEmpty())
        return 0;

    std::vector<juce::Colour> border;
    for (int x = area.getX(); x < area.getRight(); ++x)
    {
        border.push_back (image.getPixelAt (x, area.getY()));
        border.push_back (image.getPixelAt (x, area.getBottom() - 1));
    }
    const auto brightness = [] (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); };
    std::nth_element (border.begin(), border.begin() + (long) border.size() / 2, border.end(),
                      [&] (juce::Colour a, juce::Colour b) { return brightness (a) < brightness (b); });
    const auto background = border[border.size() / 2];
    const auto expected = background.interpolatedWith (colour.withAlpha (1.0f), alpha * colour.getFloatAlpha());
    return countNear (image, area, expected, tolerance);
}
// Drags the knob under `centre` of `editor` up and lists the IDs of the parameters that moved
// (a parameter without an ID shows as "?"); nullopt when no knob is there.
inline std::optional<juce::StringArray> parametersMovedByKnobAt (juce::Component& editor, juce::Point<int> centre,
                                                                 const juce::Array<juce::AudioProcessorParameter*>& params)
{
    auto* slider = dynamic_cast<juce::Slider*> (editor.getComponentAt (centre));
    if (slider == nullptr)
        return std::nullopt;
    std::vector<float> before;
    for (auto* p : params)
        before.push_back (p->getValue());
    dragUp (*slider, 40.0f);
    juce::StringArray moved;
    for (int i = 0; i < params.size(); ++i)
        if (std::abs (params[i]->getValue() - before[(size_t) i]) > 1.0e-4f)
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
            moved.add (ranged != nullptr ? ranged->getParameterID() : juce::String ("?"));
        }
    return moved;
}
} // namespace zqrtest
