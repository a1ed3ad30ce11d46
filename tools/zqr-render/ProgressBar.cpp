/*
 * Draws a bar on stderr that each redraw overwrites from the line start with a carriage return.
 * update rewrites it only when the whole percentage changes, and finish closes the line once; the
 * destructor runs finish too.
 */
#include "tools/zqr-render/ProgressBar.h"

#include <cstdio>
#include <unistd.h>

namespace zqrrender
{
namespace
{
constexpr int kBarWidth = 40;
}

// active is fixed here, so with stderr redirected to a file no bar is ever drawn.
ProgressBar::ProgressBar (juce::String l, bool enabled) : label (std::move (l)), active (enabled && stderrIsTerminal()) {}

ProgressBar::~ProgressBar()
{
    finish();
}

bool ProgressBar::stderrIsTerminal()
{
    return ::isatty (STDERR_FILENO) == 1;
}

void ProgressBar::update (double fraction)
{
    if (! active)
        return;

    // Truncates, so 0.999 shows 99; fractions outside 0..1 clamp.
    const int percent = juce::jlimit (0, 100, (int) (fraction * 100.0));
    if (percent == shownPercent)
        return;

    shownPercent = percent;
    // At 37%, 37 · 40 / 100 gives 14 hashes and 26 dashes.
    const int filled = percent * kBarWidth / 100;
    juce::String bar;
    bar << "\r" << label << " [" << juce::String::repeatedString ("#", filled)
        << juce::String::repeatedString ("-", kBarWidth - filled) << "] " << juce::String (percent).paddedLeft (' ', 3) << "%";
    std::fputs (bar.toRawUTF8(), stderr);
    std::fflush (stderr);
}

void ProgressBar::finish()
{
    // The newline goes out only if something was drawn; clearing active makes later calls do
    // nothing.
    if (active && shownPercent >= 0)
    {
        std::fputs ("\n", stderr);
        std::fflush (stderr);
    }
    active = false;
}
} // namespace zqrrender
