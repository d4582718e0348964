#pragma once
// Looking at footage for unusable shots: black, a frozen picture, or a hard cut close to
// a clip's edge. Only the stretch of each clip is looked at, with a margin either side, at
// a small picture size, by FFmpeg's own detectors (blackdetect, freezedetect, scdet); what
// they find is read frame by frame from a metadata printer at the end of each stretch's
// chain, whose name tells the stretches of one run apart.
//
// Thresholds were measured on footage made for the purpose (tests/shots/): hard cuts
// between unrelated shots score 24 to 60; steady motion, pans and zooms of natural
// pictures stay under 1, and only a picture that changes everywhere at once (noise, a
// cellular pattern) reaches 15 to 35. A locked-off still scene with grain, after H.264 at
// the usual rate factors, differs from frame to frame by less than -70 dB, so it counts as
// frozen, as it looks; a small thing moving in it (a box of 0.1% of the picture) keeps it
// from freezing for more than a second at -70 dB, where -60 dB would not. A truly frozen
// picture is broken for a frame at each key frame by the coder's noise; pieces that meet
// within FREEZE_GAP count as one.

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ffmpeg/seek.hpp"
#include "plan/clip.hpp"

namespace tavrin::shots {

// ---- the rule ----
// A clip is unusable when more than BLACK_SHARE of it is black, when more than FROZEN_SHARE
// of it is one frozen picture, or when a hard cut falls inside it within CUT_EDGE of its
// start or its end (a sliver of another shot would flash at the join).
inline constexpr double BLACK_SHARE = 0.10;
inline constexpr double FROZEN_SHARE = 0.5;
inline constexpr double CUT_EDGE = 0.3;

// ---- the detectors ----
inline constexpr int LOOK_WIDTH = 160;              // pixels across the picture looked at (fast bilinear)
inline constexpr double BLACK_PIXEL = 0.10;         // blackdetect pix_th: a pixel this dark is black
inline constexpr double BLACK_PICTURE = 0.98;       // blackdetect pic_th: a picture this much black is black
inline constexpr double FREEZE_NOISE_DB = -70.0;    // freezedetect n: pictures closer than this are one
inline constexpr double FREEZE_LEAST = 0.2;         // freezedetect d: the shortest freeze reported
inline constexpr double FREEZE_GAP = 0.05;          // freezes this close together are one
inline constexpr double CUT_SCORE = 14.0;           // scdet threshold: a change this large is a hard cut
// The most a clip is nudged past a cut at its edge (a re-roll moves it otherwise).
inline constexpr double NUDGE_MOST = 0.5;
// How far before and after a clip its look reaches: a cut just inside its start is only
// seen with a picture before it, and a nudge past a cut at an edge (at most CUT_EDGE and
// a millisecond) is judged by the same look. Every 0.1 s more costs a twentieth more.
inline constexpr double LOOK_MARGIN = CUT_EDGE + 0.05;

// A stretch of a file's time line, in seconds from its start (as clips count).
struct Span {
  double from = 0.0;
  double to = 0.0;
  auto operator<=>(const Span&) const = default;
};

// What one stretch of a file shows, on the file's time line.
struct Look {
  Span seen;                  // the stretch looked at
  std::vector<Span> black;    // black pictures
  std::vector<Span> frozen;   // one frozen picture each (pieces FREEZE_GAP apart joined)
  std::vector<double> cuts;   // the first picture of each new shot
  bool operator==(const Look&) const = default;
};

enum class Fault { none, black, frozen, cut_at_edge };

// The word a card shows for a fault ("black", "frozen", "cut at edge"); "" for none.
std::string_view fault_word(Fault fault);

// The fault of the stretch [start, start + duration) as `look` shows it (black first, then
// frozen, then a cut at an edge); none where the look does not reach over all of it.
Fault fault_of(double start, double duration, const Look& look);
Fault fault_of(const Clip& clip, const Look& look);

// The stretch looked at for `clip`: LOOK_MARGIN either side, within the file.
Span look_span(const Clip& clip);

// The argument list of one run that looks at `spans` of `files` (one input each, opened
// as `openings` says: a lead is dropped by the time stamps, which the run keeps as the
// files have them), each through its own chain of detectors ending in "metadata@s{i}".
struct Stretch {
  std::filesystem::path file;
  double origin = 0.0;  // the file's first time stamp (Source::start_time)
  Span span;
  Opening opening;
};
std::vector<std::string> _look_args(const std::string& ffmpeg, std::span<const Stretch> stretches);

// The looks of such a run's report, one per stretch; absent for a stretch whose printer
// said nothing (its file could not be read). Times on the files' time lines.
std::vector<std::optional<Look>> _read_looks(std::string_view error_output, std::span<const Stretch> stretches);

// The looks made so far, by file (path text) and stretch. Thread-safe.
class Looks {
 public:
  // The look of exactly `span` of `file`, if made (itself absent when the file could not be looked at).
  std::optional<std::optional<Look>> find(const std::string& file, const Span& span) const;
  // Some look of `file` that reaches over [from, to]; absent when none does.
  std::optional<Look> covering(const std::string& file, double from, double to) const;
  void put(const std::string& file, const Span& span, std::optional<Look> look);
  // The clips of `clips` whose look_span has not been looked at, each stretch once.
  Plan missing(std::span<const Clip> clips) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::map<Span, std::optional<Look>>> kept_;
};

// How many runs look at once, and how many stretches one run looks at most.
inline constexpr std::size_t LOOKS_AT_ONCE = 2;
inline constexpr std::size_t STRETCHES_PER_LOOK = 6;

// Looks at the look_span of every clip of `clips` that `looks` lacks: up to
// STRETCHES_PER_LOOK a run, LOOKS_AT_ONCE runs at a time (the children in the calling
// thread's process group); a stretch that such a run leaves without a look is looked at
// alone. No new run starts once `stop` answers true. Returns when all have ended.
void look_missing(std::span<const Clip> clips, Looks& looks, const std::function<bool()>& stop = {});

// The fault of `clip` by its own look (look_span), or by any look that covers it; none when
// there is no such look.
Fault fault_in(const Clip& clip, const Looks& looks);

}  // namespace tavrin::shots
