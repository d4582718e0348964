/*
 * Has espeak-ng speak three sentences, joins them over a test picture with a silence after each,
 * and reports where the silences lie. The measured length of each recording moves a running clock
 * that gives both the gaps and the picture's length, so the times follow the recordings whatever
 * their pace.
 */
#include "support/speech.hpp"

#include <stdexcept>
#include <string>

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/path_arg.hpp"
#include "support/media.hpp"
#include "sys/process.hpp"

namespace tavrin::fixtures {

namespace fs = std::filesystem;

namespace {

double media_seconds(const fs::path& file) {
  const proc::Finished done = proc::run({find_binaries().second, "-v", "error", "-show_entries", "format=duration",
                                         "-of", "csv=p=0", ffmpeg_path_arg(file)});
  // Output that is not a number counts as a length of 0.
  return num::parse_number(done.out).value_or(0.0);
}

}  // namespace

std::optional<Speech> speech() {
  const char* sentences[] = {
      "The river runs past the old mill every morning.",
      "Nobody knows where the painted boat came from.",
      "We will meet again when the lamps are lit.",
  };
  // This must equal the pad_dur=1 of the filter graph below, which makes the actual silence.
  constexpr double gap = 1.0;
  Speech speech;
  std::vector<fs::path> spoken;
  double at = 0;
  for (int i = 0; i < 3; ++i) {
    try {
      spoken.push_back(fixture("spoken_" + std::to_string(i) + ".wav", [&](const fs::path& out) {
        proc::Options quiet;
        quiet.out = proc::Output::Discard;
        const proc::Finished done = proc::run({"espeak-ng", "-w", path_text(out), sentences[i]}, quiet);
        if (done.exit_code() != 0) throw std::runtime_error("espeak-ng failed: " + done.err);
      }));
    } catch (const proc::StartError&) {
      // Only a program that cannot be started means "no speech here"; an espeak-ng that runs and
      // fails throws the runtime_error above, which passes through.
      return std::nullopt;
    }
    at += media_seconds(spoken.back());
    // Recordings of 2.5, 3 and 2 s give gaps at 2.5 to 3.5, 6.5 to 7.5 and 9.5 to 10.5, and a
    // total of 10.5 s.
    speech.gaps.push_back({at, at + gap});
    at += gap;
  }
  const double total = at;
  speech.file = fixture("spoken_pauses.mp4", [&](const fs::path& out) {
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     "testsrc2=size=320x180:rate=25:duration=" + num::round_trip(total)};
    for (const fs::path& s : spoken) args.insert(args.end(), {"-i", ffmpeg_path_arg(s)});
    args.insert(args.end(),
                {"-filter_complex",
                 "[1:a]apad=pad_dur=1[s0];[2:a]apad=pad_dur=1[s1];[3:a]apad=pad_dur=1[s2];"
                 "[s0][s1][s2]concat=n=3:v=0:a=1,aresample=48000[a]",
                 "-map", "0:v", "-map", "[a]", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                 "-c:a", "aac", "-ac", "2", ffmpeg_path_arg(out)});
    run_ffmpeg(args);
  });
  return speech;
}

}  // namespace tavrin::fixtures
