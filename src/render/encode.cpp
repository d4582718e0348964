#include "render/encode.hpp"

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <system_error>
#include <unordered_map>

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "ffmpeg/path_arg.hpp"
#include "render/frame_grid.hpp"

namespace tavrin {

namespace {

constexpr std::string_view kSoundFormat = SOUND_FORMAT;
constexpr double kSampleRate = 48000.0;  // the sound format's rate
constexpr std::string_view kSilence = "anullsrc=channel_layout=stereo:sample_rate=48000";

std::string whole(long long value) { return num::round_trip(static_cast<double>(value)); }

std::string seconds(double value) { return num::fixed(value, 3); }

double total_of(std::span<const Clip> clips) {
  double total = 0.0;
  for (const Clip& clip : clips) total += clip.duration();
  return total;
}

// Text mode: the platform's own line ends (CR LF on Windows). No byte-order mark.
void write_text(const std::filesystem::path& path, const std::string& text) {
  errno = 0;
  std::ofstream out(path, std::ios::out | std::ios::trunc);
  if (out) out << text;
  if (out) out.close();
  if (!out) {
    const int error = errno != 0 ? errno : EIO;
    throw std::system_error(error, std::generic_category(), "cannot write " + path_text(path));
  }
}

// The time stamp at which `clip` starts in its input: its file's origin plus its start
// as the seek gives it (to the millisecond).
double clip_stamp(const Clip& clip) {
  return clip.source().start_time() + direct_opening(clip.start()).seek;
}

// What a clip's sound chain does at its ends and to its level.
struct ClipSound {
  bool fade_in = false;
  bool fade_out = false;
  double gain_db = 0.0;
};

// The ClipSound of every clip of the whole plan: fades at the joins, gains as `levels` gives them.
std::vector<ClipSound> clip_sounds(std::span<const Clip> clips, const Levels& levels) {
  std::vector<ClipSound> sounds(clips.size());
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (i < levels.gain_db.size()) sounds[i].gain_db = levels.gain_db[i];
    if (i > 0 && !continues(clips[i - 1], clips[i])) {
      sounds[i - 1].fade_out = true;
      sounds[i].fade_in = true;
    }
  }
  return sounds;
}

// The chains of `clips` (clip i read from input i) and their joins, picture and sound
// as `parts` says, each clip filling its count of `frames` and `samples`, its sound as
// `sounds` says; the joined sound ends with the limiter where `limit` says so.
struct Parts {
  bool picture = true;
  bool sound = true;
  bool limit = false;
};

FilterGraph graph_of(std::span<const Clip> clips, std::span<const long long> frames,
                     std::span<const long long> samples, std::span<const ClipSound> sounds, int width, int height,
                     double fps, FitMode fit, Parts parts, std::span<const Opening> openings) {
  width = _even(width);
  height = _even(height);
  const std::size_t n = clips.size();
  // Each clip fills exactly its slots of the montage's frame grid and of its sample grid:
  // the rate from the clip's own start (the first frame held back to it), the last frame
  // held as long as needed, then cut at the clip's count; the frame and square pixels;
  // time stamps from 0, pixel format. The frame keeps time stamps, so it may come before
  // or after the rate with the same frames out: it comes at the lower of the two rates,
  // after the rate for footage as fast or faster (its extra frames are never scaled),
  // before it for slower footage (a frame is scaled once, then repeated).
  //
  // Every input keeps its file's own time stamps (the command copies them), so a clip
  // starts at the time stamp of its file's origin plus its start, whichever way its input
  // was opened: one that was opened before a key frame (a file without an index) first
  // drops the lead by those stamps, frame and sample exactly as ffmpeg's direct seek
  // drops what comes before a clip.
  const std::string rate_head = "fps=" + num::general(fps) + ":start_time=";
  const std::string rate_tail = ",tpad=stop_mode=clone:stop=-1,trim=end_frame=";
  const std::string framing = geometry_filter(width, height, fit) + ",setsar=1";
  const std::string finish = ",setpts=PTS-STARTPTS,format=yuv420p";
  std::vector<std::string> index(n);
  for (std::size_t i = 0; i < n; ++i) index[i] = whole(static_cast<long long>(i));

  FilterGraph graph;
  std::string& text = graph.text;
  text.reserve(n * (rate_head.size() + rate_tail.size() + framing.size() + finish.size() + kSoundFormat.size() + 160) +
               80);
  auto add = [&text](std::initializer_list<std::string_view> pieces) {
    for (std::string_view piece : pieces) text += piece;
  };
  long long next_silence = static_cast<long long>(n);
  for (std::size_t i = 0; i < n; ++i) {
    const bool led = i < openings.size() && openings[i].lead > 0.0;
    const double from = clip_stamp(clips[i]);
    const std::string from_text = num::fixed(from, 6);
    const std::string skip = led ? "trim=start=" + from_text + "," : std::string();
    const std::string rate = rate_head + from_text + rate_tail + whole(frames[i]);
    const double own = clips[i].source().fps();
    if (!parts.picture) {
    } else if (own > 0 && own < fps) {
      add({"[", index[i], ":v]", skip, framing, ",", rate, finish, "[v", index[i], "];\n"});
    } else {
      add({"[", index[i], ":v]", skip, rate, ",", framing, finish, "[v", index[i], "];\n"});
    }
    if (!parts.sound) continue;
    long long first_sample = 0;  // generated silence starts at 0
    if (clips[i].source().has_audio()) {
      add({"[", index[i], ":a]"});
      first_sample = std::llround(from * kSampleRate);
    } else {
      // Silence as long as the clip keeps the later sound in step with its picture.
      graph.silence_inputs.insert(graph.silence_inputs.end(),
                                  {"-f", "lavfi", "-t", seconds(clips[i].duration()), "-i", std::string(kSilence)});
      add({"[", whole(next_silence++), ":a]"});
    }
    // The sound keeps its place on the file's time line: the sample at the clip's start
    // is the chain's first, silence fills in where the file's sound starts later (or has
    // a gap), and what comes before it (an encoder's priming, a lead) is dropped. Sound
    // that ends early is filled with silence; every chain ends at its count.
    // (The placing comes after the format: a placing resampler that also changes the
    // rate ends some sounds, 8 kHz PCM among them, with a frame that has no time stamp.)
    // A clip that has no sound of its file at all (it ends before a late sound starts)
    // is all padding, which comes without time stamps; the chain's stamps are therefore
    // counted anew from its samples at its end, and the join places every clip's sound
    // right after the one before.
    add({kSoundFormat, ",aresample=48000:async=1:first_pts=", whole(first_sample),
         ",asetpts=PTS-STARTPTS,apad,atrim=end_sample=", whole(samples[i]), ",asetpts=N/SR/TB"});
    // Its level, and the fades at its joins, inside its own count of samples.
    const ClipSound& sound = sounds[i];
    if (sound.gain_db != 0.0) add({",volume=", num::fixed(sound.gain_db, 2), "dB"});
    const long long fade = std::min(JOIN_FADE, samples[i] / 2);
    if (sound.fade_in && fade > 0) add({",afade=t=in:ns=", whole(fade)});
    if (sound.fade_out && fade > 0) add({",afade=t=out:ss=", whole(samples[i] - fade), ":ns=", whole(fade)});
    add({"[a", index[i], "];\n"});
  }
  // Picture and sound are joined each on its own: one join of both would start every
  // clip at the later of its two ends, and the half frames would add up.
  if (parts.picture) {
    for (std::size_t i = 0; i < n; ++i) add({"[v", index[i], "]"});
    add({"concat=n=", whole(static_cast<long long>(n)), ":v=1:a=0[outv]"});
  }
  if (parts.sound) {
    if (parts.picture) add({";\n"});
    for (std::size_t i = 0; i < n; ++i) add({"[a", index[i], "]"});
    add({"concat=n=", whole(static_cast<long long>(n)), ":v=0:a=1"});
    if (parts.limit) add({",", limiter_chain()});
    add({"[outa]"});
  }
  return graph;
}

}  // namespace

