#pragma once
// The preview player: plays one planned clip with sound in ffplay's own window, given
// the exact segment and the render's framing filter, so the preview shows the crop or
// the bars the montage will have; ffplay quits by itself at the end of the segment.
//
// A Player runs at most one preview: each new preview first asks the one before it to
// end, so trying card after card never stacks up windows and overlapping sound. A
// preview asked to end is reaped later (at the next play or stop, or when the player
// goes, or when the window's pump calls reap), never waited for; when the player goes,
// any preview still running is ended.
// Window thread only: a Player has no lock.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ffmpeg/seek.hpp"
#include "media/output_shape.hpp"
#include "sys/process.hpp"

namespace tavrin::preview {

// The long edge of the preview window, in pixels.
inline constexpr int PREVIEW_EDGE = 640;

// The preview window for an output of width x height: PREVIEW_EDGE on the long edge,
// the short edge max(1, nearest(PREVIEW_EDGE x short / long)), ties to even. 1920x1080
// gives 640x360, 1080x1920 gives 360x640, 2000x1 gives 640x1. Fails with
// invalid_argument when width or height is not positive.
FrameSize _window_size(int width, int height);

// The ffplay argument list of one preview (see play).
std::vector<std::string> _play_args(const std::string& ffplay, const std::filesystem::path& path, double start,
                                    double duration, int width, int height, FitMode fit, bool mute,
                                    const Seeking& seeking = {}, const std::optional<Opening>& opening = std::nullopt,
                                    int turn = 0);

class Player {
 public:
  Player() = default;
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  // Ends any preview still running.
  ~Player() = default;

  // Whether ffplay can be located (the search path, then the known install folders).
  static bool available();

  // Asks the current preview, if it still runs, to end (no waiting), and forgets it.
  void stop();

  // Reaps every preview that has ended, the current one too (which ended by itself at
  // the end of its segment or was closed), so that none lingers as a zombie; never waits.
  // Whether the current preview was found ended now (it is then forgotten).
  bool reap();

  // Plays `duration` seconds of `path` from `start`, framed to the output shape
  // width x height by `fit`, in a window of _window_size, without sound when `mute`.
  // `seeking` tells where the file's time line starts and whether it has an index.
  // The ffplay arguments: [ffplay, "-an" when muted,] "-hide_banner", "-loglevel",
  // "error", "-ss", the opening's seek (three decimals), "-t", its lead plus the duration
  // (three decimals), "-i", path, "-vf", the trim of the segment, its start made the time
  // line's 0, then geometry_filter(width, height, fit), [unless muted: "-af", the trim of
  // the segment, its start made 0, silence where the sound starts later,] "-x", window
  // width, "-y", window height, "-autoexit", "-window_title", "{file name} @ {start, one
  // decimal}s". The opening is at `start` where the file has an index: ffplay's seek then
  // lands on the key frame before it. A file without one is opened before the key frame
  // found for `start` (ffmpeg/seek.hpp), as the render opens it. The trims drop what
  // comes before the segment's first frame and sample (counted on the file's own time
  // line, as the render's exact seek counts), so the preview begins where the clip does.
  // A file whose picture is turned for display (`turn`, Source::turn) is turned before
  // it is framed, as the render turns it: "-noautorotate" before "-i", and the turn
  // ("transpose=clock", "hflip,vflip", "transpose=cclock") after the trim, since
  // ffplay's own turn would come after the framing.
  // False when ffplay cannot be located (a running preview goes on playing) or cannot
  // be started; true once the new preview runs, the previous one asked to end.
  bool play(const std::filesystem::path& path, double start, double duration, int width, int height,
            FitMode fit = FitMode::crop, bool mute = false, const Seeking& seeking = {}, int turn = 0);

 private:
  void reap_ended();

  std::optional<proc::Process> _proc;  // the current preview
  std::vector<proc::Process> ending_;  // previews asked to end, not yet reaped
};

}  // namespace tavrin::preview
