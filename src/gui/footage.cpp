// The footage list and the FFmpeg check: looking for FFmpeg at start-up (and on
// Windows offering the one-time install), adding files measured on a worker thread,
// removing and clearing them, proposing and choosing the output path.
//
// The list and `sources` correspond one to one and in the same order: row i shows
// sources[i]. Every operation here keeps that true.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <exception>
#include <set>
#include <utility>

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "base/utf8.hpp"
#include "cut/folder_videos.hpp"
#include "cut/session.hpp"
#include "ffmpeg/errors.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/probe.hpp"
#include "gui/app.hpp"
#include "gui/drop_windows.hpp"
#include "gui/model/dropped.hpp"
#include "gui/formats.hpp"
#include "gui/workers.hpp"
#include "sys/which.hpp"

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
  const bool can_install = which("winget").has_value();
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
  _workers.start(
      [queue = events, group = background] {
        const proc::GroupScope scope(group);
        _install_worker(queue);
      },
      events, SetupDone{false});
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
  _add_paths(picked);
}

bool App::_add_paths(const std::vector<std::string>& picked) {
  if (busy || picked.empty()) return false;

  std::set<std::string, std::less<>> known;
  for (const Source& source : sources) known.insert(source.key());
  std::vector<std::filesystem::path> fresh;
  for (const std::string& text : picked) {
    std::filesystem::path path = path_from_text(text);
    path.make_preferred();  // the platform's own separators
    if (!known.contains(path_text(path))) fresh.push_back(std::move(path));
  }
  if (fresh.empty()) return false;

  _set_status("Reading " + num::counted(static_cast<long long>(fresh.size()), "file", "files") + "…");
  root.call({add_button, "state", "disabled"});
  _workers.start(
      [paths = std::move(fresh), queue = events, group = background, opened = _cuts_opened] {
        const proc::GroupScope scope(group);
        _probe_worker(paths, queue, opened);
      },
      events, ReadFailed{"The files could not be read: no worker thread could be started."});
  return true;
}

std::string App::_with_left_out(const std::string& text) {
  if (_left_out.empty()) return text;
  return text + " " + std::exchange(_left_out, std::string());
}

void App::_probe_worker(const std::vector<std::filesystem::path>& paths, const std::shared_ptr<EventQueue>& events,
                        long long opened) {
  try {
    std::string ffprobe;
    try {
      ffprobe = find_binaries().second;
    } catch (const FFmpegMissing& e) {
      events->post(ReadFailed{e.what()});
      return;
    }
    Probed result;
    result.opened = opened;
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
    std::string message(FILES_SKIPPED);
    for (const std::string& text : failed) message += "\n\n" + text;
    _env.dialogs->warning("Some files were skipped", message);
  }
  if (output.get().empty() && !sources.empty())
    output.set(path_text(default_output(sources.front().path())));
  if (found.empty()) return;  // nothing new: the plan stays as it is
  _replan(found.size() == 1 ? "adding " + shorten(found.front().name(), 40)
                            : "adding " + num::counted(static_cast<long long>(found.size()), "file", "files"));
  _find_pauses();
}

std::string App::_row_name(const Source& source) {
  std::string font = root.call({"ttk::style", "lookup", "Treeview", "-font"});
  if (font.empty()) font = "TkDefaultFont";
  // The name column is what the fixed columns leave of the list, less its own margins.
  const int width = std::stoi(root.call({"winfo", "width", tree})) - _fixed_columns - px(16);
  return width > px(40) ? _fit_text(font, source.name(), width) : source.name();
}

void App::_fit_rows() {
  const std::vector<std::string> rows = root.call_list({tree, "children", ""});
  for (std::size_t i = 0; i < rows.size() && i < sources.size(); ++i)
    root.call({tree, "item", rows[i], "-text", _row_name(sources[i])});
}

void App::_add_row(const Source& source) {
  const std::string dimensions = std::to_string(source.width()) + "×" + std::to_string(source.height());
  root.call({tree, "insert", "", "end", "-text", _row_name(source), "-values",
             tk::list({format_secs(source.duration()), dimensions, num::general(source.fps(), 6),
                       source.has_audio() ? "yes" : "—"})});
}

