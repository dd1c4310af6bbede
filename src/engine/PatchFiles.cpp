#include "engine/PatchState.h"

#include "engine/AtomicFile.h"
#include "engine/StateTreeNames.h"
#include "generation/PatchNames.h"

#include <limits>

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#else
 #include <cerrno>
 #include <fcntl.h>
 #include <unistd.h>
#endif

using namespace talvor;
using stateTree::patchNameKey;

// Patches saved as files of their own: the library's folders, a legal file name, and a
// file written under the first free name, taken by exclusive creation.

namespace
{
const char* const patchFileSuffix = ".k310k";

/** Creates the file only when no file of that name exists, in one system call, so two
    programs choosing a name at the same time cannot both take it. */
enum class ExclusiveCreate
{
    created,
    exists,
    failed
};

ExclusiveCreate createFileExclusively (const juce::File& file)
{
#if JUCE_WINDOWS
    const HANDLE handle = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_EXISTS ? ExclusiveCreate::exists : ExclusiveCreate::failed;
    CloseHandle (handle);
    return ExclusiveCreate::created;
#else
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == EEXIST ? ExclusiveCreate::exists : ExclusiveCreate::failed;
    ::close (fd);
    return ExclusiveCreate::created;
#endif
}

/** The first free patch file for a legal name in the folder: the name itself, then the
    name followed by 2, 3 ... (an underscore first when the name ends in a digit), or
    "(n)" counting on when the name already ends in a bracketed number. Counted in 64
    bits and bounded, so no name can make the count overflow or run forever. */
juce::File nextFreePatchFile (const juce::File& folder, const juce::String& legalName)
{
    auto file = folder.getChildFile (legalName + patchFileSuffix);
    if (! file.exists())
        return file;

    auto prefix = legalName;
    int64_t number = 1;
    bool inBrackets = false;

    if (prefix.trim().endsWithChar (')'))
    {
        inBrackets = true;
        const int open = prefix.lastIndexOfChar ('(');
        const int close = prefix.lastIndexOfChar (')');
        const auto inside = prefix.substring (open + 1, close);

        if (open > 0 && close > open && inside.isNotEmpty() && inside.containsOnly ("0123456789"))
        {
            number = parseSaturatedInt (inside);
            prefix = prefix.substring (0, open);
        }
    }

    const bool endsInDigit = juce::CharacterFunctions::isDigit (prefix.getLastCharacter());

    for (int attempt = 0; attempt < 100000 && number < std::numeric_limits<int64_t>::max(); ++attempt)
    {
        ++number;
        auto name = prefix;
        if (inBrackets)
            name << '(' << juce::String (number) << ')';
        else
            name << (endsInDigit ? "_" : "") << juce::String (number);

        file = folder.getChildFile (name + patchFileSuffix);
        if (! file.exists())
            return file;
    }

    return {};
}
} // namespace

juce::File defaultPatchLibraryRoot()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("QOVA 310-K").getChildFile ("Patches");
}

juce::String legalPatchFileName (const juce::String& wantedName)
{
    // Longest name in bytes: room is left for a number and ".k310k" within the 255
    // bytes most file systems allow.
    constexpr size_t maxNameBytes = 200;

    const auto legal = juce::File::createLegalFileName (wantedName.trim());

    juce::String name;
    for (auto p = legal.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
            continue;
        if (name.isEmpty() && (c == '.' || juce::CharacterFunctions::isWhitespace (c)))
            continue; // a leading dot would hide the file
        name += juce::String::charToString (c);
    }

    return talvor::cutToUtf8Bytes (name, maxNameBytes).trimEnd();
}

juce::File writePatchFile (const juce::File& libraryRoot, const juce::String& name, juce::XmlElement& document)
{
    return writePatchFileInFolder (libraryRoot.getChildFile ("My Patches"), name, document);
}

juce::File writePatchFileInFolder (const juce::File& folder, const juce::String& name, juce::XmlElement& document)
{
    if (folder == juce::File() || (! folder.isDirectory() && ! folder.createDirectory().wasOk()))
        return {};

    const auto legalName = legalPatchFileName (name);
    if (legalName.isEmpty())
        return {};

    // Reserve the name by creating the file exclusively; another program that took the
    // same name a moment ago makes us move on to the next free one.
    juce::File target;
    for (int attempt = 0; attempt < 64 && target == juce::File(); ++attempt)
    {
        const auto candidate = nextFreePatchFile (folder, legalName);
        if (candidate == juce::File())
            return {};

        switch (createFileExclusively (candidate))
        {
            case ExclusiveCreate::created: target = candidate; break;
            case ExclusiveCreate::exists: break;
            case ExclusiveCreate::failed: return {};
        }
    }

    if (target == juce::File())
        return {};

    const auto previousName = document.getStringAttribute (patchNameKey);
    const bool hadName = document.hasAttribute (patchNameKey);
    document.setAttribute (patchNameKey, target.getFileNameWithoutExtension());

    // The whole text first, so its size is known before anything reaches the disk: a file
    // the reader would refuse is never written.
    juce::MemoryOutputStream text;
    document.writeTo (text, {});

    const bool written = static_cast<int64_t> (text.getDataSize()) <= PatchLimits::maxDocumentBytes
                      && replaceFileAtomically (target, text.getData(), text.getDataSize()).wasOk();

    if (! written)
    {
        // Our own empty reservation goes, and the document is left as it came.
        target.deleteFile();
        if (hadName)
            document.setAttribute (patchNameKey, previousName);
        else
            document.removeAttribute (patchNameKey);
        return {};
    }

    return target;
}

juce::File TalvorProcessor::savePatch (juce::Random& random, const juce::File& libraryRoot)
{
    auto document = createPatchState();
    if (document == nullptr)
        return {};

    const auto file = writePatchFile (libraryRoot, makeRandomPatchName (random), *document);
    if (file != juce::File())
        parameters.state.setProperty (patchNameKey, file.getFileNameWithoutExtension(), nullptr);

    return file;
}
