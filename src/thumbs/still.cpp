#include "thumbs/still.hpp"

#include <cmath>
#include <exception>
#include <new>
#include <stdexcept>

#include "common/numtext.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/path_arg.hpp"
#include "ffmpeg/process.hpp"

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

std::vector<std::string> _grab_args(const std::string& ffmpeg, const std::filesystem::path& path, double timestamp,
                                    int width, int height, FitMode fit) {
  return {ffmpeg,
          "-v",
          "error",
          "-threads",
          "1",
          "-ss",
          num::fixed(timestamp > 0.0 ? timestamp : 0.0, 3),
          "-i",
          ffmpeg_path_arg(path),
          "-frames:v",
          "1",
          "-vf",
          geometry_filter(width, height, fit, FILL),
          "-f",
          "image2",
          "-vcodec",
          "png",
          "-"};
}

std::optional<std::string> grab_png(const std::filesystem::path& path, double timestamp, int width, int height,
                                    FitMode fit, const std::optional<std::string>& ffmpeg) {
  if (!std::isfinite(timestamp)) return std::nullopt;
  std::string bytes;
  try {
    const std::string program = ffmpeg ? *ffmpeg : find_binaries().first;
    proc::Options options;  // standard input: the null device; NO_WINDOW
    options.out = proc::Output::Pipe;
    options.err = proc::Output::Pipe;  // collected and ignored
    bytes = proc::run(_grab_args(program, path, timestamp, width, height, fit), options).out;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // FFmpeg missing, a child that cannot be started or read: no still.
    return std::nullopt;
  }
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

}  // namespace tavrin::thumbs
