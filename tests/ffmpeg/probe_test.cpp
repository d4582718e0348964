/*
 * Checks how a video file is measured into a Source, with its size as shown, frame rate, duration
 * and sound, and what is thrown when that fails. Some tests run the real ffprobe over generated
 * clips and over files that are no video. Others put FakeProbe in its place, which plays back a
 * prepared report, error text and exit status, so odd reports can be tried without a file that
 * causes them. The tests at the end call _rotation, _turn and _fps directly on small JSON stream
 * objects.
 */
#include "ffmpeg/probe.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <nlohmann/json.hpp>

#include "base/numtext.hpp"
#include "ffmpeg/errors.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/path_arg.hpp"
#include "support/media.hpp"
#include "support/programs.hpp"
#include "sys/process.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using fixtures::media;
using fixtures::MediaRecipe;
using fixtures::ScopedCwd;
using fixtures::ScopedEnv;
using fixtures::TempDir;
using nlohmann::json;
using testing::HasSubstr;
using testing::StartsWith;

// Gives the text of the failure so it can be compared like any other string. A call that throws
// nothing yields "(no failure)", which then shows up in the failed comparison.
std::string message_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no failure)";
}

TEST(Probe, MeasuresFootageOfEveryKind) {
  REQUIRE_FFMPEG();
  struct Case {
    const char* what;
    // An empty recipe stands for the fixture's defaults; the first case shows what they measure
    // as: 320x180 at 25 fps with sound.
    MediaRecipe recipe;
    int width, height;
    double fps;
    bool has_audio;
  };
  // The expected sizes are those of the picture as shown. Pixels 4:3 wide stretch the stored
  // width, so 480x360 becomes 480 * 4 / 3 = 640 by 360; a quarter turn then swaps the sides to
  // 360x640. Turning before stretching would widen the wrong side.
  const Case cases[] = {
      {"landscape with sound", {}, 320, 180, 25.0, true},
      {"portrait stored sideways with a rotation marker", {.rotate = 270}, 180, 320, 25.0, true},
      {"audio stream before the video stream", {.audio_first = true}, 320, 180, 25.0, true},
      {"silent", {.audio = false}, 320, 180, 25.0, false},
      {"NTSC rate", {.rate = "30000/1001", .audio = false}, 320, 180, 30000.0 / 1001.0, false},
      {"pixels 4:3 wide: shown 640x360", {.width = 480, .height = 360, .sar = "4/3"}, 640, 360, 25.0, true},
      {"the same stored sideways", {.width = 480, .height = 360, .rotate = 90, .sar = "4/3"}, 360, 640, 25.0, true},
  };
  // Looked up once and handed to each probe in the loop; the lookup that probe does by itself is
  // compared after the loop.
  const std::string ffprobe = find_binaries().second;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = media(c.recipe);
    const Source s = probe(file, ffprobe);
    EXPECT_EQ(s.path(), file);
    EXPECT_EQ(s.size(), std::make_pair(c.width, c.height));
    // Nearly exact on purpose: the NTSC rate must come from dividing 30000 by 1001, and a rounded
    // 29.97 would fail.
    EXPECT_DOUBLE_EQ(s.fps(), c.fps);
    EXPECT_EQ(s.has_audio(), c.has_audio);
    // Encoded streams end on whole frames and audio packets, so the length is only near the two
    // seconds asked for.
    EXPECT_NEAR(s.duration(), 2.0, 0.1);
  }
  // Without a program path, ffprobe is looked up.
  EXPECT_EQ(probe(media({})), probe(media({}), ffprobe));
}

