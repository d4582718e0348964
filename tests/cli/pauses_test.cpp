// Cutting at pauses, as the window does by default: the files with sound are scanned as
// the window scans them, and the cuts snapped into their pauses as the window's plan
// snaps them; --no-pauses cuts at exact intervals.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/random.hpp"
#include "ffmpeg/path_arg.hpp"
#include "silence/detect.hpp"
#include "support/media.hpp"
#include "support/programs.hpp"
#include "sys/process.hpp"
#include "tavrin/engine.hpp"

namespace tavrin::cli {
namespace {

namespace fs = std::filesystem;
using silence::scan_pauses;
using testing::HasSubstr;

// 6 s of picture and tone, the tone silent from 1.5 to 2.2 s and from 3.6 to 4.3 s.
fs::path talk_with_pauses() {
  return fixtures::fixture("cli_pauses_6s.mp4", [](const fs::path& out) {
    // volume=0 applies while the enable expression is not zero, and adding the two between() tests
    // makes that either span. The quotes keep the commas inside from ending the filter.
    fixtures::run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=6", "-f", "lavfi", "-i",
                          "sine=frequency=440:sample_rate=48000:duration=6", "-map", "0:v", "-map", "1:a", "-af",
                          "volume=0:enable='between(t,1.5,2.2)+between(t,3.6,4.3)'", "-c:v", "libx264", "-preset",
                          "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", ffmpeg_path_arg(out)});
  });
}

// Puts the program's path before args and keeps its two output streams apart, so a test can parse
// the JSON in out while comparing the status lines in err.
proc::Finished run_cli(const std::vector<std::string>& args) {
  std::vector<std::string> full{fixtures::cli_program()};
  full.insert(full.end(), args.begin(), args.end());
  return fixtures::run_text_program(full);
}

TEST(CliPauses, ScansFilesWithSoundAsTheWindowDoes) {
  REQUIRE_FFMPEG();
  fixtures::TempDir dir;
  const fs::path talk = dir / "talk.mp4";
  const fs::path silent = dir / "silent.mp4";
  fs::copy_file(talk_with_pauses(), talk);
  fs::copy_file(fixtures::media({.seconds = 3, .audio = false}), silent);
  const std::vector<Source> sources{probe(talk), probe(silent)};

  const PointsMap points = scan_pauses(sources);
  ASSERT_EQ(points.size(), 1u);  // the file without sound is not scanned
  const std::vector<double>& cuts = points.at(talk.string());
  EXPECT_EQ(cuts, silence::cut_points(silence::detect(talk)));
  ASSERT_EQ(cuts.size(), 2u);
  // Each cut falls in the middle of its pause: (1.5 + 2.2) / 2 = 1.85 and (3.6 + 4.3) / 2 = 3.95.
  // The tolerance allows for pause edges found slightly early or late.
  EXPECT_NEAR(cuts[0], 1.85, 0.1);
  EXPECT_NEAR(cuts[1], 3.95, 0.1);

  // A stop asked for before the first file scans nothing.
  EXPECT_TRUE(scan_pauses(sources, [] { return true; }).empty());
}

TEST(CliPauses, CutsLandInThePausesOfThePlannersPlan) {
  REQUIRE_FFMPEG();
  fixtures::TempDir dir;
  const fs::path talk = dir / "talk.mp4";
  const fs::path silent = dir / "silent.mp4";
  const fs::path tone = dir / "tone.mp4";
  fs::copy_file(talk_with_pauses(), talk);
  fs::copy_file(fixtures::media({.seconds = 3, .audio = false}), silent);
  fs::copy_file(fixtures::media({.seconds = 3}), tone);

  // 4 s in clips of 2 s asks for two clips; the fixed seed lets the same choices be made again
  // below.
  const proc::Finished run = run_cli({talk.string(), silent.string(), "--dry-run", "--json", "--seed", "3",
                                      "--total", "4", "--clip", "2"});
  ASSERT_EQ(run.exit_code(), 0) << run.err;
  // Two files are given but one is counted, since silent has no sound to scan.
  EXPECT_EQ(run.err, "Finding pauses in 1 file\u2026\nFound 2 pauses \u2014 cuts will land in them.\n");
  const nlohmann::json j = nlohmann::json::parse(run.out);
  EXPECT_FALSE(j["sources"][1].contains("cut_points"));
  // Uses the cut points the program printed, not a new scan, so the JSON has to carry what is
  // needed to rebuild its plan.
  const PointsMap points{{talk.string(), j["sources"][0]["cut_points"].get<std::vector<double>>()}};
  const std::vector<Source> sources{probe(talk), probe(silent)};
  // The lengths and the seed repeat the options above; the true is shuffle, which is on unless
  // --no-shuffle is given.
  const Plan expected = plan::build(sources, 4, 2, Seed::from_text("3"), true, false, &points);
  Plan got;
  // A clip names its source by position, so sources must stay in the order of the command line;
  // at() throws on an index past the end.
  for (const auto& c : j["clips"])
    got.emplace_back(sources.at(c["source"].get<std::size_t>()), c["start"].get<double>(),
                     c["duration"].get<double>());
  EXPECT_EQ(got, expected);
  EXPECT_THAT(j["summary"].get<std::string>(), HasSubstr("s each, cut at pauses"));

  struct Case {
    std::vector<std::string> args;
    std::string status;
    bool snapped;
  };
  // Sound without pauses is still scanned and reported, no sound at all skips the scan and its
  // first line, and --no-pauses leaves standard error empty.
  for (const Case& k : std::vector<Case>{
           {{tone.string()}, "Finding pauses in 1 file\u2026\nNo pauses found; cutting at exact intervals.\n", false},
           {{silent.string()}, "None of the files has sound; cutting at exact intervals.\n", false},
           // --pauses, the default, as scripts written before still name it.
           {{talk.string(), "--pauses"}, "Finding pauses in 1 file\u2026\nFound 2 pauses \u2014 cuts will land in them.\n",
            true},
           {{talk.string(), "--no-pauses"}, "", false}}) {
    SCOPED_TRACE(testing::PrintToString(k.args));
    std::vector<std::string> args = k.args;
    args.insert(args.end(), {"--dry-run", "--total", "2", "--clip", "1"});
    const proc::Finished quiet = run_cli(args);
    EXPECT_EQ(quiet.exit_code(), 0) << quiet.err;
    EXPECT_EQ(quiet.err, k.status);
    // Compared with snapped rather than only searched for, so the words must also be absent when
    // the cuts are exact.
    EXPECT_EQ(quiet.out.find("cut at pauses") != std::string::npos, k.snapped) << quiet.out;
  }
}

}  // namespace
}  // namespace tavrin::cli
