#pragma once

#include <juce_core/juce_core.h>

namespace zqrrender
{
// A one-line progress bar on stderr, drawn only when stderr is a terminal and not silenced.
class ProgressBar
{
public:
    ProgressBar (juce::String label, bool enabled);
    ~ProgressBar();

    // fraction 0..1; redraws at most when the shown percentage changes.
    void update (double fraction);
    void finish();

    static bool stderrIsTerminal();

private:
    juce::String label;
    bool active;
    int shownPercent = -1;
};
} // namespace zqrrender
