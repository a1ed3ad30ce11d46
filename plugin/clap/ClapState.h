#pragma once

#include <clap/stream.h>
#include <juce_core/juce_core.h>

namespace zqrclap
{
    // Whole-blob transfer over CLAP streams, which may accept or deliver fewer bytes per call
    // than asked for.
    bool writeWholeBlock (const clap_ostream_t* stream, const juce::MemoryBlock& data);

    // Reads until the stream reports its end; false on a stream error or an oversized blob.
    bool readWholeStream (const clap_istream_t* stream, juce::MemoryBlock& data);

    // No state of ours comes anywhere near this; a larger stream is not ours.
    constexpr uint64_t maxStateBytes = 64u * 1024u * 1024u;
}
