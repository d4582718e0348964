#include "thumbs/still.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "base/temp_folder.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/path_arg.hpp"
#include "ffmpeg/seek.hpp"
#include "sys/process.hpp"

namespace tavrin::thumbs {

namespace {

// The whole number nearest to `value`, ties to even.
int nearest(double value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace

FrameSize box_for(int width, int height, int longest) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("an output size needs a positive width and height");
  const double edge = longest;
  if (width >= height) return {_even(longest), _even(nearest(edge * height / width))};
  return {_even(nearest(edge * width / height)), _even(longest)};
}

namespace {

// One input: `path` decoded by one thread from where `opening` opens it.
void add_input(std::vector<std::string>& args, const std::filesystem::path& path, const Opening& opening) {
  args.insert(args.end(), {"-threads", "1", "-ss", num::fixed(opening.seek, 3), "-i", ffmpeg_path_arg(path)});
}

// One output: one frame, framed to the box, as a PNG. An input opened with a lead keeps
// its file's time stamps, and the still is its first frame at or after `stamp`.
void add_still_output(std::vector<std::string>& args, int width, int height, FitMode fit, const Opening& opening,
                      double stamp) {
  std::string filters = geometry_filter(width, height, fit, FILL);
  if (opening.lead > 0.0) filters = "trim=start=" + num::fixed(stamp, 6) + "," + filters;
  args.insert(args.end(), {"-frames:v", "1", "-vf", filters, "-f", "image2", "-vcodec", "png"});
}

// The start of an argument list: the program, errors only, and -copyts where an input is
// opened with a lead (ffmpeg's own time line after a seek is not to be trusted there).
std::vector<std::string> head(const std::string& ffmpeg, const std::vector<Opening>& openings) {
  std::vector<std::string> args{ffmpeg, "-v", "error"};
  if (std::any_of(openings.begin(), openings.end(), [](const Opening& o) { return o.lead > 0.0; }))
    args.emplace_back("-copyts");
  return args;
}

double not_before_start(double at) { return at > 0.0 ? at : 0.0; }

// Where each still's input is opened: at its time (never before 0), or before a key
// frame where the file has no index.
std::vector<Opening> openings_of(const std::filesystem::path& path, const Seeking& seeking,
                                 const std::vector<double>& timestamps) {
  std::vector<double> moments;
  for (const double at : timestamps) moments.push_back(not_before_start(at));
  if (seeking.indexed) return openings(path, seeking, moments, {});
  return openings(path, seeking, moments, find_binaries().second);
}

}  // namespace

std::vector<std::string> _grab_args(const std::string& ffmpeg, const std::filesystem::path& path, double timestamp,
                                    int width, int height, FitMode fit, const Seeking& seeking,
                                    const std::optional<Opening>& opening) {
  const Opening at = opening ? *opening : direct_opening(not_before_start(timestamp));
  std::vector<std::string> args = head(ffmpeg, {at});
  add_input(args, path, at);
  add_still_output(args, width, height, fit, at, seeking.origin + direct_opening(not_before_start(timestamp)).seek);
  args.push_back("-");
  return args;
}

std::vector<std::string> _grab_many_args(const std::string& ffmpeg, const std::filesystem::path& path,
                                         const std::vector<double>& timestamps, const std::vector<Opening>& openings,
                                         const Seeking& seeking, int width, int height, FitMode fit,
                                         const std::vector<std::filesystem::path>& outputs) {
  std::vector<std::string> args = head(ffmpeg, openings);
  for (const Opening& opening : openings) add_input(args, path, opening);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    args.insert(args.end(), {"-map", std::to_string(i) + ":V:0"});
    add_still_output(args, width, height, fit, openings[i],
                     seeking.origin + direct_opening(not_before_start(timestamps[i])).seek);
    args.insert(args.end(), {"-update", "1", ffmpeg_path_arg(outputs[i])});
  }
  return args;
}

std::optional<std::string> grab_png(const std::filesystem::path& path, double timestamp, int width, int height,
                                    FitMode fit, const std::optional<std::string>& ffmpeg, const Seeking& seeking) {
  if (!std::isfinite(timestamp)) return std::nullopt;
  std::string bytes;
  try {
    const std::string program = ffmpeg ? *ffmpeg : find_binaries().first;
    const Opening opening = openings_of(path, seeking, {timestamp}).front();
    proc::Options options;  // standard input: the null device; NO_WINDOW
    options.out = proc::Output::Pipe;
    options.err = proc::Output::Pipe;  // collected and ignored
    bytes = proc::run(_grab_args(program, path, timestamp, width, height, fit, seeking, opening), options).out;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // FFmpeg missing, a child that cannot be started or read: no still.
    return std::nullopt;
  }
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

std::vector<std::optional<std::string>> grab_pngs(const std::filesystem::path& path,
                                                  const std::vector<double>& timestamps, int width, int height,
                                                  FitMode fit, const std::optional<std::string>& ffmpeg,
                                                  const Seeking& seeking) {
  std::vector<std::optional<std::string>> stills(timestamps.size());
  std::vector<std::size_t> wanted;  // the stills that can be grabbed: those of a finite time
  for (std::size_t i = 0; i < timestamps.size(); ++i) {
    if (std::isfinite(timestamps[i])) wanted.push_back(i);
  }
  if (wanted.size() <= 1) {
    for (const std::size_t i : wanted) stills[i] = grab_png(path, timestamps[i], width, height, fit, ffmpeg, seeking);
    return stills;
  }
  try {
    const std::string program = ffmpeg ? *ffmpeg : find_binaries().first;
    const TempFolder folder(STILLS_FOLDER_PREFIX);
    std::vector<double> times;
    std::vector<std::filesystem::path> outputs;
    for (const std::size_t i : wanted) {
      times.push_back(timestamps[i]);
      outputs.push_back(folder.path() / (std::to_string(outputs.size()) + ".png"));
    }
    proc::Options options;  // standard input: the null device; NO_WINDOW
    options.out = proc::Output::Pipe;  // collected and ignored, as the error stream
    options.err = proc::Output::Pipe;
    proc::run(_grab_many_args(program, path, times, openings_of(path, seeking, times), seeking, width, height, fit,
                              outputs),
              options);
    // Whatever ffmpeg wrote is the still, whatever its exit status; an output that got
    // no frame (a time past the end) was never written.
    for (std::size_t k = 0; k < wanted.size(); ++k) {
      std::ifstream in(outputs[k], std::ios::binary);
      std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      if (!bytes.empty()) stills[wanted[k]] = std::move(bytes);
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // FFmpeg missing, no temporary folder, a child that cannot be started: what was
    // read so far stands; the rest have no still.
  }
  return stills;
}

}  // namespace tavrin::thumbs
