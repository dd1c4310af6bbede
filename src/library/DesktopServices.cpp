#include "library/DesktopServices.h"

#include "engine/AtomicFile.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <cstdio>
 #include <cstdlib>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
/** Keeps the started children until they end, and waits for each (ChildProcess::isRunning
    collects the exit status), so none lingers as a zombie. It polls only while a child
    is alive; it is deleted with the framework's other singletons at shutdown. */
class DetachedProcesses : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    ~DetachedProcesses() override
    {
        stopTimer();
        clearSingletonInstance();
    }

    void add (std::unique_ptr<juce::ChildProcess> process)
    {
        children.push_back (std::move (process));
        if (! isTimerRunning())
            startTimer (pollMilliseconds);
    }

    int count()
    {
        collectFinished();
        return static_cast<int> (children.size());
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (DetachedProcesses)

private:
    static constexpr int pollMilliseconds = 200;

    void collectFinished()
    {
        children.erase (std::remove_if (children.begin(), children.end(),
                                        [] (const auto& child) { return ! child->isRunning(); }),
                        children.end());
    }

    void timerCallback() override
    {
        collectFinished();
        if (children.empty())
            stopTimer();
    }

    std::vector<std::unique_ptr<juce::ChildProcess>> children;
};

JUCE_IMPLEMENT_SINGLETON (DetachedProcesses)

/** The folder a reveal shows: the folder itself, or the one holding the file. */
juce::File folderToShow (const juce::File& fileOrFolder)
{
    if (fileOrFolder == juce::File())
        return {};
    const auto folder = fileOrFolder.isDirectory() ? fileOrFolder : fileOrFolder.getParentDirectory();
    return folder.isDirectory() ? folder : juce::File();
}
} // namespace

juce::StringArray revealCommand (const juce::File& fileOrFolder)
{
    const auto folder = folderToShow (fileOrFolder);
    if (folder == juce::File())
        return {};
    // Absolute, so it starts with "/" and can never be read as one of the launcher's options.
    return { "xdg-open", folder.getFullPathName() };
}

bool revealInFileManager (const juce::File& fileOrFolder)
{
#if JUCE_LINUX || JUCE_BSD
    const auto command = revealCommand (fileOrFolder);
    return ! command.isEmpty() && startDetachedProcess (command);
#else
    if (folderToShow (fileOrFolder) == juce::File())
        return false;
    fileOrFolder.revealToUser();
    return true;
#endif
}

bool startDetachedProcess (const juce::StringArray& arguments)
{
    // The framework drops empty arguments while building the child's argv, which would
    // shift the others; such a list is refused instead.
    if (arguments.isEmpty())
        return false;
    for (const auto& argument : arguments)
        if (argument.isEmpty())
            return false;

    auto process = std::make_unique<juce::ChildProcess>();
    // No stream flags: the child's output goes to /dev/null, so a chatty launcher can
    // never block on a pipe nobody reads.
    if (! process->start (arguments, 0))
        return false;

    DetachedProcesses::getInstance()->add (std::move (process));
    return true;
}

int runningDetachedProcesses()
{
    auto* processes = DetachedProcesses::getInstanceWithoutCreating();
    return processes == nullptr ? 0 : processes->count();
}

