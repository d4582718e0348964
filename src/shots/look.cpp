/*
 * Looks at stretches of footage through FFmpeg's detectors and judges clips by what they found.
 * look_missing takes from Looks the stretches not yet kept, has look_together run them in shares,
 * and puts each result back under its file and span. Inside a run, _read_looks gathers the printed
 * lines into a Heard for each stretch, and look_of turns that into a Look on the file's time line.
 * fault_in only reads what is kept, so look_missing has to come first: without a look the answer
 * is none. Looks is the state the runs share, guarded by its own mutex.
 */
#include "shots/look.hpp"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <exception>
#include <set>
#include <system_error>

#include "base/numtext.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/path_arg.hpp"
#include "sys/at_once.hpp"
#include "sys/process.hpp"

namespace tavrin::shots {

namespace {

// Times closer than this are one instant: clip times are whole milliseconds.
constexpr double kSameInstant = 0.001;

// Zero when the two lie apart or only touch, so the results can be summed without a check.
double overlap(const Span& a, double from, double to) { return std::max(0.0, std::min(a.to, to) - std::max(a.from, from)); }

// The whole text has to be one number: "1.5x" gives nothing, as does an empty text.
std::optional<double> number(std::string_view text) {
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "nan" and "inf" read too, and are no time.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// What a run's printer said of one stretch, on the file's time stamps.
struct Heard {
  // Set by any "frame:" line. It tells a stretch where nothing was detected from one that gave no
  // picture at all.
  bool printed = false;
  std::vector<Span> black, frozen;
  std::vector<double> cuts;
  // A start whose end has not been printed yet; look_of closes one still open when the report
  // ends.
  std::optional<double> black_from, frozen_from;
};

// Spans sorted, those FREEZE_GAP or less apart joined.
std::vector<Span> joined(std::vector<Span> spans) {
  // Sorted by start, so each span needs comparing only with the last one kept. With a gap of 0.05,
  // 1.00 to 2.00 and 2.04 to 3.00 become 1.00 to 3.00, while a span from 2.10 would stay apart.
  std::sort(spans.begin(), spans.end());
  std::vector<Span> out;
  for (const Span& span : spans) {
    if (!out.empty() && span.from - out.back().to <= FREEZE_GAP) {
      // The later span may end inside the earlier one, so the end must not move back.
      out.back().to = std::max(out.back().to, span.to);
    } else {
      out.push_back(span);
    }
  }
  return out;
}

// What was heard is on the file's own time stamps, which begin at origin. With origin 10 and the
// span 2 to 5, a black start at 14 without an end is closed at 15 and placed at 4 to 5.
Look look_of(Heard heard, const Stretch& stretch) {
  const double end = stretch.origin + stretch.span.to;
  if (heard.black_from) heard.black.push_back({*heard.black_from, end});
  if (heard.frozen_from) heard.frozen.push_back({*heard.frozen_from, end});
  // On the file's time line, inside the stretch.
  const auto placed = [&](std::vector<Span> spans) {
    std::vector<Span> out;
    for (Span span : spans) {
      span.from = std::max(span.from - stretch.origin, stretch.span.from);
      span.to = std::min(span.to - stretch.origin, stretch.span.to);
      // Spans wholly outside the stretch come out empty or reversed once clamped, and are dropped
      // here.
      if (span.to > span.from) out.push_back(span);
    }
    return out;
  };
  Look look;
  look.seen = stretch.span;
  look.black = joined(placed(heard.black));
  look.frozen = joined(placed(heard.frozen));
  for (double cut : heard.cuts) look.cuts.push_back(cut - stretch.origin);
  std::sort(look.cuts.begin(), look.cuts.end());
  return look;
}

// The looks of `stretches` in one run; a stretch that run leaves without one is looked at alone.
std::vector<std::optional<Look>> look_together(std::span<const Stretch> stretches) {
  std::vector<std::optional<Look>> found(stretches.size());
  const auto run = [](std::span<const Stretch> some) -> std::vector<std::optional<Look>> {
    try {
      proc::Options options;
      options.out = proc::Output::Discard;
      options.err = proc::Output::Pipe;
      const proc::Finished done = proc::run(_look_args(find_binaries().first, some), options);
      // A failed run's report is not read, even where some of its stretches did print.
      if (done.exit_code() == 0) return _read_looks(done.err, some);
    } catch (const std::exception&) {
      // FFmpeg missing, or it could not be started: nothing is known of these stretches.
    }
    // One absent entry for each stretch, so callers can index the result, or take its front,
    // whatever happened.
    return std::vector<std::optional<Look>>(some.size());
  };
  found = run(stretches);
  // One unreadable file can fail a whole run, so each stretch left without a look gets a run of
  // its own. A single stretch has just had that, and is not tried twice.
  if (stretches.size() > 1) {
    for (std::size_t i = 0; i < stretches.size(); ++i) {
      if (!found[i]) found[i] = run(stretches.subspan(i, 1)).front();
    }
  }
  return found;
}

}  // namespace

std::string_view fault_word(Fault fault) {
  switch (fault) {
    case Fault::black:
      return "black";
    case Fault::frozen:
      return "frozen";
    case Fault::cut_at_edge:
      return "cut at edge";
    case Fault::none:
      break;
  }
  return "";
}

// For a clip of 4 s, more than 0.4 s of black in all is a fault, and so is one frozen picture
// lasting more than 2 s. Black spans are summed, which counts nothing twice as joined leaves them
// apart; frozen spans are weighed singly, since two different still pictures are not one freeze.
Fault fault_of(double start, double duration, const Look& look) {
  const double end = start + duration;
  if (look.seen.from > start + kSameInstant || look.seen.to < end - kSameInstant) return Fault::none;
  double black = 0.0;
  for (const Span& span : look.black) black += overlap(span, start, end);
  if (black > BLACK_SHARE * duration) return Fault::black;
  for (const Span& span : look.frozen) {
    if (overlap(span, start, end) > FROZEN_SHARE * duration) return Fault::frozen;
  }
  for (double cut : look.cuts) {
    // A cut on the clip's first instant is where its shot begins, so it is no fault. For a clip
    // from 10 to 14, cuts at 10.2 and 13.8 are faults, and cuts at 10.0005 and 10.5 are not.
    const bool inside = cut > start + kSameInstant && cut < end - kSameInstant;
    if (inside && (cut - start <= CUT_EDGE || end - cut <= CUT_EDGE)) return Fault::cut_at_edge;
  }
  return Fault::none;
}

Fault fault_of(const Clip& clip, const Look& look) { return fault_of(clip.start(), clip.duration(), look); }

// The result is also the key a look is kept under, so find and missing rely on the same clip
// giving exactly the same numbers. With a margin of 0.35, a clip from 0.2 to 3.2 in a 10 s file
// gives 0 to 3.55.
Span look_span(const Clip& clip) {
  return {num::round3(std::max(0.0, clip.start() - LOOK_MARGIN)),
          num::round3(std::min(clip.source().duration(), clip.end() + LOOK_MARGIN))};
}

std::vector<std::string> _look_args(const std::string& ffmpeg, std::span<const Stretch> stretches) {
  // -copyts: every input keeps its file's time stamps, as the render's do, so a lead is
  // dropped by them and what the detectors say is on the file's time line.
  std::vector<std::string> args{ffmpeg, "-hide_banner", "-nostdin", "-nostats", "-copyts"};
  std::string graph;
  // Decoding costs the most; the scaler's fastest filter saves a tenth of the rest.
  const std::string detectors = "scale=" + std::to_string(LOOK_WIDTH) +
                                ":-2:flags=fast_bilinear,format=gray,blackdetect=d=0:pix_th=" +
                                num::general(BLACK_PIXEL) + ":pic_th=" + num::general(BLACK_PICTURE) +
                                ",freezedetect=n=" + num::general(FREEZE_NOISE_DB) + "dB:d=" +
                                num::general(FREEZE_LEAST) + ",scdet=threshold=" + num::general(CUT_SCORE);
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    const Stretch& s = stretches[i];
    const std::string n = std::to_string(i);
    const double length = num::round3(s.span.to - s.span.from);
    // The in-loop filter skipped: a look needs no exact pixels.
    args.insert(args.end(), {"-skip_loop_filter", "all", "-ss", num::fixed(s.opening.seek, 3), "-t",
                             num::fixed(num::round3(s.opening.lead) + length, 3), "-i", ffmpeg_path_arg(s.file)});
    const std::string skip =
        s.opening.lead > 0.0 ? "trim=start=" + num::fixed(s.origin + s.span.from, 6) + "," : std::string();
    // The printer comes last because it prints what the detectors before it attached to each
    // frame. Its name carries the stretch's index, which _read_looks takes back out of the log.
    graph += "[" + n + ":v]" + skip + detectors + ",metadata@s" + n + "=mode=print[v" + n + "];";
  }
  if (!graph.empty()) graph.pop_back();
  args.insert(args.end(), {"-filter_complex", graph});
  for (std::size_t i = 0; i < stretches.size(); ++i) args.insert(args.end(), {"-map", "[v" + std::to_string(i) + "]"});
  args.insert(args.end(), {"-f", "null", "-"});
  return args;
}

// A line such as "[metadata@s2 @ 0x1] lavfi.scd.time=12.48" adds a cut at 12.48 to stretch 2.
// Lines of the several printers may come mixed, so each is filed by its index, and lines from
// elsewhere in FFmpeg are skipped.
std::vector<std::optional<Look>> _read_looks(std::string_view error_output, std::span<const Stretch> stretches) {
  std::vector<Heard> heard(stretches.size());
  constexpr std::string_view kPrinter = "[metadata@s";
  std::size_t at = 0;
  while (at < error_output.size()) {
    std::size_t end = error_output.find('\n', at);
    if (end == std::string_view::npos) end = error_output.size();
    std::string_view line = error_output.substr(at, end - at);
    at = end + 1;
    // A carriage return left on the end would make number refuse the value.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.starts_with(kPrinter)) continue;
    line.remove_prefix(kPrinter.size());
    const std::size_t digits = line.find(' ');
    const std::size_t close = line.find("] ");
    if (digits == std::string_view::npos || close == std::string_view::npos) continue;
    std::size_t index = 0;
    const auto [past, ec] = std::from_chars(line.data(), line.data() + digits, index);
    if (ec != std::errc() || past != line.data() + digits || index >= heard.size()) continue;
    Heard& h = heard[index];
    const std::string_view said = line.substr(close + 2);
    if (said.starts_with("frame:")) {
      h.printed = true;
      continue;
    }
    const std::size_t equals = said.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = said.substr(0, equals);
    const std::optional<double> value = number(said.substr(equals + 1));
    if (!value) continue;
    if (key == "lavfi.black_start") {
      // A start repeated before its end keeps the earlier time; an end without a start adds no
      // span.
      if (!h.black_from) h.black_from = *value;
    } else if (key == "lavfi.black_end") {
      if (h.black_from) h.black.push_back({*h.black_from, *value});
      h.black_from.reset();
    } else if (key == "lavfi.freezedetect.freeze_start") {
      if (!h.frozen_from) h.frozen_from = *value;
    } else if (key == "lavfi.freezedetect.freeze_end") {
      if (h.frozen_from) h.frozen.push_back({*h.frozen_from, *value});
      h.frozen_from.reset();
    } else if (key == "lavfi.scd.time") {
      h.cuts.push_back(*value);
    }
  }
  std::vector<std::optional<Look>> out;
  for (std::size_t i = 0; i < heard.size(); ++i) {
    if (heard[i].printed) {
      out.emplace_back(look_of(std::move(heard[i]), stretches[i]));
    } else {
      out.emplace_back();
    }
  }
  return out;
}

// The outer optional says whether the stretch was looked at, the inner one whether that gave a
// look.
std::optional<std::optional<Look>> Looks::find(const std::string& file, const Span& span) const {
  const std::lock_guard lock(mutex_);
  const auto of_file = kept_.find(file);
  if (of_file == kept_.end()) return std::nullopt;
  const auto it = of_file->second.find(span);
  if (it == of_file->second.end()) return std::nullopt;
  return it->second;
}

std::optional<Look> Looks::covering(const std::string& file, double from, double to) const {
  const std::lock_guard lock(mutex_);
  const auto of_file = kept_.find(file);
  if (of_file == kept_.end()) return std::nullopt;
  for (const auto& [span, look] : of_file->second) {
    if (span.from > from + kSameInstant) break;  // sorted by their starts
    // Entries without a look are passed over, so a wider stretch that did give one can still
    // answer.
    if (look && span.to >= to - kSameInstant) return look;
  }
  return std::nullopt;
}

void Looks::put(const std::string& file, const Span& span, std::optional<Look> look) {
  const std::lock_guard lock(mutex_);
  kept_[file].insert_or_assign(span, std::move(look));
}

Plan Looks::missing(std::span<const Clip> clips) const {
  Plan out;
  std::set<std::pair<std::string, Span>> seen;
  const std::lock_guard lock(mutex_);
  for (const Clip& clip : clips) {
    std::pair<std::string, Span> key{clip.source().key(), look_span(clip)};
    const auto of_file = kept_.find(key.first);
    // A stretch kept without a look counts as done too, so one that failed is not run again at
    // each call.
    if (of_file != kept_.end() && of_file->second.contains(key.second)) continue;
    if (seen.insert(std::move(key)).second) out.push_back(clip);
  }
  return out;
}

// missing, wanted, spans and stretches run in step, one index meaning the same clip in each.
// Stretches whose run never started because of stop are not put, so a later call finds them
// missing again.
void look_missing(std::span<const Clip> clips, Looks& looks, const std::function<bool()>& stop) {
  const Plan missing = looks.missing(clips);
  if (missing.empty()) return;
  // Each stretch as a clip of its own, to be opened where the render would open it.
  std::vector<Span> wanted;
  Plan spans;
  for (const Clip& clip : missing) {
    wanted.push_back(look_span(clip));
    spans.push_back(clip.with(wanted.back().from, wanted.back().to - wanted.back().from));
  }
  std::vector<Opening> openings;
  try {
    openings = clip_openings(spans, [] { return find_binaries().second; });
  } catch (const std::exception&) {
    openings.clear();  // FFmpeg missing: the runs find nothing either
  }
  std::vector<Stretch> stretches;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const Source& source = spans[i].source();
    stretches.push_back({source.path(), source.start_time(), wanted[i],
                         i < openings.size() ? openings[i] : direct_opening(wanted[i].from)});
  }
  const auto todo = proc::shares(stretches.size(), STRETCHES_PER_LOOK, LOOKS_AT_ONCE);
  proc::at_once(
      todo.size(), LOOKS_AT_ONCE,
      [&](std::size_t r) {
        const std::span<const Stretch> share =
            std::span(stretches).subspan(todo[r].first, todo[r].second - todo[r].first);
        std::vector<std::optional<Look>> found = look_together(share);
        for (std::size_t k = 0; k < share.size(); ++k) {
          // k counts within the share, so the share's first index is added to reach the clip it
          // belongs to.
          looks.put(missing[todo[r].first + k].source().key(), share[k].span, std::move(found[k]));
        }
      },
      stop);
}

Fault fault_in(const Clip& clip, const Looks& looks) {
  const std::string file = clip.source().key();
  // Both optionals must hold a value; a stretch that was tried without success falls through to a
  // wider look.
  if (const auto own = looks.find(file, look_span(clip)); own && *own) return fault_of(clip, **own);
  if (const std::optional<Look> wider = looks.covering(file, clip.start(), clip.end())) return fault_of(clip, *wider);
  return Fault::none;
}

}  // namespace tavrin::shots
