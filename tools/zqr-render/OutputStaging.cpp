/*
 * Stages a render's files under hidden temporary names in the output folder and renames them to
 * their final names on commit. createFolder comes before any staged file is written. stage
 * registers each pair, and commit renames them in staging order, setting committed only when every
 * rename succeeded. Without that flag the destructor deletes the temporaries and the folders this
 * object created.
 */
#include "tools/zqr-render/OutputStaging.h"

#include <cstdio>
#include <unistd.h>

namespace zqrrender
{
OutputStaging::OutputStaging (juce::File f) : folder (std::move (f)) {}

OutputStaging::~OutputStaging()
{
    // After a commit that failed part-way, committed is still false: temporaries already renamed
    // are gone, and the rest are deleted.
    if (committed)
        return;

    for (auto& e : entries)
        e.temporary.deleteFile();

    // Reverse creation order removes the deepest folder first, so its parent can then be empty.
    for (auto it = createdFolders.rbegin(); it != createdFolders.rend(); ++it)
        ::rmdir (it->getFullPathName().toRawUTF8()); // only succeeds while empty
}

bool OutputStaging::checkWritable (const juce::File& target, juce::String& error)
{
    auto f = target;

    // Walks up to the nearest existing ancestor; stops at the root, where the parent equals the
    // file.
    while (! f.exists())
    {
        const auto parent = f.getParentDirectory();
        if (parent == f)
            break;
        f = parent;
    }

    if (! f.isDirectory())
    {
        error = "output folder " + target.getFullPathName() + " is not usable: " + f.getFullPathName() + " is not a folder";
        return false;
    }

    // Write and search rights on that ancestor are what creating the missing folders, or the
    // files, needs.
    if (::access (f.getFullPathName().toRawUTF8(), W_OK | X_OK) != 0)
    {
        error = "output folder " + target.getFullPathName() + " is not writable"
              + (f == target ? juce::String() : " (" + f.getFullPathName() + " is read-only)");
        return false;
    }

    return true;
}

bool OutputStaging::createFolder (juce::String& error)
{
    juce::Array<juce::File> missing;
    // Inserting at the front orders missing folders outermost first: with /a existing, /a/b/c
    // gives [/a/b, /a/b/c], each made after its parent.
    for (auto f = folder; ! f.exists() && f.getParentDirectory() != f; f = f.getParentDirectory())
        missing.insert (0, f);

    for (auto& f : missing)
    {
        if (! f.createDirectory())
        {
            error = "cannot create output folder " + f.getFullPathName();
            return false;
        }
        createdFolders.push_back (f);
    }

    // Catches a folder path that already exists as a plain file, where nothing was created.
    if (! folder.isDirectory())
    {
        error = "output folder " + folder.getFullPathName() + " is not a folder";
        return false;
    }
    return true;
}

juce::File OutputStaging::stage (const juce::String& fileName)
{
    // The leading dot hides the file, and the process id keeps concurrent runs apart. Staying in
    // the same folder keeps the rename within one filesystem.
    auto temporary = folder.getChildFile ("." + fileName + ".partial-" + juce::String ((int) ::getpid()));
    // Clears a leftover with the same name.
    temporary.deleteFile();
    entries.push_back ({ temporary, folder.getChildFile (fileName) });
    return temporary;
}

bool OutputStaging::commit (juce::String& error)
{
    for (auto& e : entries)
    {
        // On POSIX, rename replaces an existing final file.
        if (std::rename (e.temporary.getFullPathName().toRawUTF8(), e.final.getFullPathName().toRawUTF8()) != 0)
        {
            error = "cannot move " + e.final.getFileName() + " into place in " + folder.getFullPathName();
            return false;
        }
    }

    committed = true;
    return true;
}
} // namespace zqrrender
