#pragma once
// The application loop: what the phone's application object does for the delegate.
//
// KestApplicationMain reads the command line, opens a window when a display is there
// (else runs headless on an offscreen GL ES 1.1 context), builds the engine, launches
// the delegate, and then fires the frame timer when it is due while passing on the
// window's events, until the window closes or the requested number of frames has been
// drawn. At the end it can write the last frame as a PNG, and it takes everything down.
//
// Options (a lone "--" among them is passed over, so they may follow one or not):
//   --data DIR          asset folder (default: data/ beside the program, else the working directory)
//   --documents DIR     folder for saves and downloads (default: $XDG_DATA_HOME/DabbetHunter;
//                       an empty name is refused)
//   --width N, --height N   size of the screen in points (default 480 x 320; landscape)
//   --headless          no window, even when a display is there
//   --frames N          draw N frames, then exit (headless default: 120)
//   --screenshot FILE   write the last frame drawn to FILE as a PNG
//   --overlay           show the engine's overlay lines (frame rate, time since launch)
//   --help              list the options

#include <string>
#include <vector>

struct KestShellOptions
{
    std::string dataFolder;
    std::string documentsFolder;
    std::string screenshotPath;
    int width = 480;
    int height = 320;
    bool headless = false;
    bool overlay = false;
    int frames = 0;  ///< 0: until the window closes (headless: kDefaultHeadlessFrames)
    bool help = false;
};

enum
{
    kDefaultHeadlessFrames = 120,
    kMaxScreenSide = 16384,
};

/// Reads the command line; false with the reason in error when it cannot be used.
bool ParseShellOptions(int argc, char** argv, KestShellOptions* options, std::string* error);
/// The option list --help prints.
const char* GetShellUsage();
/// The folders, checked before anything runs: a given --data folder must exist and be
/// readable, a given --documents folder must exist and be writable (saves that cannot be
/// written must not be played for). Without --documents the default folder is made when
/// it is missing and must then be writable. False with a one-line reason in error.
bool CheckShellFolders(const KestShellOptions& options, std::string* error);

/// True when the environment names an X11 or Wayland display.
bool HasDisplayEnvironment();
/// True when what ends the program before it starts is also said in a window the player
/// closes: a display is there and the run is not headless. The console line is written all
/// the same.
bool ShowsRefusalInAWindow(const KestShellOptions& options);

/// Why the program does not start on the documents folder it could not claim: the console
/// line, and the same said for a window (in short lines, without the program's name).
struct KestDocumentsRefusal
{
    std::string line;
    std::string window;
};
/// heldElsewhere: another program holds the folder; else reason says why it cannot be used.
KestDocumentsRefusal DescribeDocumentsRefusal(const std::string& documents, bool heldElsewhere,
                                              const std::string& reason);
// Windowed runs choose their sound output with PlatformSelectAudioOutput (Platform/LinuxAudioOutput.h).
/// Headless runs have no sound device: OpenAL Soft's null output, unless the user chose one.
void SelectHeadlessAudioOutput();

/// Writes an RGBA8 image whose bottom row comes first (as GL reads it) to a PNG file, opaque
/// (every alpha 255) as the screen showed it.
bool WriteFramePNG(const char* path, const std::vector<unsigned char>& rgba, int width, int height);

/// The program: 0 on success, 1 when the engine could not run, 2 for a bad command line
/// or a folder that cannot be used (also one whose lock file cannot be made or locked), 3
/// when the documents folder is another program's. A documents folder refused at its claim
/// (2 or 3) is also said in a window when ShowsRefusalInAWindow. "ServiceSettings.txt" in the
/// documents folder is read once, before the first service starts.
int KestApplicationMain(int argc, char** argv);
