#pragma once
// Source: one measured input video. Produced by probe(); read by the planner, the
// renderer and the window. An immutable value compared field by field.

#include <filesystem>
#include <string>
#include <utility>

#include "base/pathtext.hpp"

namespace tavrin {

// The longest picture edge taken as a measure, in pixels: a size beyond it (or below zero)
// is not known.
inline constexpr int MAX_EDGE = 100000;

// What seeking in a file needs to know of it (Source::seeking).
struct Seeking {
  bool indexed = true;  // the file has an index of its key frames: FFmpeg's seek lands where asked
  double origin = 0.0;  // the time stamp at which the file's time line starts
  friend bool operator==(const Seeking&, const Seeking&) = default;
};

class Source {
 public:
  Source(std::filesystem::path path, double duration, int width, int height, double fps, bool has_audio,
         double start_time = 0.0, bool indexed = true, int turn = 0)
      : path_(std::move(path)),
        duration_(duration),
        width_(width),
        height_(height),
        fps_(fps),
        has_audio_(has_audio),
        start_time_(start_time),
        indexed_(indexed),
        turn_(turn) {}

  const std::filesystem::path& path() const { return path_; }
  double duration() const { return duration_; }
  int width() const { return width_; }    // as displayed, after rotation; 0 when unknown
  int height() const { return height_; }  // as displayed, after rotation; 0 when unknown
  double fps() const { return fps_; }
  bool has_audio() const { return has_audio_; }
  // The time stamp, in seconds, at which the file begins: what FFmpeg's seeking counts
  // from. A start of 0 is this far into the file's own time line (0 when unknown).
  double start_time() const { return start_time_; }
  // Whether the file carries an index of its key frames (MP4, MOV, Matroska, AVI), by
  // which FFmpeg's seek lands exactly where asked; a file without one (an MPEG transport
  // or program stream) is opened at a key frame found beforehand (ffmpeg/seek.hpp).
  bool indexed() const { return indexed_; }
  Seeking seeking() const { return {indexed_, start_time_}; }
  // The quarter turn, clockwise in degrees (0, 90, 180 or 270), by which the stored
  // picture is turned to be shown upright, as FFmpeg turns it when it reads the file;
  // 0 also for a turn that is no quarter.
  int turn() const { return turn_; }

  // The text that identifies this footage (the path as given, UTF-8).
  std::string key() const { return path_text(path_); }
  // The last component of the path, every dot kept: "Beach Day.MP4".
  std::string name() const { return path_text(path_.filename()); }
  std::pair<int, int> size() const { return {width_, height_}; }

  // Field by field; the path compares by its text, so "a//b.mp4" and "a/b.mp4" differ
  // as they do everywhere else a source is identified.
  friend bool operator==(const Source& a, const Source& b) {
    return a.path_.native() == b.path_.native() && a.duration_ == b.duration_ && a.width_ == b.width_ &&
           a.height_ == b.height_ && a.fps_ == b.fps_ && a.has_audio_ == b.has_audio_ && a.start_time_ == b.start_time_ &&
           a.indexed_ == b.indexed_ && a.turn_ == b.turn_;
  }

 private:
  std::filesystem::path path_;
  double duration_;
  int width_;
  int height_;
  double fps_;
  bool has_audio_;
  double start_time_;
  bool indexed_;
  int turn_;
};

}  // namespace tavrin
