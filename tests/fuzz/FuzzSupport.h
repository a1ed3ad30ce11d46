#pragma once

// Shared pieces of the fuzz targets: a quiet process (own bridge region, own settings home,
// no network) and a reader that turns the fuzzer's bytes into decisions.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zqrfuzz
{
// Consumes the input front to back; an exhausted input reads as zeros.
class Bytes
{
public:
    Bytes (const uint8_t* d, size_t n) : data (d), size (n) {}

    bool empty() const { return pos >= size; }
    size_t remaining() const { return size - pos; }

    uint8_t u8() { return pos < size ? data[pos++] : 0; }
    uint16_t u16() { return (uint16_t) (u8() | (u8() << 8)); }
    uint32_t u32() { return (uint32_t) u16() | ((uint32_t) u16() << 16); }
    uint64_t u64() { return (uint64_t) u32() | ((uint64_t) u32() << 32); }

    // Any bit pattern, NaN and infinities included.
    float rawFloat()
    {
        const uint32_t bits = u32();
        float f;
        std::memcpy (&f, &bits, sizeof (f));
        return f;
    }

    // Mostly values a hostile or broken writer plausibly leaves, sometimes raw bits.
    float hostileFloat()
    {
        static const float table[] = { 0.0f, -0.0f, 1.0f, 2.0f, 0.5f, 1.5f, 2.5f, 3.0f, 5.0f, 5.999f, 6.0f,
                                       15.0f, 16.0f, -1.0f, 120.0f, 1000.0f, -1000.0f, 1.0e30f, -1.0e30f,
                                       3.4e38f, -3.4e38f, 1.0e-40f, __builtin_nanf (""), __builtin_inff(),
                                       -__builtin_inff() };
        const uint8_t pick = u8();
        if (pick < 200)
            return table[pick % (sizeof (table) / sizeof (table[0]))];
        return rawFloat();
    }

    // lo..hi inclusive.
    int range (int lo, int hi) { return lo + (int) (u32() % (uint32_t) (hi - lo + 1)); }

    const uint8_t* rest (size_t& n)
    {
        n = size - pos;
        const uint8_t* p = data + pos;
        pos = size;
        return p;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

// Stops the process so that libFuzzer records the input as a crash.
[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "fuzz invariant violated: %s\n", what);
    std::abort();
}

// Points HOME at a fresh folder of this process's own (under the test output folder when
// there is one), so that the settings file the code under test reads and writes is never
// the user's. Returns the folder.
inline std::string usePrivateHome (const char* tag)
{
    const char* out = std::getenv ("ZQR_TEST_OUTPUT_DIR");
    const std::string dir = std::string (out != nullptr ? out : "/tmp") + "/fuzz-home-" + tag + "-"
                          + std::to_string ((long) ::getpid());
    ::mkdir (dir.c_str(), 0700);
    ::setenv ("HOME", dir.c_str(), 1);
    return dir;
}

// A bridge region of this process's own, removed when the process exits.
inline const char* privateRegionName (const char* tag)
{
    static std::string name;
    name = std::string ("/zqr-fuzz-") + tag + "-" + std::to_string ((long) ::getpid());
    std::atexit ([] { ::shm_unlink (name.c_str()); });
    return name.c_str();
}
} // namespace zqrfuzz
