// The stills of the Shots grid's cards: the placeholder and the stills' shape, asking
// the still workers for them, and showing each as it comes.
//
// Every fill of the grid starts a new generation. Stills come from still workers, as
// many at once as the machine has cores, the cards in view first (also after a scroll),
// then the rest in card order; a still reported for an older generation, for a card
// that does not exist, or for a clip the card no longer shows (it was re-rolled or
// nudged since) is dropped, so a card always ends up showing its own clip.

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <tuple>

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "gui/app.hpp"
#include "gui/formats.hpp"
#include "gui/theme/palette.hpp"
#include "gui/workers.hpp"
#include "thumbs/still.hpp"
#include "thumbs/still_worker.hpp"

namespace tavrin {

namespace {

// Where the still of a clip is taken: its middle.
double midpoint(const Clip& clip) { return clip.start() + clip.duration() / 2; }

// A number as Tk gives it, read as the window reads numbers everywhere: the same in
// every locale.
double tk_number(const std::string& text) { return num::parse_number(text).value_or(0.0); }

}  // namespace

void App::_make_blank() {
  const std::string previous = blank;
  const int width = thumbs->width();
  const int height = thumbs->height();
  blank = root.call({"image", "create", "photo", "-width", width, "-height", height});
  root.call({blank, "put", theme::VIOLET_TINT, "-to", 0, 0, width, height});
  if (!previous.empty()) root.call({"image", "delete", previous});
}

bool App::_reshape_thumbs() {
  int still_w = 0;
  int still_h = 0;
  try {
    const auto [width, height] = _output_shape();
    std::tie(still_w, still_h) = thumbs::box_for(width, height, px(THUMB_EDGE));
  } catch (const std::invalid_argument&) {
    return false;  // no shape to frame to: the stills stay as they are
  }
  // The columns follow the still width on every call, so the first plan already gets
  // the count its stills call for.
  _card_width = std::max(still_w, px(130)) + px(16);
  columns = _columns_for_width();
  if (!thumbs->reshape(still_w, still_h, fit_from_text(fit.get()))) return false;
  _make_blank();
  return true;
}

void App::_request_thumbs(Plan shown, long long generation, std::optional<std::size_t> only) {
  std::vector<thumbs::StillJob> jobs;
  jobs.reserve(shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i)
    jobs.push_back({generation, only.value_or(i), shown[i].source().path(), midpoint(shown[i]),
                    static_cast<long long>(shown[i].source().width()) * shown[i].source().height(),
                    shown[i].source().seeking()});
  if (only) {
    for (thumbs::StillJob& job : jobs) _stills->put_first(std::move(job));
  } else if (const auto view = _cards_in_view()) {
    _stills->replace(std::move(jobs));
    _stills->prefer(view->first, view->second);
  } else {
    _stills->replace(std::move(jobs), static_cast<std::size_t>(std::max(1, columns) * ROWS_IN_VIEW));
  }
  _start_still_workers();
}

void App::_start_still_workers() {
  for (std::size_t n = _stills->want_workers(); n > 0; --n) {
    auto worker = [stills = _stills, cache = thumbs, current = _thumb_generation, queue = events,
                   group = background] {
      const proc::GroupScope scope(group);
      thumbs::run_still_worker(*stills, *cache, *current,
                               [&queue](long long generation, std::size_t card, const std::filesystem::path& path,
                                        double at) {
                                 queue->post(ThumbReady{generation, static_cast<int>(card), path_text(path), at});
                               });
    };
    if (!_workers.start(std::move(worker))) {
      // No thread: the cards keep their placeholders, as when no still can be grabbed.
      _stills->not_started(n);
      return;
    }
  }
}

std::optional<GridView> App::_grid_view() {
  const double height = tk_number(root.call({"winfo", "height", shots_inner}));
  if (height <= 1) return std::nullopt;
  const std::vector<std::string> view = root.call_list({shots_canvas, "yview"});
  return GridView{height, tk_number(view.at(0)) * height, tk_number(view.at(1)) * height};
}

std::pair<double, double> App::_card_place(std::size_t index) {
  const std::string card = _card_path(index);
  return {tk_number(root.call({"winfo", "y", card})), tk_number(root.call({"winfo", "height", card}))};
}

std::optional<std::pair<std::size_t, std::size_t>> App::_cards_in_view() {
  if (cells.empty()) return std::nullopt;
  const std::optional<GridView> view = _grid_view();
  if (!view) return std::nullopt;
  std::optional<std::pair<std::size_t, std::size_t>> seen;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const auto [y, h] = _card_place(i);
    if (h <= 1 || y + h <= view->top || y >= view->bottom) continue;
    if (!seen) seen.emplace(i, i);
    seen->second = i;
  }
  return seen;
}

void App::_show_thumb(long long generation, int index, const std::string& path, double timestamp) {
  if (generation != _thumb_generation->load() || index < 0 || static_cast<std::size_t>(index) >= cells.size()) return;
  // A still of the moment the card showed before a re-roll or nudge is not its clip's.
  const auto at = static_cast<std::size_t>(index);
  if (at >= clips.size() || clips[at].source().key() != path || midpoint(clips[at]) != timestamp) return;
  std::optional<thumbs::Photo> photo;
  try {
    photo = thumbs->image(
        [this](std::string_view png) { return root.call({"image", "create", "photo", "-data", tk::bytes(png)}); },
        path_from_text(path), timestamp, clips[at].source().seeking());
  } catch (const tk::TclError&) {
    return;  // bytes the toolkit cannot read as a picture: the placeholder stays
  }
  if (photo) root.call({cells[at].picture, "configure", "-image", *photo});
}

}  // namespace tavrin
