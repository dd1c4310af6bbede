#include "library/Favorites.h"

#include "library/LibraryFiles.h"
#include "library/PatchDigest.h"

#include "engine/AtomicFile.h"
#include "engine/PatchState.h"
#include "engine/StateTreeNames.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace
{
const char* const untitledName = "Untitled patch";

using stateTree::patchNameKey;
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
/** What the listing and the star need of one favourite file. */
struct FavoriteSummary
{
    bool parses = false;
    bool active = false;
    juce::String patchName;
    juce::String favoriteSource;
    juce::String favoriteDigest;
    juce::String favoriteNote;
    bool factoryCandidate = false;
};

FavoriteSummary summarise (const juce::XmlElement* document)
{
    FavoriteSummary summary;
    if (document == nullptr)
        return summary;

    summary.parses = true;
    summary.active = document->getBoolAttribute (activeKey);
    summary.patchName = document->getStringAttribute (patchNameKey, untitledName);
    summary.favoriteSource = document->getStringAttribute (sourceKey);
    summary.favoriteDigest = document->getStringAttribute (digestKey);
    summary.favoriteNote = document->getStringAttribute (noteKey);
    summary.factoryCandidate = document->getBoolAttribute (candidateKey);
    return summary;
}

/** Favourite files as last read. The browser lists the favourites at every keystroke of
    its search and the star asks after every edit; each file is read and checked whole
    (readPatchDocumentRoot) once per identity (file system, inode, size, modification
    time), and after that only looked at. Every write of a favourite replaces its file
    by a new inode, so a change is always seen. A file that does not parse is remembered
    as such, so a broken file of several megabytes costs one read, not one per keystroke. */
class FavoriteFileCache
{
public:
    FavoriteSummary summaryOf (const juce::File& file)
    {
        const auto identity = talvor::identifyFile (file);
        const auto path = file.getFullPathName();
        const std::lock_guard<std::mutex> guard (lock);

        if (! identity.has_value() || ! identity->regular)
        {
            files.erase (path);
            return {};
        }

        if (const auto found = files.find (path); found != files.end() && found->second.identity == *identity)
            return found->second.summary;

        // Looked at before the read: a file replaced meanwhile shows a new identity at the
        // next look and is read again.
        auto& kept = files[path];
        kept.identity = *identity;
        kept.summary = summarise (readPatchDocumentRoot (file).get());
        return kept.summary;
    }

    /** Drops what is kept of files in the folder that the last listing no longer found. */
    void keepOnly (const juce::File& folder, const std::set<juce::String>& listed)
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (auto it = files.begin(); it != files.end();)
        {
            if (juce::File (it->first).getParentDirectory() == folder && listed.count (it->first) == 0)
                it = files.erase (it);
            else
                ++it;
        }
    }

private:
    struct Kept
    {
        talvor::FileIdentity identity;
        FavoriteSummary summary;
    };

    std::mutex lock;
    std::map<juce::String, Kept> files;
};

FavoriteFileCache& favoriteFileCache()
{
    static FavoriteFileCache cache;
    return cache;
}
} // namespace

bool isActiveFavoriteDigest (const juce::File& archive, const juce::String& digest)
{
    const auto summary = favoriteFileCache().summaryOf (favoriteFileForDigest (archive, digest));
    return summary.parses && summary.active;
}

std::vector<FavoriteEntry> readFavorites (const juce::File& archive)
{
    const auto folder = favoritesFolder (archive);
    std::vector<FavoriteEntry> favorites;
    if (! folder.isDirectory())
        return favorites;

    auto& cache = favoriteFileCache();
    std::set<juce::String> listed;
    for (const auto& item : juce::RangedDirectoryIterator (folder, false, juce::String ("*") + patchFileExtension,
                                                           juce::File::findFiles))
    {
        const auto file = item.getFile();
        if (file.getFileName().startsWithChar ('.'))
            continue;

        listed.insert (file.getFullPathName());
        const auto summary = cache.summaryOf (file);
        if (! summary.parses || ! summary.active)
            continue;

        favorites.push_back ({ file, summary.patchName, summary.favoriteSource, summary.favoriteDigest,
                               summary.favoriteNote, summary.factoryCandidate });
    }
    cache.keepOnly (folder, listed);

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

    // An earlier snapshot of the same sound gives its note and mark: under this digest, or
    // under the digest favourites were named by before the settings were left out of it.
    auto earlier = readXmlFile (file);
    if (earlier == nullptr)
        earlier = readXmlFile (favoriteFileForDigest (archive, patchDigestWithSettings (document, true)));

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
