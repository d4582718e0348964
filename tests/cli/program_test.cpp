// tavrin-cli itself, run as a child process on small generated footage.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/numtext.hpp"
#include "base/random.hpp"
#include "cli/report.hpp"
#include "ffmpeg/locate.hpp"
#include "support/media.hpp"
#include "support/programs.hpp"
#include "sys/process.hpp"
#include "tavrin/engine.hpp"

namespace tavrin::cli {
namespace {

namespace fs = std::filesystem;
using fixtures::TempDir;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

proc::Finished run_cli(const std::vector<std::string>& args) {
  std::vector<std::string> full{fixtures::cli_program()};
  full.insert(full.end(), args.begin(), args.end());
  return fixtures::run_text_program(full);
}

// Three small files in a folder of their own (the default output goes beside them):
// a (2 s) and b (3 s) with sound, c (4 s, portrait) without.
class CliProgram : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FFMPEG();
    fs::copy_file(fixtures::media({.seconds = 2}), a);
    fs::copy_file(fixtures::media({.seconds = 3}), b);
    fs::copy_file(fixtures::media({.seconds = 4, .width = 240, .height = 320, .audio = false}), c);
  }
  std::string path(const fs::path& p) const { return p.string(); }

  TempDir dir;
  const fs::path a = dir / "a.mp4";
  const fs::path b = dir / "b clip.mp4";
  const fs::path c = dir / "c.mp4";
};

Plan plan_from_json(const nlohmann::json& j) {
  std::vector<Source> sources;
  for (const auto& s : j.at("sources"))
    sources.emplace_back(s.at("path").get<std::string>(), s.at("duration").get<double>(), s.at("width").get<int>(),
                         s.at("height").get<int>(), s.at("fps").get<double>(), s.at("has_audio").get<bool>());
  Plan clips;
  for (const auto& c : j.at("clips"))
    clips.emplace_back(sources.at(c.at("source").get<std::size_t>()), c.at("start").get<double>(),
                       c.at("duration").get<double>());
  return clips;
}

// The plan the command line prints is the planner's plan for the same files, the
// lengths as the window reads them and the seed as the window reads it; its JSON holds
// every measurement and number needed to rebuild it exactly.
TEST_F(CliProgram, PlanIsThePlannersPlanAndItsJsonRoundTrips) {
  struct Case {
    std::string total, clip, seed;
    bool shuffle;
  };
  const std::vector<Case> cases = {
      {"7", "1.5", "abc", true},
      {" 6 ", "2", " 042 ", false},
      {"4_0e-1", ".75", "123456789012345678901234567890", true},
      {"5", "1", "beach-v3", true},
  };
  const std::vector<Source> sources{probe(a), probe(b), probe(c)};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.total + " / " + k.clip + " / " + k.seed);
    std::vector<std::string> args{path(a), path(b), path(c), "--dry-run", "--total", k.total, "--clip", k.clip,
                                  "--seed",  k.seed,   "--no-pauses"};
    if (!k.shuffle) args.push_back("--no-shuffle");
    const Plan expected = plan::build(sources, num::parse_number(k.total).value(), num::parse_number(k.clip).value(),
                                      Seed::from_text(k.seed), k.shuffle);

    args.push_back("--json");
    const proc::Finished json_run = run_cli(args);
    ASSERT_EQ(json_run.exit_code(), 0) << json_run.err;
    const nlohmann::json j = nlohmann::json::parse(json_run.out);
    EXPECT_EQ(plan_from_json(j), expected);
    EXPECT_EQ(j["settings"]["seed"], k.seed);
    EXPECT_EQ(j["settings"]["total"], num::parse_number(k.total).value());
    EXPECT_EQ(j["settings"]["shuffle"], k.shuffle);
    EXPECT_EQ(j["settings"]["output"], path(dir / "montage.mp4"));
    EXPECT_FALSE(fs::exists(dir / "montage.mp4"));  // a dry run writes nothing

    // The same plan as a table, then the window's plan line.
    args.pop_back();
    const proc::Finished text_run = run_cli(args);
    ASSERT_EQ(text_run.exit_code(), 0) << text_run.err;
    const std::string line = plan::summarise(expected, sources, num::parse_number(k.clip).value()) +
                             "  \u00b7  320\u00d7180 at 25 fps";
    EXPECT_EQ(text_run.out, plan_table(expected) + "\n" + line + "\n");
    EXPECT_EQ(j["summary"], line);
  }
}

