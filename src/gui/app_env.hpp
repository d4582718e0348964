#pragma once
// The window's measures and timings, its fixed texts, the entry points of the program,
// and what the surroundings give the controller (AppEnv).

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cut/folder_videos.hpp"
#include "gui/arguments.hpp"
#include "gui/dialogs.hpp"
#include "gui/tk/interp.hpp"
#include "shots/look.hpp"
#include "thumbs/still_queue.hpp"

namespace tavrin {

// One shot card of the Shots grid: its picture label and its time label.
struct Card {
  std::string picture;
  std::string when;
};

// The Shots grid's laid-out height and the part of it in view (top and bottom).
struct GridView {
  double height, top, bottom;
};

// The window's shot checks (shot_check.cpp): the looks made so far and the number of the
// latest check, shared with the workers (a worker stops once its check is not the latest).
struct ShotChecks {
  std::shared_ptr<shots::Looks> looks = std::make_shared<shots::Looks>();
  std::shared_ptr<std::atomic<long long>> serial = std::make_shared<std::atomic<long long>>(0);
  bool owed = false;          // a whole check waits for the pause scan
  bool whole = false;         // a whole check runs
  bool render_waits = false;  // Render was pressed meanwhile: it starts once the check has ended
  std::string render_target;  // the output it was pressed for, its guards passed
};

// Spacing around and between the main blocks, in real pixels at every scale.
inline constexpr int PAD = 8;
// The most shot cards the Shots grid shows.
inline constexpr int MAX_CELLS = 60;
// The most missing or changed files that the message of a cut that cannot be opened
// names (the others are counted), so that it fits on the screen.
inline constexpr std::size_t CUT_PROBLEMS_LISTED = 4;
// Seconds one nudge moves a clip.
inline constexpr double NUDGE = 0.5;
// Long edge of a still, in design pixels.
inline constexpr int THUMB_EDGE = 160;
// The most stills of one file one ffmpeg run grabs for the cards in view (each run ends
// sooner, so they come sooner), and after them (fewer program starts).
inline constexpr std::size_t STILL_BATCH_SOON = 3;
inline constexpr std::size_t STILL_BATCH_LATER = 10;
// The most source pixels one such run decodes at once: ten stills of 1080p footage, fewer
// of larger footage (each keeps a decoder of its own: about 190 MB for ten of 1080p).
inline constexpr long long STILL_BATCH_PIXELS = 10LL * 1920 * 1080;
// Rows of cards taken to be in view while the grid is not laid out yet.
inline constexpr int ROWS_IN_VIEW = 3;
// The plain sentences that lead the dialogs of a failed render and of files that could
// not be read; FFmpeg's own words follow them.
inline constexpr std::string_view RENDER_FAILED = "The montage could not be made.";
inline constexpr std::string_view FILES_SKIPPED = "Some files could not be read as video and were left out.";
// The most card columns of the Shots grid, however wide the window.
inline constexpr int MAX_COLUMNS = 12;
// Milliseconds the pointer rests on a control before its hover tip opens.
inline constexpr int TIP_DELAY = 500;
// Milliseconds between two ticks of the event pump.
inline constexpr int PUMP_INTERVAL = 80;
// Milliseconds after the last change of a length or the seed before the plan is made.
inline constexpr int REPLAN_DELAY = 200;
// Milliseconds between two steps of the progress bar's animation during the FFmpeg install.
inline constexpr int INSTALL_ANIMATION_STEP = 12;
// The status when no preview can be played.
inline const std::string PLAYER_MISSING = "ffplay not found — it ships with FFmpeg; reinstall to preview.";
// The status when the folder of the montage could not be shown.
#ifdef _WIN32
inline const std::string REVEAL_FAILED = "Could not show the folder: Explorer could not be started.";
#else
inline const std::string REVEAL_FAILED = "Could not show the folder: no file manager could be started (xdg-open).";
#endif
// The open dialog's file-type filters: the video files a folder brings, and all.
inline const std::vector<FileType> VIDEO_TYPES = {
    {"Video files",
     [] {
       std::string patterns;
       for (const std::string_view ending : VIDEO_ENDINGS) patterns += (patterns.empty() ? "*" : " *") + std::string(ending);
       return patterns;
     }()},
    {"All files", "*.*"},
};

// The program: runs main() with its arguments as UTF-8 (on Windows read from the
// system's wide command line; `argv` is not used there) and returns its result as the
// exit status.
int tavrin_main(int argc, char** argv);
// With --version or --help prints that and returns 0; otherwise declares display
// scaling, opens the window with what `args` ask for (a cut file, videos, or a message
// saying what could not be used), runs it until it is closed, and returns 0.
int main(const std::vector<std::string>& args);

// The display scale a desktop asks for by its dots per inch: Xft.dpi where it is set (the
// desktop's own scale), else the screen's, taken to the nearest quarter step (a monitor
// of 101 dpi is not scaled); never below 1, at most 4; 1 where neither is known.
double scale_for_dpi(std::optional<double> xft_dpi, std::optional<double> screen_dpi);
// Xft.dpi of an X display's resources text ("Xft.dpi:\t144"); absent where it is not
// set, or not a number above zero.
std::optional<double> xft_dpi(std::string_view resources);
// The display scale on X11, read from the display that `root` opened (scale_for_dpi);
// 1 elsewhere (Windows declares its own before any window exists).
double desktop_scale(tk::Interp& root);
// Declares display-scale awareness (Windows) and returns the display scale factor,
// 1.0 at 96 dots per inch. Call before the first window exists.
double enable_dpi_awareness();
// The usable desktop size in pixels: the work area without the taskbar on Windows,
// the screen elsewhere.
std::pair<int, int> work_area(tk::Interp& root);

// What the surroundings give the controller; tests replace the parts that would
// block or depend on the desktop.
struct AppEnv {
  std::shared_ptr<Dialogs> dialogs;                                  // default: Tk's dialogs
  std::function<std::pair<int, int>(tk::Interp&)> work_area;         // default: work_area()
  std::function<void()> on_tick;                                     // called after every pump tick
  std::size_t still_workers = 0;  // ffmpeg runs grabbing stills at once; 0: as many as the machine has cores
  // Stills of one file grabbed by one ffmpeg run: a few for the cards in view, more after.
  thumbs::Batches still_batches{STILL_BATCH_SOON, STILL_BATCH_LATER, STILL_BATCH_PIXELS};
  // The file of settings remembered between runs (gui/model/remembered.hpp), read at start and
  // written when the window goes; empty: nothing is read or written.
  std::filesystem::path settings_file;
  // What the command line asked for once the window is built: a cut to open, footage to
  // add, and what of it could not be used (an error dialog).
  WindowArguments arguments;
};

}  // namespace tavrin
