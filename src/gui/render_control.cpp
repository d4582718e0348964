// Render control: guards the output path, starts one encode of a copy of the plan on a
// worker thread, stops it on request, and offers to show the finished file.
//
// Progress and exactly one of completion, cancellation or failure come back as events;
// the pump turns them into the status line, the bar and the button states.

#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "cut/session.hpp"
#include "ffmpeg/errors.hpp"
#include "gui/app.hpp"
#include "gui/formats.hpp"
#include "media/output_shape.hpp"
#include "render/render.hpp"
#include "sys/process.hpp"

#ifdef _WIN32
#include "base/win32.hpp"
#include <shellapi.h>
#endif

namespace fs = std::filesystem;

namespace tavrin {

void App::start_render() {
  if (busy || clips.empty() || _checks.render_waits) return;
  // The output's guards come first, while the user is there to answer: a source is
  // refused before anything is asked, then an existing file needs a yes.
  std::string text(num::trim(output.get()));
  if (text.empty()) {
    choose_output();
    text = num::trim(output.get());
    if (text.empty()) return;
  }
  const fs::path target = path_from_text(text);
  if (output_is_source(target, sources)) {
    _env.dialogs->error("Pick another name", std::string(OUTPUT_IS_SOURCE));
    _set_status("Not rendered: the output is one of the source files.", "Bad.TLabel");
    return;
  }
  if (output_exists(target) &&
      !_env.dialogs->ask_yes_no("Overwrite?", path_text(target.filename()) + " already exists. Replace it?")) {
    _set_status("Not rendered: " + path_text(target.filename()) + " stays as it was.", "Muted.TLabel");
    return;
  }
  if (_checks.whole || _checks.owed) {
    // The montage is made of the checked clips, as the command line's is. Cancel takes
    // the waiting render back.
    _checks.render_waits = true;
    _checks.render_target = text;
    root.call({render_button, "state", "disabled"});
    root.call({cancel_button, "state", "!disabled"});
    _set_status("Checking shots… the render starts when they are checked.", "Muted.TLabel");
    return;
  }
  _begin_render(target);
}

void App::_render_after_check() {
  if (!_checks.render_waits) return;
  _checks.render_waits = false;
  root.call({render_button, "state", "!disabled"});
  root.call({cancel_button, "state", "disabled"});
  if (busy || clips.empty()) return;
  // Answered for this output already; another one typed meanwhile is guarded afresh.
  const std::string text(num::trim(output.get()));
  if (text != _checks.render_target) {
    start_render();
    return;
  }
  const fs::path target = path_from_text(text);
  if (output_is_source(target, sources)) {  // the footage changed meanwhile
    _env.dialogs->error("Pick another name", std::string(OUTPUT_IS_SOURCE));
    _set_status("Not rendered: the output is one of the source files.", "Bad.TLabel");
    return;
  }
  _begin_render(target);
}

void App::_begin_render(const fs::path& target) {
  std::error_code folder_error;
  if (const fs::path folder = fs::absolute(target, folder_error).parent_path(); !folder_error)
    _kept.save_folder = path_text(folder);  // the folder saved to last, also when typed

  Settings settings = _render_settings(target);

  // The previous render's worker has posted its last event already; it is ending.
  if (render_thread.joinable()) render_thread.join();
  busy = true;
  _render_started = std::chrono::steady_clock::now();
  double seconds = 0.0;
  for (const Clip& c : clips) seconds += c.duration();
  _montage = {target, seconds, *settings.size, clips};
  root.call({"pack", "forget", play_button});
  cancel_flag->store(false);
  root.call({progress, "configure", "-value", 0});
  root.call({render_button, "state", "disabled"});
  root.call({cancel_button, "state", "!disabled"});
  _history_changed();  // the plan being encoded stays the plan until the render ends
  _set_status("Encoding…");
  try {
    render_thread = std::thread([plan = clips, settings = std::move(settings), choice = _output_choice(),
                                 measures = _measures, queue = events, flag = cancel_flag]() mutable {
      // What the background measure has not reached yet is measured before the encode.
      if (const std::size_t count = clips_to_measure(choice, plan, *measures)) queue->post(MeasuringFirst{count});
      settings.levels = sound_levels(choice, plan, *measures, [&flag] { return flag->load(); });
      if (flag->load()) {
        queue->post(RenderCancelled{});
        return;
      }
      _render_worker(std::move(plan), std::move(settings), queue, flag);
    });
  } catch (const std::system_error& e) {
    // No thread: the render ends before it began, as a failure the user is told of.
    events->post(Failed{std::string("The render could not be started: ") + e.what()});
  }
}

Settings App::_render_settings(const fs::path& target) const {
  // The shape and rate the plan line shows, worked out over the listed files: the
  // montage is what the window promised, whatever order the plan uses the files in.
  return render_settings(_output_choice(), sources, target);
}

void App::_render_worker(Plan clips, Settings settings, const std::shared_ptr<EventQueue>& events,
                         const std::shared_ptr<std::atomic<bool>>& cancel_flag) {
  try {
    const fs::path written = render(
        clips, settings, [&events](double fraction) { events->post(Progress{fraction}); },
        [&cancel_flag] { return cancel_flag->load(); });
    events->post(RenderDone{written});
  } catch (const Cancelled&) {
    events->post(RenderCancelled{});
  } catch (const std::exception& e) {
    events->post(Failed{e.what()});
  } catch (...) {
    events->post(Failed{"The render failed."});
  }
}

void App::cancel() {
  if (_checks.render_waits && !busy) {
    // A render waiting for the shot check is taken back; the check goes on.
    _checks.render_waits = false;
    root.call({render_button, "state", "!disabled"});
    root.call({cancel_button, "state", "disabled"});
    _set_status("Cancelled.");
    return;
  }
  if (!busy) return;
  cancel_flag->store(true);
  _set_status("Stopping…");
}

void App::_offer_reveal(const fs::path& path) {
  if (_env.dialogs->ask_yes_no("Montage ready", "Wrote " + path_text(path.filename()) + ".\n\nShow it in the folder?") &&
      !reveal(path))
    _set_status(REVEAL_FAILED, "Bad.TLabel");
}

void App::_show_play_montage(const fs::path& path) {
  _montage.path = path;
  root.call({"pack", play_button, "-side", "right", "-padx", tk::list({0, px(6)}), "-before", status});
}

void App::_play_montage() {
  const auto [width, height] = _montage.shape;
  if (_montage.path.empty() || width <= 0 || height <= 0) return;
  _say_playing(player.play(_montage.path, 0.0, _montage.seconds, width, height),
               "Playing " + shorten(path_text(_montage.path.filename()), 40));
}

bool App::reveal(const fs::path& path) {
  std::error_code ec;
  fs::path full = fs::absolute(path, ec);
  if (ec) full = path;
  proc::Options quiet;
  quiet.out = proc::Output::Discard;
  quiet.err = proc::Output::Discard;
#if defined(_WIN32)
  const std::vector<std::string> launcher = {"explorer", "/select,", path_text(full)};
#elif defined(__APPLE__)
  const std::vector<std::string> launcher = {"open", "-R", path_text(full)};
#else
  const std::vector<std::string> launcher = {"xdg-open", path_text(full.parent_path())};
#endif
  try {
    const proc::Finished done = proc::run(launcher, quiet);
#if defined(_WIN32)
    (void)done;  // Explorer's status says nothing about whether the folder opened
    return true;
#else
    return done.exit_code() == 0;  // xdg-open: 3 when no program can open a folder
#endif
  } catch (const std::exception&) {
#ifdef _WIN32
    // No Explorer to start: the folder opens the way a double-click would open it.
    return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr, full.parent_path().c_str(), nullptr, nullptr,
                                                   SW_SHOWNORMAL)) > 32;
#else
    return false;  // no launcher to start
#endif
  }
}

}  // namespace tavrin