TEST_F(CliProgram, FilesAreTakenOnceEach) {
  const fixtures::ScopedCwd cwd(dir.path());
  const proc::Finished run = run_cli({"a.mp4", path(a), "./x/../a.mp4", "--dry-run", "--json", "--total", "2",
                                      "--clip", "1"});
  ASSERT_EQ(run.exit_code(), 0) << run.err;
  const nlohmann::json j = nlohmann::json::parse(run.out);
  ASSERT_EQ(j["sources"].size(), 1u);
  EXPECT_EQ(j["sources"][0]["path"], path(a));
}

// A folder brings its video files in the order of their names, so a seed gives the plan
// of those files named one by one; the montage saved there, a montage being encoded and
// what is no video stay out. A folder with no video files is listed as skipped.
TEST_F(CliProgram, AFolderBringsItsVideoFiles) {
  fixtures::write_file(dir / "notes.txt", "not a video");
  fixtures::write_file(dir / ".montage.mp4.ab12cd34.partial", "part of a montage");
  fs::copy_file(a, dir / "montage.mp4");
  const auto plan = [&](std::vector<std::string> files) {
    files.insert(files.end(), {"--dry-run", "--json", "--seed", "f", "--total", "3", "--clip", "1", "--no-pauses"});
    return run_cli(files);
  };
  const proc::Finished by_folder = plan({path(dir.path())});
  ASSERT_EQ(by_folder.exit_code(), 0) << by_folder.err;
  EXPECT_EQ(by_folder.err, "tavrin-cli: Left out " + path(dir / "montage.mp4") + ": tavrin writes its montage there.\n");
  const proc::Finished by_name = plan({path(a), path(b), path(c)});
  ASSERT_EQ(by_name.exit_code(), 0) << by_name.err;
  EXPECT_EQ(by_folder.out, by_name.out);
  EXPECT_EQ(nlohmann::json::parse(by_folder.out)["sources"].size(), 3u);

  // Named with -o, the montage is left out wherever it is; the folder's montage.mp4 is
  // then footage like any other file.
  const proc::Finished named = plan({path(dir.path()), "-o", path(b)});
  ASSERT_EQ(named.exit_code(), 0) << named.err;
  EXPECT_EQ(named.err, "tavrin-cli: Left out " + path(b) + ": tavrin writes its montage there.\n");
  const nlohmann::json j = nlohmann::json::parse(named.out);
  std::vector<std::string> sources;
  for (const auto& source : j["sources"]) sources.push_back(source["name"]);
  EXPECT_EQ(sources, (std::vector<std::string>{"a.mp4", "c.mp4", "montage.mp4"}));

  fs::create_directory(dir / "empty");
  const proc::Finished empty = plan({path(dir / "empty"), path(c)});
  EXPECT_EQ(empty.exit_code(), 4) << empty.err;
  EXPECT_EQ(empty.err, "tavrin-cli: Some files were skipped:\nempty: the folder holds no video files\n");
  EXPECT_EQ(nlohmann::json::parse(empty.out)["sources"].size(), 1u);
}

struct Probed {
  int width = 0, height = 0;
  bool audio = false;
  double duration = 0;
};

Probed ffprobe(const fs::path& file) {
  const proc::Finished run = proc::run({find_binaries().second, "-v", "error", "-print_format", "json", "-show_format",
                                        "-show_streams", file.string()});
  EXPECT_EQ(run.exit_code(), 0) << run.err;
  const nlohmann::json j = nlohmann::json::parse(run.out);
  Probed p;
  for (const auto& s : j["streams"]) {
    if (s["codec_type"] == "video") {
      EXPECT_EQ(s["codec_name"], "h264");
      p.width = s["width"];
      p.height = s["height"];
    } else if (s["codec_type"] == "audio") {
      EXPECT_EQ(s["codec_name"], "aac");
      p.audio = true;
    }
  }
  p.duration = num::parse_number(j["format"]["duration"].get<std::string>()).value_or(0);
  return p;
}

