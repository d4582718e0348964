// The preview plays the clip's moment: its picture from the clip's first frame and its
// sound in place, also where the file has no index or its sound starts late. ffplay
// cannot be watched here, so its arguments are played by ffmpeg the way ffplay plays
// them: the same seek, the file's own time stamps, and the same filters (ffplay decodes
// from the key frame the seek lands on, which the filters' trims cover).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ffmpeg/locate.hpp"
#include "ffmpeg/path_arg.hpp"
#include "ffmpeg/seek.hpp"
#include "preview/player.hpp"
#include "support/coded.hpp"
#include "support/media.hpp"
#include "support/programs.hpp"
#include "sys/process.hpp"

namespace tavrin::preview {
namespace {

namespace fs = std::filesystem;
using fixtures::Kind;

std::string value_after(const std::vector<std::string>& args, const std::string& flag) {
  const auto at = std::find(args.begin(), args.end(), flag);
  return at == args.end() || at + 1 == args.end() ? std::string() : *(at + 1);
}

TEST(FootagePreview, ThePreviewPlaysTheClipsMoment) {
  REQUIRE_FFMPEG();
  const fixtures::TempDir scratch;
  const struct {
    Kind kind;
    double start, duration;
  } cases[] = {
      {Kind::ts_30, 8.313, 1.5},
      {Kind::mpg_25, 4.213, 1.4},
      {Kind::late_sound, 0.707, 3.0},
      {Kind::mp4_25, 2.713, 1.3},
  };
  for (const auto& c : cases) {
    const fixtures::CodedFootage& f = fixtures::coded(c.kind);
    SCOPED_TRACE(f.file.filename().string());
    const double moment[] = {c.start};
    const Opening opening = openings(f.file, f.source.seeking(), moment, find_binaries().second).front();
    const auto args = _play_args("ffplay", f.file, c.start, c.duration, fixtures::CODED_WIDTH, fixtures::CODED_HEIGHT,
                                 FitMode::crop, false, f.source.seeking(), opening);
    const fs::path played = scratch / "played.mkv";
    const proc::Finished done = proc::run(
        {find_binaries().first, "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-copyts",
         "-ss", value_after(args, "-ss"), "-t", value_after(args, "-t"), "-i", ffmpeg_path_arg(f.file), "-vf",
         value_after(args, "-vf"), "-af", value_after(args, "-af"), "-c:v", "rawvideo", "-pix_fmt", "yuv420p", "-c:a",
         "pcm_s16le", "-fps_mode", "passthrough", ffmpeg_path_arg(played)});
    ASSERT_EQ(done.exit_code(), 0) << done.err;
    const std::vector<int> frames = fixtures::frame_levels(played, fixtures::CODED_WIDTH, fixtures::CODED_HEIGHT);
    const std::vector<short> sound = fixtures::sound_samples(played);
    ASSERT_FALSE(frames.empty());
    const fixtures::CodedFrame* wanted = fixtures::first_frame_from(f, c.start);
    ASSERT_NE(wanted, nullptr);
    EXPECT_NEAR(frames.front(), wanted->level, 6) << "wanted the frame at " << wanted->at;
    // The sound: silent before the file's sound starts, each beep in place.
    if (f.sound_from > c.start) {
      const auto quiet = static_cast<std::size_t>((f.sound_from - c.start - 0.02) * 48000);
      for (std::size_t at = 0; at < quiet && at < sound.size(); ++at) ASSERT_LT(std::abs(sound[at]), 64) << at;
    }
    for (const double flash : fixtures::flashes_between(f, c.start + 0.05, c.start + c.duration - 0.1)) {
      const std::optional<double> beep = fixtures::beep_of(f, flash);
      if (!beep) continue;
      const double planned = *beep - c.start;
      const std::size_t at = fixtures::first_beep(sound, static_cast<std::size_t>((planned - 0.05) * 48000));
      ASSERT_LT(at, sound.size());
      EXPECT_NEAR(static_cast<double>(at) / 48000, planned, 0.010) << "the beep of the flash at " << flash;
    }
  }
}

}  // namespace
}  // namespace tavrin::preview
