/*
 * Makes the coded footage with FFmpeg filter graphs and measures what came out. coded() is the
 * centre: under a lock it has the file made if it is not on disk, probes it, pairs ffprobe's frame
 * times with the grey levels ffmpeg decodes, finds the beeps in the decoded sound, and keeps the
 * result for the life of the process. Picture and sound share one gate expression, which is why
 * flash and beep fall on the same moments. The small search functions at the end work on the
 * measured result, not on the formula.
 */
#include "support/coded.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>

#include "base/numtext.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/path_arg.hpp"
#include "ffmpeg/probe.hpp"
#include "support/media.hpp"
#include "sys/process.hpp"

namespace tavrin::fixtures {

namespace fs = std::filesystem;

namespace {

// The gate that is 1 for 50 ms from every odd second of a stream whose time `t` runs
// `shift` seconds behind the file's time line.
std::string gate(const std::string& t, double shift) {
  // The added microsecond keeps a time that rounding left just below an odd second inside the
  // gate. With a shift of 2, a stream time of 1 gives mod(3.000001, 2) = 1.000001, so the gate
  // opens at second 3 of the file. At 25 frames a second the frames at 1.00 and 1.04 are white,
  // and the one at 1.08 is not.
  return "between(mod(" + t + "+" + num::general(shift) + "+0.000001,2),1,1.05)";
}

// The coded picture: `rate` frames a second for `seconds`, its first frame `shift`
// seconds into the file's time line.
std::string picture(const std::string& rate, double seconds, double shift) {
  // N is the frame number and T its time. Frame 5 gets 16 + 185 mod 181 = 20, and the greys reach
  // at most 196, well below the flash. The format comes before geq so that the levels are 8-bit
  // values; chroma of 128 makes the picture grey.
  return "nullsrc=size=" + std::to_string(CODED_WIDTH) + "x" + std::to_string(CODED_HEIGHT) + ":rate=" + rate +
         ":duration=" + num::general(seconds) + ",format=yuv420p,geq=lum='if(" + gate("T", shift) + "," +
         std::to_string(FLASH_LEVEL) + ",16+mod(37*N,181))':cb=128:cr=128";
}

// The coded sound: beeps at `sample_rate`, gated about every millisecond.
std::string sound(int sample_rate, double seconds, double shift) {
  // The volume is evaluated once for each audio frame, so the frame length sets how exactly a beep
  // starts. At 48000 Hz a frame has 48 samples, or 1 ms; frames of 1024 samples would blur the
  // edge by about 21 ms.
  return "sine=frequency=1000:sample_rate=" + std::to_string(sample_rate) +
         ":samples_per_frame=" + std::to_string(sample_rate / 1000) + ":duration=" + num::general(seconds) +
         ",volume=volume='" + gate("t", shift) + "':eval=frame";
}

std::vector<std::string> lavfi(const std::string& graph) { return {"-f", "lavfi", "-i", graph}; }

// The left side is taken by value, so a chain of + grows one list and leaves the named lists, such
// as kLossless264, unchanged.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A quantiser of 0 makes x264 lossless for 8-bit video, so the grey levels survive the encoding.
const std::vector<std::string> kLossless264 = {"-c:v", "libx264", "-preset", "veryfast", "-qp", "0", "-pix_fmt",
                                               "yuv420p"};

struct Recipe {
  std::string file;
  double seconds;
  double sound_from = 0.0;
  double picture_from = 0.0;
  bool sparse_keys = false;
};

// A new kind needs a case here and in make(), and an entry in all_kinds(). Kinds without a late
// stream or sparse key frames leave those fields at their defaults.
Recipe recipe(Kind kind) {
  switch (kind) {
    case Kind::mp4_25: return {"coded_mp4_25.mp4", 6};
    case Kind::ts_30: return {"coded_ts_30.ts", 16, 0, 0, true};
    case Kind::m2ts_25: return {"coded_m2ts_25.m2ts", 12, 0, 0, true};
    case Kind::mpg_25: return {"coded_mpg_25.mpg", 10, 0, 0, true};
    case Kind::phone_vfr: return {"coded_phone_vfr.mp4", 6};
    case Kind::hevc10_60: return {"coded_hevc10_60.mkv", 5};
    case Kind::mov_50: return {"coded_mov_50.mov", 5};
    case Kind::late_sound: return {"coded_late_sound.mp4", 8, 2.0, 0};
    case Kind::late_picture: return {"coded_late_picture.ts", 8, 0, 2.0, true};
    case Kind::rotated: return {"coded_rotated.mp4", 5};
  }
  return {};
}

// Picture and sound made apart, then put together with the one that starts late
// shifted by `late` seconds.
void make_late(const fs::path& out, bool sound_late, double late, double seconds) {
  const fs::path dir = out.parent_path();
  const std::string stem = out.stem().string();
  const fs::path video = dir / (stem + ".video.mkv");
  const fs::path audio = dir / (stem + ".audio.mka");
  // The late stream is made shorter by its delay so that both end together: with 8 seconds and a
  // delay of 2, it lasts 6.
  const double video_seconds = sound_late ? seconds : seconds - late;
  const double audio_seconds = sound_late ? seconds - late : seconds;
  // The late stream gets its delay as the gate's shift. Its own clock starts at 0, and without the
  // shift its flashes or beeps would land off the other stream's once it is moved.
  run_fixture_ffmpeg(lavfi(picture("25", video_seconds, sound_late ? 0 : late)) +
                     std::vector<std::string>{"-c:v", "libx264", "-preset", "veryfast", "-qp", "0", "-pix_fmt",
                                              "yuv420p", "-g", "50", ffmpeg_path_arg(video)});
  run_fixture_ffmpeg(lavfi(sound(48000, audio_seconds, sound_late ? late : 0)) +
                     std::vector<std::string>{"-c:a", "aac", "-b:a", "128k", "-ac", "1", ffmpeg_path_arg(audio)});
  std::vector<std::string> args;
  // -itsoffset applies to the input that follows it, so it has to stand right before the -i of the
  // late stream.
  if (!sound_late) args.insert(args.end(), {"-itsoffset", num::general(late)});
  args.insert(args.end(), {"-i", ffmpeg_path_arg(video)});
  if (sound_late) args.insert(args.end(), {"-itsoffset", num::general(late)});
  // Picture is input 0 and sound input 1 whichever is late, so the maps hold in both cases. The
  // streams are copied, which leaves the encoded frames as they are.
  args.insert(args.end(), {"-i", ffmpeg_path_arg(audio), "-map", "0:v", "-map", "1:a", "-c", "copy", ffmpeg_path_arg(out)});
  run_fixture_ffmpeg(args);
  // Failing to delete the two intermediate files is ignored, as the fixture itself is complete by
  // now.
  std::error_code ec;
  fs::remove(video, ec);
  fs::remove(audio, ec);
}

// In the cases below the picture is input 0 and the sound input 1. Where no -f is given, FFmpeg
// picks the container from the extension of the output, which fixture() keeps on its temporary
// name.
void make(Kind kind, const fs::path& out) {
  const Recipe r = recipe(kind);
  const std::string target = ffmpeg_path_arg(out);
  switch (kind) {
    case Kind::mp4_25:
      run_fixture_ffmpeg(lavfi(picture("25", r.seconds, 0)) + lavfi(sound(48000, r.seconds, 0)) + kLossless264 +
                         std::vector<std::string>{"-g", "25", "-c:a", "aac", "-b:a", "128k", "-ac", "1", target});
      return;
    case Kind::ts_30:
      // A key frame every 150 frames is one every 5 seconds at 30 a second. Scene-cut detection is
      // off because the jumps in grey level could otherwise bring extra key frames and spoil that
      // spacing.
      run_fixture_ffmpeg(lavfi(picture("30", r.seconds, 0)) + lavfi(sound(48000, r.seconds, 0)) + kLossless264 +
                         std::vector<std::string>{"-g", "150", "-keyint_min", "150", "-sc_threshold", "0", "-bf", "2",
                                                  "-c:a", "aac", "-b:a", "128k", "-ac", "1", "-f", "mpegts", target});
      return;
    case Kind::m2ts_25:
      // 100 frames at 25 a second put the key frames 4 seconds apart.
      run_fixture_ffmpeg(lavfi(picture("25", r.seconds, 0)) + lavfi(sound(48000, r.seconds, 0)) + kLossless264 +
                         std::vector<std::string>{"-g", "100", "-keyint_min", "100", "-sc_threshold", "0", "-bf", "2",
                                                  "-c:a", "aac", "-b:a", "128k", "-ac", "2", "-f", "mpegts",
                                                  "-mpegts_m2ts_mode", "1", target});
      return;
    case Kind::mpg_25:
      // MPEG-2 is lossy even at this high quality, so a decoded level may differ a little from the
      // formula; coded() stores the decoded one.
      run_fixture_ffmpeg(lavfi(picture("25", r.seconds, 0)) + lavfi(sound(48000, r.seconds, 0)) +
                         std::vector<std::string>{"-c:v", "mpeg2video", "-q:v", "2", "-g", "60", "-bf", "2",
                                                  "-pix_fmt", "yuv420p", "-c:a", "mp2", "-b:a", "192k", "-ac", "2",
                                                  "-f", "vob", target});
      return;
    case Kind::phone_vfr:
      // The filter drops the frames whose number divides by 3 and keeps 1, 2, 4, 5 and so on. The
      // grey was drawn before that, so the first frame kept has level 53, not 16. Passthrough
      // leaves the gaps in the timing instead of filling them.
      run_fixture_ffmpeg(lavfi(picture("30", r.seconds, 0) + ",select='mod(n\\,3)'") + lavfi(sound(44100, r.seconds, 0)) +
                         kLossless264 +
                         std::vector<std::string>{"-fps_mode", "passthrough", "-c:a", "aac", "-b:a", "128k", "-ac",
                                                  "2", "-ar", "44100", target});
      return;
    case Kind::hevc10_60:
      run_fixture_ffmpeg(lavfi(picture("60", r.seconds, 0)) + lavfi(sound(48000, r.seconds, 0)) +
                         std::vector<std::string>{"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                                                  "lossless=1:log-level=error", "-pix_fmt", "yuv420p10le", "-c:a",
                                                  "flac", "-ac", "6", target});
      return;
    case Kind::mov_50:
      run_fixture_ffmpeg(lavfi(picture("50", r.seconds, 0)) + lavfi(sound(8000, r.seconds, 0)) + kLossless264 +
                         std::vector<std::string>{"-c:a", "pcm_s16le", "-ar", "8000", "-ac", "1", target});
      return;
    case Kind::late_sound:
      make_late(out, true, r.sound_from, r.seconds);
      return;
    case Kind::late_picture:
      make_late(out, false, r.picture_from, r.seconds);
      return;
    case Kind::rotated: {
      // Named after the output, whose temporary name from fixture() holds the process id and a
      // counter, so makers running side by side do not share it.
      const fs::path plain = out.parent_path() / (out.stem().string() + ".plain.mp4");
      run_fixture_ffmpeg(lavfi(picture("30", r.seconds, 0)) + lavfi(sound(48000, r.seconds, 0)) + kLossless264 +
                         std::vector<std::string>{"-c:a", "aac", "-b:a", "128k", "-ac", "1", ffmpeg_path_arg(plain)});
      run_fixture_ffmpeg({"-i", ffmpeg_path_arg(plain), "-map", "0", "-c", "copy", "-metadata:s:v:0", "rotate=90", target});
      std::error_code ec;
      fs::remove(plain, ec);
      return;
    }
  }
}

// The presentation time of every frame of the picture, on the file's time line.
std::vector<double> frame_times(const fs::path& file, double origin) {
  // The capital V leaves out attached pictures such as cover art. The chosen output format prints
  // the bare time of one frame on each line.
  const proc::Finished done = proc::run({find_binaries().second, "-v", "error", "-select_streams", "V:0",
                                         "-show_entries", "frame=best_effort_timestamp_time", "-of", "csv=p=0",
                                         ffmpeg_path_arg(file)});
  if (done.exit_code() != 0) throw std::runtime_error("ffprobe cannot list the frames of " + file.string() + ": " + done.err);
  std::vector<double> times;
  std::size_t at = 0;
  while (at < done.out.size()) {
    // A last line without a line break runs to the end of the output.
    std::size_t end = done.out.find('\n', at);
    if (end == std::string::npos) end = done.out.size();
    std::string line = done.out.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ',')) line.pop_back();
    if (line.empty()) continue;
    // A frame without a time (the last of an MPEG-2 stream) follows its neighbour at its step.
    const auto t = num::parse_number(line);
    if (t) {
      // Transport streams often do not start at 0: with an origin of 1.4, a frame stamped 1.44 is
      // at 0.04 on the file's time line.
      times.push_back(*t - origin);
    } else if (times.size() >= 2) {
      // After frames at 9.92 and 9.96 this gives 10.00. A frame without a time that has fewer than
      // two before it is left out, and the count check in coded() then throws.
      times.push_back(2 * times.back() - times[times.size() - 2]);
    }
  }
  return times;
}

}  // namespace

