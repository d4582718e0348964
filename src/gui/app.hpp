#pragma once
// App: the window controller. It owns everything the user sees (the widgets, the busy
// flag, the review it shows: the listed sources and the plan) and is touched only on
// the window thread. Workers reach it through the event queue alone; the pump drains
// the queue every PUMP_INTERVAL milliseconds and turns events into widget state. What
// the review does without a window is in gui/model (review.hpp); its measures and
// surroundings are in app_env.hpp.
//
// The controller is split over several files: app.cpp (start-up, sizing, close path),
// pump.cpp (the event pump), layout.cpp and layout_blocks.cpp (the widgets), tips.cpp
// (hover tips), footage.cpp (the footage list and the FFmpeg check), replan.cpp (the
// plan and the plan line), history.cpp (undo and redo), render_control.cpp (Render,
// Cancel, showing the result), pauses.cpp (the background pause scan), loudness.cpp (the
// background loudness measure), shot_check.cpp (the background shot check), shots.cpp
// (the Shots grid), shot_stills.cpp (its stills), cut_files.cpp (Save cut, Open cut),
// timeline_export.cpp (Export timeline). Display formats are free functions (formats.hpp).
//
// Only the user's actions are public. The window tests and benchmarks look inside
// through one friend each (AppAccess).

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/random.hpp"
#include "gui/app_env.hpp"
#include "gui/drop_windows.hpp"
#include "gui/event_queue.hpp"
#include "gui/model/review.hpp"
#include "gui/model/remembered.hpp"
#include "gui/workers.hpp"
#include "loudness/measure.hpp"
#include "media/output_shape.hpp"
#include "media/source.hpp"
#include "plan/clip.hpp"
#include "preview/player.hpp"
#include "render/settings.hpp"
#include "sys/process.hpp"
#include "thumbs/thumb_cache.hpp"

namespace tavrin {

// The window tests' and the window benchmarks' views of the controller
// (tests/gui/gui_harness.hpp, bench/gui_bench.cpp).
namespace testing { struct AppAccess; }
namespace bench { struct AppAccess; }

class App {
  // Data members: the design's names, and a leading "_" on those only the controller's bookkeeping uses.
 public:
  // Builds the whole window on `root` and schedules the first pump tick.
  App(tk::Interp& root, double scale = 1.0, AppEnv env = {});
  // Stops the pump and the timers, waits for a running render, and takes the
  // window's widgets, bindings and commands down when the main window still exists.
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // A design length in real display pixels: value x scale, nearest, ties to even.
  int px(double value) const;

  // ---- what the user does ----
  // "Add files…" and Ctrl+O: the open dialog, then the new files are measured in the background.
  void add_files();
  // "Remove": the selected rows of the footage list.
  void remove_selected();
  // "Clear": every row of the footage list.
  void clear_sources();
  // "Browse…": the save dialog for the output path.
  void choose_output();
  // "Render" and Ctrl+Return.
  void start_render();
  // "Cancel" and Escape: stops a running render, or takes back one that waits for the
  // shot check.
  void cancel();
  // The window manager's close request: asks first while a render runs, and offers to
  // save a cut whose clips are kept nowhere.
  void on_close();
  // "Undo", Ctrl+Z: the footage, the settings and the plan as they were before the last
  // change of the plan. "Redo", Ctrl+Shift+Z and Ctrl+Y: that change again.
  void undo();
  void redo();
  // "Save cut…", Ctrl+S: the footage, the settings and the clips as they stand, to a cut
  // file (true once written). "Open cut…", Ctrl+Shift+O: a cut file's footage, settings
  // and clips in place of what the window holds, once its files are found as they were.
  bool save_cut();
  void open_cut();
  // What "Open cut…" does once `file` is chosen (the window's command line comes here too).
  void open_cut_file(const std::filesystem::path& file);
  // "Export timeline…": the cut as it stands, as a timeline file for an editor, in the
  // format the chosen file's ending names (true once written).
  bool export_timeline();

 private:
  friend struct testing::AppAccess;
  friend struct bench::AppAccess;

