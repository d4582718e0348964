#include "support/media.hpp"

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#include "base/win32.hpp"
#else
#include <cerrno>
#include <unistd.h>
#endif

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "ffmpeg/errors.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/path_arg.hpp"
#include "ffmpeg/version.hpp"
#include "support/programs.hpp"
#include "sys/process.hpp"

namespace fs = std::filesystem;

namespace tavrin::fixtures {

fs::path fixtures_dir() {
  // A run against another FFmpeg names a folder of its own, so that every fixture it
  // uses is made by that FFmpeg.
  const char* chosen = std::getenv("TAVRIN_TEST_FIXTURES");
  const fs::path dir = chosen != nullptr && *chosen != '\0' ? path_from_text(chosen) : built_fixtures();
  fs::create_directories(dir);
  return dir;
}

namespace {

// Puts the whole file `temp` at `target` unless a file is there already (a racing maker
// of the same fixture was first: ours goes). A fixture once in place is never replaced,
// so a test that is reading it, or that knows it by its size and time, keeps it.
void put_in_place(const fs::path& temp, const fs::path& target, const std::string& name) {
  std::error_code ec;
#ifdef _WIN32
  const bool placed = MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
  const bool there = !placed && fs::is_regular_file(target, ec);
#else
  const bool placed = ::link(temp.c_str(), target.c_str()) == 0;
  const bool there = !placed && errno == EEXIST;
  if (!placed && !there) {
    // A file system without hard links: an atomic rename, which may replace a racer's.
    fs::rename(temp, target, ec);
    if (!ec) return;
  }
#endif
  if (!placed && !there)
    throw fs::filesystem_error("cannot put the fixture " + name + " in place", temp, target, ec);
  fs::remove(temp, ec);
}

}  // namespace

fs::path fixture(const std::string& name, const std::function<void(const fs::path&)>& make) {
  const fs::path dir = fixtures_dir();
  const fs::path target = dir / name;
  std::error_code ec;
  if (fs::is_regular_file(target, ec)) return target;

  static std::atomic<int> counter{0};
  const fs::path stem = fs::path(name).stem();
  const fs::path temp = dir / (stem.string() + ".part-" + std::to_string(::getpid()) + "-" +
                               std::to_string(counter++) + fs::path(name).extension().string());
  try {
    make(temp);
    if (!fs::is_regular_file(temp, ec)) throw std::runtime_error("fixture " + name + " was not written");
    put_in_place(temp, target, name);
  } catch (...) {
    fs::remove(temp, ec);
    throw;
  }
  return target;
}

namespace {

// Runs `program` (an ffmpeg) with the fixture makers' options and then `args`.
void run_maker(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> full = {program, "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
  full.insert(full.end(), args.begin(), args.end());
  proc::Options options;
  options.out = proc::Output::Discard;
  options.err = proc::Output::Pipe;
  const proc::Finished done = proc::run(full, options);
  if (done.exit_code() != 0) throw std::runtime_error("ffmpeg failed making a fixture: " + done.err);
}

}  // namespace

void run_ffmpeg(const std::vector<std::string>& args) { run_maker(find_binaries().first, args); }

void run_fixture_ffmpeg(const std::vector<std::string>& args) {
  const char* maker = std::getenv("TAVRIN_FIXTURE_FFMPEG");
  run_maker(maker != nullptr && *maker != '\0' ? std::string(maker) : find_binaries().first, args);
}

fs::path media(const MediaRecipe& recipe) {
  const std::string seconds = num::general(recipe.seconds);
  std::string rate_name = recipe.rate;
  for (char& c : rate_name) {
    if (c == '/') c = '-';
  }
  std::string sar_name = recipe.sar;
  for (char& c : sar_name) {
    if (c == '/') c = '-';
  }
  std::string name = "media";
  if (recipe.video) name += "_v" + std::to_string(recipe.width) + "x" + std::to_string(recipe.height) + "r" + rate_name;
  if (recipe.audio) name += recipe.audio_first && recipe.video ? "_a1" : "_a";
  if (!recipe.sar.empty()) name += "_sar" + sar_name;
  if (recipe.rotate != 0) name += "_rot" + std::to_string(recipe.rotate);
  name += "_" + seconds + "s." + recipe.ext;

  auto encode = [recipe, seconds](const fs::path& out) {
    std::vector<std::string> args;
    if (recipe.video) {
      args.insert(args.end(), {"-f", "lavfi", "-i",
                               "testsrc2=size=" + std::to_string(recipe.width) + "x" + std::to_string(recipe.height) +
                                   ":rate=" + recipe.rate + ":duration=" + seconds});
    }
    if (recipe.audio) {
      args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + seconds});
    }
    const std::string v = "0:v";
    const std::string a = recipe.video ? "1:a" : "0:a";
    if (recipe.audio && recipe.audio_first) args.insert(args.end(), {"-map", a});
    if (recipe.video) args.insert(args.end(), {"-map", v});
    if (recipe.audio && !recipe.audio_first) args.insert(args.end(), {"-map", a});
    if (recipe.video && !recipe.sar.empty()) args.insert(args.end(), {"-vf", "setsar=" + recipe.sar});
    if (recipe.video) args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    if (recipe.audio) args.insert(args.end(), {"-c:a", "aac", "-ac", "2", "-b:a", "96k"});
    args.push_back(ffmpeg_path_arg(out));
    run_ffmpeg(args);
  };

  if (recipe.rotate == 0) return fixture(name, encode);
  // A rotation marker survives only a remux; an encode drops it. Up to FFmpeg 6 the
  // marker is given as the "rotate" tag; from 7.0 on that tag is ignored and the input
  // option -display_rotation sets it (the same degrees give the same marker).
  MediaRecipe plain = recipe;
  plain.rotate = 0;
  const fs::path source = media(plain);
  return fixture(name, [&](const fs::path& out) {
    const std::string degrees = std::to_string(recipe.rotate);
    if (ffmpeg_version(find_binaries().first).at_least(7, 0)) {
      run_ffmpeg({"-display_rotation:v:0", degrees, "-i", ffmpeg_path_arg(source), "-map", "0", "-c", "copy",
                  ffmpeg_path_arg(out)});
    } else {
      run_ffmpeg({"-i", ffmpeg_path_arg(source), "-map", "0", "-c", "copy", "-metadata:s:v:0", "rotate=" + degrees,
                  ffmpeg_path_arg(out)});
    }
  });
}

bool have_ffmpeg() {
  static const bool found = [] {
    try {
      find_binaries();
      return true;
    } catch (const FFmpegMissing&) {
      return false;
    }
  }();
  return found;
}

}  // namespace tavrin::fixtures