// A landscape and a portrait file of the same area, one clip each: the montage has the
// shape and rate that the plan line tells, whichever file the seed puts first.
TEST_F(CliProgram, TheMontageHasTheShapeThePlanLineTells) {
  const fs::path land = dir / "land.mp4";
  const fs::path portrait = dir / "portrait.mp4";
  fs::copy_file(fixtures::media({.seconds = 2, .audio = false}), land);
  fs::copy_file(fixtures::media({.seconds = 2, .width = 180, .height = 320, .rate = "30", .audio = false}), portrait);
  for (const char* seed : {"1", "2", "3", "4", "5", "6"}) {
    SCOPED_TRACE(seed);
    const fs::path out = dir / (std::string("m") + seed + ".mp4");
    const proc::Finished run =
        run_cli({path(land), path(portrait), "--total", "2", "--clip", "1", "--seed", seed, "-o", path(out)});
    ASSERT_EQ(run.exit_code(), 0) << run.err;
    const Source montage = probe(out);
    EXPECT_THAT(run.out, HasSubstr("  \u00b7  " + std::to_string(montage.width()) + "\u00d7" +
                                   std::to_string(montage.height()) + " at " + num::general(montage.fps(), 6) +
                                   " fps\n"));
    EXPECT_EQ(montage.size(), std::make_pair(320, 180)) << "the first listed of the tied shapes";
  }
}

