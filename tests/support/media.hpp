#pragma once
// Small media made at test time with the real ffmpeg and cached in the build folder
// (TAVRIN_TEST_FIXTURES), shared by every suite that needs footage.
//
// A fixture is made once: the maker writes to a temporary name in the fixtures folder
// and the result is renamed into place, so test processes that CTest runs side by side
// may ask for the same fixture at once and each sees either no file or a whole one.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tavrin::fixtures {

// The folder that holds the cached fixtures (created on first use): the environment's
// TAVRIN_TEST_FIXTURES where set, else the build folder's.
std::filesystem::path fixtures_dir();

// The fixture `name` in fixtures_dir(). When it does not exist yet, `make` is called
// with a temporary path in that folder that ends in the same extension (so ffmpeg picks
// the format from it); it must write the file there. Fails when `make` fails or writes
// nothing.
std::filesystem::path fixture(const std::string& name, const std::function<void(const std::filesystem::path&)>& make);

// Runs ffmpeg (as find_binaries finds it) with "-hide_banner -loglevel error -nostdin
// -y" and then `args`; fails with ffmpeg's error text when it exits with an error.
void run_ffmpeg(const std::vector<std::string>& args);

// Runs the fixture maker with "-hide_banner -loglevel error -nostdin -y" and then
// `args`: the program named by the environment's TAVRIN_FIXTURE_FFMPEG where set (an
// FFmpeg with every encoder, for fixtures that a second FFmpeg built with only what the
// program itself needs cannot make), else as run_ffmpeg.
void run_fixture_ffmpeg(const std::vector<std::string>& args);

struct MediaRecipe {
  double seconds = 2.0;
  int width = 320;
  int height = 180;
  std::string rate = "25";    // frame rate as ffmpeg takes it: "25", "30000/1001"
  bool video = true;          // a test pattern, H.264
  bool audio = true;          // a 440 Hz tone, AAC stereo 48 kHz
  bool audio_first = false;   // list the audio stream before the video stream
  int rotate = 0;             // a rotation marker added by a remux (270 -> side data -90)
  std::string sar = "";       // pixels that are not square: "4/3" for a sample aspect ratio of 4:3
  std::string ext = "mp4";
};

// The cached file for `recipe`; its name tells the recipe.
std::filesystem::path media(const MediaRecipe& recipe);

// Whether ffmpeg and ffprobe can be found. Tests that need them start with
// REQUIRE_FFMPEG(): where FFmpeg is not installed (the Windows build run under Wine)
// they are skipped instead of failing.
bool have_ffmpeg();

}  // namespace tavrin::fixtures

#define REQUIRE_FFMPEG() \
  do { \
    if (!::tavrin::fixtures::have_ffmpeg()) GTEST_SKIP() << "FFmpeg is not installed here"; \
  } while (0)
