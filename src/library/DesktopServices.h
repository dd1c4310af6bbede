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
    "<stem> 3<ext>" and so on. The trash folders are made when missing (private to the
    user). True when the file is now in the trash; a missing file does nothing and gives
    false, and a file that cannot be moved (another file system, no permission) stays
    where it was, without a stray info file. */
bool moveFileToTrash (const juce::File& file, const juce::File& trashFolder = homeTrashFolder());
