#pragma once

#include <juce_graphics/juce_graphics.h>
#include <vector>

namespace artwork
{
/** One element of hardware cut into or mounted on the plate. All geometry is in the
    editor's design units, so the plate lines up with what the editor draws on top. */
struct PlateFeature
{
    enum class Kind
    {
        recessedBox,   // shallow milled pocket under a group or section box
        buttonTray,    // lighter pocket that a row of buttons sits in
        displayWell,   // dark glass window for text readouts
        bezelFrame,    // raised dark frame around a display component
        knobSeat,      // dished ring under a knob; `scale` adds tick marks
        lampSocket,    // chrome ring around an indicator lamp
        barSlot,       // narrow groove under a horizontal bar indicator
        ventGrille,    // row of vertical vent slots filling the area
        screw
    };

    Kind kind;
    juce::Rectangle<float> area;   // for round features: the bounds of the knob or lamp
    float corner = 0.0f;
    float ring = 0.0f;             // bezel/ring width outside `area`
    bool scale = false;
};

/** Everything needed to paint one backplate. */
struct PlateLayout
{
    juce::String fileName;
    int canvasWidth = 0, canvasHeight = 0;   // design units
    int imageWidth = 0, imageHeight = 0;     // pixels of the written image
    juce::int64 seed = 0;                    // drives every random texture
    float railWidth = 0.0f;                  // side cheeks, design units
    std::vector<float> seams;                // y of horizontal plate joints
    std::vector<PlateFeature> features;      // painted in order

    juce::AffineTransform designToImage() const
    {
        return juce::AffineTransform::scale ((float) imageWidth / (float) canvasWidth,
                                             (float) imageHeight / (float) canvasHeight);
    }
};

PlateLayout sumPlateLayout();
PlateLayout sendPlateLayout();

} // namespace artwork