std::vector<Kind> all_kinds() {
  return {Kind::mp4_25,    Kind::ts_30,  Kind::m2ts_25,    Kind::mpg_25,       Kind::phone_vfr,
          Kind::hevc10_60, Kind::mov_50, Kind::late_sound, Kind::late_picture, Kind::rotated};
}

std::string kind_name(Kind kind) { return recipe(kind).file; }

// Passthrough timing gives one raw frame for each decoded frame, with none doubled or dropped to
// fit a steady rate. That is what lets coded() pair these levels with frame_times() by position.
std::vector<int> frame_levels(const fs::path& file, int width, int height) {
  const proc::Finished done =
      proc::run({find_binaries().first, "-hide_banner", "-loglevel", "error", "-nostdin", "-i", ffmpeg_path_arg(file),
                 "-map", "0:V:0", "-vf", "scale=" + std::to_string(width) + ":" + std::to_string(height),
                 "-pix_fmt", "yuv420p", "-fps_mode", "passthrough", "-f", "rawvideo", "-"});
  if (done.exit_code() != 0) throw std::runtime_error("ffmpeg cannot decode " + file.string() + ": " + done.err);
  // At 160x90 the luma plane has 14400 bytes and the frame 21600, as each of the two chroma planes
  // is a quarter of the luma. This holds for an even width and height; for odd ones FFmpeg rounds
  // the chroma planes up.
  const std::size_t luma = static_cast<std::size_t>(width) * height;
  const std::size_t frame = luma * 3 / 2;
  std::vector<int> levels;
  // An incomplete frame at the end of the output is not counted.
  for (std::size_t at = 0; at + frame <= done.out.size(); at += frame) {
    double sum = 0;
    int count = 0;
    // Takes the middle half in each direction, for 160x90 rows 22 to 66 and columns 40 to 119,
    // which keeps whatever happens at the borders out of the mean.
    for (int row = height / 4; row < height * 3 / 4; ++row) {
      for (int col = width / 4; col < width * 3 / 4; ++col) {
        // Where char is signed, a white byte of 235 would otherwise count as -21.
        sum += static_cast<unsigned char>(done.out[at + static_cast<std::size_t>(row * width + col)]);
        ++count;
      }
    }
    levels.push_back(static_cast<int>(std::lround(sum / count)));
  }
  return levels;
}

