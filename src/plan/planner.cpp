/*
 * Plans a montage by arithmetic first and chance second. It rejects requests that cannot be met,
 * then deals numbered slots from shuffled pools and turns each dealt slot into a clip with a
 * random start inside it. The finished list may be snapped to cut points, is put in its final
 * order, and has its last clip trimmed towards the total. Planning and the summary line share the
 * same slot count, and counts saturate instead of overflowing, so absurdly small clip lengths
 * still reach the limit checks. One generator runs through the whole of build, which makes the
 * order of its draws part of the result for a given seed.
 */
#include "plan/planner.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <memory>
#include <set>
#include <utility>

#include "base/numtext.hpp"
#include "plan/snap.hpp"

namespace tavrin::plan {

namespace {

// A whole-numbered floor quotient as a count; never negative, saturating far beyond
// anything a file can hold.
std::int64_t to_count(double q) {
  // Written as a negated test so that NaN also gives 0.
  if (!(q > 0)) return 0;
  // 9.2e18 lies just under the largest 64-bit value; casting a double beyond that range is
  // undefined, so the limit is tested before the cast.
  if (q >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(q);
}

// Adds two counts, stopping at the largest value. The test comes before the sum because signed
// overflow is undefined, and it relies on b not being negative.
std::int64_t add_counts(std::int64_t a, std::int64_t b) {
  return a > std::numeric_limits<std::int64_t>::max() - b ? std::numeric_limits<std::int64_t>::max() : a + b;
}

// One usable source entry; entries naming the same file still get one pool each.
struct Entry {
  std::shared_ptr<const Source> source;
  std::int64_t slots;
  std::vector<std::uint32_t> pool;  // dealt from the back
};

// A random order of the slot numbers 0 .. n-1 (n <= MAX_SLOTS): the same draws as
// Rng::permutation, held in 32-bit numbers so that a pool of hundreds of thousands of
// slots stays small.
std::vector<std::uint32_t> slot_pool(Rng& rng, std::int64_t n) {
  std::vector<std::uint32_t> pool(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < pool.size(); ++i) pool[i] = static_cast<std::uint32_t>(i);
  rng.shuffle(pool);
  return pool;
}

// One dealt slot: the position of its source in build's `usable` list and the slot number there.
// The start time is drawn later, once all picks are known.
struct Pick {
  std::size_t entry;
  std::uint32_t slot;
};

const char* const kSeparator = "  \u00b7  ";

}  // namespace

// A 10 s source and 3 s clips give 3; the last second becomes slack shared among the slots.
std::int64_t capacity(const Source& source, double clip_length) {
  if (clip_length <= 0) return 0;
  return to_count(num::floor_div(source.duration(), clip_length));
}

std::int64_t clip_count(double total_length, double clip_length) {
  if (clip_length <= 0 || total_length <= 0) return 0;
  const double q = num::floor_div(total_length, clip_length);
  const std::int64_t count = to_count(q);
  // A total of 10 s in 3 s clips leaves 1 s over and gives 4 clips; 9.005 s leaves 0.005 s and
  // gives 3. A total of 0.01 s or less with a longer clip length gives 0, for which build returns
  // an empty plan.
  return total_length - q * clip_length > 0.01 ? add_counts(count, 1) : count;
}

std::string _secs(double value) {
  // The negated test sends NaN down the plain seconds branch too.
  if (!(value >= 60)) return num::general(value) + "s";
  return num::fixed(num::floor_div(value, 60), 0) + "m " + num::general(std::fmod(value, 60)) + "s";
}

Plan build(const std::vector<Source>& sources, double total_length, double clip_length,
           const std::optional<Seed>& seed, bool shuffle, bool allow_reuse, const PointsMap* snap_points) {
  const double L = clip_length;
  if (sources.empty()) throw ImpossiblePlan("No source videos selected.");
  if (L <= 0) throw ImpossiblePlan("Clip length must be greater than zero.");
  if (total_length <= 0) throw ImpossiblePlan("Total length must be greater than zero.");

  std::vector<Entry> usable;
  std::size_t too_short = 0;
  for (const Source& s : sources) {
    // Each entry that passes holds at least one slot, which the division by `e.slots` and the
    // refilling of pools below rely on. Pools stay empty until the size limits have been checked.
    if (s.duration() >= L)
      usable.push_back({std::make_shared<const Source>(s), capacity(s, L), {}});
    else
      ++too_short;
  }
  if (usable.empty()) {
    double longest = sources.front().duration();
    for (const Source& s : sources) longest = std::max(longest, s.duration());
    throw ImpossiblePlan(fmt::format("Every source is shorter than the {} clip length. The longest is {}.",
                                     _secs(L), _secs(longest)));
  }

  const std::int64_t needed = clip_count(total_length, L);
  std::int64_t available = 0;
  for (const Entry& e : usable) available = add_counts(available, e.slots);
  // Reuse lifts only this check; the two MAX_SLOTS limits below hold either way.
  if (needed > available && !allow_reuse) {
    // What would help: a total longer than all the footage needs a shorter total or more
    // footage, whatever the clip length; otherwise the clips do not fit into the files.
    double footage = 0;
    for (const Source& s : sources) footage += s.duration();
    const std::string advice =
        total_length > footage
            ? fmt::format("All the footage together is {}, less than the {} total: reduce the total or add sources.",
                          _secs(footage), _secs(total_length))
            : "Shorten the clip length, add sources, or reduce the total.";
    std::string message = fmt::format(
        "{} clips of {} are needed, but these sources hold only {} without repeating footage ({} of usable "
        "material).\n\n{}",
        needed, _secs(L), available, _secs(static_cast<double>(available) * L), advice);
    if (too_short > 0)
      message += fmt::format("\n\n{} shorter than one clip and {} skipped.",
                             too_short == 1 ? "1 source is" : fmt::format("{} sources are", too_short),
                             too_short == 1 ? "was" : "were");
    throw ImpossiblePlan(message);
  }

  // Must come before any pool is made: it bounds the memory and keeps every slot number within the
  // 32 bits a pool stores.
  if (available > MAX_SLOTS)
    throw ImpossiblePlan(fmt::format(
        "Clips of {} would cut these sources into {} slots, more than the {} that one plan can deal.\n\n"
        "Lengthen the clip length.",
        _secs(L), available, MAX_SLOTS));
  // Needed in its own right because with reuse the clips can outnumber the slots.
  if (needed > MAX_SLOTS)
    throw ImpossiblePlan(fmt::format(
        "{} clips of {} are more than the {} that one plan can hold.\n\nLengthen the clip length or reduce the total.",
        needed, _secs(L), MAX_SLOTS));

  // Draws follow a fixed order from here: a pool per usable source, the rotation, any refills, one
  // offset per clip, then the final shuffle. Adding, dropping or moving a draw changes the plan
  // that a given seed yields.
  Rng rng = make_rng(seed);

  for (Entry& e : usable) e.pool = slot_pool(rng, e.slots);

  std::vector<std::size_t> rotation(usable.size());
  for (std::size_t i = 0; i < rotation.size(); ++i) rotation[i] = i;
  rng.shuffle(rotation);

  const auto want = static_cast<std::uint64_t>(needed);
  std::vector<Pick> picks;
  picks.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(want, available)));
  // Each pass takes at most one slot per source. With B holding 1 slot, A holding 3, rotation B, A
  // and 4 clips needed, the picks come from B, A, A, A.
  while (picks.size() < want) {
    bool dealt = false;
    for (std::size_t i : rotation) {
      if (picks.size() >= want) break;
      Entry& e = usable[i];
      if (e.pool.empty()) continue;
      picks.push_back({i, e.pool.back()});
      e.pool.pop_back();
      dealt = true;
    }
    // A pass that dealt nothing means all pools are empty. Refilling them all at once keeps any
    // slot from being dealt a second time before the others have had their turn.
    if (!dealt) {
      if (!allow_reuse) throw ImpossiblePlan("Ran out of unique footage.");
      for (Entry& e : usable) e.pool = slot_pool(rng, e.slots);
    }
  }

