/*
 * Moves a whole memory block through a CLAP stream in either direction. It loops because each call
 * may move fewer bytes than asked. Any failing or misbehaving stream call turns into false.
 */
#include "plugin/clap/ClapState.h"

namespace zqrclap
{

bool writeWholeBlock (const clap_ostream_t* stream, const juce::MemoryBlock& data)
{
    if (stream == nullptr || stream->write == nullptr)
        return false;

    const auto* bytes = static_cast<const char*> (data.getData());
    uint64_t done = 0;
    const uint64_t total = data.getSize();

    while (done < total)
    {
        const auto written = stream->write (stream, bytes + done, total - done);
        // 0 would loop forever: a stream that takes nothing is as broken as one that fails.
        if (written <= 0 || (uint64_t) written > total - done)
            return false;
        done += (uint64_t) written;
    }

    return true;
}

bool readWholeStream (const clap_istream_t* stream, juce::MemoryBlock& data)
{
    data.reset();

    if (stream == nullptr || stream->read == nullptr)
        return false;

    char chunk[4096];
    for (;;)
    {
        // A read of zero is the end of the stream. A negative read, a read larger than the chunk,
        // or a total over maxStateBytes stops the read with false.
        const auto got = stream->read (stream, chunk, sizeof (chunk));
        if (got == 0)
            return true;
        if (got < 0 || (uint64_t) got > sizeof (chunk) || data.getSize() + (uint64_t) got > maxStateBytes)
            return false;
        data.append (chunk, (size_t) got);
    }
}

}