TEST(Probe, FilesThatAreNoVideoFailWithTheirNameAndFfprobesWords) {
  REQUIRE_FFMPEG();
  TempDir dir;
  fixtures::write_file(dir / "notes.mp4", "hello, this is text\n");
  fixtures::write_file(dir / "empty.mp4");
  fs::copy_file(media({.video = false, .ext = "m4a"}), dir / "song.m4a");
  // The same song with a cover picture attached: a one-frame video stream marked as such.
  const fs::path cover = dir / "cover.png";
  fixtures::run_ffmpeg({"-f", "lavfi", "-i", "color=c=red:size=300x300", "-frames:v", "1", ffmpeg_path_arg(cover)});
  // Both inputs are mapped and copied without encoding. The song brings no video, so the picture
  // is the output's first video stream, v:0, and that is where the attached_pic mark goes.
  fixtures::run_ffmpeg({"-i", ffmpeg_path_arg(dir / "song.m4a"), "-i", ffmpeg_path_arg(cover), "-map", "0", "-map", "1",
                        "-c", "copy", "-disposition:v:0", "attached_pic", ffmpeg_path_arg(dir / "with cover.m4a")});
  fs::create_directory(dir / "folder.mp4");
  // A recording cut off before its index was written (the index of an MP4 comes last).
  fs::copy_file(media({.seconds = 2}), dir / "cut.mp4");
  // Half the length keeps the start of the file and loses its end, where the index lies; ffprobe
  // then reports the missing moov atom that the case below expects.
  fs::resize_file(dir / "cut.mp4", fs::file_size(dir / "cut.mp4") / 2);
  struct Case {
    std::string file;
    std::string first_line;
    std::string ffprobe_says;  // on the second line; empty: no second line
  };
  // A vector that can grow, because the pipe case is added further down on POSIX systems only.
  std::vector<Case> cases = {
      {"notes.mp4", "notes.mp4: not readable as video", "Invalid data found when processing input"},
      {"empty.mp4", "empty.mp4: not readable as video", "Invalid data found when processing input"},
      {"cut.mp4", "cut.mp4: not readable as video", "the file is incomplete or damaged (moov atom not found)"},
      {"gone.mp4", "gone.mp4: not readable as video", "No such file or directory"},
#ifdef _WIN32
      {"folder.mp4", "folder.mp4: not readable as video", "Permission denied"},
#else
      {"folder.mp4", "folder.mp4: not readable as video", "Is a directory"},
#endif
      {"song.m4a", "song.m4a: contains no video stream", ""},
      {"with cover.m4a", "with cover.m4a: contains no video stream", ""},
  };
#ifndef _WIN32
  // Stops the test if the pipe cannot be made, since the case added next would then be about a
  // missing file, just like gone.mp4.
  ASSERT_EQ(::mkfifo((dir / "pipe.mp4").c_str(), 0600), 0);  // no writer: ffprobe would wait for ever
  cases.push_back({"pipe.mp4", "pipe.mp4: not readable as video", "pipe.mp4: not a regular file"});
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string message, reason;
    try {
      // Only RenderFailed is caught. Another exception type leaves the loop and fails the test, so
      // the type is checked along with the text.
      probe(dir / c.file);
      ADD_FAILURE() << "measured";
    } catch (const RenderFailed& e) {
      message = e.what();
      reason = e.reason();
    }
    // With nothing to quote from ffprobe, the message is a single line and the reason is that same
    // line, file name included.
    if (c.ffprobe_says.empty()) {
      EXPECT_EQ(message, c.first_line);
      EXPECT_EQ(reason, message);
    } else {
      // Has to stop the test on a mismatch: if the message were just the first line, the substr
      // below would start past its end and throw std::out_of_range.
      ASSERT_THAT(message, StartsWith(c.first_line + "\n"));
      const std::string rest = message.substr(c.first_line.size() + 1);
      EXPECT_THAT(rest, HasSubstr(c.ffprobe_says));
      // Equal to its own trimmed form, so no blank or line end is left at either end of ffprobe's
      // words.
      EXPECT_EQ(rest, num::trim(rest));
      EXPECT_THAT(rest, testing::Not(HasSubstr(" @ 0x")));
      EXPECT_EQ(reason, rest);  // why, for a list that names the files itself
    }
  }
}

