#include "shots/check.hpp"

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "base/numtext.hpp"
#include "base/samepath.hpp"
#include "plan/edit.hpp"

namespace tavrin::shots {

namespace {

// The word that sets a check's seed apart from the plan's own ("shot").
constexpr std::uint32_t kCheckWord = 0x73686f74;

bool same_file(const Clip& a, const Clip& b) {
  return a.shared_source() == b.shared_source() || same_path_text(a.source().path(), b.source().path());
}

// Whether clip `index` could stand at `moment` without running into another clip of its file.
bool free_for(const Plan& clips, std::size_t index, const Clip& moment) {
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (i == index || !same_file(clips[i], moment)) continue;
    if (clips[i].start() < moment.end() && moment.start() < clips[i].end()) return false;
  }
  return true;
}

// The look of clip `clip`'s own stretch, if made.
std::optional<Look> own_look(const Clip& clip, const Looks& looks) {
  const auto found = looks.find(clip.source().key(), look_span(clip));
  if (!found || !*found) return std::nullopt;
  return **found;
}

Plan some(const Plan& clips, const std::vector<std::size_t>& indices) {
  Plan out;
  for (std::size_t i : indices) out.push_back(clips[i]);
  return out;
}

}  // namespace

Rng check_rng(const std::optional<Seed>& seed) {
  if (!seed) return Rng::from_entropy();
  std::vector<std::uint32_t> words = seed->words();
  words.push_back(kCheckWord);
  return Rng(Seed::from_words(std::move(words), seed->negative()));
}

std::optional<Plan> _past_the_cut(const Plan& clips, std::size_t index, const Look& look) {
  const Clip& clip = clips[index];
  const double start = clip.start();
  const double end = clip.end();
  std::optional<double> last_near_start, first_near_end;
  for (double cut : look.cuts) {
    if (cut <= start + 0.001 || cut >= end - 0.001) continue;
    if (cut - start <= CUT_EDGE) last_near_start = cut;
    if (end - cut <= CUT_EDGE && !first_near_end) first_near_end = cut;
  }
  if (last_near_start.has_value() == first_near_end.has_value()) return std::nullopt;  // none, or both edges
  // To the millisecond on the far side of the cut: a start at or after its first picture,
  // an end at or before it.
  const double to = last_near_start ? std::ceil(*last_near_start * 1000.0 - 1e-6) / 1000.0
                                    : std::floor(*first_near_end * 1000.0 + 1e-6) / 1000.0 - clip.duration();
  const double delta = num::round3(to - start);
  if (std::abs(delta) >= NUDGE_MOST) return std::nullopt;
  Plan moved = plan::nudge(clips, index, delta);
  if (std::abs(moved[index].start() - num::round3(to)) > 0.0005) return std::nullopt;  // a neighbour is in the way
  if (fault_of(moved[index], look) != Fault::none) return std::nullopt;
  return moved;
}

Checked check(const Plan& plan, const CheckRules& rules, Looks& looks, const std::function<bool()>& stop) {
  Checked out{plan, 0, {}};
  Plan& clips = out.clips;
  Rng rng = check_rng(rules.seed);
  const auto stopped = [&] { return stop && stop(); };

  std::vector<std::size_t> pending;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (rules.movable.empty() || (i < rules.movable.size() && rules.movable[i])) pending.push_back(i);
  }
  std::vector<int> tries(clips.size(), 0);
  std::vector<Fault> judged(clips.size(), Fault::none);  // by the look each clip's moment was judged by
  std::set<std::string> passed;    // files of which some moment has passed
  std::set<std::string> hopeless;  // files where none did in TRIES_PER_BARE_FILE tries
  std::map<std::string, int> bare_tries;

  look_missing(clips, looks, stop);  // the marks of those that stay need theirs too
  while (!pending.empty() && !stopped()) {
    std::vector<std::size_t> bad;
    for (std::size_t i : pending) {
      const std::optional<Look> look = own_look(clips[i], looks);
      if (!look) continue;  // it cannot be looked at: it stays
      judged[i] = fault_of(clips[i], *look);
      if (judged[i] == Fault::none) {
        passed.insert(clips[i].source().key());
      } else {
        bad.push_back(i);
      }
    }
    std::vector<std::size_t> next;
    for (std::size_t i : bad) {
      const std::string file = clips[i].source().key();
      if (hopeless.contains(file)) continue;
      if (judged[i] == Fault::cut_at_edge) {
        if (std::optional<Plan> nudged = _past_the_cut(clips, i, *own_look(clips[i], looks))) {
          clips = std::move(*nudged);
          judged[i] = Fault::none;
          passed.insert(file);
          continue;
        }
      }
      if (!passed.contains(file) && bare_tries[file] >= TRIES_PER_BARE_FILE) {
        hopeless.insert(file);
        continue;
      }
      if (tries[i] >= TRIES_PER_CLIP) continue;
      try {
        clips = plan::reroll(clips, i, rules.clip_length, &rng, rules.snap_points);
      } catch (const ImpossiblePlan&) {
        continue;  // no other moment is free
      }
      ++tries[i];
      if (!passed.contains(file)) ++bare_tries[file];
      next.push_back(i);
    }
    look_missing(some(clips, next), looks, stop);
    pending = std::move(next);
  }

  // The clips that found no usable moment go back where they were, all at once (one may
  // have tried the place of another); one whose place another has taken since stays.
  Plan back = clips;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (judged[i] != Fault::none) back[i] = plan[i];
  }
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (!(back[i] == clips[i]) && free_for(back, i, back[i])) clips[i] = back[i];
  }
  for (std::size_t i = 0; i < clips.size(); ++i) out.moved += clips[i] == plan[i] ? 0 : 1;
  out.faults = faults_of(clips, looks);
  for (const Clip& clip : clips) out.judged += looks.covering(clip.source().key(), clip.start(), clip.end()) ? 1 : 0;
  return out;
}

std::vector<Fault> faults_of(const Plan& clips, const Looks& looks) {
  std::vector<Fault> faults;
  faults.reserve(clips.size());
  for (const Clip& clip : clips) faults.push_back(fault_in(clip, looks));
  return faults;
}

}  // namespace tavrin::shots
