#pragma once

namespace zqrclap
{
    // The plug-in side tables of every extension we implement; null for anything else.
    const void* extensionFor (const char* id, bool hasEditor);
}