//==============================================================================
juce::File homeTrashFolder()
{
    const juce::String dataHome (std::getenv ("XDG_DATA_HOME"));
    if (dataHome.startsWithChar ('/'))
        return juce::File (dataHome).getChildFile ("Trash");
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Trash");
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
/** A file name may hold 255 bytes, and the info file adds ".trashinfo" to the name the
    file gets in the trash. */
constexpr size_t maxTrashNameBytes = 255 - 10;

/** The original path as the trash's info file stores it: UTF-8, every byte other than
    the unreserved characters and "/" written as %XX. */
juce::String escapedTrashPath (const juce::String& path)
{
    juce::String escaped;
    for (const char* p = path.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = static_cast<unsigned char> (*p);
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/'
                          || c == '-' || c == '_' || c == '.' || c == '~';
        if (keep)
            escaped += static_cast<char> (c);
        else
            escaped += "%" + juce::String::toHexString (static_cast<int> (c)).paddedLeft ('0', 2).toUpperCase();
    }
    return escaped;
}

/** The n-th name tried for a file in the trash: the name itself, then "<stem> n<ext>";
    the stem is shortened where the name and its info file would not fit a file name. */
juce::String trashNameCandidate (const juce::String& name, int n)
{
    const int dot = name.lastIndexOfChar ('.');
    // No extension, a hidden name like ".config", or a "extension" too long to be one.
    const bool hasExtension = dot > 0 && name.substring (dot).getNumBytesAsUTF8() <= 16;
    const auto stem = hasExtension ? name.substring (0, dot) : name;
    const auto extension = hasExtension ? name.substring (dot) : juce::String();
    const auto number = n == 1 ? juce::String() : " " + juce::String (n);

    const auto room = maxTrashNameBytes - extension.getNumBytesAsUTF8() - number.getNumBytesAsUTF8();
    return talvor::cutToUtf8Bytes (stem, room) + number + extension;
}

/** Makes a trash folder private to the user when it is missing. The user's own trash may
    be a link to a folder; a trash at the top of a file system, which others can write
    beside, must be a folder of this user and no link. */
bool makePrivateFolder (const juce::File& folder, bool mustBeOwnFolder = false)
{
    const auto* path = folder.getFullPathName().toRawUTF8();
    if (::mkdir (path, 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (! mustBeOwnFolder)
        return ::stat (path, &info) == 0 && S_ISDIR (info.st_mode);
    return ::lstat (path, &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::getuid();
}

/** Creates the info file exclusively; false with errno set when it could not be made. */
bool writeTrashInfo (const juce::File& infoFile, const juce::String& storedPath)
{
    const int fd = ::open (infoFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;

    const auto text = "[Trash Info]\nPath=" + escapedTrashPath (storedPath) + "\nDeletionDate="
                    + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
    const auto* bytes = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();

    size_t written = 0;
    while (written < size)
    {
        const auto n = ::write (fd, bytes + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<size_t> (n);
    }

    const bool ok = written == size && ::close (fd) == 0;
    if (! ok)
    {
        ::unlink (infoFile.getFullPathName().toRawUTF8());
        errno = EIO;
    }
    return ok;
}

/** Renames without replacing anything already at the target; errno EEXIST when taken. */
bool renameWithoutReplacing (const juce::File& from, const juce::File& to)
{
    const auto* source = from.getFullPathName().toRawUTF8();
    const auto* target = to.getFullPathName().toRawUTF8();
   #ifdef RENAME_NOREPLACE
    if (::renameat2 (AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
   #endif
    // A file system without the exclusive rename: check, then rename.
    struct stat info {};
    if (::lstat (target, &info) == 0)
    {
        errno = EEXIST;
        return false;
    }
    return ::rename (source, target) == 0;
}

/** Copies a plain file or a folder to a place where nothing is yet; true when the whole
    copy is there. A plain file is opened once, without blocking and without following a
    link, and copied only when that descriptor is a plain file: a name swapped for a FIFO
    meanwhile is refused, not waited on. */
bool copyWhole (const juce::File& from, const juce::File& to)
{
    struct stat info {};
    if (::lstat (from.getFullPathName().toRawUTF8(), &info) != 0)
        return false;
    if (S_ISDIR (info.st_mode))
        return from.copyDirectoryTo (to);
    if (! S_ISREG (info.st_mode))
        return false; // links and special files are not copied

    const int in = ::open (from.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::fstat (in, &info) == 0 && S_ISREG (info.st_mode)
                        ? ::open (to.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)
                        : -1;
    if (out < 0)
    {
        ::close (in);
        return false;
    }

    std::vector<char> buffer (64 * 1024);
    int64_t copied = 0;
    bool ok = true;
    for (;;)
    {
        const auto got = ::read (in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < got;)
        {
            const auto put = ::write (out, buffer.data() + done, static_cast<size_t> (got - done));
            if (put < 0 && errno == EINTR)
                continue;
            ok = put > 0;
            done += juce::jmax<ssize_t> (put, 0);
        }
        if (! ok)
            break;
        copied += got;
    }

    ok = ok && copied == static_cast<int64_t> (info.st_size) && ::fsync (out) == 0;
    ::close (in);
    ok = ::close (out) == 0 && ok;
    if (! ok)
        ::unlink (to.getFullPathName().toRawUTF8()); // only ever a copy this call made
    return ok;
}

/** How a file reaches a trash folder. */
enum class TrashMove
{
    rename, // the trash lies on the file's own file system
    copyThenDelete
};

/** Puts the file into the trash folder: reserves a name by creating its info file
    exclusively (storedPath is what the info file records), then renames or copies the
    file into "files" under that name. On any failure the file stays where it was and
    neither an info file nor a partial copy is left behind. */
bool putIntoTrash (const juce::File& file, const juce::File& trashFolder, const juce::String& storedPath, TrashMove how,
                   bool mustBeOwnFolders = false)
{
    const auto filesFolder = trashFolder.getChildFile ("files");
    const auto infoFolder = trashFolder.getChildFile ("info");
    if (! makePrivateFolder (trashFolder, mustBeOwnFolders) || ! makePrivateFolder (filesFolder, mustBeOwnFolders)
        || ! makePrivateFolder (infoFolder, mustBeOwnFolders))
        return false;

    const auto name = file.getFileName();
    constexpr int maxCandidates = 10000;
    for (int n = 1; n <= maxCandidates; ++n)
    {
        const auto candidate = trashNameCandidate (name, n);
        const auto infoFile = infoFolder.getChildFile (candidate + ".trashinfo");
        const auto trashed = filesFolder.getChildFile (candidate);

        // The info file comes first: creating it exclusively is what reserves the name.
        if (! writeTrashInfo (infoFile, storedPath))
        {
            if (errno == EEXIST)
                continue;
            return false;
        }

        if (how == TrashMove::rename)
        {
            if (renameWithoutReplacing (file, trashed))
                return true;

            const int error = errno;
            ::unlink (infoFile.getFullPathName().toRawUTF8());
            errno = error;
            if (error != EEXIST)
                return false;
            continue;
        }

        struct stat taken {};
        if (::lstat (trashed.getFullPathName().toRawUTF8(), &taken) == 0)
        {
            ::unlink (infoFile.getFullPathName().toRawUTF8());
            continue;
        }

        // The original goes only once its copy is whole; a copy that fails, or an
        // original that will not go, leaves everything as it was.
        const bool isFolder = file.isDirectory();
        const bool copied = copyWhole (file, trashed);
        if (copied && (isFolder ? file.deleteRecursively() : file.deleteFile()))
            return true;

        if (copied || isFolder)
            isFolder ? trashed.deleteRecursively() : trashed.deleteFile();
        ::unlink (infoFile.getFullPathName().toRawUTF8());
        return false;
    }
    return false;
}

constexpr dev_t noDevice = static_cast<dev_t> (-1);

/** The device a path lies on, or noDevice. */
dev_t deviceOf (const juce::File& file, bool followLink)
{
    struct stat info {};
    const auto* path = file.getFullPathName().toRawUTF8();
    return (followLink ? ::stat (path, &info) : ::lstat (path, &info)) == 0 ? info.st_dev : noDevice;
}

/** The folder with every link resolved. */
juce::File resolvedFolder (const juce::File& folder)
{
    char* resolved = ::realpath (folder.getFullPathName().toRawUTF8(), nullptr);
    if (resolved == nullptr)
        return {};
    const juce::File result (juce::String::fromUTF8 (resolved));
    std::free (resolved);
    return result;
}

/** The file's own folder, links resolved, and the top folder of its file system (the
    highest folder above it on the same device). */
struct VolumePlace
{
    juce::File folder;
    juce::File top;
};

VolumePlace volumePlaceOf (const juce::File& file, dev_t device)
{
    VolumePlace place;
    place.folder = resolvedFolder (file.getParentDirectory());
    if (place.folder == juce::File() || deviceOf (place.folder, true) != device)
        return {};

    place.top = place.folder;
    for (int depth = 0; depth < 256; ++depth)
    {
        const auto parent = place.top.getParentDirectory();
        if (parent == place.top || deviceOf (parent, true) != device)
            break;
        place.top = parent;
    }
    return place;
}

/** The trash at the top of the file system: an administrator's shared "$top/.Trash" (a
    real folder with the sticky bit) holds one folder per user; otherwise each user has
    "$top/.Trash-$uid". Invalid when neither can be used. */
juce::File volumeTrashIn (const juce::File& top, dev_t device)
{
    const auto uid = juce::String (static_cast<int> (::getuid()));

    const auto shared = top.getChildFile (".Trash");
    struct stat info {};
    if (::lstat (shared.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode)
        && (info.st_mode & S_ISVTX) != 0)
    {
        const auto own = shared.getChildFile (uid);
        if (makePrivateFolder (own, true) && deviceOf (own, false) == device)
            return own;
    }

    const auto own = top.getChildFile (".Trash-" + uid);
    if (makePrivateFolder (own, true) && deviceOf (own, false) == device)
        return own;
    return {};
}
} // namespace

juce::File volumeTrashFolder (const juce::File& file)
{
    const auto device = deviceOf (file, false);
    if (device == noDevice)
        return {};
    const auto place = volumePlaceOf (file, device);
    return place.top == juce::File() ? juce::File() : volumeTrashIn (place.top, device);
}

bool copyFileToTrash (const juce::File& file, const juce::File& trashFolder)
{
    if (file == juce::File() || deviceOf (file, false) == noDevice)
        return false;
    trashFolder.getParentDirectory().createDirectory();
    return putIntoTrash (file, trashFolder, file.getFullPathName(), TrashMove::copyThenDelete);
}
#endif

bool moveFileToTrash (const juce::File& file, const juce::File& trashFolder)
{
    if (file == juce::File())
        return false;

#if JUCE_LINUX || JUCE_BSD
    // lstat, so a link is trashed as the link it is, and a missing file does nothing.
    const auto device = deviceOf (file, false);
    if (device == noDevice)
        return false;

    trashFolder.getParentDirectory().createDirectory();
    const auto trashDevice = deviceOf (trashFolder.exists() ? trashFolder : trashFolder.getParentDirectory(), true);
    if (trashDevice == device)
    {
        if (! makePrivateFolder (trashFolder))
            return false;
        if (putIntoTrash (file, trashFolder, file.getFullPathName(), TrashMove::rename))
            return true;
        // One file system may still refuse a rename between two of its mounts.
        return errno == EXDEV && putIntoTrash (file, trashFolder, file.getFullPathName(), TrashMove::copyThenDelete);
    }

    // Another file system: no rename reaches the user's trash. The file goes to the trash
    // at the top of its own file system, whose info file names it relative to that top;
    // without one it is copied into the user's trash and then removed.
    const auto place = volumePlaceOf (file, device);
    if (place.top != juce::File())
    {
        const auto volumeTrash = volumeTrashIn (place.top, device);
        const auto stored = place.folder.getChildFile (file.getFileName()).getRelativePathFrom (place.top);
        if (volumeTrash != juce::File() && putIntoTrash (file, volumeTrash, stored, TrashMove::rename, true))
            return true;
    }

    return putIntoTrash (file, trashFolder, file.getFullPathName(), TrashMove::copyThenDelete);
#else
    juce::ignoreUnused (trashFolder);
    return file.exists() && file.moveToTrash();
#endif
}
