#pragma once

#include <juce_core/juce_core.h>

/** Two desktop services the library and the module presets ask for: showing a folder in
    the file manager and moving a file to the user's trash.

    On Linux neither goes through the framework: its reveal runs the path through a shell
    (a folder named `x"; touch pwned; "` would run commands), and its trash writes no
    .trashinfo file, fails without ~/.local/share/Trash and reports success for a file
    that is not there. Here the file manager is started without a shell, the path handed
    over as one argument, and the trash follows the freedesktop.org layout. Other
    platforms use the framework's own services. Message thread only. */

/** What the program that revealInFileManager opens is called in menus: on Linux the
    desktop's own file manager, which has no one name. */
#if JUCE_LINUX || JUCE_BSD
inline constexpr const char* fileManagerName = "file manager";
#else
inline constexpr const char* fileManagerName = "Finder";
#endif

/** The command that shows a file or folder in the file manager: the launcher
    ("xdg-open") and the absolute path of the folder (the folder itself, or the folder
    holding the file), as two separate arguments. Empty when that folder does not exist. */
juce::StringArray revealCommand (const juce::File& fileOrFolder);

/** Shows the folder of revealCommand in the file manager. True when the launcher was
    started (whether a file manager then opens is the desktop's business). */
bool revealInFileManager (const juce::File& fileOrFolder);

/** Starts a program with the argument list as it stands (the first item the program,
    searched on PATH), no shell between, output discarded. The child is waited for on
    the message thread once it ends, so no finished launcher is left behind as a zombie.
    True when it was started. */
bool startDetachedProcess (const juce::StringArray& arguments);

/** How many children of startDetachedProcess have not ended (and been waited for) yet. */
int runningDetachedProcesses();

/** The user's trash folder: "Trash" in $XDG_DATA_HOME when that is an absolute path,
    else ~/.local/share/Trash. */
juce::File homeTrashFolder();

/** Moves a file or folder into the trash, as freedesktop.org file managers do: first a
    "<name>.trashinfo" file in the trash's "info" folder (the original path, escaped, and
    the deletion time), created exclusively so that it reserves the name, then the file
    is renamed into "files" under that name. A taken name becomes "<stem> 2<ext>",
    "<stem> 3<ext>" and so on; a long name is shortened (its extension kept) so that the
    info file's name still fits the 255 bytes of a file name. The trash folders are made
    when missing (private to the user).

    A file on another file system than the trash cannot be renamed into it: it goes to
    the trash at the top of its own file system ("$top/.Trash/$uid" where an
    administrator made a shared "$top/.Trash", else "$top/.Trash-$uid"), whose info file
    names it relative to that top; when no such trash can be used it is copied into the
    trash and then removed (copyFileToTrash).

    True when the file is now in a trash; a missing file does nothing and gives false,
    and a file that cannot be moved stays where it was, without a stray info file or a
    partial copy. */
bool moveFileToTrash (const juce::File& file, const juce::File& trashFolder = homeTrashFolder());

#if JUCE_LINUX || JUCE_BSD
/** The trash at the top of the file system the file lies on, made when missing (see
    moveFileToTrash); an invalid file when there is none to use. */
juce::File volumeTrashFolder (const juce::File& file);

/** Puts a file or folder into the trash folder by copying it there and removing the
    original once the copy is whole; the way across file systems when no trash of the
    file's own can be used. On failure the original stays and nothing is left in the
    trash. */
bool copyFileToTrash (const juce::File& file, const juce::File& trashFolder);
#endif
