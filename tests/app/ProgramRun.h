#pragma once

// The real program started as a child process, for the tests that check it from outside.

#include <juce_core/juce_core.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace marrowind::test
{
/** The program binary run as a child with its own HOME and DISPLAY; output goes to a
    file in that home. */
class ProgramRun
{
public:
    /** Starts the program, unless `start` is false (the run then only names its files). */
    ProgramRun (const juce::File& home, const juce::String& display, bool start = true) : homeFolder (home)
    {
        home.createDirectory();
        if (! start)
            return;

        const auto log = home.getChildFile ("output.log").getFullPathName().toStdString();
        const std::string binary = MARROWIND_STANDALONE_BINARY;

        std::vector<std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string text (*entry);
            if (text.rfind ("HOME=", 0) != 0 && text.rfind ("DISPLAY=", 0) != 0 && text.rfind ("XDG_", 0) != 0)
                variables.push_back (text);
        }
        variables.push_back ("HOME=" + home.getFullPathName().toStdString());
        if (display.isNotEmpty())
            variables.push_back ("DISPLAY=" + display.toStdString());

        std::vector<char*> envp;
        for (auto& v : variables)
            envp.push_back (v.data());
        envp.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        std::vector<char*> argv { const_cast<char*> (binary.c_str()), nullptr };
        started = posix_spawn (&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~ProgramRun()
    {
        if (started && ! finished)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    bool isRunning()
    {
        if (! started || finished)
            return false;

        int status = 0;
        if (::waitpid (pid, &status, WNOHANG) == pid)
        {
            finished = true;
            exitStatus = status;
            return false;
        }

        return true;
    }

    /** Sends the signal and waits up to timeoutMs for the program to end; its exit code,
        or -1 when it did not end normally in time. */
    int stopWith (int signal, int timeoutMs)
    {
        ::kill (pid, signal);
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (isRunning() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (20);

        if (! finished)
            return -1;

        return WIFEXITED (exitStatus) ? WEXITSTATUS (exitStatus) : -1;
    }

    /** The program's process id, which its windows carry as _NET_WM_PID. */
    pid_t processId() const { return pid; }

    juce::String output() const { return homeFolder.getChildFile ("output.log").loadFileAsString(); }

    /** The wrapper settings file: "~/.Marrowind/Marrowind.settings" on Linux. */
    juce::File settingsFile() const { return homeFolder.getChildFile (".Marrowind").getChildFile ("Marrowind.settings"); }

    bool started = false;

private:
    juce::File homeFolder;
    pid_t pid = 0;
    bool finished = false;
    int exitStatus = 0;
};
} // namespace marrowind::test
