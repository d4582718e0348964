// End to end on Windows with a real FFmpeg for Windows: the Windows test run (under
// Wine) builds one (scripts/windows/build-ffmpeg.sh) and names its folder in
// TAVRIN_FFMPEG_DIR. This test makes a small file with it, measures it, plans and
// renders a montage and measures the result. Without that folder it fails: the
// Windows run is not complete without it.

#ifdef _WIN32

#include <tavrin/engine.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "ffmpeg/locate.hpp"
#include "support/media.hpp"

namespace {

namespace fs = std::filesystem;

TEST(WindowsFFmpeg, ProbesAndRendersASmallFile) {
  const char* dir = std::getenv("TAVRIN_FFMPEG_DIR");
  ASSERT_TRUE(dir != nullptr && *dir != '\0')
      << "TAVRIN_FFMPEG_DIR is not set: scripts/windows/test.sh fetches FFmpeg for Windows and sets it";
  ASSERT_TRUE(fs::is_regular_file(fs::path(dir) / "ffmpeg.exe")) << dir << " holds no ffmpeg.exe";
  ASSERT_TRUE(fs::is_regular_file(fs::path(dir) / "ffprobe.exe")) << dir << " holds no ffprobe.exe";
  // That folder alone on the search path: the programs are found the Windows way.
  ASSERT_EQ(::_putenv_s("PATH", dir), 0);
  const auto [ffmpeg, ffprobe] = tavrin::find_binaries();
  EXPECT_EQ(fs::path(ffmpeg), fs::path(dir) / "ffmpeg.exe");
  EXPECT_EQ(fs::path(ffprobe), fs::path(dir) / "ffprobe.exe");

  const fs::path landscape = tavrin::fixtures::media({.seconds = 3, .rate = "30"});
  const fs::path portrait = tavrin::fixtures::media({.seconds = 3, .width = 180, .height = 320, .rate = "30", .audio = false});
  const std::vector<tavrin::Source> sources = {tavrin::probe(landscape), tavrin::probe(portrait)};
  EXPECT_EQ(sources[0].size(), (std::pair{320, 180}));
  EXPECT_EQ(sources[1].size(), (std::pair{180, 320}));
  EXPECT_EQ(sources[0].fps(), 30.0);
  EXPECT_TRUE(sources[0].has_audio());
  EXPECT_FALSE(sources[1].has_audio());
  EXPECT_NEAR(sources[0].duration(), 3.0, 0.1);

  const tavrin::Plan plan = tavrin::build(sources, 2.0, 1.0, tavrin::Seed(11));
  ASSERT_EQ(plan.size(), 2u);
  // A folder name with a blank and non-ASCII letters, which does not exist yet.
  const fs::path folder = fs::temp_directory_path() / ("tavrin smoke " + std::to_string(std::random_device()()));
  const fs::path output = folder / fs::path(u8"naïve out") / "montage.mp4";
  const tavrin::Settings settings{.output = output,
                                  .size = std::pair{160, 160},
                                  .quality = std::string(tavrin::QUALITY.back().name),
                                  .speed = "ultrafast"};
  double last = -1;
  EXPECT_EQ(tavrin::render(plan, settings, [&](double f) { last = f; }), output);
  EXPECT_EQ(last, 1.0);

  const tavrin::Source result = tavrin::probe(output);
  EXPECT_EQ(result.size(), (std::pair{160, 160}));
  EXPECT_EQ(result.fps(), 30.0);
  EXPECT_TRUE(result.has_audio());
  EXPECT_NEAR(result.duration(), 2.0, 1.0 / 30);
  fs::remove_all(folder);
}

}  // namespace

#endif