  Plan clips;
  clips.reserve(picks.size());
  for (const Pick& p : picks) {
    const Entry& e = usable[p.entry];
    // A 10 s source with 3 s clips has 3 slots of stride 3.333 s and 0.333 s of slack. Slot 1 then
    // starts between 3.333 and 3.667 s and ends by 6.667 s. The max with 0 covers a stride that
    // rounding leaves a hair under L.
    const double stride = e.source->duration() / static_cast<double>(e.slots);
    const double u = rng.uniform(0.0, std::max(0.0, stride - L));
    clips.emplace_back(e.source, num::round3(static_cast<double>(p.slot) * stride + u), L);
  }

  // Snapping uses no draws, so the shuffle below orders the clips the same way with or without cut
  // points.
  if (snap_points && !snap_points->empty()) clips = _snap_all(clips, L, *snap_points);

  if (shuffle) {
    rng.shuffle(clips);
  } else {
    clips = in_source_order(std::move(clips));
  }
  // Comes after the ordering, because it shortens whichever clip stands last.
  fit_to_total(clips, total_length, L);
  return clips;
}

Plan in_source_order(Plan clips) {
  // Path texts compare by code point: UTF-8 text compared byte by byte (unsigned).
  std::vector<std::string> keys;
  // Keys are made once per clip rather than in each comparison. The sort moves only indices, so
  // clips and keys still match while it runs; the clips themselves move afterwards.
  keys.reserve(clips.size());
  for (const Clip& c : clips) keys.push_back(c.source().key());
  std::vector<std::size_t> order(clips.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int c = keys[a].compare(keys[b]);
    if (c != 0) return c < 0;
    return clips[a].start() < clips[b].start();
  });
  Plan sorted;
  sorted.reserve(clips.size());
  for (std::size_t i : order) sorted.push_back(std::move(clips[i]));
  return sorted;
}