void App::_play_source(std::size_t index) {
  if (index >= sources.size()) return;
  const Source& source = sources[index];
  const auto [width, height] = _output_shape();
  _say_playing(player.play(source.path(), 0.0, source.duration(), width, height, fit_from_text(fit.get()),
                           mute.get() == "1", source.seeking(), source.turn()),
               "Playing " + shorten(source.name(), 40));
}

// ---- dropping files on the window ----

namespace {

// A dropped name as the file system has it. The drop extension turns each %-escaped
// byte of a file URI into a character of its own, so a name that is not plain ASCII
// arrives as one character per UTF-8 byte: when the name as given is no file and its
// characters, read as those bytes, make valid UTF-8 that names one, that is the name.
std::string as_on_disk(const std::string& dropped) {
  std::error_code ec;
  if (std::filesystem::exists(path_from_text(dropped), ec)) return dropped;
  const std::optional<std::string> bytes = escaped_bytes(dropped);
  if (!bytes || !std::filesystem::exists(path_from_text(*bytes), ec)) return dropped;
  return *bytes;
}

}  // namespace

void App::_enable_drop() {
#ifdef _WIN32
  // The system's own drag and drop, on the main window's frame once it exists.
  _bind_main("<Map>", _command([this](const tk::Words& args) {
                                   if (_drop || args.at(0) != ".") return;
                                   const std::string frame = root.call({"wm", "frame", "."});
                                   const auto window = static_cast<std::uintptr_t>(std::stoull(frame, nullptr, 16));
                                   _drop = WindowsDrop::attach(
                                       window, [this](const std::vector<std::string>& paths) { _dropped_paths(paths); });
                                 }) + " %W");
  return;
#endif
  // The drag-and-drop extension where it is installed; without it, files come in
  // through "Add files…" alone.
  try {
    root.call({"package", "require", "tkdnd"});
    root.call({"tkdnd::drop_target", "register", ".", tk::list({"DND_Files"})});
    _drop_extension = true;
  } catch (const std::exception&) {
    return;
  }
  // The extension puts the dropped names in place of %D as one list element; the
  // script's result tells the drag source that the files were copied, not moved.
  _bind_main("<<Drop:DND_Files>>", _command([this](const tk::Words& args) { _dropped(args.at(0)); }) + " %D; list copy");
}

void App::_dropped(const std::string& names) { _dropped_paths(root.split(names)); }

void App::_dropped_paths(const std::vector<std::string>& names) {
  if (busy) return;  // as "Add files…": nothing is added while a render runs
  std::vector<std::string> picked;
  // A folder: its video files, without the montage saved there.
  const std::filesystem::path saved_to = path_from_text(num::trim(output.get()));
  std::vector<std::string> left_out;
  for (const std::string& name : names) {
    const std::string text = as_on_disk(name);
    const std::filesystem::path path = path_from_text(text);
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) {
      picked.push_back(text);
      continue;
    }
    const FolderVideos inside = folder_videos(path, saved_to);
    for (const std::filesystem::path& video : inside.videos) picked.push_back(path_text(video));
    for (const std::filesystem::path& montage : inside.left_out) left_out.push_back(path_text(montage.filename()));
  }
  _left_out = left_out.empty() ? std::string()
                               : "Left out " + left_out.front() + ": the montage is saved there.";
  // Nothing else to read: the status says it now; otherwise once the files are read.
  if (!_add_paths(picked) && !_left_out.empty()) _set_status(std::exchange(_left_out, std::string()), "Muted.TLabel");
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
  _replan("removing " + num::counted(static_cast<long long>(positions.size()), "file", "files"));
}

void App::clear_sources() {
  if (busy || sources.empty()) return;
  _clear_rows();
  sources.clear();
  _replan("clearing the footage");
}

void App::_clear_rows() {
  const std::vector<std::string> rows = root.call_list({tree, "children", ""});
  if (!rows.empty()) root.call({tree, "delete", tk::list(std::vector<tk::Arg>(rows.begin(), rows.end()))});
}

// ---- the output path ----

void App::choose_output() {
  const std::string current = output.get();
  const std::filesystem::path current_path = path_from_text(current);
  const std::string initial = current.empty() ? std::string(DEFAULT_OUTPUT_NAME) : path_text(current_path.filename());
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
