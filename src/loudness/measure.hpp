#pragma once
// Even loudness: each clip's sound measured over exactly its own stretch (EBU R128
// integrated loudness and true peak, FFmpeg's ebur128 filter, in one audio-only pass
// that leaves the picture undecoded), and the one gain per clip that brings it to
// TARGET_LUFS, with a true-peak limiter at the end of the montage's sound only where
// the gains alone would take it over the ceiling. A clip's own dynamics are never
// compressed.

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "plan/clip.hpp"
#include "render/settings.hpp"

namespace tavrin::loudness {

// Where every clip's sound is brought: -16 LUFS integrated.
inline constexpr double TARGET_LUFS = -16.0;
// The most a clip is raised: a near-silent clip is not blown up into noise.
inline constexpr double MAX_GAIN_DB = 12.0;
// At or below this a clip's sound counts as silence and gets no gain (ebur128 gives
// -70 LUFS when nothing passes its gate: digital silence, or a clip too short to measure).
inline constexpr double SILENT_LUFS = -70.0;

// What one stretch of sound measures.
struct Measure {
  double lufs = SILENT_LUFS;  // integrated loudness
  double peak_dbtp = 0.0;     // true peak; minus infinity for digital silence
  bool operator==(const Measure&) const = default;
};

// A clip's stretch of its file: what a measure is kept under.
struct Stretch {
  std::string path;  // the file's path text
  double start = 0.0;
  double duration = 0.0;
  auto operator<=>(const Stretch&) const = default;
};
Stretch stretch_of(const Clip& clip);

// The argument list of one measure, `ffmpeg` first: the clip's stretch seeked to
// before the input, its sound only, in the format every clip's sound is brought to
// for the montage (render/encode.hpp), through ebur128 with true peaks, to the null
// muxer; only the summary is written.
std::vector<std::string> _measure_args(const std::string& ffmpeg, const Clip& clip);

// The argument list of one run that measures `clips` together: each clip's stretch an
// input of its own (as _measure_args seeks it), each measured by an ebur128 of its own
// (filter 2i+1 of the graph: "Parsed_ebur128_{2i+1}" in the report), all joined into the
// null muxer. One run for several clips spares starting ffmpeg for each.
std::vector<std::string> _measure_all_args(const std::string& ffmpeg, std::span<const Clip> clips);

// The measures of such a run's report, one per clip: the last summary that clip i's
// ebur128 wrote (a graph set up before the run writes an empty one first); absent where
// it wrote none that reads.
std::vector<std::optional<Measure>> _read_summaries(std::string_view error_output, std::size_t count);

// The measure of an ebur128 summary: the "I:" after "Integrated loudness:" and the
// "Peak:" after "True peak:" (the last summary, where there are more); absent where
// either is missing or is no number (a peak may be minus infinity, a loudness may not).
std::optional<Measure> _read_summary(std::string_view error_output);

// The sound of `clip` measured now; absent for a clip whose file has no sound, and for
// one that FFmpeg cannot measure (missing, unreadable): such a clip gets no gain. Blocks
// until the one ffmpeg run ends; never fails.
std::optional<Measure> measure(const Clip& clip);

// The measures made so far, by stretch; shared by the threads that measure and the one
// that renders. Thread-safe.
class Measures {
 public:
  // The measure of `stretch` if it has been made (itself absent for a clip that cannot be measured).
  std::optional<std::optional<Measure>> find(const Stretch& stretch) const;
  void put(const Stretch& stretch, std::optional<Measure> measure);
  // The clips of `clips` with sound whose stretch has not been measured, each stretch once.
  Plan missing(std::span<const Clip> clips) const;

 private:
  mutable std::mutex mutex_;
  std::map<Stretch, std::optional<Measure>> kept_;
};

// How many runs measure at once, and how many clips one run measures at most. A
// measure costs little more than starting ffmpeg and opening the file: measured on
// twelve 3 s clips of 1080p footage, 3.2 s one run per clip one after another, 1.8 s
// two at a time, 1.0 s in one run.
inline constexpr std::size_t MEASURES_AT_ONCE = 2;
inline constexpr std::size_t CLIPS_PER_MEASURE = 6;

// Measures every clip of `clips` that `measures` lacks into `measures`: up to
// CLIPS_PER_MEASURE clips a run, MEASURES_AT_ONCE runs at a time (the children in the
// calling thread's process group); a clip that such a run leaves without a measure (the
// run failed: one file unreadable) is measured alone. No new run starts once `stop`
// answers true (asked by one thread at a time). Returns when all have ended.
void measure_missing(std::span<const Clip> clips, Measures& measures, const std::function<bool()>& stop = {});

// The gain of a clip measured as `measure`: to TARGET_LUFS, at most MAX_GAIN_DB; none
// for silence or a clip without a measure.
double gain_for(const std::optional<Measure>& measure);

// The levels of `clips` from their measures (one per clip): each clip's gain_for, and
// the limiter where a clip's true peak with its gain would pass LIMIT_DBTP.
Levels levels_of(std::span<const std::optional<Measure>> measures);

// Even loudness for `clips`: what `measures` lacks is measured first (measure_missing,
// until `stop` answers true), then levels_of their measures.
Levels even_levels(std::span<const Clip> clips, Measures& measures, const std::function<bool()>& stop = {});

}  // namespace tavrin::loudness