  // ---- the event pump ----
  void _drain();
  void _dispatch();
  // The handlers of the pump, one for each kind of event.
  void _on(const Progress& event);
  void _on(const ThumbReady& event);
  void _on(const PausesFound& event);
  void _on(const SetupLine& event);
  void _on(const SetupDone& event);
  void _on(const Probed& event);
  void _on(const RenderDone& event);
  void _on(const RenderCancelled& event);
  void _on(const Failed& event);
  void _on(const ReadFailed& event);
  void _on(const CutMeasured& event);
  void _on(const LoudnessMeasured& event);
  void _on(const MeasuringFirst& event);
  void _on(const ShotsChecked& event);
  void _finish(const std::string& message, const std::string& style = "Muted.TLabel");

  // ---- layout ----
  void _build();
  void _build_tabs(const std::string& parent);
  void _build_footage(const std::string& parent);
  void _build_shots(const std::string& parent);
  void _build_recipe(const std::string& parent);
  void _build_output(const std::string& parent);
  void _build_actions(const std::string& parent);
  void _bind_keys();
  // Binds `event` on the main window, and notes it for the destructor to unbind.
  void _bind_main(const std::string& event, const std::string& script);

  // ---- hover tips ----
  void _tooltip(const std::string& widget, std::string_view text, int wrap = 300);
  void _explain(std::string_view text, std::initializer_list<std::string> widgets);
  // A tip whose text depends on the place under the pointer (x, y in the widget): it
  // follows the pointer from place to place; none where the text is "".
  void _tooltip_at(const std::string& widget, std::function<std::string(int x, int y)> text_at, int wrap = 300);
  // `text` as it fits in `width` pixels of `font`: whole, or its middle given up for "…"
  // (the ending, such as a file's extension, stays).
  std::string _fit_text(const std::string& font, const std::string& text, int width);

  // ---- status line, footage rows ----
  // Text and style; or text alone, keeping the style the last writer set.
  void _set_status(const std::string& text, const std::string& style);
  void _set_status(const std::string& text);
  // Appends one row of the footage list showing `source`.
  void _add_row(const Source& source);
  // The name that row of `source` shows: as much of it as the name column holds.
  std::string _row_name(const Source& source);
  // Every row's name fitted anew to the name column (the list has a new width).
  void _fit_rows();
  int _fixed_columns = 0;  // the width of the list's columns other than the name
  // Empties the footage list (the rows only; `sources` is the caller's).
  void _clear_rows();

  // ---- footage list and FFmpeg setup ----
  void _check_ffmpeg();
  // The install worker's body: installs FFmpeg and posts SetupLine for each line of the
  // installer's output, then SetupDone (whether FFmpeg is found now). Touches
  // nothing but `events`; never fails.
  static void _install_worker(const std::shared_ptr<EventQueue>& events);
  void _setup_finished(bool ok);
  // The probe worker's body: measures each path and posts Probed or, when FFmpeg is
  // missing, ReadFailed with its message. Touches nothing but `events`.
  static void _probe_worker(const std::vector<std::filesystem::path>& paths, const std::shared_ptr<EventQueue>& events,
                            long long opened = 0);
  void _add_probed(const std::vector<Source>& found, const std::vector<std::string>& failed);
  // Measures the files of `picked` (path texts) not listed yet, in the background, then
  // lists them; nothing while a render runs. Whether any are read.
  bool _add_paths(const std::vector<std::string>& picked);
  // Files dropped on the window are added (with the drag-and-drop extension, where it is
  // installed): `names` is the extension's list of dropped names; a folder brings its
  // video files.
  void _enable_drop();
  void _dropped(const std::string& names);
  // The dropped names, one a path text (the system's drop on Windows gives them so).
  void _dropped_paths(const std::vector<std::string>& names);
  // What a dropped folder held that was left out, told once its files are read (and
  // scanned for pauses): `text`, and that, which is then told.
  std::string _left_out;
  std::string _with_left_out(const std::string& text);
  // Plays the whole file of sources[index] (a double click on its row), framed as the
  // montage frames it.
  void _play_source(std::size_t index);
  // The status after a preview was asked for: `playing` when it started, else that
  // ffplay is missing.
  void _say_playing(bool started, const std::string& playing);