TEST(Probe, AwkwardFileNamesAreReadAsFiles) {
  REQUIRE_FFMPEG();
  TempDir dir;
  const fs::path clip = media({});
#ifdef _WIN32
  // Windows allows no " : < > | ? * in a name; what it allows may still mean something
  // to a command line or to FFmpeg.
  const std::vector<std::string> names = {"with space.mp4", "it's (1) [x] {y}.mp4", "naïve ünïcode 日本.mp4",
                                          "-dash.mp4", "%PATH% a&b^c.mp4", "-"};
  const std::vector<std::string> gone = {"-gone.mp4"};
#else
  // Several of these mean something else to FFmpeg when given bare: "-dash.mp4" an option,
  // "take:2.mp4" and "pipe:0" a protocol, "-" standard input. Copies of a real clip lie under
  // these names, so the size checked below shows that the file itself was read.
  const std::vector<std::string> names = {
      "with space.mp4", "it's \"quoted\".mp4", "naïve ünïcode 日本.mp4", "-dash.mp4", "take:2.mp4", "pipe:0", "-"};
  const std::vector<std::string> gone = {"-gone.mp4", "gone:1.mp4"};
#endif
  for (const auto& name : names) fs::copy_file(clip, dir / name);
  // Makes the bare names resolve inside the temporary folder, so each file can be probed by its
  // relative path as well. Declared after dir, it is destroyed before it.
  const ScopedCwd here(dir.path());
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    for (const fs::path& path : {fs::path(name), dir / name}) {
      const Source s = probe(path);
      EXPECT_EQ(s.path(), path);  // kept as given
      EXPECT_EQ(s.size(), std::make_pair(320, 180));
      EXPECT_TRUE(s.has_audio());
    }
  }
  // The message has to begin with the bare name, so the "./" put before such a name for ffprobe
  // must not show there.
  for (const std::string& name : gone) {
    SCOPED_TRACE(name);
    const std::string message = message_of([&] { probe(name); });
    EXPECT_THAT(message, StartsWith(name + ": not readable as video\n"));
    EXPECT_THAT(message, HasSubstr("No such file or directory"));
  }
}

// A stand-in ffprobe (the test child program) that records its arguments and answers
// with a fixed report.
struct FakeProbe {
  // Declared first because the initializers of the two paths below use it.
  TempDir dir;
  fs::path program = dir / ("ffprobe" + fixtures::exe_suffix());
  fs::path args_file = dir / "args";

