# Writes a C++ source defining the BinaryData resource table for a list of files.
#   cmake -DOUTPUT=<file.cpp> -DNAMES=<id|id..> -DFILES=<path|path..> -P EmbedResources.cmake
# The bytes are pulled in by the assembler (.incbin), which keeps a few megabytes of image
# cheap to compile. The size and a content hash are written into the source, so the object
# changes (and no compiler cache can serve a stale one) whenever a file does.

string(REPLACE "|" ";" NAMES "${NAMES}")
string(REPLACE "|" ";" FILES "${FILES}")
list(LENGTH NAMES count)
list(LENGTH FILES fileCount)
if(NOT count EQUAL fileCount OR count EQUAL 0)
  message(FATAL_ERROR "NAMES and FILES must be non-empty lists of equal length")
endif()

set(asm "")
set(defs "")
set(names "")
set(files "")
set(lookups "")
math(EXPR last "${count} - 1")

foreach(i RANGE ${last})
  list(GET NAMES ${i} name)
  list(GET FILES ${i} path)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "missing resource ${path}")
  endif()
  file(SIZE "${path}" size)
  file(SHA256 "${path}" hash)
  get_filename_component(fileName "${path}" NAME)
  string(REPLACE "\\" "\\\\\\\\" asmPath "${path}")
  string(REPLACE "\"" "\\\\\\\"" asmPath "${asmPath}")
  set(sym "zqr_resource_${name}")

  string(APPEND asm
    "    \".pushsection .rodata.${sym}, \\\"a\\\"\\n\"\n"
    "    \".balign 16\\n\"\n"
    "    \".globl ${sym}\\n\"\n"
    "    \".hidden ${sym}\\n\"\n"
    "    \"${sym}:\\n\"\n"
    "    \".incbin \\\"${asmPath}\\\"\\n\"\n"
    "    \".byte 0\\n\"\n"
    "    \".popsection\\n\"\n")

  string(APPEND defs
    "// ${fileName}: ${size} bytes, sha256 ${hash}\n"
    "extern \"C\" __attribute__ ((visibility (\"hidden\"))) const char ${sym}[];\n"
    "const char* ${name} = ${sym};\n"
    "extern const int ${name}Size = ${size};\n\n")

  string(APPEND names "    \"${name}\",\n")
  string(APPEND files "    \"${fileName}\",\n")
  string(APPEND lookups
    "    if (std::strcmp (name, \"${name}\") == 0) { size = ${name}Size; return ${name}; }\n")
endforeach()

set(source "// Generated at build time from the embedded files; edits are overwritten.

#include \"ui/artwork/BinaryData.h\"

#include <cstring>

__asm__ (
${asm});

namespace BinaryData
{
${defs}const char* namedResourceList[] =
{
${names}};

const char* originalFilenames[] =
{
${files}};

extern const int namedResourceListSize = ${count};

const char* getNamedResource (const char* name, int& size)
{
    size = 0;
    if (name == nullptr)
        return nullptr;

${lookups}    return nullptr;
}

const char* getNamedResourceOriginalFilename (const char* name)
{
    if (name == nullptr)
        return nullptr;

    for (int i = 0; i < namedResourceListSize; ++i)
        if (std::strcmp (name, namedResourceList[i]) == 0)
            return originalFilenames[i];

    return nullptr;
}
} // namespace BinaryData
")

file(WRITE "${OUTPUT}" "${source}")
