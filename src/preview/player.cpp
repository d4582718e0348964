#include "preview/player.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <stdexcept>
#include <utility>

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/path_arg.hpp"
#include "ffmpeg/seek.hpp"

namespace tavrin::preview {

FrameSize _window_size(int width, int height) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("an output size needs a positive width and height");
  auto short_edge = [](int short_side, int long_side) {
    return std::max(1, static_cast<int>(std::nearbyint(static_cast<double>(PREVIEW_EDGE) * short_side / long_side)));
  };
  if (width >= height) return {PREVIEW_EDGE, short_edge(height, width)};
  return {short_edge(width, height), PREVIEW_EDGE};
}

std::vector<std::string> _play_args(const std::string& ffplay, const std::filesystem::path& path, double start,
                                    double duration, int width, int height, FitMode fit, bool mute,
                                    const Seeking& seeking, const std::optional<Opening>& opening, int turn) {
  const auto [window_width, window_height] = _window_size(width, height);
  const Opening open = opening ? *opening : direct_opening(start);
  // The segment on the file's own time line, which the frames ffplay decodes keep; its
  // start is the time line's 0, so that picture and sound keep their places in it (sound
  // that starts late is preceded by silence, as in the montage).
  const std::string from = num::fixed(seeking.origin + num::round3(start), 6);
  const std::string segment =
      "start=" + from + ":end=" + num::fixed(seeking.origin + num::round3(start) + num::round3(duration), 6);
  // The turn FFmpeg gives the picture before the render's filters see it.
  std::string turned;
  switch (turn) {
    case 90: turned = "transpose=clock,"; break;
    case 180: turned = "hflip,vflip,"; break;
    case 270: turned = "transpose=cclock,"; break;
    default: break;
  }
  std::vector<std::string> args{ffplay};
  if (mute) args.emplace_back("-an");
  args.insert(args.end(), {"-hide_banner", "-loglevel", "error",
                           "-ss", num::fixed(open.seek, 3),
                           "-t", num::fixed(num::round3(open.lead) + num::round3(duration), 3)});
  if (!turned.empty()) args.emplace_back("-noautorotate");
  args.insert(args.end(), {"-i", ffmpeg_path_arg(path),
                           "-vf", "trim=" + segment + ",setpts=PTS-" + from + "/TB," + turned +
                                      geometry_filter(width, height, fit)});
  if (!mute)
    args.insert(args.end(), {"-af", "atrim=" + segment + ",asetpts=PTS-" + from + "/TB,aresample=async=1:first_pts=0"});
  args.insert(args.end(), {"-x", std::to_string(window_width),
                           "-y", std::to_string(window_height),
                           "-autoexit",
                           "-window_title", path_text(path.filename()) + " @ " + num::fixed(start, 1) + "s"});
  return args;
}

bool Player::available() { return _locate("ffplay").has_value(); }

void Player::reap_ended() {
  std::erase_if(ending_, [](proc::Process& p) { return !p.running(); });
}

bool Player::reap() {
  reap_ended();
  if (!_proc || _proc->running()) return false;  // a child that has ended is reaped by the look
  _proc.reset();
  return true;
}

void Player::stop() {
  reap_ended();
  if (!_proc) return;
  proc::Process previous = std::move(*_proc);
  _proc.reset();
  if (previous.running()) {
    previous.terminate();
    ending_.push_back(std::move(previous));  // reaped later, without waiting now
  }
}

bool Player::play(const std::filesystem::path& path, double start, double duration, int width, int height,
                  FitMode fit, bool mute, const Seeking& seeking, int turn) {
  const std::optional<std::string> ffplay = _locate("ffplay");
  if (!ffplay) return false;
  std::optional<Opening> opening;
  if (!seeking.indexed) {
    // ffplay's seek in a file without an index lands as ffmpeg's does: open before a key frame.
    if (const std::optional<std::string> ffprobe = _locate("ffprobe")) {
      const double moment[] = {start};
      opening = openings(path, seeking, moment, *ffprobe).front();
    }
  }
  const std::vector<std::string> args =
      _play_args(*ffplay, path, start, duration, width, height, fit, mute, seeking, opening, turn);
  stop();
  proc::Options options;  // standard input: the null device; NO_WINDOW
  options.out = proc::Output::Discard;
  options.err = proc::Output::Discard;
  try {
    _proc = proc::Process::start(args, options);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return false;  // cannot be started: as if it were not there
  }
  return true;
}

}  // namespace tavrin::preview
