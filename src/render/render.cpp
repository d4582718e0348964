#include "render/render.hpp"

#include <stdexcept>

#include "ffmpeg/locate.hpp"
#include "ffmpeg/progress.hpp"
#include "render/encode.hpp"
#include "render/temp_folder.hpp"

namespace tavrin {

namespace {

// The real driver: ffmpeg from the FFmpeg lookup, the run with progress.
const EncodeDriver& real_driver() {
  static const EncodeDriver driver{
      [] { return find_binaries().first; },
      [](const std::string& ffmpeg) { return ffmpeg_version(ffmpeg); },
      [](const std::vector<std::string>& args, double total, const ProgressCallback& on_progress,
         const CancelCallback& should_cancel) { run_with_progress(args, total, on_progress, should_cancel); },
  };
  return driver;
}

}  // namespace

std::filesystem::path _render_with(const EncodeDriver& driver, std::span<const Clip> clips, const Settings& settings,
                                   const ProgressCallback& on_progress, const CancelCallback& should_cancel) {
  if (clips.empty()) throw std::invalid_argument("nothing to render");
  const std::string ffmpeg = driver.find_ffmpeg();
  // A folder that exists already is fine; one created here stays whatever happens.
  const std::filesystem::path folder = settings.output.parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder);

  const TempFolder temp("tavrin-");  // removed on every way out of this scope
  const std::vector<std::string> args = build_command(clips, settings, temp.path() / "graph.txt", ffmpeg, driver.version(ffmpeg));
  double total = 0.0;  // unrounded, the denominator of the progress fraction
  for (const Clip& clip : clips) total += clip.duration();
  driver.run(args, total, on_progress, should_cancel);
  return settings.output;
}

std::filesystem::path render(const Plan& clips, const Settings& settings, ProgressCallback on_progress,
                             CancelCallback should_cancel) {
  return _render_with(real_driver(), clips, settings, on_progress, should_cancel);
}

}  // namespace tavrin
