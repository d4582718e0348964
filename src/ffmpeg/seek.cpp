#include "ffmpeg/seek.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "ffmpeg/path_arg.hpp"
#include "plan/clip.hpp"
#include "sys/process.hpp"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

// `value` in whole milliseconds, as it is written for FFmpeg (three decimals, correctly
// rounded), so that the seek and the lead add up to the very moment that is asked for.
long long millis(double value) {
  std::string text = num::fixed(value, 3);
  std::erase(text, '.');
  long long ms = 0;
  std::from_chars(text.data(), text.data() + text.size(), ms);
  return ms;
}

Opening from_millis(long long seek, long long lead) {
  return {static_cast<double>(seek) / 1000.0, static_cast<double>(lead) / 1000.0};
}

// A stretch of a file's time line in which the key frames have been read: from `from`
// (at or below 0: the file's start) to `to`.
struct Looked {
  double from = 0.0;
  double to = 0.0;
};

// What is known of one file's key frames.
struct FileKeys {
  std::uintmax_t size = 0;
  fs::file_time_type changed{};
  std::vector<KeyFrame> keys;  // by presentation time, each once
  std::vector<Looked> looked;
};

// The key frames learnt so far, per file path; one lock, never held while ffprobe runs.
class KeyFrameMemory {
 public:
  // The opening of `moment` from what is known of the file, if that settles it: a
  // stretch read around it holds a key frame before it, or reaches back to the start.
  std::optional<Opening> known(const std::string& file, const FileKeys& now, double moment) {
    const std::lock_guard lock(mutex_);
    const FileKeys* keys = current(file, now);
    if (keys == nullptr) return std::nullopt;
    for (const Looked& stretch : keys->looked) {
      if (moment < stretch.from || moment > stretch.to) continue;
      const bool settled = stretch.from <= 0.0 || std::any_of(keys->keys.begin(), keys->keys.end(), [&](const KeyFrame& k) {
                             return k.shown >= stretch.from && k.shown <= moment + kStampSlack;
                           });
      if (settled) return opening_before(moment, keys->keys);
    }
    return std::nullopt;
  }

  void learn(const std::string& file, const FileKeys& now, const std::vector<KeyFrame>& found,
             const std::vector<Looked>& stretches) {
    const std::lock_guard lock(mutex_);
    FileKeys* keys = current(file, now);
    if (keys == nullptr) {
      keys = &files_[file];
      *keys = FileKeys{now.size, now.changed, {}, {}};
    }
    keys->keys.insert(keys->keys.end(), found.begin(), found.end());
    std::sort(keys->keys.begin(), keys->keys.end(),
              [](const KeyFrame& a, const KeyFrame& b) { return a.shown < b.shown; });
    keys->keys.erase(std::unique(keys->keys.begin(), keys->keys.end(),
                                 [](const KeyFrame& a, const KeyFrame& b) { return a.shown == b.shown; }),
                     keys->keys.end());
    keys->looked.insert(keys->looked.end(), stretches.begin(), stretches.end());
  }

  // Time stamps come as text with six decimals.
  static constexpr double kStampSlack = 1e-6;

 private:
  // The record of `file` if it is of the file as it is now (the same size and time of
  // change); a record of an earlier state of the file is dropped.
  FileKeys* current(const std::string& file, const FileKeys& now) {
    const auto it = files_.find(file);
    if (it == files_.end()) return nullptr;
    if (it->second.size != now.size || it->second.changed != now.changed) {
      files_.erase(it);
      return nullptr;
    }
    return &it->second;
  }

  std::mutex mutex_;
  std::unordered_map<std::string, FileKeys> files_;
};

KeyFrameMemory& memory() {
  static KeyFrameMemory instance;
  return instance;
}

// The value of `key` in one line of ffprobe's compact output ("key=value|key=value").
std::optional<std::string_view> field(std::string_view line, std::string_view key) {
  std::size_t at = 0;
  while (at <= line.size()) {
    const std::size_t end = std::min(line.find('|', at), line.size());
    const std::string_view part = line.substr(at, end - at);
    if (part.size() > key.size() && part.substr(0, key.size()) == key && part[key.size()] == '=')
      return part.substr(key.size() + 1);
    at = end + 1;
  }
  return std::nullopt;
}

// The key frames in ffprobe's packet lines, on the file's time line (`origin` is where
// it starts).
std::vector<KeyFrame> parse_keys(std::string_view text, double origin) {
  std::vector<KeyFrame> keys;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto flags = field(line, "flags");
    if (!flags || flags->find('K') == std::string_view::npos) continue;
    std::optional<double> shown;
    std::optional<double> decoded;
    if (const auto pts = field(line, "pts_time")) shown = num::parse_number(*pts);
    if (const auto dts = field(line, "dts_time")) decoded = num::parse_number(*dts);
    if (!shown) shown = decoded;
    if (!shown) continue;
    const double stored = decoded ? std::min(*shown, *decoded) : *shown;
    keys.push_back({*shown - origin, stored - origin});
  }
  return keys;
}

}  // namespace

