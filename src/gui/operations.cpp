// The operations the controls, shortcuts and events call.
//
// The footage list with its FFmpeg check, the planner behind the plan line, render
// control, the pause scan and the Shots grid are built on top of this window; until
// each of them is, its operations below do only what keeps the window's own state
// consistent (marked "arrives with ..."), so every control, shortcut and event already
// reaches the operation it will call.

#include "common/numtext.hpp"
#include "common/pathtext.hpp"
#include "gui/app.hpp"

namespace tavrin {

// ---- footage list and FFmpeg setup ----

void App::add_files() {
  if (busy) return;
  const std::vector<std::string> picked = env_.dialogs->open_files("Choose source videos", VIDEO_TYPES);
  if (picked.empty()) return;
  // Arrives with the footage list: leave out known files, then the probe worker.
}

void App::remove_selected() {
  if (busy) return;
  // Arrives with the footage list.
}

void App::clear_sources() {
  if (busy) return;
  // Arrives with the footage list.
}

void App::choose_output() {
  const std::string current = output.get();
  const std::string initial = current.empty() ? "montage.mp4" : path_text(path_from_text(current).filename());
  if (std::optional<std::string> chosen =
          env_.dialogs->save_file("Save montage as", ".mp4", {{"MP4 video", "*.mp4"}}, initial))
    output.set(*chosen);
}

void App::_check_ffmpeg() {
  // Arrives with the FFmpeg check.
}

void App::_setup_finished(bool ok) {
  (void)ok;
  // Arrives with the FFmpeg install.
}

void App::_add_probed(const std::vector<Source>& found, const std::vector<std::string>& failed) {
  // The list and `sources` stay in step: row i shows sources[i].
  for (const Source& source : found) {
    sources.push_back(source);
    _add_row(source);
  }
  root.call({add_button, "state", "!disabled"});
  (void)failed;  // arrives with the footage list: the warning, the proposed output path
  _replan();
}

void App::_add_row(const Source& source) {
  const std::string dimensions = std::to_string(source.width()) + "×" + std::to_string(source.height());
  root.call({tree, "insert", "", "end", "-text", source.name(), "-values",
             tk::list({_secs(source.duration()), dimensions, num::general(source.fps(), 6),
                       source.has_audio() ? "yes" : "—"})});
}

// ---- replanning and the plan line ----

void App::_schedule_replan() {
  if (_replan_job) root.cancel(*_replan_job);
  _replan_job = root.after(200, [this] {
    _replan_job.reset();
    _replan();
  });
}

void App::_replan() {
  _replan_job.reset();
  clips.clear();
  if (sources.empty()) {
    _say("Add some footage to begin.", false);
    return;
  }
  // Arrives with the planner: build the plan and show its summary.
}

void App::_say(const std::string& text, bool ok) {
  root.call({plan_label, "configure", "-text", text, "-style", ok ? "Plan.TLabel" : "Bad.TLabel"});
  if (!busy) root.call({render_button, "state", ok ? "!disabled" : "disabled"});
}

void App::_output_changed() {
  // Arrives with the planner: rewrite the plan line for the new shape.
}

// ---- render control ----

void App::start_render() {
  if (busy || clips.empty()) return;
  if (num::trim(output.get()).empty()) {
    choose_output();
    if (num::trim(output.get()).empty()) return;
  }
  // Arrives with render control: the overwrite and source guards, then the worker.
}

void App::cancel() {
  if (!busy) return;
  cancel_flag->store(true);
  _set_status("Stopping…");
}

void App::_offer_reveal(const std::filesystem::path& path) {
  (void)path;
  // Arrives with render control: "Montage ready", then show the file in its folder.
}

// ---- pause scan ----

void App::_snap_changed() {
  // Arrives with the pause scan: scan the sources that need it first.
  _replan();
}

void App::_pauses_found(const PointsMap& found) {
  (void)found;
  // Arrives with the pause scan: merge the points, report them, replan.
}

// ---- shots grid ----

void App::_show_thumb(long long generation, int index, const std::string& path, double timestamp) {
  (void)generation, (void)index, (void)path, (void)timestamp;
  // Arrives with the Shots grid.
}

}  // namespace tavrin
