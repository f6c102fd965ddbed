#pragma once
// An X server of its own for a test that opens the program's window.

#include <csignal>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

/// An X server of its own for one test, when Xvfb is installed.
class KestXvfb
{
public:
    /// screen: the server's screen, width x height x depth.
    explicit KestXvfb(const char* screen = "800x600x24") : m_Pid(-1)
    {
        if (access("/usr/bin/Xvfb", X_OK) != 0)
            return;
        // The server takes a free display itself and names it on the pipe: tests of other
        // programs start servers at the same time, and a display seen free a moment ago may
        // be another's by the time a server asks for it.
        int names[2];
        if (pipe(names) != 0)
            return;
        pid_t pid = fork();
        if (pid == 0)
        {
            // The server goes with the test, however the test ends, and keeps its output away
            // from the test runner's pipes.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(names[0]);
            int null = open("/dev/null", O_RDWR);
            if (null >= 0)
            {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
            }
            const std::string fd = std::to_string(names[1]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten",
                  "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(names[1]);
        std::string number;
        for (int i = 0; i < 100 && pid > 0; ++i)
        {
            pollfd wait = {names[0], POLLIN, 0};
            if (poll(&wait, 1, 50) != 1)
                continue;
            char c = 0;
            if (read(names[0], &c, 1) != 1 || c == '\n')
                break;
            number.push_back(c);
        }
        close(names[0]);
        if (pid > 0 && !number.empty() && waitpid(pid, nullptr, WNOHANG) == 0)
        {
            m_Pid = pid;
            m_Display = ":" + number;
        }
        else if (pid > 0)
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    ~KestXvfb()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGTERM);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    bool IsRunning() const { return m_Pid > 0; }
    /// Stops the server where it stands (SIGSTOP): it reads and answers nothing more.
    void Freeze()
    {
        if (m_Pid > 0)
            kill(m_Pid, SIGSTOP);
    }
    /// Lets a stopped server go on (SIGCONT).
    void Thaw()
    {
        if (m_Pid > 0)
            kill(m_Pid, SIGCONT);
    }
    /// Ends the server at once (SIGKILL), as a crash would: every client's connection breaks.
    void KillNow()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
            m_Pid = -1;
        }
    }
    const std::string& Display() const { return m_Display; }

private:
    pid_t m_Pid;
    std::string m_Display;
};
