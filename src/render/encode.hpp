#pragma once
// The encode: one ffmpeg run that seeks into every source, takes each clip,
// normalises it (frame, rate, square pixels, pixel format; sample format, rate and
// layout), joins all clips and writes one MP4.
//
// FFmpeg inputs 0 .. n-1 are the n clips in plan order, one per clip even when clips
// share a file; the generated silence inputs follow as n, n+1, ... in the order of
// the clips that need them. Stream labels: [v{i}] and [a{i}] for clip i's normalised
// picture and sound, [outv] and [outa] for the joined result.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "ffmpeg/seek.hpp"
#include "ffmpeg/version.hpp"
#include "media/output_shape.hpp"
#include "media/source.hpp"
#include "plan/clip.hpp"
#include "render/frame_grid.hpp"
#include "render/settings.hpp"

namespace tavrin {

// Every clip's sound is first brought to this format: 48 kHz stereo, float.
inline constexpr std::string_view SOUND_FORMAT = "aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo";

// How long a clip's sound fades out before a join and in after one, in samples of the
// 48 kHz sound: 5 ms. Measured on joins of steady 55 and 83 Hz tones after the AAC
// encode, the largest step between neighbouring samples at a join against the largest
// inside the clips: 176x without a fade, 1.9x with 1 ms, 1.3x with 2 ms, 0.97x with
// 5 ms and 0.95x with 10 ms. 5 ms is the shortest with room to spare, and too short to
// take anything from speech.
inline constexpr long long JOIN_FADE = 240;

// Whether `next` continues the sound of `before` without a break: the same file, from
// where `before` ends (to half a sample). There is no join to fade there.
bool continues(const Clip& before, const Clip& next);

// The ceiling of the montage's sound once its limiter is on, in dB of true peak: below
// -1 dBTP with room for what the AAC encode adds to the peaks.
inline constexpr double LIMIT_DBTP = -1.5;

// The true-peak limiter at the end of the sound chain (Levels::limit): the sound taken
// to four times its rate, so that the peaks between its samples are seen, held under
// LIMIT_DBTP by a look-ahead limiter whose delay is taken back, and brought back to
// 48 kHz. Filters only, without stream labels.
std::string limiter_chain();

struct FilterGraph {
  std::string text;                         // chains joined by ";\n"
  std::vector<std::string> silence_inputs;  // six arguments per clip without sound
};

// The filter graph for the clips at width x height (each made even) and `fps`. Each
// clip's picture has exactly its share of the montage's frame grid and its sound
// exactly its share of the 48 kHz sample grid, so both stay in step across any number
// of clips; pictures and sounds are joined by two joins of their own. A
// clip whose source has no sound gets a silence input as long as the clip, so the
// join has one sound stream per segment and later sound stays in step. Muted: no
// sound chains and no silence inputs at all.
//
// `openings` (one per clip, or none: every clip opened by the direct seek) tells how
// each clip's input is opened; a clip opened with a lead drops it in its chains.
//
// A clip's sound fades out over its last JOIN_FADE samples where another clip follows
// that does not continue it, and in over its first where it follows one it does not
// continue; the montage's own start and end are not faded. `levels` gives each clip's
// sound its gain (after the fades' place is counted, before the join) and ends the
// joined sound with limiter_chain when it says so.
FilterGraph build_graph(std::span<const Clip> clips, int width, int height, double fps, FitMode fit, bool mute,
                        std::span<const Opening> openings = {}, const Levels& levels = {});

// One source record per distinct path text among the clips, in order of first
// occurrence; where clips carry different records for one path text, the last one's
// record. Sizes and rates are voted over these: once per file, and only over the
// files the plan uses.
std::vector<Source> _plan_sources(std::span<const Clip> clips);

// The complete ffmpeg argument list, `ffmpeg` first, for that ffmpeg's `version`
// (which names the graph file's option). Each clip's input is opened at its start, or
// as `openings` says (one per clip; none: all at their starts): an input opened with a
// lead seeks to the opening and reads the lead and the clip. Writes the graph text to `graph_path` (UTF-8,
// the platform's text line ends); fails with a system error if it cannot. Source and
// output paths are passed so that they read as files.
std::vector<std::string> build_command(std::span<const Clip> clips, const Settings& settings,
                                       const std::filesystem::path& graph_path, const std::string& ffmpeg,
                                       const FFmpegVersion& version, std::span<const Opening> openings = {});

// ---- Long plans: the clips decoded batch by batch into one encoder ----
//
// One run holds a decoder for every clip at once, and its argument list names every
// clip: both grow with the plan. A plan longer than one batch is therefore rendered by
// one encoder that reads raw frames and samples from two channels, fed by one picture
// and one sound decoder per batch, one batch after another. Each decoder runs the very
// chains of its clips that one run would (the same counts, taken over the whole
// plan), so the encoder is given the frames and samples one run's would be given.

// How much decoding one batch holds: a source counts as its picture's size over full
// HD (at least one), and a batch takes clips while their sum stays within this.
inline constexpr double BATCH_WEIGHT = 12.0;

// Clips [first, last) of the plan.
struct Batch {
  std::size_t first = 0;
  std::size_t last = 0;
  bool operator==(const Batch&) const = default;
};

// The plan cut into consecutive batches within `weight`; one clip heavier than it makes
// a batch of its own.
std::vector<Batch> batches(std::span<const Clip> clips, double weight = BATCH_WEIGHT);

enum class BatchStream { picture, sound };

// The decoder of one batch's picture (raw yuv420p frames of the grid's size) or sound
// (48 kHz stereo 32-bit float samples), written to its standard output. Writes the
// batch's graph to `graph_path`.
std::vector<std::string> build_batch_command(std::span<const Clip> clips, Batch batch, BatchStream stream,
                                             const FrameGrid& grid, const Settings& settings,
                                             const std::filesystem::path& graph_path, const std::string& ffmpeg,
                                             const FFmpegVersion& version, std::span<const Opening> openings = {});

// How many bytes that decoder writes.
long long batch_bytes(std::span<const Clip> clips, Batch batch, BatchStream stream, const FrameGrid& grid);

// The encoder that reads the whole montage's frames from `picture_channel` and its
// samples from `sound_channel` (not read when muted) and writes settings.output, in
// the words of that ffmpeg's `version`. The limiter of settings.levels, where it is
// on, runs here, over the joined sound, as it does at the end of one run's graph.
std::vector<std::string> build_encoder_command(std::span<const Clip> clips, const Settings& settings,
                                               const FrameGrid& grid, const std::string& picture_channel,
                                               const std::string& sound_channel, const std::string& ffmpeg,
                                               const FFmpegVersion& version = {});

}  // namespace tavrin
