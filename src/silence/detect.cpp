#include "silence/detect.hpp"

#include <algorithm>
#include <charconv>
#include <exception>

#include "base/numtext.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/path_arg.hpp"
#include "sys/process.hpp"

namespace tavrin::silence {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_run_char(char c) { return (c >= '0' && c <= '9') || c == '.'; }

}  // namespace

std::vector<std::string> _detect_args(const std::string& ffmpeg, const std::filesystem::path& path, double noise_db,
                                      double min_pause) {
  return {ffmpeg,
          "-hide_banner",
          "-nostats",
          "-i",
          ffmpeg_path_arg(path),
          "-vn",
          "-af",
          "silencedetect=noise=" + num::round_trip_point(noise_db) + "dB:d=" + num::round_trip_point(min_pause),
          "-f",
          "null",
          "-"};
}

std::vector<double> _report_values(std::string_view text, std::string_view label) {
  std::vector<double> values;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(label, from);
    if (at == std::string_view::npos) break;
    std::size_t i = at + label.size();
    while (i < text.size() && is_space(text[i])) ++i;
    const std::size_t first = i;
    if (i < text.size() && text[i] == '-') ++i;
    const std::size_t digits = i;
    while (i < text.size() && is_run_char(text[i])) ++i;
    if (i == digits) {  // no run after the label: no match here
      from = at + 1;
      continue;
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data() + first, text.data() + i, value);
    if (ec == std::errc() && end == text.data() + i) values.push_back(value);
    from = i;
  }
  return values;
}

std::vector<Pause> _read_report(std::string_view error_output) {
  // Both labels are plain ASCII, and a byte that is not part of valid text is never an
  // ASCII byte, so the report reads the same with such bytes replaced or left as they are.
  const std::vector<double> starts = _report_values(error_output, START_LABEL);
  const std::vector<double> ends = _report_values(error_output, END_LABEL);
  std::vector<Pause> pauses;
  const std::size_t n = std::min(starts.size(), ends.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (ends[i] > starts[i]) pauses.push_back({starts[i], ends[i]});
  }
  return pauses;
}

std::vector<Pause> detect(const std::filesystem::path& path, double noise_db, double min_pause) {
  try {
    const std::string ffmpeg = find_binaries().first;
    proc::Options options;
    options.out = proc::Output::Pipe;
    options.err = proc::Output::Pipe;
    const proc::Finished done = proc::run(_detect_args(ffmpeg, path, noise_db, min_pause), options);
    return _read_report(done.err);  // the exit status plays no part
  } catch (const std::exception&) {
    // FFmpeg missing, or it could not be started: the scan found no pauses.
    return {};
  }
}

PointsMap scan_pauses(const std::vector<Source>& sources, const std::function<bool()>& stop) {
  PointsMap points;
  for (const Source& source : sources) {
    if (!source.has_audio()) continue;
    if (stop && stop()) break;
    std::vector<double> cuts;
    try {
      cuts = cut_points(detect(source.path()));
    } catch (const std::exception&) {
      // Out of memory or the like: this file counts as one without pauses.
    }
    points.insert_or_assign(source.key(), std::move(cuts));
  }
  return points;
}

}  // namespace tavrin::silence
