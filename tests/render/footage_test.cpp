// Clips of every kind of footage people bring, rendered for real: each clip's first frame
// is the source frame at its start, its later frames keep in step, and its sound stays
// in place, also where the file has no index, where its sound or its picture starts
// late, and at the hard spots (a file's first and last second, between sparse key
// frames, across the start of late sound).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/pathtext.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/path_arg.hpp"
#include "ffmpeg/probe.hpp"
#include "ffmpeg/seek.hpp"
#include "render/encode.hpp"
#include "render/render.hpp"
#include "support/coded.hpp"
#include "support/media.hpp"
#include "support/programs.hpp"
#include "sys/process.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using fixtures::CodedFootage;
using fixtures::Kind;

constexpr double kFps = 30.0;
constexpr double kSoundSlack = 0.010;  // a beep heard this close to its place

struct Pick {
  Kind kind;
  double start;
  double duration;
};

// For each kind: its first second, a moment well inside (between key frames where they
// are sparse), and its last second; across the start of the late sound or picture.
std::vector<Pick> picks() {
  return {
      {Kind::mp4_25, 0.107, 1.1},       {Kind::ts_30, 8.313, 1.5},         {Kind::mpg_25, 0.107, 1.2},
      {Kind::late_sound, 0.707, 3.0},   {Kind::m2ts_25, 6.513, 1.3},       {Kind::phone_vfr, 0.107, 1.1},
      {Kind::hevc10_60, 2.113, 1.2},    {Kind::ts_30, 0.113, 1.2},         {Kind::late_picture, 0.707, 3.0},
      {Kind::mov_50, 0.107, 1.1},       {Kind::mpg_25, 4.213, 1.4},        {Kind::rotated, 2.313, 1.2},
      {Kind::ts_30, 13.707, 1.2},       {Kind::mp4_25, 4.807, 1.1},        {Kind::m2ts_25, 10.707, 1.2},
      {Kind::phone_vfr, 4.707, 1.2},    {Kind::late_sound, 4.313, 1.5},    {Kind::hevc10_60, 3.807, 1.1},
      {Kind::mpg_25, 8.707, 1.2},       {Kind::late_picture, 6.707, 1.2},  {Kind::ts_30, 14.707, 1.2},
      {Kind::mov_50, 3.807, 1.1},       {Kind::rotated, 0.107, 1.1},       {Kind::m2ts_25, 0.107, 1.1},
      // A few milliseconds in, where the sound encoder's priming ends.
      {Kind::phone_vfr, 0.003, 1.2},
      // Over before the late sound starts: all silence, and the clips after it keep
      // their sound.
      {Kind::late_sound, 0.313, 0.8},   {Kind::mp4_25, 2.407, 1.1},
  };
}

// The source frame a montage frame of `level` shows near `moment`: the nearest frame of
// that level; absent when none within 0.3 s.
const fixtures::CodedFrame* shown_near(const CodedFootage& footage, int level, double moment) {
  const fixtures::CodedFrame* best = nullptr;
  for (const auto& frame : footage.frames) {
    if (std::abs(frame.level - level) > 6 || std::abs(frame.at - moment) > 0.3) continue;
    if (best == nullptr || std::abs(frame.at - moment) < std::abs(best->at - moment)) best = &frame;
  }
  return best;
}

// The longest gap between two neighbouring source frames around `moment`.
double gap_around(const CodedFootage& footage, double moment) {
  double gap = 0;
  for (std::size_t i = 1; i < footage.frames.size(); ++i) {
    if (footage.frames[i].at < moment - 0.2 || footage.frames[i - 1].at > moment + 0.2) continue;
    gap = std::max(gap, footage.frames[i].at - footage.frames[i - 1].at);
  }
  return gap;
}

// The footage itself is as its kind says: every frame tells which it is, the flashes
// and beeps come every two seconds where there is picture and sound, and the files
// without an index are the transport and program streams.
TEST(CodedFootage, EveryKindIsMadeAsItSays) {
  REQUIRE_FFMPEG();
  for (const Kind kind : fixtures::all_kinds()) {
    const CodedFootage& f = fixtures::coded(kind);
    SCOPED_TRACE(f.file.filename().string());
    ASSERT_GT(f.frames.size(), 20u);
    EXPECT_NEAR(f.frames.front().at, f.picture_from, 0.05);
    const std::vector<double> flashes = fixtures::flashes_between(f, 0, f.seconds);
    EXPECT_GE(flashes.size(), 2u);
    for (const double flash : flashes) EXPECT_NEAR(flash, std::round(flash), 0.05);
    std::size_t beeps = 0;
    for (const double flash : flashes) beeps += fixtures::beep_of(f, flash).has_value();
    EXPECT_GE(beeps, flashes.size() - 1) << "a beep with every flash where there is sound";
    EXPECT_EQ(f.source.indexed(), !f.sparse_keys);
  }
}

