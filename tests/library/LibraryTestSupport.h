#pragma once

// Scratch folders for the library tests: every test gets its own library root, and the
// tests that go through the user's documents folder get their own HOME.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace marrowind::test
{

/** A fresh empty folder, deleted with everything in it at the end of the scope. */
struct ScratchFolder
{
    juce::TemporaryFile holder;
    juce::File folder = holder.getFile();

    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder()
    {
        // Folders a test made read-only must become writable again to be removed.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findDirectories))
            entry.getFile().setReadOnly (false, false);
        folder.setReadOnly (false, false);
        folder.deleteRecursively();
    }
};

/** HOME points at a fresh folder for the scope, so the user's documents folder, and with
    it the default library root, is empty. */
struct ScopedHome
{
    ScratchFolder home;
    std::optional<std::string> previous;

    ScopedHome()
    {
        if (const char* old = std::getenv ("HOME"))
            previous = old;
        ::setenv ("HOME", home.folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        if (previous)
            ::setenv ("HOME", previous->c_str(), 1);
        else
            ::unsetenv ("HOME");
    }
};

/** Writes text to a file, creating its folder. */
inline void writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
}

/** The names (with extension) of the files in the folder, hidden ones included. */
inline juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    return names;
}

} // namespace marrowind::test
