// Writes the two editor backplates as 8-bit RGB PNGs into the folder given on the command line.
// With --guides it also writes copies with the layout's areas outlined.

#include "ui/artwork/generator/PlateRenderer.h"

#include <iostream>

namespace
{
bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: " << argv[0] << " <output folder> [--guides]\n";
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const bool guides = argc > 2 && juce::String (argv[2]) == "--guides";

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    for (auto& layout : { artwork::sumPlateLayout(), artwork::sendPlateLayout() })
    {
        const auto plate = artwork::renderPlate (layout);
        const auto file = folder.getChildFile (layout.fileName);

        if (! writePng (plate, file))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }

        if (guides && ! writePng (artwork::renderGuides (layout, plate),
                                  folder.getChildFile ("guides_" + layout.fileName)))
            return 1;
    }

    return 0;
}
