#include "library/DesktopServices.h"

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

/** The n-th name tried for a file in the trash: the name itself, then "<stem> n<ext>". */
juce::String trashNameCandidate (const juce::String& name, int n)
{
    if (n == 1)
        return name;
    const int dot = name.lastIndexOfChar ('.');
    if (dot <= 0) // no extension, or a hidden name like ".config"
        return name + " " + juce::String (n);
    return name.substring (0, dot) + " " + juce::String (n) + name.substring (dot);
}

/** Makes a trash folder private to the user when it is missing. */
bool makePrivateFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;
    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || folder.isDirectory();
}

/** Creates the info file exclusively; false with errno set when it could not be made. */
bool writeTrashInfo (const juce::File& infoFile, const juce::String& originalPath)
{
    const int fd = ::open (infoFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;

    const auto text = "[Trash Info]\nPath=" + escapedTrashPath (originalPath) + "\nDeletionDate="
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
} // namespace
#endif

bool moveFileToTrash (const juce::File& file, const juce::File& trashFolder)
{
    if (file == juce::File())
        return false;

#if JUCE_LINUX || JUCE_BSD
    // lstat, so a link is trashed as the link it is, and a missing file does nothing.
    struct stat existing {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &existing) != 0)
        return false;

    const auto filesFolder = trashFolder.getChildFile ("files");
    const auto infoFolder = trashFolder.getChildFile ("info");
    trashFolder.getParentDirectory().createDirectory();
    if (! makePrivateFolder (trashFolder) || ! makePrivateFolder (filesFolder) || ! makePrivateFolder (infoFolder))
        return false;

    const auto name = file.getFileName();
    constexpr int maxCandidates = 10000;
    for (int n = 1; n <= maxCandidates; ++n)
    {
        const auto candidate = trashNameCandidate (name, n);
        const auto infoFile = infoFolder.getChildFile (candidate + ".trashinfo");

        // The info file comes first: creating it exclusively is what reserves the name.
        if (! writeTrashInfo (infoFile, file.getFullPathName()))
        {
            if (errno == EEXIST)
                continue;
            return false;
        }

        if (renameWithoutReplacing (file, filesFolder.getChildFile (candidate)))
            return true;

        const int error = errno;
        ::unlink (infoFile.getFullPathName().toRawUTF8());
        if (error != EEXIST)
            return false;
    }
    return false;
#else
    juce::ignoreUnused (trashFolder);
    return file.exists() && file.moveToTrash();
#endif
}
