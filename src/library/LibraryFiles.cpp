/*
 * Finds the library's folders on disk, lists their contents, and reads and writes the library's
 * XML files. Both listings skip names with a leading dot, and patch listings keep only regular
 * files: off Windows these are checked with stat, so FIFOs and devices are never opened. Reads
 * pass straight to the patch document reader. Writes build the whole text in memory, refuse text
 * that is too large, and then hand the bytes to talvor::replaceFileAtomically.
 */
#include "library/LibraryFiles.h"

#include "engine/AtomicFile.h"
#include "engine/PatchState.h"

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace
{
const char* const myPatchesName = "My Patches";

bool isHidden (const juce::File& file)
{
    return file.getFileName().startsWithChar ('.');
}
} // namespace

juce::File patchArchiveFolder (const juce::File& libraryRoot)
{
    return libraryRoot.getSiblingFile ("Patch Archive");
}

juce::File favoritesFolder (const juce::File& archive)
{
    return archive.getChildFile ("Favorites");
}

bool isLibraryFolderName (const juce::String& name)
{
    // Both platforms' separators are rejected on every platform, so a name stored on one system
    // cannot reach outside the root on another. "." and ".." fail through the leading-dot test.
    return name.isNotEmpty() && ! name.containsAnyOf ("/\\") && ! name.startsWithChar ('.');
}

bool isRegularFile (const juce::File& file)
{
#if JUCE_WINDOWS
    // On Windows the only check is that the path exists and is not a folder.
    return file.existsAsFile();
#else
    struct stat info {};
    // stat follows links, so a link to a plain file counts as regular. A failed stat, such as a
    // missing file or a broken link, gives false.
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#endif
}

void ensureLibraryFolders (const juce::File& libraryRoot)
{
    // createDirectory makes any missing parent too; a failure shows later as a failed save.
    libraryRoot.getChildFile (myPatchesName).createDirectory();
}

juce::StringArray listLibraryFolders (const juce::File& libraryRoot)
{
    ensureLibraryFolders (libraryRoot);

    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (libraryRoot, false, "*", juce::File::findDirectories))
        if (! isHidden (entry.getFile()))
            names.add (entry.getFile().getFileName());

    names.sort (true);
    return names;
}

juce::Array<juce::File> listPatchFiles (const juce::String& folderName, const juce::File& libraryRoot)
{
    if (! isLibraryFolderName (folderName))
        return {};

    const auto folder = libraryRoot.getChildFile (folderName);
    if (! folder.isDirectory())
        return {};

    juce::Array<juce::File> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, juce::String ("*") + patchFileExtension,
                                                            juce::File::findFiles))
        if (! isHidden (entry.getFile()) && isRegularFile (entry.getFile()))
            files.add (entry.getFile());

    // Sorted here because the directory iterator returns entries in whatever order the file system
    // gives.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFileNameWithoutExtension().compareIgnoreCase (b.getFileNameWithoutExtension()) < 0;
    });
    return files;
}

std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file)
{
    return readPatchDocument (file);
}

std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, int64_t maxBytes)
{
    return readPatchDocument (file, maxBytes);
}

bool writeXmlFile (const juce::File& file, const juce::XmlElement& element)
{
    // An empty File or a folder path has no file to replace, so it is rejected before any folder
    // is created.
    if (file == juce::File() || file.isDirectory())
        return false;

    if (! file.getParentDirectory().createDirectory().wasOk())
        return false;

    juce::MemoryOutputStream text;
    // Written to memory first so the size can be checked before the disk is touched; a refused
    // document leaves the old file as it was.
    element.writeTo (text, {});

    // A file the reader would refuse is not worth writing over a good one.
    if (static_cast<int64_t> (text.getDataSize()) > PatchLimits::maxDocumentBytes)
        return false;

    return talvor::replaceFileAtomically (file, text.getData(), text.getDataSize()).wasOk();
}