bool continues(const Clip& before, const Clip& next) {
  return before.source().key() == next.source().key() && std::abs(next.start() - before.end()) < 0.5 / kSampleRate;
}

std::string limiter_chain() {
  // alimiter: no level of its own (level=0), its look-ahead delay taken back (latency=1).
  return "aresample=192000,alimiter=limit=" + num::fixed(std::pow(10.0, LIMIT_DBTP / 20.0), 6) +
         ":attack=5:release=50:level=0:latency=1,aresample=48000";
}

FilterGraph build_graph(std::span<const Clip> clips, int width, int height, double fps, FitMode fit, bool mute,
                        std::span<const Opening> openings, const Levels& levels) {
  const std::vector<ClipSound> sounds = clip_sounds(clips, levels);
  return graph_of(clips, grid_counts(clips, fps), grid_counts(clips, kSampleRate), sounds, width, height, fps, fit,
                  {.picture = true, .sound = !mute, .limit = levels.limit}, openings);
}

std::vector<Source> _plan_sources(std::span<const Clip> clips) {
  std::vector<Source> sources;
  std::unordered_map<std::string, std::size_t> slot;  // path text -> index in `sources`
  for (const Clip& clip : clips) {
    const auto [it, fresh] = slot.try_emplace(clip.source().key(), sources.size());
    if (fresh) {
      sources.push_back(clip.source());
    } else {
      sources[it->second] = clip.source();
    }
  }
  return sources;
}

