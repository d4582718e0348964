#include "ffmpeg/seek.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "ffmpeg/locate.hpp"
#include "support/coded.hpp"
#include "support/media.hpp"
#include "support/programs.hpp"

namespace tavrin {
namespace {

using fixtures::Kind;

TEST(Seek, FilesWithAnIndexAreTheirFormatsNames) {
  const struct {
    const char* format;
    bool indexed;
  } cases[] = {
      {"mov,mp4,m4a,3gp,3g2,mj2", true}, {"matroska,webm", true}, {"avi", true},   {"mpegts", false},
      {"mpeg", false},                   {"mpegvideo", false},    {"flv", false},  {"h264", false},
      {"asf", false},                    {"", false},             {"movx", false}, {"x,mp4", true},
  };
  for (const auto& c : cases) EXPECT_EQ(seeks_by_index(c.format), c.indexed) << c.format;
}

// Opened SEEK_MARGIN before the earlier stamp of the last key frame shown at or before
// the moment, in whole milliseconds that add up to the moment; at the file's start when
// no key frame comes before it.
TEST(Seek, OpeningBeforeTheLastKeyFrame) {
  const std::vector<KeyFrame> keys{{0.0213, 0.0213}, {5.0667, 4.9333}, {10.0213, 10.0213}};
  const struct {
    double moment;
    Opening opening;
  } cases[] = {
      {8.313, {4.683, 3.63}},    // B-frames: the key frame's decoding time counts
      {5.0667, {4.683, 0.384}},  // on the key frame itself
      {5.066, {0.0, 5.066}},     // just before it: the one at the start, which is under the margin
      {12.0, {9.771, 2.229}},
      {0.01, {0.0, 0.01}},       // before the first key frame
      {0.0, {0.0, 0.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moment);
    const Opening got = opening_before(c.moment, keys);
    EXPECT_DOUBLE_EQ(got.seek, c.opening.seek);
    EXPECT_DOUBLE_EQ(got.lead, c.opening.lead);
  }
  EXPECT_EQ(direct_opening(12.3456), (Opening{12.346, 0.0}));
}

// The key frames of a transport stream are read once: a second look near the same
// moments runs nothing (here a program that is no ffprobe at all).
TEST(SeekKeys, KeyFramesAreReadOnceAndOpenBeforeTheMoment) {
  REQUIRE_FFMPEG();
  const fixtures::CodedFootage& ts = fixtures::coded(Kind::ts_30);
  const std::vector<double> moments{0.113, 4.9, 8.313, 13.707, 15.5};
  const std::vector<Opening> found = openings(ts.file, ts.source.seeking(), moments, find_binaries().second);
  ASSERT_EQ(found.size(), moments.size());
  for (std::size_t i = 0; i < moments.size(); ++i) {
    SCOPED_TRACE(moments[i]);
    EXPECT_NEAR(found[i].seek + found[i].lead, moments[i], 1e-9);
    // The key frames lie every 5 s from the picture's first frame.
    const double key = std::floor(moments[i] / 5.0) * 5.0;
    EXPECT_LE(found[i].seek, key + 0.1);
    EXPECT_GE(found[i].seek, std::max(0.0, key - 2 * SEEK_MARGIN));
  }
  const std::vector<double> again{8.2, 13.5};
  const std::vector<Opening> remembered = openings(ts.file, ts.source.seeking(), again, "no-such-ffprobe");
  EXPECT_DOUBLE_EQ(remembered[0].seek, found[2].seek);
  EXPECT_DOUBLE_EQ(remembered[1].seek, found[3].seek);
  // Where the key frames cannot be read, the seek goes to the moment itself.
  const std::vector<double> unknown{2.5};
  const fixtures::CodedFootage& mpg = fixtures::coded(Kind::mpg_25);
  EXPECT_EQ(openings(mpg.file, mpg.source.seeking(), unknown, "no-such-ffprobe").front(), (Opening{2.5, 0.0}));
}

}  // namespace
}  // namespace tavrin
