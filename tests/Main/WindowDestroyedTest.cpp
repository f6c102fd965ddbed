// The program's window taken away from outside, without a close request: destroyed (as
// "xdotool windowclose" does) or its client killed (a window manager's kill). The program
// ends as on a close request: status 0, its shutdown run, its saves whole.

#include "Support/KestTestFiles.h"
#include "Support/KestXvfb.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include <sys/syscall.h>  // Required for: SYS_poll [ServerWait]

namespace
{
const char kMainData[] = "../data";

/// A command's standard output, or "" when it failed.
std::string CommandOutput(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[256];
        size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            output.append(buffer, read);
        if (pclose(pipe) != 0)
            output.clear();
    }
    return output;
}

std::string FileText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

/// The program in a window on the display, its output going to a file.
class WindowedProgram
{
public:
    WindowedProgram(const std::string& display, const std::string& documents, const std::string& output)
    {
        m_Pid = fork();
        if (m_Pid == 0)
        {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            setenv("DISPLAY", display.c_str(), 1);
            unsetenv("SDL_VIDEODRIVER");
            int file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (file >= 0)
            {
                dup2(file, 1);
                dup2(file, 2);
            }
            const std::string data = std::filesystem::absolute(kMainData).string();
            execl(KEST_PROGRAM_FILE, "DabbetHunter", "--documents", documents.c_str(), "--data", data.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~WindowedProgram()
    {
        if (m_Pid > 0 && !m_bEnded)
        {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
    }

    /// The processor time the program has used so far, all its threads together.
    double ProcessorSeconds() const
    {
        std::ifstream stat("/proc/" + std::to_string(m_Pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The fields after the name (which may hold spaces) close with its bracket; utime and
        // stime are the 12th and 13th of them.
        std::istringstream fields(line.substr(line.rfind(')') + 1));
        std::string field;
        unsigned long long ticks = 0;
        for (int index = 1; index <= 13 && fields >> field; ++index)
            if (index >= 12)
                ticks += std::stoull(field);
        return double(ticks) / double(sysconf(_SC_CLK_TCK));
    }

    /// Waits until ready() answers true or the program ends, for as long as the program has
    /// not spent more than the given processor seconds on it: a busy machine slows the program
    /// but does not make it fail. One that waits for ever is CTest's to end. The caller judges
    /// what it waited for.
    void WaitUntil(const std::function<bool()>& ready, double processorSeconds)
    {
        const double start = ProcessorSeconds();
        while (!m_bEnded && !ready())
        {
            if (waitpid(m_Pid, &m_Status, WNOHANG) == m_Pid)
                m_bEnded = true;
            else if (ProcessorSeconds() - start > processorSeconds)
                return;
            else
                usleep(50000);
        }
    }

    /// Waits for the end, for as long as the program has not spent the given processor seconds
    /// more; the wait status, or -1 when it runs on.
    int WaitForTheEnd(double processorSeconds = 60.0)
    {
        WaitUntil([this] { return m_bEnded; }, processorSeconds);
        return m_bEnded ? m_Status : -1;
    }

    pid_t Pid() const { return m_Pid; }

private:
    pid_t m_Pid = -1;
    bool m_bEnded = false;
    int m_Status = 0;
};

/// The program's window, once it is up and the game has saved what a first start saves (its
/// inventory and its missions); "" when it did not come to that.
std::string WindowAfterTheFirstSaves(WindowedProgram& program, const KestXvfb& server, KestTempDir& documents,
                                     const std::string& output)
{
    const std::string inventory = documents / "Inventory.xml";
    const std::string missions = documents / "ActiveMissions.xml";
    std::string window;
    program.WaitUntil(
        [&] {
            if (window.empty())
                window = CommandOutput("DISPLAY=" + server.Display() + " xdotool search --name '^DabbetHunter$'");
            return !window.empty() && KestFileExists(inventory) && KestFileExists(missions) &&
                   FileText(output).find("Online services started") != std::string::npos;
        },
        120.0);
    if (!KestFileExists(inventory) || !KestFileExists(missions))
        return "";
    return window.substr(0, window.find('\n'));
}

/// The program ended as on a close request, within the given processor seconds: status 0, its
/// shutdown run, what it saved whole.
void ExpectEndedAsOnACloseRequest(WindowedProgram& program, KestTempDir& documents, const std::string& output,
                                  double processorSeconds = 60.0)
{
    const int status = program.WaitForTheEnd(processorSeconds);
    const std::string log = FileText(output);
    ASSERT_NE(status, -1) << "the program runs on without its window:\n" << log;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "wait status " << status << " (exit status " << WEXITSTATUS(status) << ", signal "
        << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "):\n" << log;
    // The shutdown ran (the line is its first), and what was saved reads whole.
    EXPECT_NE(log.find("frames drawn, exiting"), std::string::npos) << log;
    EXPECT_EQ(log.find("X Error"), std::string::npos) << log;
    for (const std::string& save : {documents / "Inventory.xml", documents / "ActiveMissions.xml"})
    {
        TiXmlDocument document;
        EXPECT_TRUE(document.LoadFile(save.c_str())) << save;
    }
}

/// What the process's main thread waits for from its X connection, with no time limit (libxcb's
/// poll of the one socket): POLLIN for a reply, POLLIN | POLLOUT while a request waits to be
/// sent; 0 when it does not wait so. The kernel shows the system call and its arguments; the
/// poll record is read from the process's memory.
short ServerWait(pid_t pid)
{
    const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
    std::ifstream call(task + "/syscall");
    std::string number, fds, count, timeout;
    call >> number >> fds >> count >> timeout;
    // The whole register is shown, of which poll reads an int: -1 either way.
    if (number != std::to_string(SYS_poll) || count != "0x1" ||
        (timeout != "0xffffffff" && timeout != "0xffffffffffffffff"))
        return 0;
    pollfd record = {};
    const int memory = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
    if (memory < 0)
        return 0;
    const ssize_t read = pread(memory, &record, sizeof(record), off_t(std::stoull(fds, nullptr, 16)));
    close(memory);
    return read == ssize_t(sizeof(record)) ? record.events : 0;
}

/// A server of its own with the program in a window on it, and the folders of its run.
struct WindowedStart
{
    KestXvfb server;
    KestTempDir documents, out;
    const std::string output = out / "output.txt";
    std::unique_ptr<WindowedProgram> program;

    /// Starts the program and waits for its window and first saves; the window's X id, "" when
    /// they did not come.
    std::string Start()
    {
        program.reset(new WindowedProgram(server.Display(), documents.Path(), output));
        return WindowAfterTheFirstSaves(*program, server, documents, output);
    }
};

TEST(WindowDestroyedTest, TheProgramEndsAsOnACloseRequestWithItsSavesWhole)
{
    if (access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "xdotool is not installed (tools/setup.sh installs it)";
    for (const char* how : {"windowclose", "windowkill"})
    {
        SCOPED_TRACE(how);
        WindowedStart start;
        if (!start.server.IsRunning())
            GTEST_SKIP() << "Xvfb is not installed";
        const std::string id = start.Start();
        ASSERT_NE(id, "") << "no window and first saves came:\n" << FileText(start.output);
        ASSERT_NE(CommandOutput("DISPLAY=" + start.server.Display() + " xdotool " + how + " " + id + " && echo done"),
                  "");
        ExpectEndedAsOnACloseRequest(*start.program, start.documents, start.output);
    }
}

// The server goes while the program waits for its answer in the middle of a frame (the
// window's size, asked before its picture is sent): the picture's sending then starts on a
// broken connection, where the GL driver's swap goes round and round. The program still ends at
// once, as on a close request.
TEST(WindowDestroyedTest, TheServerGoingDuringAFrameEndsTheProgramAsOnACloseRequest)
{
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer holds a signal that comes while a thread runs uninstrumented code until
    // that thread next calls a function the sanitizer stands in for, which the driver's loop
    // on the broken connection never does: the swap's watch cannot act in this build.
    GTEST_SKIP() << "the swap's watch is a signal, which ThreadSanitizer holds back here";
#endif
    if (access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "xdotool is not installed (tools/setup.sh installs it)";
    WindowedStart start;
    if (!start.server.IsRunning())
        GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_NE(start.Start(), "") << "no window and first saves came:\n" << FileText(start.output);
    // What the program waits for is read from its memory, which a system may keep from its parent.
    const int memory = open(("/proc/" + std::to_string(start.program->Pid()) + "/mem").c_str(), O_RDONLY);
    if (memory < 0)
        GTEST_SKIP() << "the program's memory cannot be read here (" << std::strerror(errno) << ")";
    close(memory);

    // A stopped server answers nothing: the program soon waits on it, for an answer or to send
    // a request (a picture that fills the connection). The server is stopped until it is an
    // answer the program waits for; each try waits up to 400 looks.
    short waited = 0;
    for (int attempt = 0; attempt < 40 && waited != POLLIN; ++attempt)
    {
        if (attempt > 0)
        {
            start.server.Thaw();
            usleep(useconds_t(20000 * (attempt % 7)));
        }
        start.server.Freeze();
        waited = 0;
        for (int look = 0; look < 400 && waited == 0; ++look)
        {
            waited = ServerWait(start.program->Pid());
            if (waited == 0)
                usleep(50000);
        }
    }
    ASSERT_EQ(waited, POLLIN) << "the program never waited for the stopped server's answer:\n"
                              << FileText(start.output);
    // Its shutdown takes a fraction of a processor second (a few under the sanitizers); the
    // driver's swap on the broken connection went round for about 25 before it gave up.
    start.server.KillNow();
    ExpectEndedAsOnACloseRequest(*start.program, start.documents, start.output, 10.0);
    EXPECT_NE(FileText(start.output).find("The window was taken away from outside"), std::string::npos)
        << FileText(start.output);
}
} // namespace