TEST_F(CliProgram, RendersTheMontage) {
  struct Case {
    std::vector<std::string> options;
    Probed expected;
  };
  const std::vector<Case> cases = {
      {{}, {320, 180, true, 2.0}},
      {{"--mute", "--size", "720p", "--fit", "pad", "--quality", "small"}, {1280, 720, false, 2.0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::PrintToString(k.options));
    const fs::path output = dir / "out" / "m.mp4";  // the folder is made
    std::vector<std::string> args{path(a), path(b), path(c), "--total", "2", "--clip", "1", "--seed", "9",
                                  "-o",    path(output), "--yes"};
    args.insert(args.end(), k.options.begin(), k.options.end());
    const proc::Finished run = run_cli(args);
    ASSERT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_THAT(run.out, StartsWith("2 clips from "));
    EXPECT_THAT(run.err, HasSubstr("Encoding\u2026 100%"));
    EXPECT_THAT(run.err, EndsWith("Wrote " + path(output) + ".\n"));
    const Probed got = ffprobe(output);
    EXPECT_EQ(got.width, k.expected.width);
    EXPECT_EQ(got.height, k.expected.height);
    EXPECT_EQ(got.audio, k.expected.audio);
    EXPECT_NEAR(got.duration, k.expected.duration, 0.15);
  }
}

TEST_F(CliProgram, EachFailureHasItsMessageAndStatus) {
  fixtures::write_file(dir / "notes.txt", "not a video");
  fs::create_directory(dir / "folder.mp4");
  TempDir no_ffmpeg;
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int code;
    std::string message;  // the whole of standard error, or (with `part`) a part of it
    bool part = false;
    bool without_ffmpeg = false;
  };
  const std::string hint = "\n\n" + INSTALL_HINT + "\n\nThen reopen your terminal so PATH picks it up.\n";
  const std::vector<Case> cases = {
      {"bad value", {path(a), "--fit", "wide"}, 2, "tavrin-cli: --fit: wide not in {crop,pad}", true},
      {"not a length", {path(a), "--clip", "five"}, 2, "tavrin-cli: Lengths must be numbers: --clip \"five\"", true},
      {"no length", {path(a), "--total", "0"}, 2, "tavrin-cli: Lengths must be greater than zero: --total \"0\"", true},
      {"no file", {"--total", "10"}, 2, "FILE is required", true},
      {"no ffmpeg", {path(a)}, 3, "tavrin-cli: FFmpeg was not found." + hint, false, true},
      {"none readable", {path(dir / "notes.txt")}, 4, "\ntavrin-cli: None of the files can be read.\n", true},
      {"too many clips",
       {path(a), "--total", "100", "--clip", "1", "--no-pauses"},
       5,
       "tavrin-cli: 100 clips of 1s are needed, but these sources hold only 2 without repeating footage (2s of "
       "usable material).\n\nAll the footage together is 2s, less than the 1m 40s total: reduce the total or add "
       "sources.\n"},
      {"too short",
       {path(a), path(b), "--clip", "5", "--no-pauses"},
       5,
       "tavrin-cli: Every source is shorter than the 5s clip length. The longest is 3s.\n"},
      {"nothing to cut", {path(a), "--total", "0.005", "--clip", "1", "--no-pauses"}, 5,
       "tavrin-cli: Nothing to render yet.\n"},
      {"output is a source", {path(a), path(b), "-o", path(b), "--yes"}, 7,
       "tavrin-cli: The output cannot be one of the source files.\n"},
      {"output exists", {path(a), "-o", path(dir / "notes.txt")}, 7,
       "tavrin-cli: notes.txt already exists. Use --yes to replace it.\n"},
      {"output is a folder", {path(a), "--total", "1", "--clip", "1", "-o", path(dir / "folder.mp4"), "--yes"}, 7,
       "tavrin-cli: folder.mp4 is a folder. Give the montage a file name, such as " +
           path(fs::path("folder.mp4") / "montage.mp4") + ".\n"},
      {"render fails", {path(a), "--total", "1", "--clip", "1", "-o", path(dir / "notes.txt" / "m.mp4"), "--yes"}, 6,
       "tavrin-cli: Render failed.\n", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::optional<fixtures::ScopedEnv> path_env;
    std::optional<fixtures::ScopedEnv> home_env;
    if (k.without_ffmpeg) {
      path_env.emplace("PATH", no_ffmpeg.path().string());
      home_env.emplace("HOME", no_ffmpeg.path().string());
    }
    const proc::Finished run = run_cli(k.args);
    EXPECT_EQ(run.exit_code(), k.code) << run.err;
    if (k.part) {
      EXPECT_THAT(run.err, HasSubstr(k.message));
    } else {
      EXPECT_EQ(run.err, k.message);
    }
    if (k.code == 6) {
      EXPECT_THAT(run.err, HasSubstr("notes.txt"));  // the system's own words follow
    }
  }
  EXPECT_FALSE(fs::exists(dir / "montage.mp4"));
}

// A run's cut saved with --save-cut comes back with --cut as the very same clips; the
// output settings can be changed for it, the moments cannot.
TEST_F(CliProgram, ASavedCutComesBackAsTheSameClips) {
  const fs::path cut = dir / "trip.tavrin";
  const proc::Finished planned = run_cli({path(a), path(b), path(c), "--total", "6", "--clip", "1.25", "--seed", "s",
                                          "--pauses", "--dry-run", "--json", "--save-cut", path(cut)});
  ASSERT_EQ(planned.exit_code(), 0) << planned.err;
  EXPECT_THAT(planned.err, HasSubstr("Saved the cut to " + path(cut) + ".\n"));
  const nlohmann::json first = nlohmann::json::parse(planned.out);
  // Stored beside the footage: relative names.
  const nlohmann::json stored = nlohmann::json::parse(fixtures::read_file(cut));
  EXPECT_EQ(stored["sources"][1]["path"], "b clip.mp4");
  EXPECT_EQ(stored["cut"]["seed"], "s");

  const proc::Finished again = run_cli({"--cut", path(cut), "--dry-run", "--json"});
  ASSERT_EQ(again.exit_code(), 0) << again.err;
  const nlohmann::json second = nlohmann::json::parse(again.out);
  EXPECT_EQ(plan_from_json(second), plan_from_json(first));
  EXPECT_EQ(second["settings"], first["settings"]);
  EXPECT_EQ(second["summary"], first["summary"]);

  const proc::Finished vertical = run_cli({"--cut", path(cut), "--dry-run", "--json", "--size", "vertical", "--fit",
                                           "pad", "--quality", "small", "--mute", "-o", path(dir / "v.mp4")});
  ASSERT_EQ(vertical.exit_code(), 0) << vertical.err;
  const nlohmann::json third = nlohmann::json::parse(vertical.out);
  EXPECT_EQ(plan_from_json(third), plan_from_json(first));
  EXPECT_EQ(third["settings"]["size"], "vertical");
  EXPECT_EQ(third["settings"]["fit"], "pad");
  EXPECT_EQ(third["settings"]["quality"], "small");
  EXPECT_EQ(third["settings"]["mute"], true);
  EXPECT_EQ(third["settings"]["output"], path(dir / "v.mp4"));
  EXPECT_THAT(third["summary"].get<std::string>(), EndsWith("1080\u00d71920 at 25 fps"));

  // Saving over a cut needs --yes, unless it is the cut being read; a saved cut in
  // another shape is the same clips.
  const std::string before = fixtures::read_file(cut);
  const proc::Finished over =
      run_cli({path(a), "--total", "1", "--clip", "1", "--no-pauses", "--dry-run", "--save-cut", path(cut)});
  EXPECT_EQ(over.exit_code(), 7);
  EXPECT_EQ(over.err, "tavrin-cli: trip.tavrin already exists. Use --yes to replace it.\n");
  EXPECT_EQ(fixtures::read_file(cut), before);
  const proc::Finished resaved =
      run_cli({"--cut", path(cut), "--size", "square", "--dry-run", "--save-cut", path(cut)});
  ASSERT_EQ(resaved.exit_code(), 0) << resaved.err;
  const nlohmann::json square = nlohmann::json::parse(fixtures::read_file(cut));
  EXPECT_EQ(square["output"]["size"], "square");
  EXPECT_EQ(square["clips"], stored["clips"]);
  EXPECT_EQ(square["sources"], stored["sources"]);
}

TEST_F(CliProgram, ACutThatCannotBeUsedIsRefused) {
  const fs::path cut = dir / "trip.tavrin";
  ASSERT_EQ(run_cli({path(a), path(b), "--total", "2", "--clip", "1", "--dry-run", "--save-cut", path(cut)}).exit_code(),
            0);
  nlohmann::json newer = nlohmann::json::parse(fixtures::read_file(cut));
  newer["version"] = 7;
  fixtures::write_file(dir / "newer.tavrin", newer.dump());
  fixtures::write_file(dir / "notes.tavrin", "not a cut");
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int code;
    std::string message;  // a part of standard error
  };
  const std::vector<Case> cases = {
      {"with files", {"--cut", path(cut), path(a)}, 2, "--cut: the files come from the cut; give no FILE"},
      {"with a total", {"--cut", path(cut), "--total", "3"}, 2, "--total: a saved cut keeps its own moments"},
      {"with a seed", {"--cut", path(cut), "--seed", "x"}, 2, "--seed: a saved cut keeps its own moments"},
      {"with --pauses", {"--cut", path(cut), "--pauses"}, 2, "--pauses: a saved cut keeps its own moments"},
      {"with --no-pauses", {"--cut", path(cut), "--no-pauses"}, 2, "--no-pauses: a saved cut keeps its own moments"},
      {"empty", {"--cut="}, 2, "--cut: the path is empty"},
      {"not a cut", {"--cut", path(dir / "notes.tavrin")}, 8,
       "tavrin-cli: notes.tavrin: not a cut file: it is not valid JSON (line 1, column 2).\n"},
      {"newer", {"--cut", path(dir / "newer.tavrin")}, 8, "cut format 7; this version reads format 1"},
      {"missing", {"--cut", path(dir / "gone.tavrin")}, 8, "tavrin-cli: gone.tavrin: no such file.\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const proc::Finished run = run_cli(k.args);
    EXPECT_EQ(run.exit_code(), k.code) << run.err;
    EXPECT_THAT(run.err, HasSubstr(k.message));
    EXPECT_EQ(run.out, "");
  }
  // A source gone since: it is named, and nothing is written.
  fs::remove(b);
  const proc::Finished gone = run_cli({"--cut", path(cut), "-o", path(dir / "m.mp4")});
  EXPECT_EQ(gone.exit_code(), 8);
  EXPECT_EQ(gone.err, "tavrin-cli: trip.tavrin: 1 source file is missing or has changed since the cut was saved, so "
                      "the cut cannot be used.\n\nmissing: " + path(b) + "\n");
  EXPECT_FALSE(fs::exists(dir / "m.mp4"));
}

// Unreadable files are listed; the plan is made from the others, and the status says so.
TEST_F(CliProgram, UnreadableFilesAreListedAndTheOthersUsed) {
  fixtures::write_file(dir / "notes.txt", "not a video");
  const proc::Finished run =
      run_cli({path(dir / "notes.txt"), path(a), path(dir / "gone.mp4"), "--dry-run", "--total", "1", "--clip", "1"});
  EXPECT_EQ(run.exit_code(), 4);
  EXPECT_THAT(run.err, StartsWith("tavrin-cli: Some files were skipped:\nnotes.txt: not readable as video\n"));
  EXPECT_THAT(run.err, HasSubstr("\n\ngone.mp4: not readable as video"));
  EXPECT_THAT(run.out, HasSubstr("1 clip from 1 of 1 source"));

  // A dry run does not guard the output: nothing is written.
  fixtures::write_file(dir / "montage.mp4", "old");
  EXPECT_EQ(run_cli({path(a), "--dry-run"}).exit_code(), 5);  // 30 s of 5 s clips from 2 s: impossible
  EXPECT_EQ(run_cli({path(a), "--dry-run", "--total", "1", "--clip", "1"}).exit_code(), 0);
}

#ifndef _WIN32

// Ctrl-C during the encode stops FFmpeg, leaves none running and exits with 130.
// Ctrl-C, a termination request and a hang-up (the terminal closed) each stop the
// encode: ffmpeg is ended, nothing is left in the output's folder, and the program
// ends with 128 + the signal's number.
TEST_F(CliProgram, InterruptStopsTheEncode) {
  const fs::path long_source = dir / "long.mp4";
  fs::copy_file(fixtures::media({.seconds = 30}), long_source);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const fs::path out = dir / ("out-" + std::to_string(signal));
    fs::create_directories(out);
    proc::Options options;
    options.out = proc::Output::Discard;
    proc::Process cli = proc::Process::start({fixtures::cli_program(), path(long_source), "--total", "30", "--clip", "3",
                                              "--size", "1080p", "--quality", "high", "-o", path(out / "m.mp4")},
                                             options);
    std::string line;
    std::string err;
    while (cli.err().read_line(line)) {
      err += line;
      if (line.rfind("Encoding", 0) == 0) break;
    }
    ASSERT_THAT(err, HasSubstr("Encoding")) << err;
    std::vector<int> encoders;
    for (int i = 0; i < 400 && encoders.empty(); ++i) {
      encoders = fixtures::children_of(static_cast<int>(cli.pid()));
      if (encoders.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(encoders.size(), 1u) << "ffmpeg never started";

    ASSERT_EQ(::kill(static_cast<pid_t>(cli.pid()), signal), 0);
    err += cli.err().read_all();
    EXPECT_EQ(cli.wait(), 128 + signal) << err;
    EXPECT_THAT(err, EndsWith("Cancelled.\n"));
    EXPECT_FALSE(fixtures::process_running(encoders.front()));
    EXPECT_TRUE(fs::is_empty(out)) << "a part of the montage was left";
  }
}

// On a terminal Ctrl-C reaches FFmpeg too, which may end with an error before the
// program's cancel test has run: that is still a stop (130), not a failed encode.
TEST_F(CliProgram, InterruptThatFFmpegSeesFirstIsAStop) {
  TempDir bin;
  fs::create_symlink(find_binaries().second, bin / "ffprobe");
  fixtures::write_program(bin / "ffmpeg",
                          "kill -INT $PPID\n"
                          "sleep 0.2\n"
                          "echo 'Exiting normally, received signal 2.' >&2\n"
                          "exit 255\n");
  const fixtures::ScopedEnv path_env("PATH", bin.path().string());
  const proc::Finished run =
      run_cli({path(a), "--total", "1", "--clip", "1", "--no-pauses", "-o", path(dir / "m.mp4")});
  EXPECT_EQ(run.exit_code(), 130) << run.err;
  EXPECT_THAT(run.err, EndsWith("Cancelled.\n"));
  EXPECT_THAT(run.err, testing::Not(HasSubstr("Render failed")));
}

#endif

}  // namespace
}  // namespace tavrin::cli
