// The still of a card is the frame at its moment on every kind of footage, also where
// the file has no index and the moment lies between sparse key frames.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/coded.hpp"
#include "support/media.hpp"
#include "support/programs.hpp"
#include "thumbs/still.hpp"

namespace tavrin::thumbs {
namespace {

namespace fs = std::filesystem;
using fixtures::Kind;

// The grey level of a still, decoded by ffmpeg.
int level_of(const std::string& png, const fs::path& scratch) {
  const fs::path file = scratch / "still.png";
  std::ofstream(file, std::ios::binary) << png;
  const std::vector<int> levels = fixtures::frame_levels(file, fixtures::CODED_WIDTH, fixtures::CODED_HEIGHT);
  return levels.empty() ? -1 : levels.front();
}

TEST(FootageStills, EachStillIsTheFrameAtItsMoment) {
  REQUIRE_FFMPEG();
  const fixtures::TempDir scratch;
  const struct {
    Kind kind;
    std::vector<double> moments;
  } cases[] = {
      {Kind::ts_30, {0.113, 3.413, 8.313, 13.707}},
      {Kind::m2ts_25, {3.913, 6.513}},
      {Kind::mpg_25, {2.113, 4.213, 9.507}},
      {Kind::late_picture, {0.707, 4.313}},
      {Kind::mp4_25, {2.713}},
  };
  for (const auto& c : cases) {
    const fixtures::CodedFootage& f = fixtures::coded(c.kind);
    SCOPED_TRACE(f.file.filename().string());
    // Together in one run, and each on its own.
    const std::vector<std::optional<std::string>> stills =
        grab_pngs(f.file, c.moments, fixtures::CODED_WIDTH, fixtures::CODED_HEIGHT, FitMode::crop, std::nullopt,
                  f.source.seeking());
    ASSERT_EQ(stills.size(), c.moments.size());
    for (std::size_t i = 0; i < c.moments.size(); ++i) {
      SCOPED_TRACE(c.moments[i]);
      const fixtures::CodedFrame* wanted = fixtures::first_frame_from(f, c.moments[i]);
      ASSERT_NE(wanted, nullptr);
      ASSERT_TRUE(stills[i].has_value());
      EXPECT_NEAR(level_of(*stills[i], scratch.path()), wanted->level, 6) << "wanted the frame at " << wanted->at;
      const std::optional<std::string> alone = grab_png(f.file, c.moments[i], fixtures::CODED_WIDTH,
                                                        fixtures::CODED_HEIGHT, FitMode::crop, std::nullopt,
                                                        f.source.seeking());
      ASSERT_TRUE(alone.has_value());
      EXPECT_EQ(*alone, *stills[i]);
    }
  }
}

}  // namespace
}  // namespace tavrin::thumbs
