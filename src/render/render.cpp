#include "render/render.hpp"

#include <stdexcept>
#include <system_error>

#include "base/pathtext.hpp"
#include "base/replace_file.hpp"
#include "base/temp_folder.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/progress.hpp"
#include "ffmpeg/seek.hpp"
#include "render/batched.hpp"
#include "render/encode.hpp"
#include "render/leftovers.hpp"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

// A name beside `output`, not taken yet, for the file being encoded:
// ".{output's name}.{8 random letters}.partial".
fs::path partial_path(const fs::path& output) {
  for (int attempt = 0;; ++attempt) {
    fs::path candidate = output.parent_path() / path_from_text("." + path_text(output.filename()) + "." +
                                                                random_letters(PARTIAL_LETTERS) +
                                                                std::string(PARTIAL_ENDING));
    std::error_code ec;
    if (!fs::exists(candidate, ec) || attempt >= 100) return candidate;
  }
}

// Removes the file at `path`, if there is one, when it goes (once the file has been
// moved into its place there is nothing left to remove).
class RemovedOnExit {
 public:
  explicit RemovedOnExit(fs::path path) : path_(std::move(path)) {}
  ~RemovedOnExit() {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  RemovedOnExit(const RemovedOnExit&) = delete;
  RemovedOnExit& operator=(const RemovedOnExit&) = delete;

 private:
  fs::path path_;
};

}  // namespace

// The real driver: ffmpeg from the FFmpeg lookup, the run with progress.
const detail::EncodeDriver& detail::real_driver() {
  static const detail::EncodeDriver driver{
      [] { return find_binaries().first; },
      [](const std::string& ffmpeg) { return ffmpeg_version(ffmpeg); },
      [](const std::vector<std::string>& args, double total, const ProgressCallback& on_progress,
         const CancelCallback& should_cancel) { run_with_progress(args, total, on_progress, should_cancel); },
      [](std::span<const Clip> clips) { return clip_openings(clips, [] { return find_binaries().second; }); },
  };
  return driver;
}

std::filesystem::path detail::render_with(const EncodeDriver& driver, std::span<const Clip> clips, const Settings& settings,
                                   const ProgressCallback& on_progress, const CancelCallback& should_cancel) {
  if (clips.empty()) throw std::invalid_argument("nothing to render");
  const std::string ffmpeg = driver.find_ffmpeg();
  // A folder that exists already is fine; one created here stays whatever happens.
  const std::filesystem::path folder = settings.output.parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder);
  // What a killed render left here long ago goes now (never what a render running now writes).
  remove_stale_partials(folder.empty() ? fs::path(".") : folder);

  const TempFolder temp(RENDER_FOLDER_PREFIX);  // removed on every way out of this scope
  // FFmpeg writes a file of its own beside the output, which takes the output's place
  // only once the encode has succeeded: a cancel or a failure leaves whatever was at
  // the output before as it was, and no part of a montage anywhere.
  Settings encode = settings;
  encode.output = partial_path(settings.output);
  const RemovedOnExit partial(encode.output);
  const std::vector<Opening> openings = driver.openings ? driver.openings(clips) : std::vector<Opening>{};
  const std::vector<Batch> parts = batches(clips, driver.batch_weight);
  // The bar moves forward only: a report below the furthest one so far tells that one.
  ProgressCallback forward;
  if (on_progress) {
    forward = [&on_progress, furthest = 0.0](double fraction) mutable {
      furthest = std::max(furthest, fraction);
      on_progress(furthest);
    };
  }
  if (parts.size() > 1) {
    render_batches(clips, parts, encode, frame_grid(clips, encode), ffmpeg, driver.version(ffmpeg), openings,
                   temp.path(), driver.run, forward, should_cancel);
  } else {
    const std::vector<std::string> args =
        build_command(clips, encode, temp.path() / "graph.txt", ffmpeg, driver.version(ffmpeg), openings);
    double total = 0.0;  // unrounded, the denominator of the progress fraction
    for (const Clip& clip : clips) total += clip.duration();
    driver.run(args, total, forward, should_cancel);
  }
  if (const std::error_code failed = replace_file(encode.output, settings.output))
    throw std::system_error(failed, "cannot put the montage in place at " + path_text(settings.output));
  return settings.output;
}

std::filesystem::path render(const Plan& clips, const Settings& settings, ProgressCallback on_progress,
                             CancelCallback should_cancel) {
  return detail::render_with(detail::real_driver(), clips, settings, on_progress, should_cancel);
}

}  // namespace tavrin
