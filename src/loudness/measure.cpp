/*
 * Measures how loud clips are by running ffmpeg's ebur128 filter and reading the summary it writes
 * to standard error, then turns the figures into a gain for each clip. even_levels is the whole
 * path: it has the unknown stretches measured in shares, reads the results back from Measures, and
 * computes the levels. Measures is shared by the shares running at once and guarded by its mutex.
 * A failed measurement is kept too, as an empty one, so it is not tried again.
 */
#include "loudness/measure.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <set>
#include <system_error>

#include "base/numtext.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/path_arg.hpp"
#include "render/encode.hpp"
#include "sys/at_once.hpp"
#include "sys/process.hpp"

namespace tavrin::loudness {

namespace {

// The number after the first `label` that follows `heading` in `text` (its last
// occurrence), as ebur128's summary writes it ("-23.4", "-inf").
std::optional<double> summary_value(std::string_view text, std::string_view heading, std::string_view label) {
  const std::size_t at_heading = text.rfind(heading);
  if (at_heading == std::string_view::npos) return std::nullopt;
  // The search starts past the heading, so the label found belongs to that section and not to an
  // earlier one.
  const std::size_t at = text.find(label, at_heading + heading.size());
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t i = at + label.size();
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::size_t end = i;
  while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r' && text[end] != '\n') ++end;
  double value = 0.0;
  // The whole word must be a number: "-23.4" and "-inf" pass, "-23.4LUFS" does not.
  const auto [last, ec] = std::from_chars(text.data() + i, text.data() + end, value);
  if (ec != std::errc() || last != text.data() + end) return std::nullopt;
  return value;
}

}  // namespace

// Clips with the same source key, start and duration share one measure; a changed trim makes a new
// stretch.
Stretch stretch_of(const Clip& clip) { return {clip.source().key(), clip.start(), clip.duration()}; }

// -ss and -t stand before -i, so they limit what is read from the input. The null output throws
// the sound away, and framelog=verbose keeps the per-frame lines below ffmpeg's default log level,
// leaving the summary.
std::vector<std::string> _measure_args(const std::string& ffmpeg, const Clip& clip) {
  return {ffmpeg,
          "-hide_banner",
          "-nostdin",
          "-nostats",
          "-ss",
          num::fixed(clip.start(), 3),
          "-t",
          num::fixed(clip.duration(), 3),
          "-i",
          ffmpeg_path_arg(clip.source().path()),
          "-vn",
          "-sn",
          "-dn",
          "-af",
          std::string(SOUND_FORMAT) + ",ebur128=peak=true:framelog=verbose",
          "-f",
          "null",
          "-"};
}

// Each clip is an input with its own chain. For two clips the chains end in [m0] and [m1], and the
// graph closes with "[m0][m1]concat=n=2:v=0:a=1[all]", so that a single output draws every chain
// to its end.
std::vector<std::string> _measure_all_args(const std::string& ffmpeg, std::span<const Clip> clips) {
  std::vector<std::string> args{ffmpeg, "-hide_banner", "-nostdin", "-nostats"};
  std::string graph, joined;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const std::string n = std::to_string(i);
    args.insert(args.end(), {"-ss", num::fixed(clips[i].start(), 3), "-t", num::fixed(clips[i].duration(), 3), "-i",
                             ffmpeg_path_arg(clips[i].source().path())});
    graph += "[" + n + ":a]" + std::string(SOUND_FORMAT) + ",ebur128=peak=true:framelog=verbose[m" + n + "];";
    joined += "[m" + n + "]";
  }
  graph += joined + "concat=n=" + std::to_string(clips.size()) + ":v=0:a=1[all]";
  args.insert(args.end(), {"-filter_complex", graph, "-map", "[all]", "-f", "null", "-"});
  return args;
}

std::vector<std::optional<Measure>> _read_summaries(std::string_view error_output, std::size_t count) {
  std::vector<std::optional<Measure>> out;
  // ffmpeg numbers the filters of a graph in order, and each chain counts as two, the format and
  // then ebur128: clip 0 has number 1, clip 1 number 3, clip 2 number 5. A change in the number of
  // filters per chain must change this formula.
  for (std::size_t i = 0; i < count; ++i) {
    // The last summary under the name: ffmpeg may set the graph up (and take it down,
    // with an empty summary) once before the run.
    const std::size_t at = error_output.rfind("[Parsed_ebur128_" + std::to_string(2 * i + 1) + " @");
    if (at == std::string_view::npos) {
      out.emplace_back();
      continue;
    }
    // The text is cut at the next ebur128 heading, so a summary lacking a value cannot borrow one
    // from another clip.
    const std::size_t next = error_output.find("[Parsed_ebur128_", at + 1);
    out.push_back(_read_summary(error_output.substr(at, next == std::string_view::npos ? next : next - at)));
  }
  return out;
}

std::optional<Measure> _read_summary(std::string_view error_output) {
  const std::optional<double> lufs = summary_value(error_output, "Integrated loudness:", "I:");
  const std::optional<double> peak = summary_value(error_output, "True peak:", "Peak:");
  // A loudness is a number; a peak is one too, or minus infinity (digital silence).
  if (!lufs || !peak || !std::isfinite(*lufs) || std::isnan(*peak) || *peak == HUGE_VAL) return std::nullopt;
  return Measure{*lufs, *peak};
}