namespace {

std::vector<short> decoded_sound(const fs::path& file, const std::vector<std::string>& filters, int rate = 48000) {
  std::vector<std::string> args = {find_binaries().first, "-hide_banner", "-loglevel", "error", "-nostdin", "-i",
                                   ffmpeg_path_arg(file), "-vn"};
  // The filters go after the input, where they act as output options.
  args.insert(args.end(), filters.begin(), filters.end());
  // WAV: a muxer that every FFmpeg build has.
  args.insert(args.end(), {"-ac", "1", "-ar", std::to_string(rate), "-c:a", "pcm_s16le", "-f", "wav", "-"});
  const proc::Finished done = proc::run(args);
  if (done.exit_code() != 0) throw std::runtime_error("ffmpeg cannot decode the sound of " + file.string() + ": " + done.err);
  const std::string& wav = done.out;
  // WAV sizes are little-endian, so the highest of the four bytes is taken in first.
  auto u32 = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(wav[at + static_cast<std::size_t>(i)]);
    return value;
  };
  std::size_t start = 12;  // after "RIFF", its size and "WAVE": chunks of id, size, bytes
  while (start + 8 <= wav.size() && wav.compare(start, 4, "data") != 0) start += 8 + u32(start + 4);
  std::vector<short> samples;
  samples.reserve(done.out.size() / 2);
  // Reads to the end of the output and not by the size in the chunk header, since FFmpeg cannot go
  // back in a pipe to fill that size in. Without a data chunk the start lies past the end and the
  // result is empty.
  for (std::size_t at = start + 8; at + 1 < done.out.size(); at += 2) {
    samples.push_back(static_cast<short>(static_cast<unsigned char>(done.out[at]) |
                                         static_cast<unsigned char>(done.out[at + 1]) << 8));
  }
  return samples;
}

}  // namespace

