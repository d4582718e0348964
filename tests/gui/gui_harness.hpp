#pragma once
// A real Tk window for tests: an interpreter on the test's display, the controller
// built with an injected work area and scale, and scripted dialogs; and the tests' view
// of the controller's insides.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "gui/app.hpp"
#include "gui/tk/interp.hpp"
#include "support/media.hpp"
#include "support/programs.hpp"
#include "support/scripted_dialogs.hpp"

namespace tavrin::testing {

// A folder holding stand-ins for ffmpeg and ffprobe: copies of the test child program
// that do nothing. Made once per test process.
inline const std::filesystem::path& ffmpeg_stand_ins() {
  static const fixtures::TempDir dir;
  static const bool made = [] {
    fixtures::fake_program(dir / "ffmpeg", {"exit=0"});
    fixtures::fake_program(dir / "ffprobe", {"exit=0"});
    return true;
  }();
  (void)made;
  return dir.path();
}

// What a test of the window reaches besides the window itself, under its own names;
// App names this type its friend. The cut under review is read (and, to stage a plan,
// written) through review(), and its plan and history are checked on the model's own
// tests; here are the names of the widgets and the variables of the controls, the grid
// as shown, and the seams where background work comes in: the event queue, the busy
// flag and the pending replan. It holds references into one controller: make it once
// the controller is built and do not keep it past the controller.
struct AppAccess {
  explicit AppAccess(App& controller) : app(controller) {}

  App& app;
  // ---- the cut under review: footage, points, recipe, clips, plan line, history ----
  Review& review() { return app._review; }
  // Shows `plan` on the grid in place of the review's clips, as a new plan is shown.
  void show(Plan plan) {
    app._review.clips = std::move(plan);
    app._reshape_thumbs();
    app._fill_grid();
  }
  // ---- widgets and the values bound to the controls ----
  const std::string &tabs = app.tabs, &tree = app.tree, &add_button = app.add_button, &plan_label = app.plan_label,
                    &progress = app.progress, &status = app.status, &render_button = app.render_button,
                    &cancel_button = app.cancel_button;
  const std::string &shots_canvas = app.shots_canvas, &shots_inner = app.shots_inner, &blank = app.blank;
  const std::string &undo_button = app.undo_button, &redo_button = app.redo_button, &play_button = app.play_button,
                    &footage_scroll = app.footage_scroll;
  tk::Var &total = app.total, &clip = app.clip, &shuffle = app.shuffle, &cut_at_pauses = app.cut_at_pauses, &seed = app.seed,
          &size = app.size, &fit = app.fit, &quality = app.quality, &mute = app.mute, &output = app.output,
          &shot_check = app.shot_check;
  // ---- the grid as shown ----
  const std::vector<Card>& cards() const { return app.cells; }
  const std::shared_ptr<thumbs::ThumbCache>& cache() const { return app.thumbs; }
  int columns() const { return app.columns; }
  long long thumb_generation() const { return app._thumb_generation->load(); }
  std::optional<std::pair<std::size_t, std::size_t>> cards_in_view() { return app._cards_in_view(); }
  void show_thumb(long long generation, int index, const std::string& path, double timestamp) {
    app._show_thumb(generation, index, path, timestamp);
  }
  void request_thumbs(Plan shown, long long generation) { app._request_thumbs(std::move(shown), generation); }
  void play(std::size_t index) { app._play(index); }
  // ---- background work: what workers post, a job running, a replan waiting ----
  const std::shared_ptr<EventQueue>& events = app.events;
  bool& busy = app.busy;
  bool cancel_asked() const { return app.cancel_flag->load(); }
  bool replan_pending() const { return app._replan_job.has_value(); }
  void replan() { app._replan(); }
  // A render that started `ago` before now (the status tells its time), or none.
  void render_started(std::optional<std::chrono::seconds> ago) {
    app._render_started.reset();
    if (ago) app._render_started = std::chrono::steady_clock::now() - *ago;
  }
  bool render_timed() const { return app._render_started.has_value(); }
  // The workers that set FFmpeg up and scan `batch` for pauses, run on this thread,
  // reporting to `to`.
  static void install_worker(const std::shared_ptr<EventQueue>& to) { App::_install_worker(to); }
  static void pause_worker(const std::vector<Source>& batch, const std::shared_ptr<EventQueue>& to) {
    App::_pause_worker(batch, to);
  }
  // Files and folders dropped on the window (or given on its command line).
  void drop(const std::vector<std::string>& names) { app._dropped_paths(names); }
  // Where files dropped from the file manager come in (Windows; none elsewhere).
  WindowsDrop* drop_target() const { return app._drop.get(); }
  // ---- the plan line and the hover tips ----
  void say(const std::string& text, bool ok) { app._say(text, ok); }
  void tooltip(const std::string& widget, std::string_view text) { app._tooltip(widget, text); }
};

class Window {
  // A panic of Tcl crashes the test program with a backtrace, never waits on a dialog.
  bool panics_crash_ = (tk::crash_on_panic(), true);

