#pragma once
// Where FFmpeg opens a file so that decoding reaches a moment exactly.
//
// ffmpeg's input seek ("-ss" before "-i") jumps through a file's index to the key frame
// at or before the asked time and decodes on to the time itself. Files without an index
// (MPEG transport streams from camcorders and recorders, MPEG program streams from DVDs
// and older camcorders) are searched by their time stamps instead, and that search lands
// on the key frame *after* the asked time whenever the time is past the key frame that
// precedes it: a clip would then start seconds late, its first picture repeated.
//
// For such a file the key frames shortly before each wanted moment are read with ffprobe
// (packets only: nothing is decoded), and the file is opened a little before the last
// of them; the part decoded before the moment (the lead) is dropped in the filter graph,
// frame and sample exactly as ffmpeg's own seek drops it. Files with an index keep the
// direct seek, with no lead.

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "media/source.hpp"

namespace tavrin {

class Clip;

// How a file is opened for one moment: the input seek goes to `seek` seconds on the
// file's time line (counted from its start, as clips count), and the first `lead` seconds
// decoded from there come before the moment and are dropped. Both are whole
// milliseconds, and seek + lead is the moment to the millisecond; lead is 0 where the
// seek lands exactly.
struct Opening {
  double seek = 0.0;
  double lead = 0.0;
  friend bool operator==(const Opening&, const Opening&) = default;
};

// How far before a key frame's time stamps the file is opened: the time-stamp search
// lands on a packet at or before the time it is given, which must come before the key
// frame's data in the file (a B-frame stream stores a key frame before its time).
inline constexpr double SEEK_MARGIN = 0.25;
// The first stretch before a moment in which key frames are looked for; a stretch
// without one is looked at again four times as long, back to the start of the file,
// but never longer than KEY_WINDOW_MOST: a file with no key frame marked in minutes
// before a moment is opened there directly rather than decoded for minutes.
inline constexpr double KEY_WINDOW = 6.0;
inline constexpr double KEY_WINDOW_MOST = 400.0;

// Whether ffmpeg's input seek lands where asked in a file of this format (ffprobe's
// format_name): the formats that carry an index of their key frames (MP4, MOV and their
// kin, Matroska and WebM, AVI).
bool seeks_by_index(std::string_view format_name);

// The direct opening of a moment: the seek at the moment (to the millisecond), no lead.
Opening direct_opening(double moment);

// The opening of `moment` (seconds on the file's time line, from 0) given the key frames
// known before it: `keys` holds each key frame's earlier time stamp (the smaller of its
// presentation and decoding time) against its presentation time, both on the file's time
// line. Opens SEEK_MARGIN before the earlier stamp of the last key frame shown at or
// before the moment; at the file's start when there is none. Pure.
struct KeyFrame {
  double shown = 0.0;   // presentation time
  double stored = 0.0;  // the earlier of presentation and decoding time
};
Opening opening_before(double moment, std::span<const KeyFrame> keys);

// The openings of `file` at each of `moments`. A file with an index gets direct openings
// and nothing is run. Otherwise the key frames before each moment are
// read with `ffprobe` (one run for all moments, and more runs only for moments whose
// stretch held no key frame); what is learnt is kept for the life of the program, per
// file (its path, size and time of change), so later openings near the same moments
// run nothing. When the key frames cannot be read, the moments get direct openings.
// Any thread; calls may run at the same time.
std::vector<Opening> openings(const std::filesystem::path& file, const Seeking& seeking, std::span<const double> moments,
                              const std::string& ffprobe);

// The opening of each clip at its start, in clip order: one `openings` call per file.
// `ffprobe` is asked for only when some clip's file has no index.
std::vector<Opening> clip_openings(std::span<const Clip> clips, const std::function<std::string()>& ffprobe);

}  // namespace tavrin
