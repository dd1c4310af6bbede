#include "library/Favorites.h"

#include "library/LibraryFiles.h"
#include "library/PatchDigest.h"

#include <algorithm>
#include <mutex>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace
{
const char* const untitledName = "Untitled patch";

const juce::Identifier patchNameKey ("patchName");
const juce::Identifier digestKey ("favoriteDigest");
const juce::Identifier sourceKey ("favoriteSource");
const juce::Identifier activeKey ("favoriteActive");
const juce::Identifier noteKey ("favoriteNote");
const juce::Identifier candidateKey ("factoryCandidate");

juce::String cutNote (const juce::String& note)
{
    return note.substring (0, maxFavoriteNoteLength);
}

bool isInFavoritesFolder (const juce::File& archive, const juce::File& file)
{
    return file.getParentDirectory() == favoritesFolder (archive);
}

/** Sets the three marks a favourite carries and writes it back over its file. */
bool rewriteFavorite (const juce::File& file, juce::XmlElement& document, bool active, const juce::String& note,
                      bool factoryCandidate)
{
    document.setAttribute (activeKey, active ? 1 : 0);
    document.setAttribute (noteKey, cutNote (note));
    document.setAttribute (candidateKey, factoryCandidate ? 1 : 0);
    return writeXmlFile (file, document);
}
} // namespace

juce::File favoriteFileForDigest (const juce::File& archive, const juce::String& digest)
{
    return favoritesFolder (archive).getChildFile (digest + patchFileExtension);
}

namespace
{
bool readsAsActiveFavorite (const juce::File& file)
{
    const auto document = readXmlFile (file);
    return document != nullptr && document->getBoolAttribute (activeKey);
}

#if ! JUCE_WINDOWS
/** What tells one version of a file from another: every write of a favourite replaces
    the file by a new one (a new inode), and an edit in place moves its time stamp. */
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified {};

    bool operator== (const FileIdentity& o) const noexcept
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec
               && modified.tv_nsec == o.modified.tv_nsec;
    }
};

/** The star asks after every edit; when the patch is a favourite its whole snapshot
    would be parsed each time. The answer for the last file read is kept while the
    file stays the same. */
struct LastStarAnswer
{
    std::mutex lock;
    juce::String path;
    FileIdentity identity;
    bool active = false;
};
#endif
} // namespace

bool isActiveFavoriteDigest (const juce::File& archive, const juce::String& digest)
{
    const auto file = favoriteFileForDigest (archive, digest);
#if JUCE_WINDOWS
    return readsAsActiveFavorite (file);
#else
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;
    const FileIdentity identity { info.st_dev, info.st_ino, info.st_size, info.st_mtim };

    static LastStarAnswer last;
    const std::lock_guard<std::mutex> guard (last.lock);
    if (last.path == file.getFullPathName() && last.identity == identity)
        return last.active;

    last.path = file.getFullPathName();
    last.identity = identity;
    last.active = readsAsActiveFavorite (file);
    return last.active;
#endif
}

std::vector<FavoriteEntry> readFavorites (const juce::File& archive)
{
    const auto folder = favoritesFolder (archive);
    std::vector<FavoriteEntry> favorites;
    if (! folder.isDirectory())
        return favorites;

    for (const auto& item : juce::RangedDirectoryIterator (folder, false, juce::String ("*") + patchFileExtension,
                                                           juce::File::findFiles))
    {
        const auto file = item.getFile();
        if (file.getFileName().startsWithChar ('.'))
            continue;

        // Only the root's attributes: the browser lists favourites at every keystroke.
        const auto document = readXmlRootElement (file);
        if (document == nullptr || ! document->getBoolAttribute (activeKey))
            continue;

        FavoriteEntry entry;
        entry.file = file;
        entry.patchName = document->getStringAttribute (patchNameKey, untitledName);
        entry.favoriteSource = document->getStringAttribute (sourceKey);
        entry.favoriteDigest = document->getStringAttribute (digestKey);
        entry.favoriteNote = document->getStringAttribute (noteKey);
        entry.factoryCandidate = document->getBoolAttribute (candidateKey);
        favorites.push_back (std::move (entry));
    }

    // Stable, so equal names keep the directory's order between runs of the same listing.
    std::stable_sort (favorites.begin(), favorites.end(), [] (const FavoriteEntry& a, const FavoriteEntry& b) {
        return a.patchName.compareNatural (b.patchName, false) < 0;
    });
    return favorites;
}

juce::File addFavorite (const juce::File& archive, const juce::XmlElement& document, const juce::String& name,
                        const juce::String& source)
{
    const auto digest = patchDigest (document, true);
    const auto file = favoriteFileForDigest (archive, digest);
    const auto earlier = readXmlFile (file);

    juce::XmlElement favorite (document);
    favorite.setAttribute (patchNameKey, name.isNotEmpty() ? name : juce::String (untitledName));
    favorite.setAttribute (digestKey, digest);
    favorite.setAttribute (sourceKey, source.isNotEmpty() ? source : digest);
    favorite.setAttribute (activeKey, 1);

    if (earlier != nullptr)
    {
        favorite.setAttribute (noteKey, cutNote (earlier->getStringAttribute (noteKey)));
        favorite.setAttribute (candidateKey, earlier->getBoolAttribute (candidateKey) ? 1 : 0);
    }

    return writeXmlFile (file, favorite) ? file : juce::File();
}

bool removeFavorite (const juce::File& archive, const juce::String& reference)
{
    // No favourite is made from nothing; an empty reference would only match broken files.
    if (reference.isEmpty())
        return false;

    bool removed = false;
    for (const auto& favorite : readFavorites (archive))
    {
        if (favorite.favoriteSource != reference && favorite.file.getFullPathName() != reference)
            continue;

        if (! isInFavoritesFolder (archive, favorite.file))
            return false;

        const auto document = readXmlFile (favorite.file);
        if (document == nullptr
            || ! rewriteFavorite (favorite.file, *document, false, document->getStringAttribute (noteKey),
                                  document->getBoolAttribute (candidateKey)))
            return false;

        removed = true;
    }
    return removed;
}

bool updateFavorite (const juce::File& archive, const juce::File& favoriteFile, bool active, const juce::String& note,
                     bool factoryCandidate)
{
    if (! isInFavoritesFolder (archive, favoriteFile))
        return false;

    const auto document = readXmlFile (favoriteFile);
    return document != nullptr && rewriteFavorite (favoriteFile, *document, active, note, factoryCandidate);
}
