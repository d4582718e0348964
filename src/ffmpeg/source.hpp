#pragma once
// Source: one measured input video. Produced by probe(); read by the planner, the
// renderer and the window. An immutable value compared field by field.

#include <filesystem>
#include <string>
#include <utility>

#include "common/pathtext.hpp"

namespace tavrin {

class Source {
 public:
  Source(std::filesystem::path path, double duration, int width, int height, double fps, bool has_audio,
         double start_time = 0.0)
      : path_(std::move(path)),
        duration_(duration),
        width_(width),
        height_(height),
        fps_(fps),
        has_audio_(has_audio),
        start_time_(start_time) {}

  const std::filesystem::path& path() const { return path_; }
  double duration() const { return duration_; }
  int width() const { return width_; }    // as displayed, after rotation; 0 when unknown
  int height() const { return height_; }  // as displayed, after rotation; 0 when unknown
  double fps() const { return fps_; }
  bool has_audio() const { return has_audio_; }
  // The time stamp, in seconds, at which the file begins: what FFmpeg's seeking counts
  // from. A start of 0 is this far into the file's own time line (0 when unknown).
  double start_time() const { return start_time_; }

  // The text that identifies this footage (the path as given, UTF-8).
  std::string key() const { return path_text(path_); }
  // The last component of the path, every dot kept: "Beach Day.MP4".
  std::string name() const { return path_text(path_.filename()); }
  std::pair<int, int> size() const { return {width_, height_}; }

  // Field by field; the path compares by its text, so "a//b.mp4" and "a/b.mp4" differ
  // as they do everywhere else a source is identified.
  friend bool operator==(const Source& a, const Source& b) {
    return a.path_.native() == b.path_.native() && a.duration_ == b.duration_ && a.width_ == b.width_ &&
           a.height_ == b.height_ && a.fps_ == b.fps_ && a.has_audio_ == b.has_audio_ && a.start_time_ == b.start_time_;
  }

 private:
  std::filesystem::path path_;
  double duration_;
  int width_;
  int height_;
  double fps_;
  bool has_audio_;
  double start_time_;
};

}  // namespace tavrin