void fit_to_total(Plan& clips, double total_length, double clip_length) {
  if (clips.empty()) return;
  double sum = 0.0;
  for (const Clip& c : clips) sum += c.duration();
  const double overshoot = sum - total_length;
  if (overshoot <= 0.001) return;
  const Clip& last = clips.back();
  const double remainder = last.duration() - overshoot;
  // Four 3 s clips for an 11 s total run over by 1 s, so the last becomes 2 s. For 10 s only 1 s
  // would remain, under the 1.5 s minimum, and the plan stays at 12 s. Taking the smaller length
  // lets a 1 s total cut a single 3 s clip down to 1 s.
  if (remainder >= 0.5 * std::min(clip_length, total_length)) clips.back() = last.with(last.start(), num::round3(remainder));
}

// Keeps the list order it is given, so the clip that may be shortened is the last one in `clips`.
Plan snapped_to(const Plan& clips, const PointsMap& points, double total_length, double clip_length) {
  Plan snapped = _snap_all(clips, clip_length, points);
  fit_to_total(snapped, total_length, clip_length);
  return snapped;
}

std::string summarise(const Plan& clips, const std::vector<Source>& sources, double clip_length, bool snapped) {
  if (clips.empty()) return "Nothing to render yet.";

  std::set<std::string, std::less<>> paths;
  const Source* previous = nullptr;
  double total = 0.0;
  double shortest = clips.front().duration();
  double longest = shortest;
  for (const Clip& c : clips) {
    // Skips making the key again while consecutive clips share a Source object; the set removes
    // the repeats that remain, also between objects naming the same file.
    if (&c.source() != previous) {
      paths.insert(c.source().key());
      previous = &c.source();
    }
    total += c.duration();
    shortest = std::min(shortest, c.duration());
    longest = std::max(longest, c.duration());
  }
  std::int64_t slots = 0;
  // Sources too short for one clip add 0 here but still count among the sources in the line.
  for (const Source& s : sources) slots = add_counts(slots, capacity(s, clip_length));
  const std::int64_t spare = slots - static_cast<std::int64_t>(clips.size());

  std::string line = fmt::format("{} {} from {} of {} {}", clips.size(), clips.size() == 1 ? "clip" : "clips",
                                 paths.size(), sources.size(), sources.size() == 1 ? "source" : "sources");
  if (snapped) {
    // One length when the range is one at the tenths shown.
    const std::string low = num::fixed(shortest, 1), high = num::fixed(longest, 1);
    line += kSeparator + (low == high ? low : low + "\u2013" + high) + "s each, cut at pauses";
  }
  line += kSeparator + _secs(total) + " total";
  line += kSeparator + fmt::format("{} unused {} in reserve", spare, spare == 1 ? "slot" : "slots");
  return line;
}

}  // namespace tavrin::plan
