/*
 * Formats a RenderSummary as a fixed-width text report, a JSON report and a plot title. The text
 * report has one row per track plus a mix row, padded to the column widths of its header. The JSON
 * report carries the same levels, settings and timings as named properties. settingAsShown and
 * settingsLine build the readable setting texts that both the reports and the plot title use.
 */
#include "tools/zqr-render/RenderReport.h"

namespace zqrrender
{
namespace
{
// Level figures are printed with one decimal place.
juce::String db (float v) { return juce::String (v, 1); }

juce::String row (const TrackReport& t)
{
    juce::String s;
    // Names are cut to 14 characters so the 15-wide name column always keeps a space. The value
    // columns are right-aligned at widths 8, 8, 9, 8, 9 and 8 to sit under the header.
    s << t.name.substring (0, 14).paddedRight (' ', 15)
      << db (t.levels.peakInDb).paddedLeft (' ', 8) << db (t.levels.rmsInDb).paddedLeft (' ', 8)
      << db (t.levels.peakOutDb).paddedLeft (' ', 9) << db (t.levels.rmsOutDb).paddedLeft (' ', 8)
      << db (t.levels.maxReductionDb).paddedLeft (' ', 9) << db (t.levels.averageReductionDb).paddedLeft (' ', 8) << "\n";
    return s;
}

juce::var levelsToVar (const TrackReport& t)
{
    // The var takes the object by reference count, so the raw new is not leaked.
    auto* o = new juce::DynamicObject();
    o->setProperty ("name", t.name);
    o->setProperty ("channels", t.channels);
    o->setProperty ("latencySamples", t.latencySamples);
    o->setProperty ("peakInDb", t.levels.peakInDb);
    o->setProperty ("rmsInDb", t.levels.rmsInDb);
    o->setProperty ("peakOutDb", t.levels.peakOutDb);
    o->setProperty ("rmsOutDb", t.levels.rmsOutDb);
    o->setProperty ("maxReductionDb", t.levels.maxReductionDb);
    o->setProperty ("averageReductionDb", t.levels.averageReductionDb);
    return juce::var (o);
}

juce::var stringsToVar (const juce::StringArray& a)
{
    juce::Array<juce::var> list;
    for (auto& s : a)
        list.add (s);
    return list;
}
} // namespace

juce::String settingAsShown (const juce::String& name, const juce::String& valueText, int stem)
{
    auto text = name + " " + valueText;
    if (stem > 0)
        text << " on stem " << stem;
    return text;
}

juce::String settingsLine (const juce::StringArray& shown)
{
    // An empty list reads "defaults" because no setting was changed on that plug-in.
    return shown.isEmpty() ? juce::String ("defaults") : shown.joinIntoString (", ");
}

juce::String plotTitle (const RenderSummary& r)
{
    auto title = "Gain reduction per track - Sum: " + settingsLine (r.sumSettingsShown);
    if (! r.sendSettingsShown.isEmpty())
        title << " - Sends: " << settingsLine (r.sendSettingsShown);
    return title;
}

juce::String formatTextReport (const RenderSummary& r)
{
    juce::String s;
    s << "ZQR render report\n\n";
    s << "Session:   " << (int) r.tracks.size() << " tracks, " << juce::String (r.seconds, 2) << " s at "
      << juce::String (r.sampleRate, 0) << " Hz, block " << r.blockSize << ", Bus " << r.bus << "\n";
    s << "Sum:       " << settingsLine (r.sumSettingsShown) << "\n";
    if (! r.sendSettingsShown.isEmpty())
        s << "Sends:     " << settingsLine (r.sendSettingsShown) << "\n";
    s << "Plug-ins:  " << r.sumPlugin << "\n           " << r.sendPlugin << "\n\n";

    s << "Track            peak in  RMS in  peak out RMS out  max red. avg red.   (dBFS / dB)\n";
    for (auto& t : r.tracks)
        s << row (t);
    s << row (r.mix);

    s << "\nReduction: level drop from input to aligned output in 50 ms windows (input above -60 dBFS).\n";
    // Only the first track's latency is printed as the per-Send figure, and 0 is printed when
    // there are no tracks.
    s << "Latency:   " << (r.tracks.empty() ? 0 : r.tracks.front().latencySamples) << " samples per Send, compensated.\n";
    s << "CPU time:  " << juce::String (r.cpuSeconds, 3) << " s (wall " << juce::String (r.wallSeconds, 3) << " s)\n";
    // Example: 2 s of CPU for 10 s of audio gives 0.2, printed as 5.0x. A zero factor prints 0.0
    // instead of dividing by zero.
    s << "Real-time factor: " << juce::String (r.realTimeFactor(), 4) << " (CPU time / audio time; "
      << juce::String (r.realTimeFactor() > 0 ? 1.0 / r.realTimeFactor() : 0.0, 1) << "x faster than real time)\n";
    return s;
}

juce::String formatJsonReport (const RenderSummary& r)
{
    auto* root = new juce::DynamicObject();
    root->setProperty ("sampleRate", r.sampleRate);
    root->setProperty ("seconds", r.seconds);
    root->setProperty ("blockSize", r.blockSize);
    root->setProperty ("bus", r.bus);
    root->setProperty ("sumSettings", stringsToVar (r.sumSettings));
    root->setProperty ("sendSettings", stringsToVar (r.sendSettings));
    root->setProperty ("sumSettingsShown", stringsToVar (r.sumSettingsShown));
    root->setProperty ("sendSettingsShown", stringsToVar (r.sendSettingsShown));
    root->setProperty ("sumPlugin", r.sumPlugin);
    root->setProperty ("sendPlugin", r.sendPlugin);

    juce::Array<juce::var> tracks;
    for (auto& t : r.tracks)
        tracks.add (levelsToVar (t));
    root->setProperty ("tracks", tracks);
    root->setProperty ("mix", levelsToVar (r.mix));
    root->setProperty ("cpuSeconds", r.cpuSeconds);
    root->setProperty ("wallSeconds", r.wallSeconds);
    root->setProperty ("realTimeFactor", r.realTimeFactor());
    // A newline is added so the file ends with a line break.
    return juce::JSON::toString (juce::var (root)) + "\n";
}
} // namespace zqrrender
