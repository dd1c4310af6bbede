#pragma once

#include <juce_core/juce_core.h>

/** Where patches live on disk, and the one writer of the library's and the AI
    assistant's XML files.

        <documents>/QOVA 310-K/Patches             the library root
                               Patches/My Patches  quick saves, the default category
                               Patches/<folder>    categories the user saves into
                               Patch Archive       beside the root, never inside it
                               Patch Archive/Favorites

    Every function takes the library root, so that tests and a second processor can
    work on their own folder; the default is the user's library. Message thread only. */

/** The library root: "Patches" in "QOVA 310-K" of the user's documents folder. The
    engine's patch-file writer defines it; declared here for the library's callers. */
juce::File defaultPatchLibraryRoot();

/** The archive beside the library root: its sibling "Patch Archive". */
juce::File patchArchiveFolder (const juce::File& libraryRoot = defaultPatchLibraryRoot());

/** "Favorites" in the archive. */
juce::File favoritesFolder (const juce::File& archive);

/** The file extension of patch files, dot included. */
inline const char* const patchFileExtension = ".k310k";

/** True when the text names one folder directly inside another: not empty, no path
    separator, not "." or "..", and not hidden (no leading dot). Folder names come from
    the user and from stored slot sources, so they are never used as paths otherwise. */
bool isLibraryFolderName (const juce::String& name);

/** True for a plain file; false for folders, FIFOs, devices and sockets, which a
    reader would block on or read without end. */
bool isRegularFile (const juce::File& file);

/** Creates the library root and "My Patches" in it when missing; failures are ignored. */
void ensureLibraryFolders (const juce::File& libraryRoot = defaultPatchLibraryRoot());

/** The names of the folders directly inside the library root, sorted ignoring case in
    plain character order; hidden folders are left out. Creates the root and
    "My Patches" first, so "My Patches" is always listed. */
juce::StringArray listLibraryFolders (const juce::File& libraryRoot = defaultPatchLibraryRoot());

/** The patch files lying directly in the named library folder (not in its sub-folders),
    sorted by name without extension ignoring case, in plain character order. Hidden and
    non-regular files are left out. Empty when the name is not one folder name (see
    isLibraryFolderName) or the folder does not exist. */
juce::Array<juce::File> listPatchFiles (const juce::String& folderName,
                                        const juce::File& libraryRoot = defaultPatchLibraryRoot());

/** Reads an XML file from the user's folders (the library, the archive, the AI
    assistant's files) through the patch document reader: one bounded read of a plain
    file (talvor::readBoundedFile) of at most maxBytes, then the checked parse (no
    DOCTYPE or ENTITY, bounded shape). Null when the file is missing, not a plain file,
    larger than the cap or not well-formed; never blocks. The cap without maxBytes is
    that of a patch document (PatchLimits::maxDocumentBytes). */
std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file);
std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, int64_t maxBytes);

/** Writes the element, in the framework's default XML text format with its header, to
    the file: the parent folder is created first, the text goes to a hidden temporary
    beside the target, which is flushed to the disk and then replaces the target in one
    step. True when the file now holds the element; on failure (a folder that cannot be
    made, any short write, a text larger than the patch reader takes) the target is left
    as it was. */
bool writeXmlFile (const juce::File& file, const juce::XmlElement& element);