// Checks a montage rendered at the coded footage's size and kFps from `clips`, clip i
// cut from `footage[i]`: its length in frames and samples; for every `every`-th clip,
// that its first frame is the source frame at its start and its later frames keep in
// step; for every clip, that it is silent where its file has no sound yet and that each
// flash inside it is seen, and its beep heard, where they belong. The beeps heard.
int expect_every_clip_its_moment(const Plan& clips, const std::vector<const CodedFootage*>& footage,
                                 const fs::path& output, std::size_t every = 1) {
  const std::vector<int> frames = fixtures::frame_levels(output, fixtures::CODED_WIDTH, fixtures::CODED_HEIGHT);
  const std::vector<short> sound = fixtures::sound_samples(output);

  double total = 0;
  for (const Clip& clip : clips) total += clip.duration();
  EXPECT_EQ(static_cast<long long>(frames.size()), std::llround(total * kFps));
  // The sound as decoded ends with the last whole frame of the encoder's (1024 samples).
  EXPECT_NEAR(static_cast<double>(sound.size()) / 48000, total, 1024.0 / 48000);
  if (static_cast<long long>(frames.size()) != std::llround(total * kFps)) return 0;

  double place = 0;  // where the clip begins in the montage
  int beeps = 0;
  for (std::size_t i = 0; i < clips.size(); place += clips[i].duration(), ++i) {
    const Clip& clip = clips[i];
    const CodedFootage& f = *footage[i];
    const double s = clip.start();
    const long long first = std::llround(place * kFps);
    const long long end = std::llround((place + clip.duration()) * kFps);
    SCOPED_TRACE(testing::Message() << "clip " << i << " of " << f.file.filename().string() << " from " << s << " s for " << clip.duration()
                                    << " s: montage frames " << first << " to " << end - 1);
    if (i % every == 0) {
      // Its first frame is the first of the source's frames at or after its start.
      const fixtures::CodedFrame* wanted = fixtures::first_frame_from(f, s);
      EXPECT_NE(wanted, nullptr);
      if (wanted == nullptr) continue;
      EXPECT_NEAR(frames[static_cast<std::size_t>(first)], wanted->level, 6)
          << "wanted the frame at " << wanted->at << " s";
      // Every later frame is the source's frame of its moment, to within an output frame.
      for (long long k = first; k < end; ++k) {
        const double moment = s + static_cast<double>(k - first) / kFps;
        if (moment < f.picture_from) continue;  // before the picture starts, its first frame is held
        const fixtures::CodedFrame* shown = shown_near(f, frames[static_cast<std::size_t>(k)], moment);
        EXPECT_NE(shown, nullptr) << "montage frame " << k << " (level " << frames[static_cast<std::size_t>(k)]
                                  << ") is no frame near " << moment << " s";
        if (shown == nullptr) break;
        EXPECT_LE(std::abs(shown->at - moment), 1.0 / kFps + gap_around(f, moment) + 0.003)
            << "montage frame " << k << " shows the frame at " << shown->at << " s for " << moment << " s";
      }
    }
    // Where the file has no sound yet, the clip is silent.
    if (f.sound_from > s) {
      const auto from = static_cast<std::size_t>(place * 48000);
      const auto to = static_cast<std::size_t>((place + std::min(f.sound_from - s, clip.duration()) - 0.02) * 48000);
      int loudest = 0;
      for (std::size_t at = from; at < to && at < sound.size(); ++at) loudest = std::max(loudest, std::abs(sound[at]));
      EXPECT_LT(loudest, 64) << "sound before the file's sound starts";
    }
    // Each flash inside the clip is seen where it belongs, and its beep heard where the
    // file has it: the file's own offset between picture and sound is kept.
    for (const double flash : fixtures::flashes_between(f, s + 0.05, s + clip.duration() - 0.1)) {
      long long seen = std::llround((place + flash - s) * kFps) - 2;
      while (seen < end && frames[static_cast<std::size_t>(std::max(seen, first))] < fixtures::FLASH_LEVEL - 20) ++seen;
      EXPECT_LT(seen, end) << "no flash seen for the one at " << flash << " s";
      if (seen >= end) continue;
      EXPECT_NEAR(static_cast<double>(seen) / kFps, place + flash - s, 1.0 / kFps + 0.003) << "flash at frame " << seen;
      const std::optional<double> beep = fixtures::beep_of(f, flash);
      if (!beep) continue;  // no sound there
      const double planned = place + *beep - s;
      const std::size_t at = fixtures::first_beep(sound, static_cast<std::size_t>((planned - 0.05) * 48000));
      EXPECT_LT(at, sound.size()) << "no beep for the flash at " << flash << " s";
      EXPECT_NEAR(static_cast<double>(at) / 48000, planned, kSoundSlack) << "the beep of the flash at " << flash << " s";
      ++beeps;
    }
  }
  return beeps;
}

