#include "thumbs/still.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>
#include <filesystem>
#include <fstream>

#include "base/pathtext.hpp"
#include "ffmpeg/locate.hpp"
#include "support/media.hpp"
#include "support/programs.hpp"
#include "sys/process.hpp"
#include "thumbs/fake_ffmpeg.hpp"

namespace tavrin::thumbs {
namespace {

namespace fs = std::filesystem;
using fixtures::FakeFFmpeg;
using fixtures::ScopedEnv;
using fixtures::TempDir;
using testing::ElementsAre;
using testing::ElementsAreArray;

using Rgb = std::array<int, 3>;
constexpr Rgb FILL_RGB{0xED, 0xE6, 0xFF};

// Twelve seconds of test pattern at 320x180 (16:9) with sound.
fs::path footage() { return fixtures::media({.seconds = 12}); }

// Six seconds of H.264 at 640x360 with B-frames and a key frame every 2 s.
fs::path coded_footage() {
  return fixtures::fixture("stills_threads_640x360.mp4", [](const fs::path& out) {
    fixtures::run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=6", "-c:v", "libx264",
                          "-g", "50", "-bf", "3", "-threads", "4", path_text(out)});
  });
}

// Width and height from a PNG's header; (0, 0) when the bytes are not a PNG.
FrameSize png_size(const std::string& png) {
  static const std::string SIGNATURE = "\x89PNG\r\n\x1a\n";
  if (png.size() < 24 || png.compare(0, 8, SIGNATURE) != 0 || png.compare(12, 4, "IHDR") != 0) return {0, 0};
  auto be32 = [&](std::size_t at) {
    int v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v * 256 + static_cast<unsigned char>(png[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

// The picture of a PNG as rows of rgb24 pixels, decoded by ffmpeg.
class Pixels {
 public:
  explicit Pixels(const std::string& png) : width_(png_size(png).first) {
    TempDir dir;
    const fs::path file = dir / "still.png";
    std::ofstream(file, std::ios::binary) << png;
    proc::Options options;
    const auto done = proc::run(
        {find_binaries().first, "-v", "error", "-i", file.string(), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"}, options);
    EXPECT_EQ(done.exit_code(), 0) << done.err;
    data_ = done.out;
  }
  Rgb at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 3;
    if (i + 2 >= data_.size()) return {-1, -1, -1};
    return {static_cast<unsigned char>(data_[i]), static_cast<unsigned char>(data_[i + 1]),
            static_cast<unsigned char>(data_[i + 2])};
  }

 private:
  int width_;
  std::string data_;
};

TEST(ThumbEven, DownToEvenNeverBelowTwo) {
  const std::pair<int, int> cases[] = {{1081, 1080}, {1080, 1080}, {135, 134}, {3, 2}, {2, 2}, {1, 2}, {0, 2}, {-3, 2}};
  for (const auto& [value, even] : cases) EXPECT_EQ(_even(value), even) << value;
}

TEST(BoxFor, LongEdgeGivenShortEdgeInProportion) {
  struct Case {
    int width, height, longest;
    FrameSize box;
  };
  const Case cases[] = {
      {1920, 1080, 160, {160, 90}},  {1080, 1920, 160, {90, 160}}, {1080, 1080, 160, {160, 160}},
      {1440, 1080, 160, {160, 120}}, {1920, 1080, 240, {240, 134}},  // 135 made even downward
      {1, 1000, 160, {2, 160}},      {1000, 1, 160, {160, 2}},       // the short edge never below 2
      {1920, 1080, 161, {160, 90}},  {1000, 125, 200, {200, 24}},    // 25 made even downward
      {1441, 1080, 160, {160, 120}},                                 // 119.9 is nearest to 120
  };
  for (const auto& c : cases) {
    EXPECT_EQ(box_for(c.width, c.height, c.longest), c.box) << c.width << "x" << c.height << " @" << c.longest;
  }
  EXPECT_THROW(box_for(0, 1080, 160), std::invalid_argument);
  EXPECT_THROW(box_for(1920, -1, 160), std::invalid_argument);
}

TEST(GrabArgs, SeekBeforeInputOneFramePngOnStandardOutput) {
  EXPECT_THAT(_grab_args("/bin/ffmpeg", "dir/a.mp4", 12.3456, 160, 90, FitMode::crop),
              ElementsAre("/bin/ffmpeg", "-v", "error", "-threads", "1", "-ss", "12.346", "-i", "dir/a.mp4", "-frames:v", "1", "-vf",
                          "scale=iw*sar:ih,scale=160:90:force_original_aspect_ratio=increase,crop=160:90", "-f", "image2", "-vcodec",
                          "png", "-"));
  struct Case {
    double timestamp;
    fs::path path;
    FitMode fit;
    const char *seek, *input, *filter;
  };
  const Case cases[] = {
      {-1.5, "a.mp4", FitMode::crop, "0.000", "a.mp4", "scale=iw*sar:ih,scale=90:160:force_original_aspect_ratio=increase,crop=90:160"},
      {0.0625, "-x.mp4", FitMode::pad, "0.062", "./-x.mp4",  // an exact tie goes to the even neighbour
       "scale=iw*sar:ih,scale=90:160:force_original_aspect_ratio=decrease,pad=90:160:(ow-iw)/2:(oh-ih)/2:color=0xEDE6FF"},
      {2.0, "take:2.mov", FitMode::crop, "2.000", "./take:2.mov",
       "scale=iw*sar:ih,scale=90:160:force_original_aspect_ratio=increase,crop=90:160"},
  };
  for (const auto& c : cases) {
    const auto args = _grab_args("ffmpeg", c.path, c.timestamp, 90, 160, c.fit);
    ASSERT_EQ(args.size(), 18u);
    EXPECT_EQ(args[6], c.seek);
    EXPECT_EQ(args[8], c.input);
    EXPECT_EQ(args[12], c.filter);
  }
}

TEST(GrabPng, StillFillsTheBoxFramedAsTheRender) {
  REQUIRE_FFMPEG();
  // Bars of "pad" are FILL; "crop" has none. The footage is 16:9.
  struct Case {
    FrameSize box;
    FitMode fit;
    bool bars;  // FILL above and below the picture
  };
  const Case cases[] = {
      {{160, 90}, FitMode::crop, false}, {{160, 90}, FitMode::pad, false}, {{90, 160}, FitMode::crop, false},
      {{90, 160}, FitMode::pad, true},   {{160, 160}, FitMode::pad, true}, {{240, 134}, FitMode::crop, false},
      {{2, 160}, FitMode::pad, true},
  };
  const fs::path file = footage();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.box.first) + "x" + std::to_string(c.box.second) + " " +
                 std::string(fit_text(c.fit)));
    const auto png = grab_png(file, 3.0, c.box.first, c.box.second, c.fit);
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png_size(*png), c.box);
    const Pixels pixels(*png);
    const int x = c.box.first / 2;
    if (c.bars) {
      EXPECT_EQ(pixels.at(x, 1), FILL_RGB);
      EXPECT_EQ(pixels.at(x, c.box.second - 2), FILL_RGB);
    } else {
      EXPECT_NE(pixels.at(x, 1), FILL_RGB);
    }
    if (c.box.first > 2) {
      EXPECT_NE(pixels.at(x, c.box.second / 2), FILL_RGB);
    }
  }
}

// One decoding thread changes nothing in the picture: the stills are byte for byte
// those that FFmpeg's default decoding threads give, here on footage with B-frames and a
// key frame every 2 s, at moments on and between key frames.
TEST(GrabPng, OneDecodingThreadGivesTheSameBytes) {
  REQUIRE_FFMPEG();
  const fs::path file = coded_footage();
  const std::string ffmpeg = find_binaries().first;
  for (double at : {0.0, 1.96, 2.0, 3.3, 5.9}) {
    SCOPED_TRACE(at);
    std::vector<std::string> args = _grab_args(ffmpeg, file, at, 160, 90, FitMode::crop);
    const auto one = proc::run(args, proc::Options{}).out;
    args.erase(args.begin() + 3, args.begin() + 5);  // "-threads", "1"
    const auto many = proc::run(args, proc::Options{}).out;
    ASSERT_FALSE(one.empty());
    EXPECT_TRUE(one == many);
    EXPECT_EQ(grab_png(file, at, 160, 90, FitMode::crop, ffmpeg), one);
  }
}

// Several stills of a file in one run are, byte for byte, the stills that one run each
// gives (footage with B-frames and a key frame every 2 s, moments on and between key
// frames, two the same); a time past the end or not a number leaves the others alone.
TEST(GrabPngs, OneRunGivesEachStillAsItsOwnRunDoes) {
  REQUIRE_FFMPEG();
  const fs::path file = coded_footage();
  const std::string ffmpeg = find_binaries().first;
  const std::vector<double> times{3.3, 0.0, 60.0, 1.96, std::nan(""), 2.0, 5.9, 3.3};
  for (const FitMode fit : {FitMode::crop, FitMode::pad}) {
    SCOPED_TRACE(fit == FitMode::crop ? "crop" : "pad");
    const auto stills = grab_pngs(file, times, 90, 160, fit, ffmpeg);
    ASSERT_EQ(stills.size(), times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
      SCOPED_TRACE(times[i]);
      const auto alone = grab_png(file, times[i], 90, 160, fit, ffmpeg);
      EXPECT_EQ(stills[i].has_value(), std::isfinite(times[i]) && times[i] < 6.0);
      EXPECT_TRUE(stills[i] == alone);
    }
  }
  // One time, or none: a still as grab_png grabs it.
  EXPECT_EQ(grab_pngs(file, {2.0}, 160, 90, FitMode::crop, ffmpeg),
            std::vector<std::optional<std::string>>{grab_png(file, 2.0, 160, 90, FitMode::crop, ffmpeg)});
  EXPECT_TRUE(grab_pngs(file, {}, 160, 90).empty());
  TempDir dir;
  EXPECT_EQ(grab_pngs(dir / "missing.mp4", {1.0, 2.0}, 160, 90),
            (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
}

TEST(GrabPng, NoStillWhenNothingComes) {
  REQUIRE_FFMPEG();
  const fs::path file = footage();
  EXPECT_EQ(grab_png(file, 60.0, 160, 90), std::nullopt) << "past the end";
  EXPECT_EQ(grab_png(file, std::nan(""), 160, 90), std::nullopt);
  EXPECT_EQ(grab_png(file, std::numeric_limits<double>::infinity(), 160, 90), std::nullopt);
  TempDir dir;
  fixtures::write_file(dir / "broken.mp4", "not a video");
  EXPECT_EQ(grab_png(dir / "broken.mp4", 1.0, 160, 90), std::nullopt) << "unreadable";
  EXPECT_EQ(grab_png(dir / "missing.mp4", 1.0, 160, 90), std::nullopt) << "missing";
}

TEST(GrabPng, TheOutputIsTheStillWhateverTheExitStatus) {
  REQUIRE_SHELL_STAND_INS();
  REQUIRE_FFMPEG();
  const FakeFFmpeg fake("printf 'partial'\nexit 1\n");
  EXPECT_EQ(grab_png("a.mp4", 1.0, 160, 90), "partial");
}

TEST(GrabPng, NoStillWithoutARunnableFFmpeg) {
  REQUIRE_FFMPEG();
  const fs::path file = footage();  // made first, while FFmpeg can be found
  {  // nowhere to be found
    TempDir dir;
    const ScopedEnv path("PATH", "");
    const ScopedEnv home("HOME", dir.path().string());
    const ScopedEnv files("ProgramFiles", dir.path().string());
    const ScopedEnv data("ProgramData", dir.path().string());
    EXPECT_EQ(grab_png(file, 1.0, 160, 90), std::nullopt);
  }
  {  // found but cannot be started: its interpreter does not exist
    const FakeFFmpeg fake("");
    const fs::path program = fake.log().parent_path() / "ffmpeg";
    fixtures::write_file(program, "#!/no/such/shell\n");
    fs::permissions(program, fs::perms::owner_all);
    EXPECT_EQ(grab_png(file, 1.0, 160, 90), std::nullopt);
  }
}

}  // namespace
}  // namespace tavrin::thumbs