  // ---- replanning and the plan line ----
  void _schedule_replan();
  // `change` names the new plan for the status line of an undo or redo.
  void _replan(std::string change = "new plan");
  // The "shuffle" box was toggled: the clips as they stand, put in the new order.
  void _shuffle_changed();
  // Rewrites the plan line with the summary of `clips`; nothing when there is no plan.
  // std::invalid_argument when the clip length is no number.
  void _show_summary();
  // The plan line says `text`: a plan (ok), or why there is none.
  void _say(const std::string& text, bool ok);
  // Shows the review's plan line; Render is enabled with a plan (when no render runs).
  void _show_line();
  // The output frame: the size preset's, or for "source" the size most listed sources have.
  FrameSize _output_shape() const;
  void _output_changed();

  // ---- render control ----
  // The settings a render to `target` gets: the output controls' values, and the shape
  // and rate the plan line shows.
  Settings _render_settings(const std::filesystem::path& target) const;
  // Starts the encode into `target`, its guards passed.
  void _begin_render(const std::filesystem::path& target);
  // The shot check has ended: a render that waited for it starts now.
  void _render_after_check();
  // The render worker's body: encodes `clips` as `settings` say and posts exactly one of
  // RenderDone, RenderCancelled, Failed, after Progress events. Reads `cancel_flag` through the encode's cancel test only.
  static void _render_worker(Plan clips, Settings settings, const std::shared_ptr<EventQueue>& events,
                             const std::shared_ptr<std::atomic<bool>>& cancel_flag);
  void _offer_reveal(const std::filesystem::path& path);
  // Shows "▶ Play montage" beside the status line, which plays the montage at `path`
  // (the one the render that just ended wrote); a new render hides it.
  void _show_play_montage(const std::filesystem::path& path);
  // "▶ Play montage": plays the last montage written, whole.
  void _play_montage();
  // Shows the file in the desktop's file manager; the launcher runs to its end. False
  // when no launcher could be started or (where its status means something) it failed.
  static bool reveal(const std::filesystem::path& path);

  // ---- even loudness (loudness.cpp) ----
  // With "Even out loudness" on and sound, starts one background measure of the plan's
  // clips that `_measures` lacks, unless one runs (which looks again when it reports).
  void _measure_loudness();
  // The loudness measured so far, by clip stretch; shared with the workers and the render.
  std::shared_ptr<loudness::Measures> _measures = std::make_shared<loudness::Measures>();
  bool _measuring = false;  // a background measure runs

  // ---- shot check (shot_check.cpp) ----
  // With "Skip unusable shots" on, checks the plan in the background (any check running is
  // called off): `movable` by clip (empty: all; none true: the marks only); `amend`: the
  // moves belong to the change just made. A whole check waits for a pause scan running.
  void _check_shots(std::vector<bool> movable = {}, bool amend = false);
  void _show_marks();  // each card's mark, as the looks known show its clip
  ShotChecks _checks;

  // ---- pause scan ----
  // The "cut at pauses" box was toggled: scan what needs it, replan at once.
  void _snap_changed();
  // With "cut at pauses" on, starts one background scan of the listed sources with sound
  // that have no entry in `points` yet.
  void _find_pauses();
  // The pause-scan worker's body: the cut points of every source of `batch`, one file
  // after another, posted as one ("points", PointsMap) event. Touches nothing but
  // `events`; never fails.
  static void _pause_worker(const std::vector<Source>& batch, const std::shared_ptr<EventQueue>& events);
  void _pauses_found(const PointsMap& found);
  // Moves the cuts of the current clips of the files in `found` into their pauses; the
  // clips' moments, re-rolls and nudges stay.
  void _snap_in_place(const PointsMap& found);
  // "Finding pauses in 3 files…" for the files being scanned now.
  std::string _pausing_text() const;