bool seeks_by_index(std::string_view format_name) {
  // ffprobe names a demuxer by all the formats it reads: "mov,mp4,m4a,3gp,3g2,mj2",
  // "matroska,webm", "avi".
  while (!format_name.empty()) {
    const std::size_t comma = std::min(format_name.find(','), format_name.size());
    const std::string_view name = format_name.substr(0, comma);
    if (name == "mov" || name == "mp4" || name == "matroska" || name == "webm" || name == "avi") return true;
    format_name.remove_prefix(std::min(comma + 1, format_name.size()));
  }
  return false;
}

Opening direct_opening(double moment) { return from_millis(millis(moment), 0); }

Opening opening_before(double moment, std::span<const KeyFrame> keys) {
  const long long at = millis(moment);
  const KeyFrame* last = nullptr;
  for (const KeyFrame& key : keys) {
    if (key.shown <= moment + 1e-6 && (last == nullptr || key.shown > last->shown)) last = &key;
  }
  if (last == nullptr) return from_millis(0, std::max(at, 0LL));
  const long long seek = std::clamp(static_cast<long long>(std::floor((last->stored - SEEK_MARGIN) * 1000.0)), 0LL,
                                    std::max(at, 0LL));
  return from_millis(seek, std::max(at, 0LL) - seek);
}

std::vector<Opening> openings(const fs::path& path, const Seeking& seeking, std::span<const double> moments,
                              const std::string& ffprobe) {
  std::vector<Opening> result(moments.size());
  if (seeking.indexed) {
    for (std::size_t i = 0; i < moments.size(); ++i) result[i] = direct_opening(moments[i]);
    return result;
  }
  const std::string file = path_text(path);
  FileKeys now;
  std::error_code ec;
  now.size = fs::file_size(path, ec);
  if (ec) now.size = 0;
  now.changed = fs::last_write_time(path, ec);
  if (ec) now.changed = {};

  std::vector<std::size_t> pending;
  for (std::size_t i = 0; i < moments.size(); ++i) {
    if (const auto known = memory().known(file, now, moments[i])) {
      result[i] = *known;
    } else {
      pending.push_back(i);
    }
  }
  const double origin = seeking.origin;
  for (double window = KEY_WINDOW; !pending.empty(); window *= 4) {
    if (window > KEY_WINDOW_MOST) {
      for (const std::size_t i : pending) result[i] = direct_opening(moments[i]);
      break;
    }
    // One stretch before each moment, the stretches in order and overlapping ones merged
    // (ffprobe reads them in the order given).
    std::vector<Looked> stretches;
    for (const std::size_t i : pending) stretches.push_back({moments[i] - window, moments[i] + 0.001});
    std::sort(stretches.begin(), stretches.end(), [](const Looked& a, const Looked& b) { return a.from < b.from; });
    std::vector<Looked> merged;
    for (const Looked& s : stretches) {
      if (!merged.empty() && s.from <= merged.back().to) {
        merged.back().to = std::max(merged.back().to, s.to);
      } else {
        merged.push_back(s);
      }
    }
    std::string intervals;
    for (const Looked& s : merged) {
      if (!intervals.empty()) intervals += ',';
      // Times in a read interval are the file's own time stamps; none before its start.
      if (s.from > 0.0) intervals += num::fixed(origin + s.from, 6);
      intervals += '%' + num::fixed(origin + s.to, 6);
    }
    std::vector<KeyFrame> found;
    try {
      proc::Options options;
      options.out = proc::Output::Pipe;
      options.err = proc::Output::Pipe;
      const proc::Finished run =
          proc::run({ffprobe, "-v", "error", "-select_streams", "V:0", "-read_intervals", intervals, "-show_entries",
                     "packet=pts_time,dts_time,flags", "-of", "compact=p=0", ffmpeg_path_arg(path)},
                    options);
      if (run.exit_code() != 0) throw std::runtime_error("ffprobe failed");
      found = parse_keys(run.out, origin);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      // The key frames cannot be read: the direct seek, which is right wherever it lands.
      for (const std::size_t i : pending) result[i] = direct_opening(moments[i]);
      return result;
    }
    memory().learn(file, now, found, merged);
    std::vector<std::size_t> still;
    for (const std::size_t i : pending) {
      if (const auto known = memory().known(file, now, moments[i])) {
        result[i] = *known;
      } else {
        still.push_back(i);
      }
    }
    pending = std::move(still);
  }
  return result;
}

std::vector<Opening> clip_openings(std::span<const Clip> clips, const std::function<std::string()>& ffprobe) {
  std::vector<Opening> result(clips.size());
  // The clips of each file without an index, by path text, in order of first occurrence.
  std::vector<std::pair<const Source*, std::vector<std::size_t>>> careful;
  std::map<std::string, std::size_t> slot;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const Source& source = clips[i].source();
    if (source.indexed()) {
      result[i] = direct_opening(clips[i].start());
      continue;
    }
    const auto [it, fresh] = slot.try_emplace(source.key(), careful.size());
    if (fresh) careful.push_back({&source, {}});
    careful[it->second].second.push_back(i);
  }
  if (careful.empty()) return result;
  const std::string program = ffprobe();
  for (const auto& [source, indices] : careful) {
    std::vector<double> starts;
    for (const std::size_t i : indices) starts.push_back(clips[i].start());
    const std::vector<Opening> found = openings(source->path(), source->seeking(), starts, program);
    for (std::size_t k = 0; k < indices.size(); ++k) result[indices[k]] = found[k];
  }
  return result;
}

}  // namespace tavrin
