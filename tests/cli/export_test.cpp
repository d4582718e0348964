// tavrin-cli --export: the cut as an editor's timeline, from files or from a cut file,
// with the montage's own size, rate and frames, and nothing encoded; the refusals.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/pathtext.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/path_arg.hpp"
#include "support/media.hpp"
#include "support/programs.hpp"
#include "support/xml.hpp"
#include "sys/process.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

proc::Finished run_cli(std::vector<std::string> args) {
  args.insert(args.begin(), fixtures::cli_program());
  return fixtures::run_text_program(args);
}

// The frame size, rate and frame count an MLT timeline tells.
struct Shape {
  int width, height;
  double fps;
  long long frames;
  bool operator==(const Shape&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Shape& s) {
    return out << s.width << "x" << s.height << " at " << s.fps << " fps, " << s.frames << " frames";
  }
};

Shape shape_of_mlt(const fs::path& file) {
  const fixtures::XmlElement root = fixtures::parse_xml(fixtures::read_file(file));
  const fixtures::XmlElement& profile = root.at("profile");
  Shape shape{std::stoi(profile.attribute("width")), std::stoi(profile.attribute("height")),
              std::stod(profile.attribute("frame_rate_num")) / std::stod(profile.attribute("frame_rate_den")), 0};
  for (const fixtures::XmlElement* playlist : root.all("playlist")) {
    if (playlist->attribute("id") != "playlist0") continue;
    for (const fixtures::XmlElement* entry : playlist->all("entry"))
      shape.frames += std::stoll(entry->attribute("out")) - std::stoll(entry->attribute("in")) + 1;
  }
  return shape;
}

// The same of an encoded montage, as ffprobe counts it.
Shape shape_of_video(const fs::path& file) {
  const proc::Finished done =
      proc::run({find_binaries().second, "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                 "stream=width,height,r_frame_rate,nb_read_packets", "-of", "csv=p=0", ffmpeg_path_arg(file)});
  EXPECT_EQ(done.exit_code(), 0) << done.err;
  int width = 0, height = 0, num = 0, den = 1;
  long long frames = 0;
  EXPECT_EQ(std::sscanf(done.out.c_str(), "%d,%d,%d/%d,%lld", &width, &height, &num, &den, &frames), 5) << done.out;
  return {width, height, static_cast<double>(num) / den, frames};
}

// Footage of two shapes and rates in a folder of its own; the montage's shape is voted
// over all three files, though the plan may use only some of them.
class CliExport : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FFMPEG();
    fs::copy_file(fixtures::media({.seconds = 3}), a);
    fs::copy_file(fixtures::media({.seconds = 3, .width = 240, .height = 320, .rate = "30"}), b);
    fs::copy_file(fixtures::media({.seconds = 2, .width = 240, .height = 320, .rate = "30", .audio = false}), c);
  }
  std::vector<std::string> plan(std::vector<std::string> more) const {
    std::vector<std::string> args{path_text(a), path_text(b), path_text(c), "--total", "3.3", "--clip", "1.1",
                                  "--seed", "e", "--no-pauses", "-o", path_text(dir / "m.mp4")};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  fixtures::TempDir dir;
  const fs::path a = dir / "a.mp4", b = dir / "b é & 'c'.mp4", c = dir / "c.mp4";
};

// The timeline has the shape, rate and frame count of the montage the same command
// renders; it is written from files and from a cut file alike, and nothing is encoded.
TEST_F(CliExport, TheTimelineIsTheMontageAndNothingIsEncoded) {
  const proc::Finished exported = run_cli(plan({"--export", path_text(dir / "t.mlt"), "--save-cut",
                                                path_text(dir / "trip.tavrin")}));
  ASSERT_EQ(exported.exit_code(), 0) << exported.err;
  EXPECT_THAT(exported.err, HasSubstr("Wrote the timeline to " + path_text(dir / "t.mlt") + ".\n"));
  EXPECT_THAT(exported.out, HasSubstr(" at 30 fps\n"));  // the plan line, as always
  EXPECT_FALSE(fs::exists(dir / "m.mp4"));

  const proc::Finished rendered = run_cli(plan({}));
  ASSERT_EQ(rendered.exit_code(), 0) << rendered.err;
  EXPECT_EQ(shape_of_mlt(dir / "t.mlt"), shape_of_video(dir / "m.mp4"));
  EXPECT_EQ(shape_of_mlt(dir / "t.mlt"), (Shape{240, 320, 30.0, 99}));

  // From the saved cut, every format is the very text the files give.
  for (const char* ending : {".mlt", ".xml", ".edl", ".otio"}) {
    SCOPED_TRACE(ending);
    const fs::path from_files = dir / (std::string("files") + ending);
    const fs::path from_cut = dir / (std::string("cut") + ending);
    ASSERT_EQ(run_cli(plan({"--export", path_text(from_files)})).exit_code(), 0);
    const proc::Finished again = run_cli({"--cut", path_text(dir / "trip.tavrin"), "--export", path_text(from_cut)});
    ASSERT_EQ(again.exit_code(), 0) << again.err;
    EXPECT_EQ(fixtures::read_file(from_cut), fixtures::read_file(from_files));
  }
}

TEST_F(CliExport, RefusalsWriteNothing) {
  fixtures::write_file(dir / "old.edl", "an editor's list");
  fs::copy_file(a, dir / "footage.xml");  // a video whose name ends as a timeline's does
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int code;
    std::string message;  // standard error, whole
  };
  const std::vector<Case> cases = {
      {"exists", plan({"--export", path_text(dir / "old.edl")}), 7,
       "tavrin-cli: old.edl already exists. Use --yes to replace it.\n"},
      {"a source", {path_text(dir / "footage.xml"), "--total", "1", "--clip", "1", "--no-pauses", "--export",
                    path_text(dir / "footage.xml"), "--yes"}, 7,
       "tavrin-cli: The timeline cannot be one of the source files.\n"},
      {"the cut file", plan({"--save-cut", path_text(dir / "t.otio"), "--export", path_text(dir / "t.otio")}), 7,
       "tavrin-cli: The timeline cannot be the cut file.\n"},
      {"no such folder", plan({"--export", path_text(dir / "gone" / "t.mlt")}), 9,
       "tavrin-cli: The timeline could not be written: cannot write " + path_text(dir / "gone" / "t.mlt") + ": "},
      {"another ending", plan({"--export", path_text(dir / "t.txt")}), 2,
       "tavrin-cli: --export: tavrin writes timelines as .mlt, .xml, .edl or .otio files.\n"},
      {"empty", plan({"--export="}), 2, "tavrin-cli: --export: the path is empty\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const proc::Finished run = run_cli(k.args);
    EXPECT_EQ(run.exit_code(), k.code) << run.err;
    EXPECT_THAT(run.err, testing::StartsWith(k.message));
  }
  EXPECT_EQ(fixtures::read_file(dir / "old.edl"), "an editor's list");
  EXPECT_EQ(fixtures::read_file(dir / "footage.xml"), fixtures::read_file(a));
  for (const char* name : {"t.otio", "gone", "t.txt", "m.mp4"}) EXPECT_FALSE(fs::exists(dir / name)) << name;

  // With --yes an existing timeline is replaced.
  ASSERT_EQ(run_cli(plan({"--export", path_text(dir / "old.edl"), "--yes"})).exit_code(), 0);
  EXPECT_THAT(fixtures::read_file(dir / "old.edl"), testing::StartsWith("TITLE: m\nFCM: NON-DROP FRAME\n"));
}

}  // namespace
}  // namespace tavrin