TEST(RenderFootage, EveryClipIsItsMomentOnEveryKindOfFootage) {
  REQUIRE_FFMPEG();
  Plan clips;
  std::vector<const CodedFootage*> footage;
  for (const Pick& pick : picks()) {
    const CodedFootage& f = fixtures::coded(pick.kind);
    clips.emplace_back(f.source, pick.start, pick.duration);
    footage.push_back(&f);
  }
  const fixtures::TempDir scratch;
  const fs::path output = scratch / "montage.mp4";
  render(clips, {.output = output, .size = FrameSize{fixtures::CODED_WIDTH, fixtures::CODED_HEIGHT}, .fps = kFps,
                 .speed = "ultrafast"});
  EXPECT_GE(expect_every_clip_its_moment(clips, footage, output), 12);
}

// A long plan of short clips is rendered in batches, with the same care: every clip
// still starts on its frame with its sound in place, the files without an index among
// them, and the montage is exactly as long as the plan.
TEST(RenderFootage, TwoHundredClipsRenderedInBatchesEachItsMoment) {
  REQUIRE_FFMPEG();
  const Kind kinds[] = {Kind::mp4_25, Kind::ts_30, Kind::mpg_25, Kind::late_sound, Kind::phone_vfr, Kind::m2ts_25};
  Plan clips;
  std::vector<const CodedFootage*> footage;
  for (int i = 0; i < 200; ++i) {
    const CodedFootage& f = fixtures::coded(kinds[i % std::size(kinds)]);
    // Spread over each file, a good share of the clips around a flash (on odd seconds).
    const double start = std::fmod(0.613 + 1.37 * i, f.seconds - 1.0);
    clips.emplace_back(f.source, start, i % 3 == 0 ? 0.7 : 0.4);
    footage.push_back(&f);
  }
  ASSERT_GT(batches(clips).size(), 10u);
  const fixtures::TempDir scratch;
  const fs::path output = scratch / "montage.mp4";
  render(clips, {.output = output, .size = FrameSize{fixtures::CODED_WIDTH, fixtures::CODED_HEIGHT}, .fps = kFps,
                 .speed = "ultrafast"});
  EXPECT_GE(expect_every_clip_its_moment(clips, footage, output, 7), 20);
}

// The bytes of one stream's packets in an MP4 ("v" or "a"), as the encoder wrote them.
std::string packets(const fs::path& file, const std::string& stream) {
  const proc::Finished done =
      proc::run({find_binaries().first, "-hide_banner", "-loglevel", "error", "-i", ffmpeg_path_arg(file), "-map",
                 "0:" + stream, "-c", "copy", "-f", stream == "v" ? "rawvideo" : "adts", "-"});
  EXPECT_EQ(done.exit_code(), 0) << done.err;
  return done.out;
}

// Rendered batch by batch, a plan gives the encoder the very frames and samples that
// one run gives it: the montage's packets are the same, byte for byte, with sound and
// without.
TEST(RenderFootage, InBatchesTheSameMontageAsInOneRun) {
  REQUIRE_FFMPEG();
  Plan clips;
  for (const Pick& pick : picks()) clips.emplace_back(fixtures::coded(pick.kind).source, pick.start, pick.duration);
  detail::EncodeDriver one_run = detail::real_driver();
  one_run.batch_weight = 1e9;
  detail::EncodeDriver in_batches = detail::real_driver();
  in_batches.batch_weight = 4;
  ASSERT_GT(batches(clips, in_batches.batch_weight).size(), 5u);
  const fixtures::TempDir scratch;
  for (const bool mute : {false, true}) {
    SCOPED_TRACE(mute ? "muted" : "with sound");
    Settings settings{.size = FrameSize{fixtures::CODED_WIDTH, fixtures::CODED_HEIGHT}, .fps = kFps,
                      .speed = "ultrafast", .mute = mute};
    settings.output = scratch / "one.mp4";
    detail::render_with(one_run, clips, settings, {}, {});
    settings.output = scratch / "batches.mp4";
    detail::render_with(in_batches, clips, settings, {}, {});
    const std::string pictures = packets(scratch / "one.mp4", "v");
    EXPECT_GT(pictures.size(), 1000u);
    EXPECT_TRUE(pictures == packets(scratch / "batches.mp4", "v")) << "the pictures differ";
    if (mute) continue;
    const std::string sound = packets(scratch / "one.mp4", "a");
    EXPECT_GT(sound.size(), 1000u);
    EXPECT_TRUE(sound == packets(scratch / "batches.mp4", "a")) << "the sounds differ";
  }
}

