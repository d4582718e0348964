/*
 * Builds the footage for the shot check from ffmpeg's generated sources and states what the mixed
 * film holds. Each maker gathers arguments, closes them with encoded() and goes through the
 * fixture cache, so ffmpeg runs only when the file does not exist yet. The times in mixed_truth
 * repeat the inputs of mixed_shots, so the two must change together, and under a new file name, or
 * the cached film stays in use.
 */
#include "support/shot_media.hpp"

#include <algorithm>
#include <string>

#include "ffmpeg/path_arg.hpp"
#include "support/media.hpp"

namespace tavrin::fixtures {

namespace fs = std::filesystem;

namespace {

const std::string kPicture = "size=320x180:rate=25";

// A short H.264 encode: a key frame every second, as cameras write them.
std::vector<std::string> encoded(const fs::path& out) {
  // The output path ends the list, so these arguments must be appended last.
  return {"-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-pix_fmt", "yuv420p", ffmpeg_path_arg(out)};
}

}  // namespace

fs::path mixed_shots() {
  return fixture("shots_mixed_40s.mp4", [](const fs::path& out) {
    std::vector<std::string> args;
    const auto input = [&](const std::string& graph) { args.insert(args.end(), {"-f", "lavfi", "-i", graph}); };
    input("testsrc2=" + kPicture + ":duration=8");
    input("color=black:" + kPicture + ":duration=4");
    input("testsrc=" + kPicture + ":duration=8");
    // At 25 fps, 0.04 s is a single picture; 149 repeats make 150 pictures, or 6 s, and setpts
    // gives them evenly spaced times.
    input("testsrc2=" + kPicture + ":duration=0.04,loop=loop=149:size=1,setpts=N/25/TB");
    for (int shot = 0; shot < 7; ++shot)
      input("testsrc2=" + kPicture + ":duration=2" + std::string(shot % 2 == 0 ? ",negate" : ""));
    // The 11 inputs are the four above and the seven short shots: 8 + 4 + 8 + 6 + 14 = 40 s.
    args.insert(args.end(), {"-filter_complex", "concat=n=11:v=1:a=0"});
    const std::vector<std::string> tail = encoded(out);
    args.insert(args.end(), tail.begin(), tail.end());
    run_fixture_ffmpeg(args);
  });
}

ShotTruth mixed_truth(double from, double to) {
  ShotTruth truth;
  const auto clipped = [&](shots::Span span, std::vector<shots::Span>& into) {
    // For [10, 22] the black span becomes 10 to 12 and the frozen ones 10 to 12 and 20 to 22;
    // spans left empty are dropped.
    span.from = std::max(span.from, from);
    span.to = std::min(span.to, to);
    if (span.to > span.from) into.push_back(span);
  };
  clipped({8, 12}, truth.black);
  clipped({8, 12}, truth.frozen);
  clipped({20, 26}, truth.frozen);
  for (double cut : {8.0, 12.0, 20.0, 26.0, 28.0, 30.0, 32.0, 34.0, 36.0, 38.0}) {
    // A cut exactly on either edge is not counted.
    if (cut > from && cut < to) truth.cuts.push_back(cut);
  }
  return truth;
}

fs::path clean_shots() {
  return fixture("shots_clean_40s.mp4", [](const fs::path& out) {
    std::vector<std::string> args{"-f", "lavfi", "-i", "testsrc2=" + kPicture + ":duration=40", "-f", "lavfi", "-i",
                                  "sine=frequency=440:sample_rate=48000:duration=40", "-c:a", "aac"};
    const std::vector<std::string> tail = encoded(out);
    args.insert(args.end(), tail.begin(), tail.end());
    run_fixture_ffmpeg(args);
  });
}

fs::path still_shots() {
  return fixture("shots_still_20s.mp4", [](const fs::path& out) {
    // One picture and 499 repeats make 500, which is 20 s.
    std::vector<std::string> args{"-f", "lavfi", "-i", "testsrc2=" + kPicture + ":duration=0.04,loop=loop=499:size=1,setpts=N/25/TB",
                                  "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=20",
                                  "-c:a", "aac", "-shortest"};
    const std::vector<std::string> tail = encoded(out);
    args.insert(args.end(), tail.begin(), tail.end());
    run_fixture_ffmpeg(args);
  });
}

}  // namespace tavrin::fixtures