std::optional<Measure> measure(const Clip& clip) {
  if (!clip.source().has_audio()) return std::nullopt;
  try {
    proc::Options options;
    options.out = proc::Output::Discard;
    options.err = proc::Output::Pipe;
    const proc::Finished done = proc::run(_measure_args(find_binaries().first, clip), options);
    if (done.exit_code() != 0) return std::nullopt;
    return _read_summary(done.err);
  } catch (const std::exception&) {
    return std::nullopt;  // FFmpeg missing, or it could not be started
  }
}

// The outer optional is empty when the stretch was never measured; the inner one is empty when it
// was measured without a result.
std::optional<std::optional<Measure>> Measures::find(const Stretch& stretch) const {
  const std::lock_guard lock(mutex_);
  const auto it = kept_.find(stretch);
  if (it == kept_.end()) return std::nullopt;
  return it->second;
}

void Measures::put(const Stretch& stretch, std::optional<Measure> measure) {
  const std::lock_guard lock(mutex_);
  kept_.insert_or_assign(stretch, measure);
}

Plan Measures::missing(std::span<const Clip> clips) const {
  Plan out;
  std::set<Stretch> seen;
  const std::lock_guard lock(mutex_);
  for (const Clip& clip : clips) {
    if (!clip.source().has_audio()) continue;
    Stretch stretch = stretch_of(clip);
    // A stretch used by several clips is listed once, by its first clip. It is moved only after
    // the lookup in kept_, which still needs it.
    if (kept_.contains(stretch) || !seen.insert(std::move(stretch)).second) continue;
    out.push_back(clip);
  }
  return out;
}

namespace {

// The measures of `clips` (each with sound), in one run; a clip that run leaves without
// one is measured alone.
std::vector<std::optional<Measure>> measure_together(std::span<const Clip> clips) {
  std::vector<std::optional<Measure>> found(clips.size());
  if (clips.size() > 1) {
    try {
      proc::Options options;
      options.out = proc::Output::Discard;
      options.err = proc::Output::Pipe;
      const proc::Finished done = proc::run(_measure_all_args(find_binaries().first, clips), options);
      if (done.exit_code() == 0) found = _read_summaries(done.err, clips.size());
    } catch (const std::exception&) {
      // FFmpeg missing, or it could not be started: each clip alone finds the same.
    }
  }
  for (std::size_t i = 0; i < clips.size(); ++i) {
    // One unreadable file can fail the joint run for the whole share; measured alone, the other
    // clips still get their values.
    if (!found[i]) found[i] = measure(clips[i]);
  }
  return found;
}

}  // namespace

void measure_missing(std::span<const Clip> clips, Measures& measures, const std::function<bool()>& stop) {
  const Plan missing = measures.missing(clips);
  const auto todo = proc::shares(missing.size(), CLIPS_PER_MEASURE, MEASURES_AT_ONCE);
  proc::at_once(
      todo.size(), MEASURES_AT_ONCE,
      [&](std::size_t i) {
        // A share is a half-open range of indices: {4, 8} takes the four clips 4 to 7.
        const std::span<const Clip> share = std::span(missing).subspan(todo[i].first, todo[i].second - todo[i].first);
        const std::vector<std::optional<Measure>> found = measure_together(share);
        for (std::size_t k = 0; k < found.size(); ++k) measures.put(stretch_of(share[k]), found[k]);
      },
      stop);
}

double gain_for(const std::optional<Measure>& measure) {
  if (!measure || !std::isfinite(measure->lufs) || measure->lufs <= SILENT_LUFS) return 0.0;
  // Only a boost is capped. A clip 3 below the target gets +3, or MAX_GAIN_DB if that is less; one
  // 5 above it gets -5.
  return std::min(MAX_GAIN_DB, TARGET_LUFS - measure->lufs);
}

Levels levels_of(std::span<const std::optional<Measure>> measures) {
  Levels levels;
  for (const std::optional<Measure>& measure : measures) {
    const double gain = gain_for(measure);
    levels.gain_db.push_back(gain);
    // The peak moves with the gain: -1 raised by 4 reaches 3. One clip over the limit sets the
    // flag for the whole set; a peak of minus infinity cannot.
    if (measure && measure->peak_dbtp + gain > LIMIT_DBTP) levels.limit = true;
  }
  return levels;
}

Levels even_levels(std::span<const Clip> clips, Measures& measures, const std::function<bool()>& stop) {
  measure_missing(clips, measures, stop);
  std::vector<std::optional<Measure>> each;
  each.reserve(clips.size());
  for (const Clip& clip : clips) {
    // A clip without sound, or one not measured because `stop` ended the work, gets an empty entry
    // and so a gain of 0, which keeps the gains in step with `clips`.
    const std::optional<std::optional<Measure>> found =
        clip.source().has_audio() ? measures.find(stretch_of(clip)) : std::nullopt;
    each.push_back(found ? *found : std::nullopt);
  }
  return levels_of(each);
}

}  // namespace tavrin::loudness
