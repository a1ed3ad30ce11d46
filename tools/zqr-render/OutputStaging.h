#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace zqrrender
{
// Writes a render's files so that a failure leaves nothing behind: each file goes to a
// hidden temporary name in the output folder and all are renamed into place only when
// every one of them was written. Whatever was not committed is removed on destruction,
// including the output folder when this object created it and it is still empty.
class OutputStaging
{
public:
    explicit OutputStaging (juce::File folder);
    ~OutputStaging();

    // Cheap upfront check: the folder exists and is writable, or can be created.
    static bool checkWritable (const juce::File& folder, juce::String& error);

    bool createFolder (juce::String& error);

    // The temporary file to write `fileName` into.
    juce::File stage (const juce::String& fileName);

    bool commit (juce::String& error);

    const juce::File& getFolder() const noexcept { return folder; }

private:
    struct Entry { juce::File temporary, final; };

    juce::File folder;
    std::vector<Entry> entries;
    std::vector<juce::File> createdFolders;
    bool committed = false;
};
} // namespace zqrrender