// No filter pads the start here, so sample 0 is the first one decoded, even in a file whose sound
// starts late.
std::vector<short> sound_samples(const fs::path& file, int rate) { return decoded_sound(file, {}, rate); }

const CodedFootage& coded(Kind kind) {
  static std::mutex mutex;
  static std::map<Kind, CodedFootage> made;
  // Held while the footage is made and measured, so a second thread asking meanwhile waits and
  // then finds the finished entry. If a step throws, nothing is stored and the next call tries
  // again.
  const std::lock_guard lock(mutex);
  if (const auto it = made.find(kind); it != made.end()) return it->second;
  const Recipe r = recipe(kind);
  const fs::path file = fixture(r.file, [kind](const fs::path& out) { make(kind, out); });
  const Source source = probe(file, find_binaries().second);
  const std::vector<double> times = frame_times(file, source.start_time());
  // Decoded in the picture's own size, turned as it is shown.
  const bool turned = source.width() < source.height();
  // FFmpeg turns the picture before it scales, so a clip shown as 90x160 has to be asked for in
  // that size.
  const std::vector<int> levels =
      frame_levels(file, turned ? CODED_HEIGHT : CODED_WIDTH, turned ? CODED_WIDTH : CODED_HEIGHT);
  // Times and levels come from two separate programs and are matched by position alone. One frame
  // too many on either side would give wrong levels to the frames after it.
  if (times.size() != levels.size())
    throw std::runtime_error(r.file + ": " + std::to_string(times.size()) + " frame times but " +
                             std::to_string(levels.size()) + " frames");
  CodedFootage footage{file, source, {}, {}, r.seconds, r.sound_from, r.picture_from, r.sparse_keys};
  for (std::size_t i = 0; i < times.size(); ++i) footage.frames.push_back({times[i], levels[i]});
  // The beeps where the file has them: its sound from the start of its time line, silence
  // before the sound starts.
  const std::vector<short> sound = decoded_sound(file, {"-af", "aresample=48000:async=1:first_pts=0"});
  // A tone swings through zero many times, so going on at the next sample would count one beep
  // over and over. Half a second skips the 50 ms beep and stays short of the next, 2 seconds
  // later.
  for (std::size_t at = first_beep(sound, 0); at < sound.size(); at = first_beep(sound, at + 48000 / 2))
    footage.beeps.push_back(static_cast<double>(at) / 48000);
  // Inserting into a std::map does not move its other entries, so references handed out earlier
  // stay valid.
  return made.emplace(kind, std::move(footage)).first->second;
}

