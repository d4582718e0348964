// A program that uses the engine without the window: it includes the engine's public
// header and nothing else of the engine, and links tavrin_engine alone.

#include <tavrin/engine.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/media.hpp"

namespace {

namespace fs = std::filesystem;

TEST(Engine, PlansAndRendersATinyMontage) {
  REQUIRE_FFMPEG();
  std::vector<tavrin::Source> sources;
  sources.push_back(tavrin::probe(tavrin::fixtures::media({.seconds = 4, .rate = "30"})));
  sources.push_back(
      tavrin::probe(tavrin::fixtures::media({.seconds = 4, .width = 180, .height = 320, .rate = "30", .audio = false})));
  EXPECT_EQ(tavrin::capacity(sources[0], 1.0), 4);
  EXPECT_EQ(tavrin::clip_count(3.0, 1.0), 3);
  const tavrin::Plan plan = tavrin::build(sources, 3.0, 1.0, tavrin::Seed(7));
  ASSERT_EQ(plan.size(), 3u);
  EXPECT_FALSE(tavrin::summarise(plan, sources, 1.0).empty());
  EXPECT_THROW(tavrin::build(sources, 30.0, 5.0, tavrin::Seed(7)), tavrin::ImpossiblePlan);

  // Into a folder that does not exist yet.
  const fs::path folder = fs::temp_directory_path() / ("tavrin-engine-test-" + std::to_string(std::random_device()()));
  const fs::path output = folder / "out" / "montage.mp4";
  // The "square" preset's frame, quality "small", the fastest encoder preset.
  std::optional<std::pair<int, int>> square;
  for (const auto& preset : tavrin::SIZE_PRESETS) {
    if (preset.name == "square") square = preset.size;
  }
  ASSERT_TRUE(square);
  const tavrin::Settings settings{.output = output,
                                  .size = std::pair{square->first / 6, square->second / 6},
                                  .quality = std::string(tavrin::QUALITY.back().name),
                                  .speed = "ultrafast"};
  double last = -1;
  EXPECT_EQ(tavrin::render(plan, settings, [&](double f) { last = f; }), output);
  EXPECT_EQ(last, 1.0);

  const tavrin::Source result = tavrin::probe(output);
  EXPECT_EQ(result.size(), (std::pair{180, 180}));
  EXPECT_EQ(result.fps(), 30.0);
  EXPECT_TRUE(result.has_audio());
  EXPECT_NEAR(result.duration(), 3.0, 1.0 / 30);
  fs::remove_all(folder);
}

}  // namespace