// With a picture that is slow to encode, each batch's sound decoder is done long before
// the encoder, which takes the sound at the picture's pace, has taken its bytes: the
// render waits for the encoder, and the montage has all its sound.
TEST(RenderFootage, BatchesWaitForASlowPicture) {
  REQUIRE_FFMPEG();
  const CodedFootage& f = fixtures::coded(Kind::mp4_25);
  Plan clips;
  for (int i = 0; i < 4; ++i) clips.emplace_back(f.source, 0.5 + 1.1 * i, 1.0);
  detail::EncodeDriver driver = detail::real_driver();
  driver.batch_weight = 1.5;
  ASSERT_GE(batches(clips, driver.batch_weight).size(), 3u);
  const fixtures::TempDir scratch;
  const Settings settings{.output = scratch / "montage.mp4", .size = FrameSize{1920, 1080}, .fps = 25.0,
                          .quality = "high", .speed = "veryslow"};
  ASSERT_NO_THROW(detail::render_with(driver, clips, settings, {}, {}));
  const std::string sound = packets(settings.output, "a");
  EXPECT_GT(sound.size(), 1000u);
}

// A plan whose one run would not fit the Windows command line (32,767 characters): two
// hundred clips of a file deep in a holiday folder. Batch by batch it renders, every
// clip its moment.
TEST(RenderFootage, APlanBeyondTheCommandLineLimitRenders) {
  REQUIRE_FFMPEG();
  const CodedFootage& f = fixtures::coded(Kind::mp4_25);
  const fixtures::TempDir scratch;
  const fs::path base = scratch / path_from_text("Holiday 2026 \u2013 Lake Garda with the whole family");
  // The file's path some 200 characters long: within what every system opens.
  const std::size_t room = 200 - std::min<std::size_t>(170, path_text(base).size());
  const fs::path folder = base / path_from_text("Camera roll " + std::string(room, 'x'));
  fs::create_directories(folder);
  const fs::path file = folder / "VID_20260814_183205.mp4";
  fs::copy_file(f.file, file);
  CodedFootage moved = f;
  moved.file = file;
  moved.source = probe(file);
  Plan clips;
  std::vector<const CodedFootage*> footage;
  for (int i = 0; i < 200; ++i) {
    clips.emplace_back(moved.source, std::fmod(0.213 + 0.71 * i, f.seconds - 0.5), 0.2);
    footage.push_back(&moved);
  }
  const Settings settings{.output = scratch / "montage.mp4",
                          .size = FrameSize{fixtures::CODED_WIDTH, fixtures::CODED_HEIGHT}, .fps = kFps,
                          .speed = "ultrafast"};
  std::size_t one_run = 0;
  for (const std::string& arg : build_command(clips, settings, scratch / "graph.txt", "ffmpeg", {})) {
    one_run += arg.size() + 1;
  }
  ASSERT_GT(one_run, 32767u) << "the plan fits one run's command line";
  render(clips, settings);
  expect_every_clip_its_moment(clips, footage, settings.output, 10);
}

// Where the file has no index the render opens each clip before a key frame: the lead
// is decoded and dropped, and the clip still starts on its frame. A clip placed right
// after a key frame and one placed just before the next need leads of different sizes.
TEST(RenderFootage, FilesWithoutAnIndexAreOpenedBeforeAKeyFrame) {
  REQUIRE_FFMPEG();
  const CodedFootage& ts = fixtures::coded(Kind::ts_30);
  const CodedFootage& mp4 = fixtures::coded(Kind::mp4_25);
  EXPECT_FALSE(ts.source.indexed());
  EXPECT_TRUE(mp4.source.indexed());
  EXPECT_FALSE(fixtures::coded(Kind::mpg_25).source.indexed());
  EXPECT_FALSE(fixtures::coded(Kind::m2ts_25).source.indexed());
  const Plan clips{Clip(ts.source, 5.213, 1.0), Clip(ts.source, 9.913, 1.0), Clip(mp4.source, 2.5, 1.0)};
  const std::vector<Opening> openings = clip_openings(clips, [] { return find_binaries().second; });
  ASSERT_EQ(openings.size(), 3u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // The key frames are 5 s apart from the picture's start (just after 0): the one at 5 s.
    EXPECT_GT(openings[i].lead, 0.0);
    EXPECT_LE(openings[i].seek, 5.0);
    EXPECT_GE(openings[i].seek, 5.0 - 2 * SEEK_MARGIN);
    EXPECT_NEAR(openings[i].seek + openings[i].lead, clips[i].start(), 1e-9);
  }
  EXPECT_EQ(openings[2], (Opening{2.5, 0.0}));
}

}  // namespace
}  // namespace tavrin