namespace {

// Each clip's input, opened at its start, or as its opening says: an input opened with
// a lead seeks to the opening and reads the lead and the clip.
void add_clip_inputs(std::vector<std::string>& args, std::span<const Clip> clips, std::span<const Opening> openings) {
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const Clip& clip = clips[i];
    if (i < openings.size() && openings[i].lead > 0.0) {
      // Opened before the clip: what is read covers the lead and the clip.
      args.insert(args.end(), {"-ss", seconds(openings[i].seek), "-t",
                               seconds(num::round3(openings[i].lead) + num::round3(clip.duration())), "-i",
                               ffmpeg_path_arg(clip.source().path())});
    } else {
      args.insert(args.end(), {"-ss", seconds(clip.start()), "-t", seconds(clip.duration()), "-i",
                               ffmpeg_path_arg(clip.source().path())});
    }
  }
}

// The start shared by every ffmpeg run of a render.
std::vector<std::string> run_head(const std::string& ffmpeg, std::size_t inputs) {
  std::vector<std::string> args;
  args.reserve(6 * inputs + 40);
  args.insert(args.end(), {ffmpeg, "-hide_banner", "-loglevel", "error", "-y", "-nostats"});
  return args;
}

// The encoders, the length and the output: the same for one run and for batches.
void add_encoding(std::vector<std::string>& args, std::span<const Clip> clips, const Settings& settings) {
  if (!settings.mute) args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k"});
  args.insert(args.end(), {"-c:v", "libx264", "-preset", settings.speed, "-crf", whole(rate_factor(settings.quality)),
                           "-pix_fmt", "yuv420p", "-movflags", "+faststart", "-t", seconds(total_of(clips)),
                           "-f", "mp4", ffmpeg_path_arg(settings.output)});
}

constexpr std::string_view kRawPicture = "yuv420p";  // the graph's own pixel format
constexpr int kChannels = 2;                          // the sound format's layout: stereo

}  // namespace

std::vector<std::string> build_command(std::span<const Clip> clips, const Settings& settings,
                                       const std::filesystem::path& graph_path, const std::string& ffmpeg,
                                       const FFmpegVersion& version, std::span<const Opening> openings) {
  const FrameGrid grid = frame_grid(clips, settings);
  FilterGraph graph =
      build_graph(clips, grid.width, grid.height, grid.fps, settings.fit, settings.mute, openings, settings.levels);
  write_text(graph_path, graph.text);

  std::vector<std::string> args = run_head(ffmpeg, clips.size());
  // -copyts: every input keeps its file's own time stamps, which the graph counts by.
  // Without it ffmpeg moves each input's time line to start at its seek, by a reckoning
  // that in files without an index (MPEG transport and program streams) is off by a
  // frame or more after a seek, and depends on which of the file's streams are used.
  args.insert(args.end(), {"-progress", "pipe:1", "-copyts"});
  add_clip_inputs(args, clips, openings);
  for (std::string& arg : graph.silence_inputs) args.push_back(std::move(arg));
  args.insert(args.end(), {graph_file_option(version), ffmpeg_path_arg(graph_path), "-map", "[outv]"});
  if (settings.mute) {
    args.emplace_back("-an");
  } else {
    args.insert(args.end(), {"-map", "[outa]"});
  }
  add_encoding(args, clips, settings);
  return args;
}

std::vector<Batch> batches(std::span<const Clip> clips, double weight) {
  std::vector<Batch> out;
  double held = 0.0;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const Source& source = clips[i].source();
    const double pixels = static_cast<double>(source.width()) * source.height();
    const double own = std::max(1.0, pixels / (1920.0 * 1080.0));
    if (out.empty() || held + own > weight) {
      out.push_back({i, i});
      held = 0.0;
    }
    out.back().last = i + 1;
    held += own;
  }
  return out;
}