  // ---- Shots grid ----
  // Whether the stills' shape or fit changed since they were made (they adopt the new
  // ones, with a new placeholder). The column count follows the still width every time.
  bool _reshape_thumbs();
  void _make_blank();
  // The card columns the grid's width holds: never fewer than the window's first width
  // holds, more as it grows. `_place_cards` puts the cards and the note below them at
  // their places for the current count.
  int _columns_for_width() const;
  void _place_cards();
  // Scrolls the grid for one wheel event of `delta` (+120 for one notch away).
  void _on_wheel(int delta);
  void _fill_grid();
  void _fill_grid_once();
  bool _filling = false;     // a fill runs
  bool _fill_again = false;  // and another was asked for meanwhile
  Card _make_cell(std::size_t index, const Clip& clip);
  // A card's name line, "1. holiday.mp4", as much of it as the card's width holds.
  std::string _name_line(std::size_t index, const Clip& clip);
  // Shows `clip` on the existing card `index`, at its place for the current columns.
  void _set_cell(std::size_t index, const Clip& clip);
  void _play(std::size_t index);
  void _reroll(std::size_t index);
  void _nudge(std::size_t index, double delta);
  void _refresh_cell(std::size_t index);
  // The keys of card `index` (move, play, re-roll, nudge) and its scrolling into view
  // when it takes the focus.
  void _bind_card_keys(std::size_t index);
  // Scrolls the grid so that card `index` is in view, if it is not.
  void _scroll_to_card(std::size_t index);
  // The grid's laid-out height and the part of it in view; absent before it is laid out.
  // Card `index`'s place in it: top and height.
  std::optional<GridView> _grid_view();
  std::pair<double, double> _card_place(std::size_t index);
  // Asks for the still of each clip of `shown` (its midpoint): card `only` if given
  // (before every still waiting), else card i for shown[i] (in place of every still
  // waiting, the cards in view first; before the grid is laid out, the first
  // ROWS_IN_VIEW rows). Still workers, up to `still_workers` at once, grab them, several
  // of one file per ffmpeg run (`still_batches`), and post ThumbReady for each still that
  // came; a still of a grid refilled since `generation` is not grabbed.
  void _request_thumbs(Plan shown, long long generation, std::optional<std::size_t> only = std::nullopt);
  // Starts as many still workers as the waiting stills call for.
  void _start_still_workers();
  // The first and last card in the grid's view; absent before the grid is laid out.
  std::optional<std::pair<std::size_t, std::size_t>> _cards_in_view();
  void _show_thumb(long long generation, int index, const std::string& path, double timestamp);

  // ---- cut files ----
  // The cut as the window holds it; nothing when there is no plan (the status says why).
  std::optional<Cut> _cut_now();
  // The measuring worker's body: the sources of `cut` measured now, posted as CutMeasured
  // (or ReadFailed when FFmpeg is missing). Touches nothing but `events`.
  static void _measure_worker(long long serial, const std::filesystem::path& file, std::shared_ptr<const Cut> cut,
                              const std::shared_ptr<EventQueue>& events);
  // Puts the opened cut in place of everything the window holds, as one undo step.
  void _use_cut(const std::filesystem::path& file, const Cut& cut, const SourcesNow& now);

  // ---- remembered settings ----
  // The settings as they stand into `_kept`, and `_kept` into the settings file; once,
  // when the window goes. A failure is written to standard error and nothing else.
  void _save_settings();
  // `folder` (path text) if it is a folder that exists now, else "": where a file dialog starts.
  static std::string _existing_folder(const std::string& folder);

  // ---- undo and redo ----
  // The review with the recipe and the output settings as the controls hold them now:
  // every change of the plan starts here.
  Review& _synced();
  // Called after every change of the plan: the review records it, and the buttons follow.
  // `change` names it for the status line of an undo or redo.
  void _record(bool outputs_left = true, std::string change = "new plan");
  // Undo (back) or redo: the review's step, shown.
  void _step_over(bool back);
  void _history_changed();

