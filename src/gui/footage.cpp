// The footage list and the FFmpeg check: looking for FFmpeg at start-up (and on
// Windows offering the one-time install), adding files measured on a worker thread,
// removing and clearing them, proposing and choosing the output path.
//
// The list and `sources` correspond one to one and in the same order: row i shows
// sources[i]. Every operation here keeps that true.

#include <algorithm>
#include <exception>
#include <set>

#include "common/numtext.hpp"
#include "common/pathtext.hpp"
#include "ffmpeg/errors.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/probe.hpp"
#include "gui/app.hpp"
#include "gui/formats.hpp"
#include "gui/workers.hpp"

namespace tavrin {

// ---- FFmpeg at start-up ----

void App::_check_ffmpeg() {
  std::string message;
  try {
    find_binaries();
    return;
  } catch (const FFmpegMissing& e) {
    message = e.what();
  }
  root.call({render_button, "state", "disabled"});
  root.call({add_button, "state", "disabled"});
  _set_status("FFmpeg is required.", "Bad.TLabel");

#ifdef _WIN32
  const bool can_install = _which("winget", _search_rules()).has_value();
#else
  const bool can_install = false;
#endif
  if (!can_install) {
    _env.dialogs->error("FFmpeg required", message);
    return;
  }
  if (!_env.dialogs->ask_yes_no("One-time setup",
                                "Tavrin needs FFmpeg — the video engine it runs on.\n\n"
                                "It isn't installed on this PC. Install it now?\n\n"
                                "This downloads it from Microsoft's package manager and takes a minute or two. "
                                "You only do this once.")) {
    _env.dialogs->info("FFmpeg required", "Tavrin can't run without it.\n\n" + INSTALL_HINT);
    return;
  }
  _set_status("Installing FFmpeg…", "Muted.TLabel");
  root.call({progress, "configure", "-mode", "indeterminate"});
  root.call({progress, "start", INSTALL_ANIMATION_STEP});
  start_detached([queue = events] { _install_worker(queue); }, events, SetupDone{false});
}

void App::_install_worker(const std::shared_ptr<EventQueue>& events) {
  bool ok = false;
  try {
    ok = install_ffmpeg([&events](const std::string& line) { events->post(SetupLine{line}); });
  } catch (...) {
    ok = false;  // any failure during the install is an unsuccessful one
  }
  events->post(SetupDone{ok});
}

void App::_setup_finished(bool ok) {
  root.call({progress, "stop"});
  root.call({progress, "configure", "-mode", "determinate", "-value", 0});
  root.call({add_button, "state", "!disabled"});
  if (ok) {
    _set_status("FFmpeg installed. Add some footage to begin.", "Done.TLabel");
    _replan();
    return;
  }
  _set_status("FFmpeg setup did not complete.", "Bad.TLabel");
  _env.dialogs->error("Setup didn't finish",
                      "FFmpeg could not be installed automatically.\n\nInstall it yourself and reopen Tavrin:\n\n" +
                          INSTALL_HINT);
}

// ---- adding files ----

void App::add_files() {
  if (busy) return;
  const std::vector<std::string> picked =
      _env.dialogs->open_files("Choose source videos", VIDEO_TYPES, _existing_folder(_kept.add_folder));
  if (picked.empty()) return;
  if (const std::filesystem::path folder = path_from_text(picked.front()).parent_path(); folder.is_absolute())
    _kept.add_folder = path_text(folder);

  std::set<std::string, std::less<>> known;
  for (const Source& source : sources) known.insert(source.key());
  std::vector<std::filesystem::path> fresh;
  for (const std::string& text : picked) {
    std::filesystem::path path = path_from_text(text);
    path.make_preferred();  // the platform's own separators
    if (!known.contains(path_text(path))) fresh.push_back(std::move(path));
  }
  if (fresh.empty()) return;

  _set_status("Reading " + std::to_string(fresh.size()) + " file(s)…");
  root.call({add_button, "state", "disabled"});
  start_detached(
      [paths = std::move(fresh), queue = events, group = background] {
        const proc::GroupScope scope(group);
        _probe_worker(paths, queue);
      },
      events, ReadFailed{"The files could not be read: no worker thread could be started."});
}

void App::_probe_worker(const std::vector<std::filesystem::path>& paths, const std::shared_ptr<EventQueue>& events) {
  try {
    std::string ffprobe;
    try {
      ffprobe = find_binaries().second;
    } catch (const FFmpegMissing& e) {
      events->post(ReadFailed{e.what()});
      return;
    }
    Probed result;
    for (const std::filesystem::path& path : paths) {
      try {
        result.found.push_back(probe(path, ffprobe));
      } catch (const std::exception& e) {
        result.failed.emplace_back(e.what());
      } catch (...) {
        result.failed.push_back(path_text(path.filename()) + ": could not be measured");
      }
    }
    events->post(std::move(result));
  } catch (const std::exception& e) {
    // Out of memory or the like: the batch is dropped, and the window hears of it.
    events->post(ReadFailed{e.what()});
  }
}

void App::_add_probed(const std::vector<Source>& found, const std::vector<std::string>& failed) {
  sources.insert(sources.end(), found.begin(), found.end());
  root.call({add_button, "state", "!disabled"});
  for (const Source& source : found) _add_row(source);
  if (!failed.empty()) {
    std::string message;
    for (const std::string& text : failed) message += (message.empty() ? "" : "\n\n") + text;
    _env.dialogs->warning("Some files were skipped", message);
  }
  if (output.get().empty() && !sources.empty())
    output.set(path_text(sources.front().path().parent_path() / "montage.mp4"));
  if (found.empty()) return;  // nothing new: the plan stays as it is
  _replan();
  _find_pauses();
}

void App::_add_row(const Source& source) {
  const std::string dimensions = std::to_string(source.width()) + "×" + std::to_string(source.height());
  root.call({tree, "insert", "", "end", "-text", source.name(), "-values",
             tk::list({format_secs(source.duration()), dimensions, num::general(source.fps(), 6),
                       source.has_audio() ? "yes" : "—"})});
}

// ---- removing ----

void App::remove_selected() {
  if (busy) return;
  const std::vector<std::string> selected = root.call_list({tree, "selection"});
  if (selected.empty()) return;  // nothing to remove: the plan stays as it is
  std::vector<std::size_t> positions;
  positions.reserve(selected.size());
  for (const std::string& item : selected)
    positions.push_back(static_cast<std::size_t>(std::stoul(root.call({tree, "index", item}))));
  std::sort(positions.begin(), positions.end(), std::greater<>());
  root.call({tree, "delete", tk::list(std::vector<tk::Arg>(selected.begin(), selected.end()))});
  for (std::size_t position : positions) {
    if (position < sources.size()) sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(position));
  }
  _replan();
}

void App::clear_sources() {
  if (busy || sources.empty()) return;
  _clear_rows();
  sources.clear();
  _replan();
}

void App::_clear_rows() {
  const std::vector<std::string> rows = root.call_list({tree, "children", ""});
  if (!rows.empty()) root.call({tree, "delete", tk::list(std::vector<tk::Arg>(rows.begin(), rows.end()))});
}

// ---- the output path ----

void App::choose_output() {
  const std::string current = output.get();
  const std::filesystem::path current_path = path_from_text(current);
  const std::string initial = current.empty() ? "montage.mp4" : path_text(current_path.filename());
  // The folder of the path shown, where it has one; otherwise the one saved to last.
  std::string folder = _existing_folder(path_text(current_path.parent_path()));
  if (folder.empty()) folder = _existing_folder(_kept.save_folder);
  if (std::optional<std::string> chosen =
          _env.dialogs->save_file("Save montage as", ".mp4", {{"MP4 video", "*.mp4"}}, initial, folder)) {
    output.set(*chosen);
    if (const std::filesystem::path chosen_folder = path_from_text(*chosen).parent_path(); chosen_folder.is_absolute())
      _kept.save_folder = path_text(chosen_folder);
  }
}

}  // namespace tavrin