std::vector<std::string> build_batch_command(std::span<const Clip> clips, Batch batch, BatchStream stream,
                                             const FrameGrid& grid, const Settings& settings,
                                             const std::filesystem::path& graph_path, const std::string& ffmpeg,
                                             const FFmpegVersion& version, std::span<const Opening> openings) {
  const std::vector<long long> frames = grid_counts(clips, grid.fps);
  const std::vector<long long> samples = grid_counts(clips, kSampleRate);
  const std::size_t count = batch.last - batch.first;
  const auto part = [&](auto whole_list) { return std::span(whole_list).subspan(batch.first, count); };
  const std::span<const Opening> own_openings =
      openings.size() >= batch.last ? openings.subspan(batch.first, count) : std::span<const Opening>();
  const bool picture = stream == BatchStream::picture;
  // The joins and gains of the whole plan: a batch's first clip may join the last of the batch before.
  const std::vector<ClipSound> sounds = clip_sounds(clips, settings.levels);
  FilterGraph graph = graph_of(clips.subspan(batch.first, count), part(std::span<const long long>(frames)),
                               part(std::span<const long long>(samples)), part(std::span<const ClipSound>(sounds)),
                               grid.width, grid.height, grid.fps, settings.fit, {.picture = picture, .sound = !picture},
                               own_openings);
  write_text(graph_path, graph.text);

  std::vector<std::string> args = run_head(ffmpeg, count);
  args.emplace_back("-copyts");  // as in one run (build_command)
  add_clip_inputs(args, clips.subspan(batch.first, count), own_openings);
  if (!picture) {
    for (std::string& arg : graph.silence_inputs) args.push_back(std::move(arg));
  }
  args.insert(args.end(), {graph_file_option(version), ffmpeg_path_arg(graph_path)});
  if (picture) {
    // Every frame as the graph made it: none repeated or dropped for a rate.
    args.insert(args.end(), {"-map", "[outv]", version.at_least(5, 1) ? "-fps_mode" : "-vsync", "passthrough",
                             "-c:v", "rawvideo", "-pix_fmt", std::string(kRawPicture), "-f", "rawvideo", "pipe:1"});
  } else {
    args.insert(args.end(), {"-map", "[outa]", "-c:a", "pcm_f32le", "-f", "f32le", "pipe:1"});
  }
  return args;
}

long long batch_bytes(std::span<const Clip> clips, Batch batch, BatchStream stream, const FrameGrid& grid) {
  const bool picture = stream == BatchStream::picture;
  const std::vector<long long> counts = grid_counts(clips, picture ? grid.fps : kSampleRate);
  long long units = 0;
  for (std::size_t i = batch.first; i < batch.last; ++i) units += counts[i];
  // A 4:2:0 frame: the full-size plane and two of a quarter each; a sample frame: one
  // 32-bit float per channel.
  const long long each = picture ? static_cast<long long>(grid.width) * grid.height * 3 / 2 : 4LL * kChannels;
  return units * each;
}

std::vector<std::string> build_encoder_command(std::span<const Clip> clips, const Settings& settings,
                                               const FrameGrid& grid, const std::string& picture_channel,
                                               const std::string& sound_channel, const std::string& ffmpeg,
                                               const FFmpegVersion& version) {
  std::vector<std::string> args = run_head(ffmpeg, 2);
  args.insert(args.end(), {"-progress", "pipe:1"});
  args.insert(args.end(), {"-f", "rawvideo", "-pixel_format", std::string(kRawPicture), "-video_size",
                           whole(grid.width) + "x" + whole(grid.height), "-framerate", num::general(grid.fps), "-i",
                           picture_channel});
  if (!settings.mute) {
    // The raw sound's layout: named from 5.1 on, a count of channels before.
    const bool named = version.at_least(5, 1);
    args.insert(args.end(), {"-f", "f32le", "-sample_rate", whole(static_cast<long long>(kSampleRate)),
                             named ? "-ch_layout" : "-channels", named ? "stereo" : whole(kChannels), "-i",
                             sound_channel});
  }
  // Raw frames carry no pixel shape: square, as the graph made them.
  args.insert(args.end(), {"-map", "0:v", "-vf", "setsar=1"});
  if (settings.mute) {
    args.emplace_back("-an");
  } else {
    args.insert(args.end(), {"-map", "1:a"});
    if (settings.levels.limit) args.insert(args.end(), {"-af", limiter_chain()});
  }
  add_encoding(args, clips, settings);
  return args;
}

}  // namespace tavrin