  // ---- state ----
  // The cut file last opened or saved (empty: none), the number of the latest opening,
  // and how many cuts have been put in place.
  std::filesystem::path _cut_file;
  // The timeline file last exported (empty: none), where the next export starts.
  std::filesystem::path _timeline_file;
  // The clips last saved, opened or rendered: a window closed with others asks first.
  Plan _clips_kept;
  long long _cut_serial = 0;
  long long _cuts_opened = 0;
  tk::Interp& root;
  double scale;
  // The cut under review and its history; the footage, the plan and the cut points are
  // its own, named here as the window names them.
  Review _review;
  std::vector<Source>& sources = _review.sources;
  Plan& clips = _review.clips;
  std::vector<Card> cells;
  // Shared with workers, which hold their own references: a worker that is still
  // running when the window goes never writes into freed memory.
  std::shared_ptr<EventQueue> events;
  std::shared_ptr<std::atomic<bool>> cancel_flag;
  bool busy = false;
  // When the running render started (none: no render runs), for the time in the status.
  std::optional<std::chrono::steady_clock::time_point> _render_started;
  // The montage the running or last render writes: where, how long, its shape.
  struct Montage {
    std::filesystem::path path;
    double seconds = 0.0;
    FrameSize shape;
    Plan clips;
  };
  Montage _montage;
  int columns = 4;
  // A card's width with its spacing (0 before the stills have a shape), and the width
  // of the grid's canvas (0 before it is laid out): the columns follow both.
  int _card_width = 0;
  int _grid_width = 0;
  PointsMap& points = _review.points;
  // Files of pause scans that have started and not yet reported back.
  std::size_t _pausing = 0;
  std::optional<tk::TimerId> _replan_job;
  std::shared_ptr<std::atomic<long long>> _thumb_generation;
  // The stills, shared with the still workers (which may outlive the window).
  std::shared_ptr<thumbs::ThumbCache> thumbs;
  // The stills waiting to be grabbed, shared with the still workers.
  std::shared_ptr<thumbs::StillQueue> _stills;
  // Every child that the background work starts (probes, pause scans, stills) joins
  // this group; the window stops it when it goes, so none of them outlives the window.
  std::shared_ptr<proc::ChildGroup> background;
  // The threads of that work (probes, pause scans, measures, checks, stills), joined
  // when the window goes.
  Workers _workers;
  preview::Player player;
  // The system's drop target on the main window (Windows), once it is shown.
  std::unique_ptr<WindowsDrop> _drop;
  bool _drop_extension = false;  // the main window is a drop target of the drag-and-drop extension

  // ---- widgets and the values bound to the controls ----
  std::string tabs, tree, add_button, plan_label, progress, status, render_button, cancel_button;
  std::string undo_button, redo_button, play_button, open_cut_button;
  // The footage list's scroll bar, packed only while rows are out of view.
  std::string footage_scroll;
  // The Shots grid: its canvas, the frame of cards inside it, the canvas item holding
  // that frame, and the placeholder photo of a still that has not arrived.
  std::string shots_canvas, shots_inner, shots_window, blank;
  tk::Var total, clip, shuffle, cut_at_pauses, shot_check, seed, size, fit, quality, mute, loudness, output;

  // The render worker; waited for when the controller goes, so that no encode
  // outlives the program.
  std::thread render_thread;

  // Registers a command whose lifetime is the controller's (or `owner`'s, if given).
  std::string _command(tk::Callback fn, std::string_view owner = {});
  // Creates a widget: type, path, options.
  std::string _widget(std::string_view type, const std::string& path, std::initializer_list<tk::Arg> options = {});
  void _pack(const std::string& path, std::initializer_list<tk::Arg> options = {});
  // Makes the label `widget` wrap its text at its own width, whatever width it is given
  // (pack it to fill the width it may have).
  void _wrap_to_width(const std::string& widget);
  // Packs a strut at the left of `parent` as tall as `lines` lines of `style`'s font: the
  // row keeps that height whatever its texts take.
  void _hold_lines(const std::string& parent, const std::string& style, int lines);
  // The frame of shot card `index`.
  std::string _card_path(std::size_t index) const;
  // Raises the minimum width where the stand-in font needs more than the design.
  void _keep_rows_whole(int min_w, int width);
  // The recipe and the output settings as the controls hold them, and put back.
  RecipeFields _recipe_fields() const;
  void _set_recipe_fields(const RecipeFields& fields);
  OutputChoice _output_choice() const;
  void _set_output_choice(const OutputChoice& choice);
  // A value bound to a control: the global variable ::tavrin::<name>.
  tk::Var _value(const std::string& name, std::string_view initial);
  // Makes `fn` run on every write of `value`.
  void _on_write(const tk::Var& value, std::function<void()> fn);

  AppEnv _env;
  // What was remembered from the last run (the start values of the controls), and the
  // folders used since; written back when the window goes.
  Remembered _kept;
  bool _kept_saved = false;
  std::vector<std::string> _commands;
  std::vector<std::string> _variables;
  std::set<std::string> _main_bindings;  // the events bound on the main window (_bind_main)
  std::optional<tk::TimerId> _pump_job;
  bool _pumping = false;
  long long _tip_serial = 0;
};

}  // namespace tavrin
