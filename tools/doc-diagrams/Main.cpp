// Writes the documentation's diagrams as PNGs into the folder given on the command line.

#include "tools/doc-diagrams/BlockJourney.h"
#include "tools/doc-diagrams/SignalFlow.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <output folder>\n";
        return 2;
    }
    // A relative argument is resolved against the current directory, and createDirectory also
    // succeeds when the folder already exists.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    const std::pair<const char*, juce::Image (*)()> diagrams[] = { { "architecture.png", drawBlockJourney },
                                                                    { "signal-flow.png", drawSignalFlow } };
    for (const auto& [name, draw] : diagrams)
    {
        const auto file = folder.getChildFile (name);
        // Deleted first because FileOutputStream writes at the end of an existing file, so an old
        // PNG would otherwise keep its bytes ahead of the new ones.
        file.deleteFile();
        juce::FileOutputStream out (file);
        // draw() runs only once the stream is open. Any failure stops the run with status 1, and
        // diagrams written before it stay on disk.
        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (draw(), out))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }
    return 0;
}