  // Report and error text go through files, so line ends, quotes and bytes such as \xFF need no
  // escaping. Each call replaces the previous answer, which lets one FakeProbe serve a whole table
  // of cases.
  void answer(const std::string& report, int status = 0, const std::string& error = "") {
    fixtures::write_file(dir / "report", report);
    fixtures::write_file(dir / "error", error);
    fixtures::fake_program(dir / "ffprobe", {"args-to=" + args_file.string(), "out-file=" + (dir / "report").string(),
                                                       "err-file=" + (dir / "error").string(),
                                                       "exit=" + std::to_string(status)});
  }
  // The arguments of the latest run, one to a line. Before any run there is no file to read and
  // the result is empty.
  std::string args() const {
    std::ifstream in(args_file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST(Probe, RunsFfprobeWithTheFileAsAnArgumentOfItsOwn) {
  FakeProbe fake;
  // Only the arguments matter here, but the report still needs a video stream: without one, probe
  // would throw before they are compared.
  fake.answer(R"({"streams":[{"codec_type":"video","width":1,"height":1}]})");
  probe("-x.mp4", fake.program.string());
  EXPECT_EQ(fake.args(), "-v\nerror\n-print_format\njson\n-show_format\n-show_streams\n./-x.mp4\n");
  probe("/abs/clip.mp4", fake.program.string());
  EXPECT_EQ(fake.args(), "-v\nerror\n-print_format\njson\n-show_format\n-show_streams\n/abs/clip.mp4\n");
}

TEST(Probe, ReadsTheReport) {
  struct Case {
    const char* what;
    // The number of braces matters: nlohmann::json turns a list made up only of pairs that start
    // with a string into an object, and other lists into arrays. So {{"rotation", -90}} is an
    // object, and one more pair of braces makes it an array holding that object, the form
    // side_data_list has.
    json report;
    int width, height;
    // The container's duration is used if it is above zero, then the stream's under the same
    // condition, and otherwise 0, which stands for not known. So "0.000" in the container gives
    // way to the stream's 3, while 9.25 wins over 12.5.
    double duration;
    bool has_audio;
  };
  const json v = {{"codec_type", "video"}, {"width", 1920}, {"height", 1080}};
  // Starts from a copy of v and lets the given keys replace or extend it, so a case names only
  // what differs from a plain 1920x1080 stream.
  auto video = [&](json extra) {
    json s = v;
    s.update(extra);
    return s;
  };
  const json audio = {{"codec_type", "audio"}};
  // Pixel shape is applied before the turn: 720 * 8 / 9 = 640, and 1440 * 4 / 3 = 1920 by 1080
  // turns into 1080x1920. A side that is missing, negative or too large becomes 0 on its own:
  // 2000000000 * 100 does not fit a 32-bit int and must give width 0, while the height stays 1080.
  // Of two video streams the first counts, unless it is marked as an attached picture.
  const Case cases[] = {
      {"phone clip, side data -90", {{"streams", {video({{"side_data_list", {{{"rotation", -90}}}}})}}}, 1080, 1920, 0, false},
      {"side data 180", {{"streams", {video({{"side_data_list", {{{"rotation", 180}}}}})}}}, 1920, 1080, 0, false},
      {"tag only", {{"streams", {video({{"tags", {{"rotate", "90"}}}})}}}, 1080, 1920, 0, false},
      {"side data wins over the tag",
       {{"streams", {video({{"side_data_list", {{{"rotation", 180}}}}, {"tags", {{"rotate", "90"}}}})}}},
       1920, 1080, 0, false},
      {"stream duration when the container has none",
       {{"streams", {video({{"duration", "12.5"}})}}, {"format", json::object()}}, 1920, 1080, 12.5, false},
      {"container duration first", {{"streams", {video({{"duration", "12.5"}})}}, {"format", {{"duration", "9.25"}}}},
       1920, 1080, 9.25, false},
      {"container duration 0", {{"streams", {video({{"duration", "3"}})}}, {"format", {{"duration", "0.000"}}}},
       1920, 1080, 3, false},
      {"no duration at all", {{"streams", {v}}}, 1920, 1080, 0, false},
      {"no size", {{"streams", {{{"codec_type", "video"}}}}}, 0, 0, 0, false},
      {"narrow pixels", {{"streams", {video({{"width", 720}, {"height", 480}, {"sample_aspect_ratio", "8:9"}})}}},
       640, 480, 0, false},
      {"wide pixels stored sideways",
       {{"streams", {video({{"width", 1440}, {"height", 1080}, {"sample_aspect_ratio", "4:3"},
                            {"side_data_list", {{{"rotation", -90}}}}})}}},
       1080, 1920, 0, false},
      {"unknown, missing or odd pixel shapes count as square",
       {{"streams", {video({{"sample_aspect_ratio", "0:1"}})}}}, 1920, 1080, 0, false},
      {"N/A", {{"streams", {video({{"sample_aspect_ratio", "N/A"}})}}}, 1920, 1080, 0, false},
      {"1:0", {{"streams", {video({{"sample_aspect_ratio", "1:0"}})}}}, 1920, 1080, 0, false},
      {"audio listed first, two video streams",
       {{"streams", {audio, v, video({{"width", 640}, {"height", 480}})}}}, 1920, 1080, 0, true},
      {"audio listed last", {{"streams", {v, {{"codec_type", "data"}}, audio}}}, 1920, 1080, 0, true},
      {"sizes no picture has are not known",
       {{"streams", {video({{"width", -320}, {"height", 100001}})}}}, 0, 0, 0, false},
      {"wide pixels past any picture's width",
       {{"streams", {video({{"width", 2000000000}, {"sample_aspect_ratio", "100:1"}})}}}, 0, 1080, 0, false},
      {"durations below zero are not known",
       {{"streams", {video({{"duration", "-4"}})}}, {"format", {{"duration", "-3"}}}}, 1920, 1080, 0, false},
      {"a cover picture before the film",
       {{"streams", {video({{"width", 300}, {"height", 300}, {"disposition", {{"attached_pic", 1}}}}),
                     video({{"disposition", {{"attached_pic", 0}}}}), audio}}},
       1920, 1080, 0, true},
  };
  FakeProbe fake;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake.answer(c.report.dump());
    // This test makes no clip.mp4. The path must still reach the program, so probe may refuse a
    // pipe itself but has to leave a missing file to ffprobe.
    const Source s = probe("clip.mp4", fake.program.string());
    EXPECT_EQ(s.size(), std::make_pair(c.width, c.height));
    EXPECT_DOUBLE_EQ(s.duration(), c.duration);
    EXPECT_EQ(s.has_audio(), c.has_audio);
    // None of the reports carries a frame rate, so each of them ends at the fallback of 30.
    EXPECT_EQ(s.fps(), 30.0);
  }
}

TEST(Probe, FailuresOfTheProgramOrItsReport) {
  FakeProbe fake;
  const std::string program = fake.program.string();
  struct Case {
    const char* what;
    std::string report;
    int status;
    std::string error;
    std::string message;  // exact, or a prefix when it ends in "..."
  };
  // The exit status is judged first: status 1 means "not readable" even though "{}" is valid JSON.
  // With status 0, a missing video stream and a report that cannot be read have messages of their
  // own. A byte that is not UTF-8, such as \xFF, comes out as U+FFFD, the bytes EF BF BD. A
  // missing width is merely unknown, as in ReadsTheReport, but one that is present and no number
  // is an error.
  const Case cases[] = {
      {"failed, error text stripped", "{}", 1, "\n  clip.mp4: Invalid data \xFF\n\n", "clip.mp4: not readable as video\nclip.mp4: Invalid data \xEF\xBF\xBD"},
      {"failed without a word", "", 2, "", "clip.mp4: not readable as video\n"},
      {"no output", "", 0, "", "clip.mp4: contains no video stream"},
      {"no streams", "{\"format\":{}}", 0, "", "clip.mp4: contains no video stream"},
      {"audio only", "{\"streams\":[{\"codec_type\":\"audio\"}]}", 0, "", "clip.mp4: contains no video stream"},
      {"not JSON", "Segmentation fault", 0, "", "clip.mp4: ffprobe's report cannot be read: ..."},
      {"a width that is no number", "{\"streams\":[{\"codec_type\":\"video\",\"width\":\"wide\"}]}", 0, "",
       "clip.mp4: ffprobe's report cannot be read: ffprobe reported width as \"wide\", which is not a number"},
      {"a duration that is no number", "{\"streams\":[{\"codec_type\":\"video\"}],\"format\":{\"duration\":\"N/A\"}}", 0, "",
       "clip.mp4: ffprobe's report cannot be read: ffprobe reported duration as \"N/A\", which is not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake.answer(c.report, c.status, c.error);
    // Probed with a folder in front, while the expected messages name only clip.mp4.
    const std::string message = message_of([&] { probe("dir/clip.mp4", program); });
    // The length check keeps size() - 3 from wrapping round on a short message. The prefix form is
    // for the case where the JSON parser's own wording follows.
    if (c.message.size() > 3 && c.message.substr(c.message.size() - 3) == "...") {
      EXPECT_THAT(message, StartsWith(c.message.substr(0, c.message.size() - 3)));
    } else {
      EXPECT_EQ(message, c.message);
    }
  }
  // A program that cannot be started is a different failure from a file that cannot be read, so it
  // keeps its own exception type.
  EXPECT_THROW(probe("clip.mp4", (fake.dir / "no-ffprobe").string()), proc::StartError);
}

TEST(Probe, WithoutFfprobeAnywhereFFmpegIsMissing) {
  REQUIRE_FFMPEG();
  const fs::path file = media({});  // made first, while FFmpeg can be found
  TempDir dir;
  // An empty search path and folders with nothing in them leave the lookup without a hit. It also
  // looks in the test program's own folder and in bin below it, so this test relies on no
  // ffmpeg.exe lying there.
  const ScopedEnv path("PATH", "");
  const ScopedEnv home("HOME", dir.path().string());
  const ScopedEnv files("ProgramFiles", dir.path().string());
  const ScopedEnv data("ProgramData", dir.path().string());
  EXPECT_THROW(probe(file), FFmpegMissing);
}

TEST(Rotation, WholeDegreesFromSideDataOrTag) {
  struct Case {
    json video;
    int degrees;
  };
  auto side = [](json rotation) { return json{{"side_data_list", {{{"rotation", rotation}}}}}; };
  auto tag = [](json rotate) { return json{{"tags", {{"rotate", rotate}}}}; };
  // The sign is dropped, full turns are taken off and the fraction is cut, not rounded: 450 gives
  // 90 and -89.9 gives 89. The first side data entry that has a rotation decides, even if it is 0;
  // the tag counts only when there is none.
  const Case cases[] = {
      {side(-90), 90},
      {side(-270), 270},
      {side(450), 90},
      {side(-89.9), 89},
      {side(180), 180},
      {side(360), 0},
      {side(0), 0},
      {tag("270"), 270},
      {tag("90"), 90},
      {tag("-90.5"), 90},
      {tag(""), 0},
      {json::object(), 0},
      {{{"side_data_list", {{{"side_data_type", "Display Matrix"}}, {{"rotation", 90}}}}}, 90},
      {{{"side_data_list", json::array()}, {"tags", {{"rotate", "90"}}}}, 90},
      {{{"side_data_list", {{{"rotation", 180}}}}, {"tags", {{"rotate", "90"}}}}, 180},
      {{{"side_data_list", {{{"rotation", 0}}}}, {"tags", {{"rotate", "90"}}}}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(_rotation(c.video), c.degrees) << c.video.dump();
  // An empty tag counts as 0, but a text that is no number is an error rather than a silent 0.
  EXPECT_THROW(_rotation(tag("sideways")), std::runtime_error);
}

// The turn that shows the picture upright, clockwise: the display matrix counts
// counterclockwise, the old tag clockwise; only quarter turns count.
TEST(Rotation, TheTurnThatShowsItUpright) {
  auto side = [](json rotation) { return json{{"side_data_list", {{{"rotation", rotation}}}}}; };
  auto tag = [](json rotate) { return json{{"tags", {{"rotate", rotate}}}}; };
  // Side data is negated and brought into 0 to 359, so 90 becomes 270 and 450, which is 90 after a
  // full turn, also 270; the tag is taken as it stands. Unlike in _rotation, -89.6 counts as a
  // full quarter turn, while 45 is none and gives 0.
  const std::pair<json, int> cases[] = {
      {side(-90), 90},  {side(90), 270}, {side(180), 180}, {side(-180), 180}, {side(270), 90},
      {side(450), 270}, {side(0), 0},    {side(45), 0},    {side(-89.6), 90}, {tag("90"), 90},
      {tag("270"), 270}, {json::object(), 0},
      {{{"side_data_list", {{{"rotation", 90}}}}, {"tags", {{"rotate", "90"}}}}, 270},
  };
  for (const auto& [video, turn] : cases) EXPECT_EQ(_turn(video), turn) << video.dump();
}

TEST(FrameRate, AverageFirstWithinZeroToOneThousand) {
  struct Case {
    json video;
    double fps;
  };
  // A null pointer leaves the key out altogether, which is a different input from an empty string.
  auto rates = [](const char* avg, const char* r) {
    json v = json::object();
    if (avg) v["avg_frame_rate"] = avg;
    if (r) v["r_frame_rate"] = r;
    return v;
  };
  // A rate counts only as two positive numbers around a single slash with a quotient of at most
  // 1000; "25" and "24/1/2" do not. If the average fails, r_frame_rate is held to the same rule,
  // and after that comes 30. So "0/0" with "90000/1" ends at 30, and "x/1" with "50/2" gives 25.
  const Case cases[] = {
      {rates("25/1", "50/1"), 25.0},
      {rates("0/0", "30000/1001"), 30000.0 / 1001.0},
      {rates("0/0", "90000/1"), 30.0},
      {rates("1000/1", nullptr), 1000.0},
      {rates("1001/1", nullptr), 30.0},
      {rates("25", nullptr), 30.0},
      {rates("25", "24/1"), 24.0},
      {rates("x/1", "50/2"), 25.0},
      {rates("-25/1", nullptr), 30.0},
      {rates("25/-1", nullptr), 30.0},
      {rates("1/0", nullptr), 30.0},
      {rates("24/1/2", nullptr), 30.0},
      {rates("", ""), 30.0},
      {rates(nullptr, nullptr), 30.0},
      {rates("24000/1001", "24/1"), 24000.0 / 1001.0},
  };
  // Compared exactly, so the quotient has to be a plain double division like the one in the table.
  for (const auto& c : cases) EXPECT_EQ(_fps(c.video), c.fps) << c.video.dump();
}

}  // namespace
}  // namespace tavrin
