#pragma once
// Footage of the kinds people bring (camcorder transport streams, DVD program streams,
// variable-rate and rotated phone clips, 10-bit HEVC, PCM sound, sound or picture that
// starts late), made at test time, whose every frame tells which it is: frame n of the
// picture is one flat grey level, 16 + (37 n) mod 181, so neighbouring frames differ by
// at least 37 levels. On every odd second of the file's time line the picture is white
// for 50 ms (the flash) and a 1 kHz tone sounds (the beep), so that a test can check
// both streams of a clip at once.
//
// The fixtures are made by the fixture maker (run_fixture_ffmpeg), which has every
// encoder they need, and read by the FFmpeg under test. FFmpeg for Windows has not
// those encoders either: the Windows tests find the footage made by the native test
// program (CodedFootage.*) in their fixtures folder.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "media/source.hpp"

namespace tavrin::fixtures {

inline constexpr int CODED_WIDTH = 160;
inline constexpr int CODED_HEIGHT = 90;
inline constexpr int FLASH_LEVEL = 235;

enum class Kind {
  mp4_25,         // 25 fps H.264 in MP4, AAC
  ts_30,          // 30 fps H.264 with B-frames in an MPEG transport stream, a key frame every 5 s, from 1.4 s
  m2ts_25,        // 25 fps H.264 in M2TS (192-byte packets), a key frame every 4 s
  mpg_25,         // MPEG-2 video in a program stream (DVD), MP2 sound, a key frame every 2.4 s
  phone_vfr,      // 30 fps with every third frame missing, AAC at 44.1 kHz, MP4
  hevc10_60,      // 10-bit HEVC at 60 fps in Matroska, 5.1 FLAC
  mov_50,         // 50 fps H.264 in MOV, 8 kHz mono PCM
  late_sound,     // MP4 whose sound starts 2 s after its picture
  late_picture,   // transport stream whose picture starts 2 s after its sound
  rotated,        // a phone clip shown turned by 90 degrees, MP4
};

struct CodedFrame {
  double at;  // on the file's time line (from its start, as clips count)
  int level;  // mean luma of the middle of the frame
};

struct CodedFootage {
  std::filesystem::path file;
  Source source;                    // as probe measures it with the FFmpeg under test
  std::vector<CodedFrame> frames;   // every frame of the picture, in order
  std::vector<double> beeps;        // where each beep starts on the file's time line
  double seconds = 0.0;             // the length the fixture was made with
  double sound_from = 0.0;          // where its sound starts on the file's time line
  double picture_from = 0.0;        // where its picture starts
  bool sparse_keys = false;         // key frames seconds apart in a file without an index
};

// The fixture of `kind`, measured and decoded once per process.
const CodedFootage& coded(Kind kind);
std::vector<Kind> all_kinds();
std::string kind_name(Kind kind);

// The mean luma of the middle of each frame of `file` (any size), decoded by the FFmpeg
// under test as raw frames with their own timing.
std::vector<int> frame_levels(const std::filesystem::path& file, int width, int height);
// The sound of `file` mixed to one channel at `rate` (48 kHz unless given), 16-bit, from
// the file's first sample.
std::vector<short> sound_samples(const std::filesystem::path& file, int rate = 48000);

// The first frame at or after `moment`, and the frame nearest to it; nullptr when there is none.
const CodedFrame* first_frame_from(const CodedFootage& footage, double moment);
// The times of the flashes (the first white frame of each) in [from, to).
std::vector<double> flashes_between(const CodedFootage& footage, double from, double to);
// The index of the first sample at or after `from` louder than a beep's threshold; the
// sample count when none.
std::size_t first_beep(const std::vector<short>& sound, std::size_t from);
// The beep of the file that goes with the flash at `flash`: the one that starts within
// 0.1 s of it; absent when none does (no sound there).
std::optional<double> beep_of(const CodedFootage& footage, double flash);

}  // namespace tavrin::fixtures