const CodedFrame* first_frame_from(const CodedFootage& footage, double moment) {
  for (const CodedFrame& frame : footage.frames) {
    // The tolerance accepts a frame that rounding put just before the moment, such as 0.0399999
    // for 0.04.
    if (frame.at >= moment - 1e-6) return &frame;
  }
  return nullptr;
}

std::vector<double> flashes_between(const CodedFootage& footage, double from, double to) {
  std::vector<double> flashes;
  bool lit = false;
  for (const CodedFrame& frame : footage.frames) {
    // The limit is 215, between the brightest coded grey of 196 and the white of 235, with room
    // for coding loss on both sides.
    const bool white = frame.level > FLASH_LEVEL - 20;
    if (white && !lit && frame.at >= from && frame.at < to) flashes.push_back(frame.at);
    // Updated for frames outside the range too, so a flash already running at `from` is not taken
    // for a new one: with white frames at 1.00 and 1.04, a range from 1.02 reports nothing.
    lit = white;
  }
  return flashes;
}

std::optional<double> beep_of(const CodedFootage& footage, double flash) {
  for (const double beep : footage.beeps) {
    // Beeps are made 2 seconds apart, so no more than one of them can be this close to a flash.
    if (std::abs(beep - flash) < 0.1) return beep;
  }
  return std::nullopt;
}

// A `from` beyond the end comes back unchanged, and the loop in coded() relies on that to stop
// after its last jump.
std::size_t first_beep(const std::vector<short>& sound, std::size_t from) {
  std::size_t at = from;
  while (at < sound.size() && std::abs(sound[at]) < 1000) ++at;
  return at;
}

}  // namespace tavrin::fixtures
