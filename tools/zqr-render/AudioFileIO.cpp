/*
 * Loads stem files into float buffers and writes processed buffers back as WAV. readOne checks and
 * reads one file: it must exist, be recognised by the registered basic formats, have 1 or 2
 * channels, a rate of 8 to 384 kHz, and a non-zero length within the cap; non-finite samples are
 * set to zero. loadStems runs readOne over each path and stops at the first error, which it
 * reports through the `error` out-parameter. It then rejects mixed sample rates, pads shorter
 * stems with silence to the longest, and makes names unique against the reserved "mix". writeWav
 * hands an output stream to a WAV writer and checks the size of the finished file.
 */
#include "tools/zqr-render/AudioFileIO.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace zqrrender
{
namespace
{
// Longest stem accepted: one hour at 192 kHz keeps the working set within reason.
constexpr juce::int64 kMaxSamples = (juce::int64) 192000 * 3600;

// Resolves `path` against the current working directory. On failure it returns false with a
// message in `error`, and `stem` may be partly filled.
bool readOne (juce::AudioFormatManager& formats, const juce::String& path, Stem& stem, juce::String& error)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);

    if (! file.exists())
    {
        error = "no such file: " + path;
        return false;
    }
    if (file.isDirectory())
    {
        error = "not an audio file (a folder): " + path;
        return false;
    }

    auto stream = file.createInputStream();

    if (stream == nullptr)
    {
        error = "cannot read " + path + " (" + juce::String (strerror (errno)) + ")";
        return false;
    }

    // The reader takes ownership of the stream. A null reader means no registered format
    // recognised the data.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

    if (reader == nullptr)
    {
        error = "not a WAV or AIFF audio file: " + path;
        return false;
    }

    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = path + " has " + juce::String (reader->numChannels) + " channels; stems must be mono or stereo";
        return false;
    }
    // The negated form also rejects a NaN rate, because every comparison with NaN is false.
    if (! (reader->sampleRate >= 8000.0 && reader->sampleRate <= 384000.0))
    {
        error = path + " has an unusable sample rate (" + juce::String (reader->sampleRate) + " Hz)";
        return false;
    }
    if (reader->lengthInSamples <= 0)
    {
        error = path + " contains no audio";
        return false;
    }
    // The cap also keeps the later (int) casts of the length in range: 192000 * 3600 =
    // 691,200,000, well below 2,147,483,647.
    if (reader->lengthInSamples > kMaxSamples)
    {
        error = path + " is too long";
        return false;
    }

    stem.name = file.getFileNameWithoutExtension();
    stem.sampleRate = reader->sampleRate;
    const bool isWav = reader->getFormatName().containsIgnoreCase ("wav");
    const int bits = (int) reader->bitsPerSample;
    // Only a WAV input of 16, 24 or 32 bits keeps its depth. For example, a 16-bit WAV stays 16,
    // while an AIFF or an 8-bit WAV falls back to 24.
    stem.bitsPerSample = (isWav && (bits == 16 || bits == 24 || bits == 32)) ? bits : 24;

    stem.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);

    // Fills the whole buffer from its sample 0 with the file's frames from its start. A short read
    // is reported as a damaged file.
    if (! reader->read (&stem.audio, 0, (int) reader->lengthInSamples, 0, true, true))
    {
        error = "cannot read the audio of " + path + " (truncated or damaged file)";
        return false;
    }

    // Non-finite samples in a float file would poison every meter and the Sum's detector.
    for (int ch = 0; ch < stem.audio.getNumChannels(); ++ch)
    {
        auto* d = stem.audio.getWritePointer (ch);
        for (int i = 0; i < stem.audio.getNumSamples(); ++i)
            if (! std::isfinite (d[i]))
                d[i] = 0.0f;
    }

    return true;
}
} // namespace

// Empty names become "stem". The -k suffix is always added to the base name, not to the previous
// candidate. The match ignores case, so "Mix" collides with "mix". Example: {"kick", "kick", "",
// "Mix"} with reserved {"mix"} gives "kick", "kick-2", "stem", "Mix-2".
void makeNamesUnique (std::vector<juce::String>& names, const juce::StringArray& reserved)
{
    juce::StringArray taken (reserved);

    for (auto& n : names)
    {
        auto candidate = n.isEmpty() ? juce::String ("stem") : n;
        for (int k = 2; taken.contains (candidate, true); ++k)
            candidate = (n.isEmpty() ? juce::String ("stem") : n) + "-" + juce::String (k);
        // Adding each accepted name means later repeats also avoid it.
        taken.add (candidate);
        n = candidate;
    }
}

// On failure `stems` keeps the stems read before the failing path.
bool loadStems (const juce::StringArray& paths, std::vector<Stem>& stems, juce::String& error)
{
    stems.clear();

    // The count is checked before any file is opened.
    if (paths.size() > kMaxStems)
    {
        error = juce::String (paths.size()) + " stems given; the bridge has room for at most "
              + juce::String (kMaxStems) + " Sends beside the Sum";
        return false;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (auto& path : paths)
    {
        Stem s;
        if (! readOne (formats, path, s, error))
            return false;

        // Rates must match the first stem exactly. `paths[0]` is that stem, because stems are
        // appended in path order.
        if (! stems.empty() && s.sampleRate != stems.front().sampleRate)
        {
            error = "sample rates differ: " + path + " is " + juce::String (s.sampleRate) + " Hz, "
                  + paths[0] + " is " + juce::String (stems.front().sampleRate) + " Hz";
            return false;
        }

        stems.push_back (std::move (s));
    }

    int longest = 0;
    for (auto& s : stems)
        longest = juce::jmax (longest, s.audio.getNumSamples());

    // The existing samples are kept and the new tail is cleared. For example, stems of 100 and 250
    // frames leave the first padded to 250, with frames 100 to 249 silent.
    for (auto& s : stems)
        if (s.audio.getNumSamples() < longest)
            s.audio.setSize (s.audio.getNumChannels(), longest, true, true, false);

    std::vector<juce::String> names;
    for (auto& s : stems)
        names.push_back (s.name);
    makeNamesUnique (names, { "mix" });
    for (size_t i = 0; i < stems.size(); ++i)
        stems[i].name = names[i];

    return true;
}

// Returns false with a message in `error` at the first step that fails.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample,
               juce::String& error)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
    {
        error = "cannot write " + file.getFullPathName() + ": " + stream->getStatus().getErrorMessage();
        return false;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bitsPerSample, {}, 0));

    // When the writer cannot be made, the unique_ptr still owns and deletes the stream.
    if (writer == nullptr)
    {
        error = "cannot create a WAV writer for " + file.getFullPathName();
        return false;
    }

    stream.release(); // now owned by the writer

    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
    {
        error = "failed writing " + file.getFullPathName() + " (disk full?)";
        return false;
    }

    writer.reset(); // flushes and closes

    // A file no larger than a minimal 44-byte WAV header holds no sample data.
    if (file.getSize() <= 44)
    {
        error = "failed writing " + file.getFullPathName();
        return false;
    }
    return true;
}
} // namespace zqrrender
