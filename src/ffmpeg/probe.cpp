#include "ffmpeg/probe.hpp"

#include <cmath>
#include <optional>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "base/utf8.hpp"
#include "ffmpeg/errors.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/messages.hpp"
#include "ffmpeg/path_arg.hpp"
#include "ffmpeg/seek.hpp"
#include "sys/process.hpp"

namespace tavrin {

using nlohmann::json;

namespace {

// A member of an object; nullptr when `object` is no object or lacks the member.
const json* member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

[[noreturn]] void not_a_number(const char* key, const json& value) {
  throw std::runtime_error(std::string("ffprobe reported ") + key + " as " + value.dump() + ", which is not a number");
}

// A member read as a real: a JSON number, or text holding a decimal number. Absent
// when missing, null or empty text; any other value is an error.
std::optional<double> real_member(const json& object, const char* key) {
  const json* value = member(object, key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (value->is_number()) return value->get<double>();
  if (value->is_string()) {
    const auto& text = value->get_ref<const std::string&>();
    if (num::trim(text).empty()) return std::nullopt;
    if (auto number = num::parse_number(text)) return number;
  }
  not_a_number(key, *value);
}

// A member read as a whole number, 0 when absent (missing, null, empty text).
int int_member(const json& object, const char* key) {
  const auto real = real_member(object, key);
  if (!real) return 0;
  const double whole = std::trunc(*real);
  const json* value = member(object, key);
  if (value->is_string() && whole != *real) not_a_number(key, *value);
  if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max()) not_a_number(key, *value);
  return static_cast<int>(whole);
}

int whole_degrees(double value) { return static_cast<int>(std::fmod(std::fabs(std::trunc(value)), 360.0)); }

std::string text_member(const json& object, const char* key) {
  const json* value = member(object, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// The width of one stored pixel over its height ("sample_aspect_ratio" N:M), 1 when
// unknown or unreadable.
double pixel_aspect(const json& video) {
  const std::string text = text_member(video, "sample_aspect_ratio");
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return 1.0;
  const auto across = num::parse_number(std::string_view(text).substr(0, colon));
  const auto down = num::parse_number(std::string_view(text).substr(colon + 1));
  // "0:1" (unknown), "N/A" and nonsense all mean square pixels.
  if (!across || !down || !(*across > 0.0) || !(*down > 0.0)) return 1.0;
  const double ratio = *across / *down;
  return ratio >= 0.01 && ratio <= 100.0 ? ratio : 1.0;
}

}  // namespace

int _rotation(const json& video) {
  if (const json* list = member(video, "side_data_list"); list != nullptr && list->is_array()) {
    for (const json& entry : *list) {
      if (auto degrees = real_member(entry, "rotation")) return whole_degrees(*degrees);
    }
  }
  if (const json* tags = member(video, "tags")) {
    if (auto degrees = real_member(*tags, "rotate")) return whole_degrees(*degrees);
  }
  return 0;
}

int _turn(const json& video) {
  std::optional<double> clockwise;
  if (const json* list = member(video, "side_data_list"); list != nullptr && list->is_array()) {
    for (const json& entry : *list) {
      if (auto degrees = real_member(entry, "rotation")) {
        clockwise = -*degrees;
        break;
      }
    }
  }
  if (!clockwise) {
    if (const json* tags = member(video, "tags")) clockwise = real_member(*tags, "rotate");
  }
  if (!clockwise || !std::isfinite(*clockwise)) return 0;
  const double turn = std::fmod(std::fmod(*clockwise, 360.0) + 360.0, 360.0);
  for (const int quarter : {0, 90, 180, 270}) {
    if (std::fabs(turn - quarter) < 1.0 || (quarter == 0 && turn > 359.0)) return quarter;
  }
  return 0;
}

double _fps(const json& video) {
  for (const char* key : {"avg_frame_rate", "r_frame_rate"}) {
    const std::string text = text_member(video, key);
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) continue;
    const auto numerator = num::parse_number(std::string_view(text).substr(0, slash));
    const auto denominator = num::parse_number(std::string_view(text).substr(slash + 1));
    if (!numerator || !denominator || *denominator == 0.0) continue;
    const double rate = *numerator / *denominator;
    if (rate > 0.0 && rate <= 1000.0) return rate;
  }
  return 30.0;
}

std::vector<std::string> detail::probe_args(const std::filesystem::path& path, const std::string& ffprobe) {
  return {ffprobe, "-v", "error", "-print_format", "json", "-show_format", "-show_streams", ffmpeg_path_arg(path)};
}

Source probe(const std::filesystem::path& path, const std::optional<std::string>& ffprobe) {
  const std::string program = ffprobe ? *ffprobe : find_binaries().second;
  const std::string name = path_text(path.filename());

  // A pipe, socket or character device would keep ffprobe waiting for data that may
  // never come (a named pipe without a writer blocks it for good); no video file is one.
  std::error_code ec;
  const auto type = std::filesystem::status(path, ec).type();
  if (!ec && (type == std::filesystem::file_type::fifo || type == std::filesystem::file_type::socket ||
              type == std::filesystem::file_type::character)) {
    const std::string reason = path_text(path) + ": not a regular file";
    throw RenderFailed(name + ": not readable as video\n" + reason, reason);
  }

  proc::Options options;
  options.out = proc::Output::Pipe;
  options.err = proc::Output::Pipe;
  const proc::Finished run = proc::run(detail::probe_args(path, program), options);
  if (run.exit_code() != 0) {
    const std::string reason(num::trim(readable_ffmpeg_text(utf8::valid(run.err))));
    throw RenderFailed(name + ": not readable as video\n" + reason, reason);
  }

  return _source_of_report(run.out, path);
}

Source _source_of_report(std::string_view report_text, const std::filesystem::path& path) {
  const std::string name = path_text(path.filename());
  json report;
  try {
    const std::string text = utf8::valid(report_text);
    report = num::trim(text).empty() ? json::object() : json::parse(text);
    if (!report.is_object()) throw std::runtime_error("the report is not a JSON object");

    const json* streams = member(report, "streams");
    const json* video = nullptr;
    bool has_audio = false;
    if (streams != nullptr && !streams->is_null()) {
      if (!streams->is_array()) throw std::runtime_error("the report's streams are not a list");
      for (const json& stream : *streams) {
        const std::string type = text_member(stream, "codec_type");
        // A cover picture attached to a song or a film is a video stream of one frame,
        // not the picture the file plays.
        const json* disposition = member(stream, "disposition");
        const bool cover = disposition != nullptr && disposition->is_object() &&
                           real_member(*disposition, "attached_pic").value_or(0.0) != 0.0;
        if (type == "video" && !cover && video == nullptr) video = &stream;
        if (type == "audio") has_audio = true;
      }
    }
    if (video == nullptr) throw RenderFailed(name + ": contains no video stream");

    // The size as displayed: stored pixels that are not square are as wide as their
    // sample aspect ratio says (a 480x360 picture of 4:3 pixels shows 640x360).
    double shown_width = int_member(*video, "width");
    const int stored_height = int_member(*video, "height");
    if (const double aspect = pixel_aspect(*video); aspect != 1.0 && shown_width > 0) {
      shown_width = std::round(shown_width * aspect);
    }
    // A size no picture has (below zero, or past MAX_EDGE) is not known.
    const auto known = [](double edge) { return edge >= 0 && edge <= MAX_EDGE ? static_cast<int>(edge) : 0; };
    int width = known(shown_width);
    int height = known(stored_height);
    const int rotation = _rotation(*video);
    if (rotation == 90 || rotation == 270) std::swap(width, height);

    double duration = 0.0;
    double start_time = 0.0;
    bool indexed = true;
    if (const json* format = member(report, "format")) {
      // A format that is not named is taken to seek as most files do.
      const std::string format_name = text_member(*format, "format_name");
      indexed = format_name.empty() || seeks_by_index(format_name);
      duration = real_member(*format, "duration").value_or(0.0);
      // Only seeking uses it: a start that cannot be read is taken as 0, not as a bad file.
      try {
        start_time = real_member(*format, "start_time").value_or(0.0);
      } catch (const std::runtime_error&) {
      }
      if (!std::isfinite(start_time)) start_time = 0.0;
    }
    if (duration <= 0.0) duration = real_member(*video, "duration").value_or(0.0);
    if (duration < 0.0) duration = 0.0;  // not known

    return Source(path, duration, width, height, _fps(*video), has_audio, start_time, indexed, _turn(*video));
  } catch (const RenderFailed&) {
    throw;
  } catch (const std::exception& e) {
    throw std::runtime_error(name + ": ffprobe's report cannot be read: " + e.what());
  }
}

}  // namespace tavrin