 public:
  std::unique_ptr<tk::Interp> tk = std::make_unique<tk::Interp>();
  std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
  std::unique_ptr<App> app;
  int ticks = 0;
  // Stills grabbed at once by the next window opened; 0: as many as the machine has cores.
  std::size_t still_workers = 0;
  // The remembered settings of the next window opened; empty: none are read or written.
  std::filesystem::path settings_file;
  // Whether the next window opened checks its plans for unusable shots, as it does at
  // first; off for the tests of everything else, whose footage and timing it would join.
  bool checks_shots = false;

  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  // Takes the controller down first; no work of the window ever ran nested inside a
  // Tk command, from the start to here.
  ~Window() {
    app.reset();
    if (tk) {
      EXPECT_EQ(tk->nested_fires(), 0) << "a timer or idle callback ran nested inside a Tk command";
    }
  }

  // Builds the controller; `before` runs on the fresh interpreter first.
  App& open(double scale = 1.0, std::pair<int, int> area = {1280, 800}, std::function<void()> before = {}) {
    if (before) before();
    AppEnv env;
    env.dialogs = dialogs;
    env.work_area = [area](tk::Interp&) { return area; };
    env.on_tick = [this] { ++ticks; };
    env.still_workers = still_workers;
    env.settings_file = settings_file;
    // Where FFmpeg is not installed (the Windows build under Wine), the start-up check
    // finds stand-ins on the search path while the controller is built, so the window
    // starts as it does on a machine with FFmpeg. Tests that read or render real media
    // start with REQUIRE_FFMPEG() and are skipped there.
    std::optional<fixtures::ScopedEnv> path;
    if (!fixtures::have_ffmpeg()) path.emplace("PATH", path_text(ffmpeg_stand_ins()));
    app = std::make_unique<App>(*tk, scale, env);
    path.reset();
    if (!checks_shots) inside().shot_check.set("0");
    tk->update();
    return *app;
  }

  std::string call(std::initializer_list<tk::Arg> words) { return tk->call(words); }
  int number(std::initializer_list<tk::Arg> words) {
    return static_cast<int>(num::parse_number(tk->call(words)).value_or(-1));
  }

  // Handles events until `done` holds or `limit` has passed; returns whether it held.
  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      tk->run_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // Handles events until the pump has ticked `count` more times.
  bool wait_ticks(int count = 1) {
    const int target = ticks + count;
    return wait_until([&] { return ticks >= target; });
  }

  // The insides of the controller built last.
  AppAccess inside() { return AppAccess(*app); }

  // ---- reading the window back ----
  std::string text(const std::string& widget) { return tk->call({widget, "cget", "-text"}); }
  std::string style(const std::string& widget) { return tk->call({widget, "cget", "-style"}); }
  bool disabled(const std::string& widget) { return tk->call({widget, "instate", "disabled"}) == "1"; }
  std::string status() { return text(inside().status); }
  std::string plan_line() { return text(inside().plan_label); }
  std::string bar() { return tk->call({inside().progress, "cget", "-value"}); }
  std::vector<std::string> rows() {
    const std::string& tree = inside().tree;
    std::vector<std::string> names;
    for (const std::string& row : tk->call_list({tree, "children", ""}))
      names.push_back(tk->call({tree, "item", row, "-text"}));
    return names;
  }

  // Picks `paths` in the open dialog of "Add files…" and waits until the files have
  // been read and listed (or refused).
  bool add(const std::vector<std::string>& paths, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    dialogs->picks.push_back(paths);
    app->add_files();
    return wait_until([&] { return !disabled(inside().add_button); }, limit);
  }

  // Records each value that a "configure" call of a widget writes to its `option` (each
  // text a label is given, each value of the bar), in order, as Tcl sees the calls: an
  // execution trace, so nothing in the program is changed for it. Calls that set other
  // options alone (a wrap length after a layout change) and reading a widget back are
  // not recorded.
  std::shared_ptr<std::vector<std::string>> record_writes(const std::string& widget, const std::string& option) {
    auto values = std::make_shared<std::vector<std::string>>();
    const std::string recorder = tk->command([this, values, option](const tk::Words& args) {
      if (args.empty()) return;
      const std::vector<std::string> words = tk->split(args[0]);
      if (words.size() < 2 || words[1] != "configure") return;
      for (std::size_t i = 2; i + 1 < words.size(); i += 2)
        if (words[i] == option) values->push_back(words[i + 1]);
    });
    tk->call({"trace", "add", "execution", widget, "enter", recorder});
    return values;
  }
  // The texts a label is given from now on.
  std::shared_ptr<std::vector<std::string>> record_texts(const std::string& widget) {
    return record_writes(widget, "-text");
  }
};

}  // namespace tavrin::testing
