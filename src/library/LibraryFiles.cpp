#include "library/LibraryFiles.h"

#include "engine/AtomicFile.h"
#include "engine/PatchState.h"

#include <cstring>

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
    return name.isNotEmpty() && ! name.containsAnyOf ("/\\") && ! name.startsWithChar ('.');
}

bool isRegularFile (const juce::File& file)
{
#if JUCE_WINDOWS
    return file.existsAsFile();
#else
    struct stat info {};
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

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFileNameWithoutExtension().compareIgnoreCase (b.getFileNameWithoutExtension()) < 0;
    });
    return files;
}

std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file)
{
    // A FIFO or a device named like a patch would block the message thread or never end.
    if (! isRegularFile (file))
        return {};
    return readPatchDocument (file);
}

namespace
{
/** Where the root element's start tag ends (the index of its '>') and the root's tag
    name. `complete` is false while the text ends before that; `end` stays -1 for text
    that cannot be the start of a patch document (a DOCTYPE, text before the root). */
struct RootTagEnd
{
    int64_t end = -1;
    juce::String tag;
    bool complete = true;
};

RootTagEnd findRootTagEnd (const char* text, size_t size)
{
    const auto incomplete = [] { RootTagEnd r; r.complete = false; return r; };
    const auto find = [&] (size_t from, const char* what) -> size_t {
        const auto length = std::strlen (what);
        for (size_t k = from; k + length <= size; ++k)
            if (std::memcmp (text + k, what, length) == 0)
                return k;
        return size;
    };

    size_t i = 0;
    while (i < size)
    {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        {
            ++i;
            continue;
        }
        if (c != '<')
            return {};
        if (i + 4 > size)
            return incomplete();

        if (text[i + 1] == '?') // the XML declaration
        {
            const auto close = find (i + 2, "?>");
            if (close == size)
                return incomplete();
            i = close + 2;
            continue;
        }
        if (text[i + 1] == '!')
        {
            if (std::memcmp (text + i, "<!--", 4) != 0)
                return {}; // DOCTYPE and the like are refused by the reader anyway
            const auto close = find (i + 4, "-->");
            if (close == size)
                return incomplete();
            i = close + 3;
            continue;
        }

        size_t j = i + 1;
        while (j < size && text[j] != ' ' && text[j] != '\t' && text[j] != '\r' && text[j] != '\n'
               && text[j] != '>' && text[j] != '/')
            ++j;
        if (j == size)
            return incomplete();
        if (j == i + 1)
            return {};

        RootTagEnd result;
        result.tag = juce::String::fromUTF8 (text + i + 1, static_cast<int> (j - i - 1));
        char quote = 0;
        for (; j < size; ++j)
        {
            const char d = text[j];
            if (quote != 0)
            {
                if (d == quote)
                    quote = 0;
            }
            else if (d == '"' || d == '\'')
            {
                quote = d;
            }
            else if (d == '>')
            {
                result.end = static_cast<int64_t> (j);
                return result;
            }
            else if (d == '<')
            {
                return {};
            }
        }
        return incomplete();
    }
    return incomplete();
}
} // namespace

std::unique_ptr<juce::XmlElement> readXmlRootElement (const juce::File& file)
{
    if (! isRegularFile (file))
        return {};

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return {};

    // Root attributes of a patch are a few kilobytes; a note or a summary adds a few more.
    constexpr size_t chunkBytes = 16 * 1024;
    juce::MemoryBlock data;
    size_t skip = 0;
    for (;;)
    {
        const auto before = data.getSize();
        if (static_cast<int64_t> (before) >= PatchLimits::maxDocumentBytes)
            return {};
        data.setSize (before + chunkBytes);
        const auto got = stream.read (static_cast<char*> (data.getData()) + before, static_cast<int> (chunkBytes));
        data.setSize (before + static_cast<size_t> (juce::jmax (0, got)));

        const auto* bytes = static_cast<const char*> (data.getData());
        // A byte-order mark is allowed in front of the declaration.
        skip = (data.getSize() >= 3 && static_cast<unsigned char> (bytes[0]) == 0xef
                && static_cast<unsigned char> (bytes[1]) == 0xbb && static_cast<unsigned char> (bytes[2]) == 0xbf)
                   ? 3
                   : 0;

        const auto found = findRootTagEnd (bytes + skip, data.getSize() - skip);
        if (found.end >= 0)
        {
            // The cut lies on the ASCII '>', so it never splits a UTF-8 sequence.
            const auto length = static_cast<size_t> (found.end) + 1;
            if (! juce::CharPointer_UTF8::isValidString (bytes + skip, static_cast<int> (length)))
                return {};

            auto text = juce::String::fromUTF8 (bytes + skip, static_cast<int> (length));
            if (! text.endsWith ("/>"))
                text << "</" << found.tag << ">";
            return parsePatchDocumentText (text);
        }

        if (found.complete || got <= 0)
            return {};
    }
}

bool writeXmlFile (const juce::File& file, const juce::XmlElement& element)
{
    if (file == juce::File() || file.isDirectory())
        return false;

    if (! file.getParentDirectory().createDirectory().wasOk())
        return false;

    juce::MemoryOutputStream text;
    element.writeTo (text, {});

    // A file the reader would refuse is not worth writing over a good one.
    if (static_cast<int64_t> (text.getDataSize()) > PatchLimits::maxDocumentBytes)
        return false;

    return talvor::replaceFileAtomically (file, text.getData(), text.getDataSize()).wasOk();
}
