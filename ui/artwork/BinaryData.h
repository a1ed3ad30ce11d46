#pragma once

// Images embedded in the plug-ins. The Sum links zqr_binarydata_sum (both backplates), the Send
// links zqr_binarydata_send (its own backplate only); referencing an image the library does not
// carry fails at link time.

namespace BinaryData
{
extern const char* backplate_sum_png;
extern const int backplate_sum_pngSize;

extern const char* backplate_send_png;
extern const int backplate_send_pngSize;

/** Identifiers of the resources this library carries, and their original file names, in the same order. */
extern const char* namedResourceList[];
extern const char* originalFilenames[];
extern const int namedResourceListSize;

/** The bytes of the resource called `name`, with their count in `size`; null and 0 when no
    resource has that name (including an empty or null name). */
const char* getNamedResource (const char* name, int& size);

/** The original file name of the resource called `name`, or null when there is none. */
const char* getNamedResourceOriginalFilename (const char* name);
} // namespace BinaryData
