// The shot check on footage whose black, frozen and cut stretches are known, for real:
// over many seeds no clip breaks the rule and the plan keeps its shape; one seed gives
// the same clips every time, whatever was looked at before, and from both front ends; a
// file without a usable moment keeps its clips, marked.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/pathtext.hpp"
#include "cut/session.hpp"
#include "ffmpeg/probe.hpp"
#include "plan/planner.hpp"
#include "support/programs.hpp"
#include "support/media.hpp"
#include "support/shot_media.hpp"

namespace tavrin::shots {
namespace {

namespace fs = std::filesystem;

constexpr double kFrame = 0.04;

// What is wrong with a clip of mixed_shots() by what the file is known to hold, a frame
// given either way to the detectors; "" for nothing.
std::string broken_rule(const Clip& clip) {
  const double s = clip.start();
  const double e = clip.end();
  const double d = clip.duration();
  const fixtures::ShotTruth truth = fixtures::mixed_truth(s, e);
  double black = 0.0;
  for (const Span& span : truth.black) black += span.to - span.from;
  if (black > BLACK_SHARE * d + kFrame) return "black";
  for (const Span& span : truth.frozen) {
    if (span.to - span.from > FROZEN_SHARE * d + kFrame) return "frozen";
  }
  for (double cut : truth.cuts) {
    if ((cut > s + kFrame && cut - s < CUT_EDGE - kFrame) || (cut < e - kFrame && e - cut < CUT_EDGE - kFrame))
      return "cut at " + std::to_string(cut);
  }
  return "";
}

Recipe recipe_with(const std::string& seed) {
  Recipe recipe;
  recipe.total = 24.0;
  recipe.clip = 2.0;
  recipe.seed = seed;
  recipe.shot_check = true;
  return recipe;
}

double total_of(const Plan& clips) {
  double sum = 0.0;
  for (const Clip& c : clips) sum += c.duration();
  return sum;
}

TEST(ShotCheck, NoClipBreaksTheRuleOverManySeeds) {
  REQUIRE_FFMPEG();
  const std::vector<Source> sources{probe(fixtures::mixed_shots()), probe(fixtures::clean_shots())};
  Looks looks;  // shared from seed to seed, as the window keeps them
  std::size_t moved = 0;
  for (int seed = 1; seed <= 24; ++seed) {
    const Recipe recipe = recipe_with(std::to_string(seed));
    const Plan plan = plan_cut(sources, recipe, {});
    const Checked checked = check_shots(plan, recipe, {}, looks);
    moved += checked.moved;
    ASSERT_EQ(checked.clips.size(), plan.size());
    EXPECT_NEAR(total_of(checked.clips), total_of(plan), 1e-9) << "seed " << seed;
    for (std::size_t i = 0; i < plan.size(); ++i) {
      const Clip& clip = checked.clips[i];
      EXPECT_EQ(clip.source().key(), plan[i].source().key()) << "seed " << seed << ", slot " << i;
      EXPECT_EQ(checked.faults[i], Fault::none) << "seed " << seed << ", clip at " << clip.start();
      if (clip.source().key() == sources[0].key()) {
        EXPECT_EQ(broken_rule(clip), "") << "seed " << seed << ", clip at " << clip.start();
      }
      for (std::size_t j = 0; j < i; ++j) {
        const Clip& other = checked.clips[j];
        if (other.source().key() == clip.source().key()) {
          EXPECT_TRUE(other.end() <= clip.start() || clip.end() <= other.start()) << "seed " << seed << ": overlap";
        }
      }
    }
  }
  EXPECT_GT(moved, 24u) << "the mixed footage has unusable moments in plenty";
}

TEST(ShotCheck, OneSeedGivesTheSameClipsWhateverWasLookedAtBefore) {
  REQUIRE_FFMPEG();
  // Copies under the system's own temporary folder: a path as the system writes it is a
  // file on every command line (on Windows one that starts with "/" is taken for an option).
  fixtures::TempDir dir;
  const fs::path mixed = dir / "mixed.mp4";
  const fs::path clean = dir / "clean.mp4";
  fs::copy_file(fixtures::mixed_shots(), mixed);
  fs::copy_file(fixtures::clean_shots(), clean);
  const std::vector<Source> sources{probe(mixed), probe(clean)};
  Looks warm;
  for (int seed = 100; seed < 104; ++seed) {
    const Recipe other = recipe_with(std::to_string(seed));
    check_shots(plan_cut(sources, other, {}), other, {}, warm);
  }
  for (const std::string seed : {"beach", "7"}) {
    const Recipe recipe = recipe_with(seed);
    const Plan plan = plan_cut(sources, recipe, {});
    Looks fresh;
    const Checked first = check_shots(plan, recipe, {}, fresh);
    const Checked again = check_shots(plan, recipe, {}, warm);
    EXPECT_EQ(first.clips, again.clips) << seed;
    EXPECT_EQ(first.moved, again.moved) << seed;

    // The command line, with the same seed, gives the same clips; without the check, the plan as drawn.
    const auto cli_clips = [&](std::vector<std::string> more) {
      std::vector<std::string> args{fixtures::cli_program(), path_text(mixed), path_text(clean), "--total", "24", "--clip", "2",
                                    "--seed", seed, "--dry-run", "--json"};
      args.insert(args.end(), more.begin(), more.end());
      const proc::Finished run = fixtures::run_text_program(args);
      EXPECT_EQ(run.exit_code(), 0) << run.err;
      const nlohmann::json json = nlohmann::json::parse(run.out);
      std::vector<std::pair<double, double>> out;
      for (const auto& c : json.at("clips")) out.emplace_back(c.at("start").get<double>(), c.at("duration").get<double>());
      return std::make_pair(out, json.at("summary").get<std::string>());
    };
    const auto moments = [](const Plan& clips) {
      std::vector<std::pair<double, double>> out;
      for (const Clip& c : clips) out.emplace_back(c.start(), c.duration());
      return out;
    };
    const auto [checked, line] = cli_clips({});
    EXPECT_EQ(checked, moments(first.clips)) << seed;
    if (first.moved > 0) {
      EXPECT_NE(line.find(" moved off unusable shots"), std::string::npos) << line;
    }
    EXPECT_EQ(cli_clips({"--no-shot-check"}).first, moments(plan)) << seed;
  }
}

TEST(ShotCheck, AFileWithoutAUsableMomentKeepsItsClipsMarked) {
  REQUIRE_FFMPEG();
  const std::vector<Source> sources{probe(fixtures::still_shots()), probe(fixtures::clean_shots())};
  const Recipe recipe = recipe_with("still");
  const Plan plan = plan_cut(sources, recipe, {});
  Looks looks;
  const Checked checked = check_shots(plan, recipe, {}, looks);
  EXPECT_EQ(checked.clips, plan);
  EXPECT_EQ(checked.moved, 0u);
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const bool still = plan[i].source().key() == sources[0].key();
    EXPECT_EQ(checked.faults[i], still ? Fault::frozen : Fault::none) << i;
  }
  // Off, nothing is looked at.
  Recipe off = recipe;
  off.shot_check = false;
  Looks none;
  EXPECT_EQ(check_shots(plan, off, {}, none).clips, plan);
  EXPECT_TRUE(none.missing(plan).size() == plan.size());
}

}  // namespace
}  // namespace tavrin::shots
