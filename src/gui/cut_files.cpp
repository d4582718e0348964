// Cut files in the window: "Save cut…" keeps the footage, the settings and the clips as
// they stand (every re-roll and nudge) in a file; "Open cut…" brings them all back.
//
// Opening reads the file at once (a file that is not a usable cut is refused then, and
// the window keeps what it had), then measures its sources in the background: when any
// is missing or has changed since the cut was saved, one message lists them and nothing
// changes; otherwise the cut takes the place of what the window held, as one step of
// the undo history.

#include <exception>

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "base/samepath.hpp"
#include "ffmpeg/errors.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/probe.hpp"
#include "gui/app.hpp"
#include "gui/formats.hpp"
#include "gui/workers.hpp"

namespace tavrin {

namespace {

const std::vector<FileType> CUT_TYPES = {
    {"Cut files", "*" + std::string(CUT_ENDING)},
    {"All files", "*.*"},
};

std::string shown_name(const std::filesystem::path& file) { return shorten(path_text(file.filename()), 40); }

}  // namespace

std::optional<Cut> App::_cut_now() {
  // Lengths or a seed typed and not planned yet: the plan they ask for is the one kept.
  if (_replan_job) _replan();
  const std::optional<Recipe> recipe = _recipe_fields().recipe();
  if (clips.empty() || !recipe) {
    _set_status("Nothing to save yet: there is no cut.", "Bad.TLabel");
    return std::nullopt;
  }
  Cut cut{sources, points, *recipe, _output_choice(), clips};
  // A relative path is the one a render would write: from the working folder.
  const std::string path(num::trim(output.get()));
  std::error_code ec;
  cut.output.path = path.empty() ? std::filesystem::path()
                                 : std::filesystem::absolute(path_from_text(path), ec).lexically_normal();
  return cut;
}

bool App::save_cut() {
  const std::optional<Cut> cut = _cut_now();
  if (!cut) return false;
  // Beside the last cut file, else beside the footage (so its paths are stored relative).
  std::string folder = _existing_folder(path_text(_cut_file.parent_path()));
  if (folder.empty() && !sources.empty()) folder = _existing_folder(path_text(sources.front().path().parent_path()));
  std::string initial = path_text(_cut_file.filename());
  if (initial.empty()) {
    const std::filesystem::path montage = cut->output.path.empty() ? "montage" : cut->output.path.stem();
    initial = path_text(montage) + std::string(CUT_ENDING);
  }
  const std::optional<std::string> chosen =
      _env.dialogs->save_file("Save cut as", std::string(CUT_ENDING), CUT_TYPES, initial, folder);
  if (!chosen) return false;
  const std::filesystem::path file = path_from_text(*chosen);
  bool taken = !cut->output.path.empty() && same_resolved_path(file, cut->output.path);
  for (const Source& source : sources) taken = taken || same_resolved_path(file, source.path());
  if (taken) {
    _set_status("The cut was not saved.", "Bad.TLabel");
    _env.dialogs->error("Could not save the cut", "The cut file cannot be one of the source files or the montage.");
    return false;
  }
  try {
    tavrin::save_cut(file, *cut);
  } catch (const std::exception& error) {
    _set_status("The cut was not saved.", "Bad.TLabel");
    _env.dialogs->error("Could not save the cut", error.what());
    return false;
  }
  _cut_file = file;
  _clips_kept = cut->clips;
  _set_status("Saved the cut to " + shown_name(file) + ".", "Done.TLabel");
  return true;
}

void App::open_cut() {
  if (busy) return;  // as "Add files…": the footage does not change while a render runs
  std::string folder = _existing_folder(path_text(_cut_file.parent_path()));
  if (folder.empty()) folder = _existing_folder(_kept.add_folder);
  const std::vector<std::string> picked = _env.dialogs->open_files("Open a cut", CUT_TYPES, folder);
  if (!picked.empty()) open_cut_file(path_from_text(picked.front()));
}

void App::open_cut_file(const std::filesystem::path& file) {
  if (busy) return;
  std::shared_ptr<const Cut> cut;
  try {
    cut = std::make_shared<const Cut>(read_cut(file));
  } catch (const BadCut& bad) {
    _set_status("The cut was not opened.", "Bad.TLabel");
    _env.dialogs->error("Cannot open the cut", bad.what());
    return;
  }
  const long long serial = ++_cut_serial;
  _set_status("Opening " + shown_name(file) + "…", "Muted.TLabel");
  _workers.start(
      [serial, file, cut, queue = events, group = background] {
        const proc::GroupScope scope(group);
        _measure_worker(serial, file, cut, queue);
      },
      events, ReadFailed{"The cut's files could not be read: no worker thread could be started."});
}

void App::_measure_worker(long long serial, const std::filesystem::path& file, std::shared_ptr<const Cut> cut,
                          const std::shared_ptr<EventQueue>& events) {
  try {
    const std::string ffprobe = find_binaries().second;
    SourcesNow now = measure_sources(*cut, [&ffprobe](const std::filesystem::path& path) { return probe(path, ffprobe); });
    events->post(CutMeasured{serial, file, std::move(cut), std::move(now)});
  } catch (const std::exception& e) {
    // No FFmpeg, or out of memory: the cut is not opened, and the window hears why.
    events->post(ReadFailed{e.what()});
  }
}

void App::_on(const CutMeasured& event) {
  if (event.serial != _cut_serial) return;  // another cut was asked for since
  if (busy) {
    // A render started meanwhile: its footage and plan stay as they are.
    _set_status("The cut was not opened: a render is running.", "Bad.TLabel");
    return;
  }
  if (!event.now.problems.empty()) {
    _set_status("The cut was not opened.", "Bad.TLabel");
    _env.dialogs->error("Cannot open the cut", sources_message(event.file, event.now.problems, CUT_PROBLEMS_LISTED));
    return;
  }
  _use_cut(event.file, *event.cut, event.now);
}

void App::_use_cut(const std::filesystem::path& file, const Cut& cut, const SourcesNow& now) {
  // The step Undo goes back to keeps the output settings too, since the cut brings its own.
  _synced().keep_outputs();
  ++_cuts_opened;  // files still being read were asked for before: they are not added
  root.call({add_button, "state", "!disabled"});
  if (_replan_job) root.cancel(*_replan_job);
  _replan_job.reset();
  sources = now.sources;
  _clear_rows();
  for (const Source& source : sources) _add_row(source);
  for (const auto& [path, cuts] : cut.points) points.insert_or_assign(path, cuts);
  clips = now.clips_now(cut);
  // The lengths first: a change of size or fit retells the plan line with them.
  _set_recipe_fields(RecipeFields::of(cut.recipe));
  _set_output_choice(cut.output);
  // The watchers of the lengths and the seed asked for a plan: the cut's own is kept.
  if (_replan_job) root.cancel(*_replan_job);
  _replan_job.reset();
  _show_summary();
  _reshape_thumbs();
  _fill_grid();
  _record(false, "opening " + path_text(file.filename()));
  _synced().keep_outputs();
  _check_shots(std::vector<bool>(clips.size(), false));  // its clips are the user's: marked, never moved
  _cut_file = file;
  _clips_kept = clips;
  root.call({tabs, "select", tabs + ".shots"});
  _set_status("Opened " + shown_name(file) + ": " + std::to_string(clips.size()) + " clips.", "Done.TLabel");
}

}  // namespace tavrin
