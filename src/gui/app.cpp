// Start-up, window sizing and the close path of the window controller.

#include "gui/app.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>  // std::jthread
#include <utility>
#include <vector>

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "base/utf8.hpp"
#include "gui/formats.hpp"
#include "gui/desktop_dialogs.hpp"
#include "gui/theme/theme.hpp"
#include "render/leftovers.hpp"
#include "tavrin_icon.hpp"  // made at build time (cmake/packaging.cmake)

#ifdef _WIN32
#include "base/win32.hpp"
#include <shellapi.h>  // CommandLineToArgvW
#endif

namespace tavrin {

int tavrin_main(int argc, char** argv) {
  std::vector<std::string> args;
#ifdef _WIN32
  // UTF-16 from the system, whatever the code page: file names may hold any character.
  (void)argv;
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) args.push_back(path_text(std::filesystem::path(wide[i])));
    LocalFree(wide);
  }
#else
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
#endif
  (void)argc;
  return main(args);
}

int main(const std::vector<std::string>& args) {
  WindowArguments arguments = read_window_arguments(args);
  if (arguments.print) {
#ifdef _WIN32
    // The window program has no console of its own: with no file or pipe to write to,
    // it writes to the console it was started from.
    const HANDLE given = GetStdHandle(STD_OUTPUT_HANDLE);
    if ((given == nullptr || given == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS))
      (void)std::freopen("CONOUT$", "w", stdout);
#endif
    std::printf("%s\n", arguments.print->c_str());
    return 0;
  }
  double scale = enable_dpi_awareness();
  try {
    tk::Interp root;
#ifndef _WIN32
    scale = desktop_scale(root);
#endif
    {
      AppEnv env;
      env.settings_file = remembered_location();
      env.arguments = std::move(arguments);
      // What a killed run of long ago left behind goes while the window opens, off its
      // thread (the save folder may be a slow drive): its temporary folders, and its
      // partial montage where montages were saved last.
      std::jthread sweep([settings = env.settings_file] {
        remove_stale_temp_folders();
        if (settings.empty()) return;
        try {
          const std::string save_folder = load_remembered(settings).save_folder;
          if (!save_folder.empty()) remove_stale_partials(path_from_text(save_folder));
        } catch (...) {  // a name the system cannot take: nothing to sweep there
        }
      });
      App app(root, scale, std::move(env));
      root.run();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tavrin: %s\n", e.what());
    return 1;
  }
  return 0;
}

double enable_dpi_awareness() {
#ifdef _WIN32
  // System-DPI aware: Windows stops scaling the finished window as a picture, and the
  // window scales itself with the factor returned here.
  using SetAwareness = HRESULT(WINAPI*)(int);
  using GetDpi = UINT(WINAPI*)();
  // Through void (*)(), the one function type that converts to any other quietly.
  auto function = [](HMODULE module, const char* name) {
    return reinterpret_cast<void (*)()>(GetProcAddress(module, name));
  };
  HMODULE shcore = LoadLibraryW(L"shcore.dll");
  if (!shcore) return 1.0;
  auto set_awareness = reinterpret_cast<SetAwareness>(function(shcore, "SetProcessDpiAwareness"));
  if (!set_awareness) return 1.0;
  set_awareness(1);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (!user32) user32 = LoadLibraryW(L"user32.dll");
  if (!user32) return 1.0;
  auto get_dpi = reinterpret_cast<GetDpi>(function(user32, "GetDpiForSystem"));
  if (!get_dpi) return 1.0;
  return static_cast<double>(get_dpi()) / 96.0;
#else
  return 1.0;
#endif
}

double scale_for_dpi(std::optional<double> xft_dpi, std::optional<double> screen_dpi) {
  double scale = 1.0;
  if (xft_dpi) {
    scale = *xft_dpi / 96.0;
  } else if (screen_dpi && *screen_dpi > 0) {
    scale = std::nearbyint(*screen_dpi / 96.0 * 4.0) / 4.0;
  }
  return std::clamp(scale, 1.0, 4.0);
}

std::optional<double> xft_dpi(std::string_view resources) {
  // One resource a line: "name:" then blanks and its value.
  constexpr std::string_view key = "Xft.dpi:";
  while (!resources.empty()) {
    const std::size_t end = std::min(resources.find('\n'), resources.size());
    const std::string_view line = resources.substr(0, end);
    resources.remove_prefix(std::min(end + 1, resources.size()));
    if (!line.starts_with(key)) continue;
    const std::optional<double> dpi = num::parse_number(line.substr(key.size()));
    if (dpi && *dpi > 0) return dpi;
    return std::nullopt;
  }
  return std::nullopt;
}

double desktop_scale(tk::Interp& root) {
  if (root.call({"tk", "windowingsystem"}) != "x11") return 1.0;
  const double pixels = num::parse_number(root.call({"winfo", "screenwidth", "."})).value_or(0.0);
  const double millimetres = num::parse_number(root.call({"winfo", "screenmmwidth", "."})).value_or(0.0);
  std::optional<double> screen;
  if (pixels > 0 && millimetres > 0) screen = pixels * 25.4 / millimetres;
  return scale_for_dpi(xft_dpi(root.x_resources()), screen);
}

std::pair<int, int> work_area(tk::Interp& root) {
#ifdef _WIN32
  RECT area{};
  if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0) != 0)
    return {static_cast<int>(area.right - area.left), static_cast<int>(area.bottom - area.top)};
#endif
  return {std::stoi(root.call({"winfo", "screenwidth", "."})), std::stoi(root.call({"winfo", "screenheight", "."}))};
}

App::App(tk::Interp& root_, double scale_, AppEnv env)
    : root(root_),
      scale(scale_),
      events(std::make_shared<EventQueue>()),
      cancel_flag(std::make_shared<std::atomic<bool>>(false)),
      _thumb_generation(std::make_shared<std::atomic<long long>>(0)),
      background(std::make_shared<proc::ChildGroup>()),
      _env(std::move(env)) {
  // Before the build: the Shots tab sizes its placeholder from the cache. A photo is
  // released only while the toolkit still runs; once the main window has gone, the
  // toolkit has freed every image itself.
  thumbs = std::make_shared<thumbs::ThumbCache>(px(THUMB_EDGE), std::nullopt, FitMode::crop,
                                                [&tk = root](const thumbs::Photo& photo) {
                                                  if (tk.alive()) tk.call({"image", "delete", photo});
                                                });
  if (!_env.dialogs) {
    // The desktop's own file chooser where there is one; Tk's dialogs for the rest.
    std::shared_ptr<Dialogs> tk_dialogs = make_tk_dialogs(root);
    if (std::optional<Chooser> chooser = find_chooser()) {
      _env.dialogs = make_desktop_dialogs(root, std::move(tk_dialogs), std::move(*chooser));
    } else {
      _env.dialogs = std::move(tk_dialogs);
    }
  }
  _stills = std::make_shared<thumbs::StillQueue>(
      _env.still_workers > 0 ? _env.still_workers : std::max(1U, std::thread::hardware_concurrency()),
      _env.still_batches);
  if (!_env.work_area) _env.work_area = [](tk::Interp& r) { return work_area(r); };

  root.call({"wm", "title", ".", "tavrin"});
  // The icon of every window of the program, drawn in assets/tavrin.svg: the pictures
  // are built into the program, and the window system keeps a copy of them.
  std::vector<tk::Arg> iconphoto{"wm", "iconphoto", ".", "-default"};
  std::vector<std::string> pictures;
  const std::string picture_of = "hex {image create photo -format png -data [binary decode hex $hex]}";
  for (const char* hex : TAVRIN_ICON_PNG_HEX) pictures.push_back(root.call({"apply", picture_of, hex}));
  iconphoto.insert(iconphoto.end(), pictures.begin(), pictures.end());
  root.call(iconphoto);
  for (const std::string& picture : pictures) root.call({"image", "delete", picture});
  theme::apply(root, scale);
  // Fonts are given in points; this makes them follow the display scale.
  root.call({"tk", "scaling", scale * 96.0 / 72.0});

  // Before the build: the controls start with the remembered values.
  if (!_env.settings_file.empty()) _kept = load_remembered(_env.settings_file);

  // The remembered size, or the design's, within the work area (room left for the
  // frame) and never below the minimum.
  const auto [avail_w, avail_h] = _env.work_area(root);
  const int most_w = avail_w - px(40);
  const int most_h = avail_h - px(50);
  const int min_w = std::min(px(680), most_w);
  const int min_h = std::min(px(560), most_h);
  const auto [wanted_w, wanted_h] = _kept.window.value_or(std::pair{px(720), px(660)});
  const int width = std::clamp(wanted_w, min_w, most_w);
  const int height = std::clamp(wanted_h, min_h, most_h);
  root.call({"wm", "geometry", ".", std::to_string(width) + "x" + std::to_string(height)});
  root.call({"wm", "minsize", ".", min_w, min_h});

  _build();
  _keep_rows_whole(min_w, width);
  _bind_keys();
  _enable_drop();
  _check_ffmpeg();
  _synced().begin();  // the history starts here
  _replan();
  _history_changed();
  // The command line's cut or footage, as "Open cut…" or a drop brings them in.
  const WindowArguments& asked = _env.arguments;
  if (!asked.problem.empty()) _env.dialogs->error("Cannot open", asked.problem);
  if (asked.cut) open_cut_file(*asked.cut);
  if (!asked.footage.empty()) _dropped_paths(asked.footage);
  _pump_job = root.after(PUMP_INTERVAL, [this] { _drain(); });
}

App::~App() {
  _drop.reset();  // nothing more is dropped on a window that goes
  // Whichever way the window went: closed by the user (saved then, with its size), or
  // the controller taken down with the window still there.
  _save_settings();
  // Probes, pause scans and still grabs end now, and their workers start nothing more.
  background->stop();
  if (_pump_job) root.cancel(*_pump_job);
  if (_replan_job) root.cancel(*_replan_job);
  // A render still running (the window was closed during it) has had its cancel flag
  // set; its FFmpeg process is stopped before the program goes on.
  cancel_flag->store(true);
  if (render_thread.joinable()) render_thread.join();
  player.stop();
  // Every background worker ends before the window goes: still workers before their
  // next still, a shot check before its next clip, the others once their stopped
  // children have ended. Then the photos go, on this thread.
  ++*_thumb_generation;
  _stills->replace({});
  ++*_checks.serial;
  _workers.join();
  thumbs->release_images();
  if (root.alive()) {
    try {
      for (const std::string& event : _main_bindings) root.call({"bind", ".", event, ""});
      if (_drop_extension) root.call({"tkdnd::drop_target", "unregister", "."});
      for (const char* key : {"<MouseWheel>", "<Button-4>", "<Button-5>"}) root.call({"bind", "all", key, ""});
      if (!blank.empty()) root.call({"image", "delete", blank});
      root.call({"wm", "protocol", ".", "WM_DELETE_WINDOW", ""});
      for (const std::string& child : root.call_list({"winfo", "children", "."})) root.call({"destroy", child});
    } catch (const tk::TclError& e) {
      std::fprintf(stderr, "tavrin: %s\n", e.what());
    }
  }
  try {
    for (const std::string& name : _variables) root.call({"unset", "-nocomplain", name});
  } catch (const tk::TclError& e) {
    std::fprintf(stderr, "tavrin: %s\n", e.what());
  }
  for (const std::string& name : _commands) root.forget(name);
}

void App::_keep_rows_whole(int min_w, int width) {
  // The rows were laid out for "Segoe UI"; where a wider face stands in for it, the
  // minimum width grows (never past the window's own width) just enough that the
  // header and the three bottom blocks are never cut off.
  root.call({"update", "idletasks"});
  int needed = 0;
  for (const char* block : {".body.header", ".body.cut", ".body.output", ".body.actions"})
    needed = std::max(needed, std::stoi(root.call({"winfo", "reqwidth", block})));
  needed = std::min(needed + 2 * PAD, width);
  if (needed > min_w) root.call({"wm", "minsize", ".", needed, root.call_list({"wm", "minsize", "."}).at(1)});
}

int App::px(double value) const { return theme::design_px(value, scale); }

void App::_finish(const std::string& message, const std::string& style) {
  busy = false;
  _render_started.reset();
  root.call({cancel_button, "state", "disabled"});
  root.call({render_button, "state", "!disabled"});
  _history_changed();
  _set_status(message, style);
}

void App::on_close() {
  if (busy && !_env.dialogs->ask_yes_no("Quit?", "A render is still running. Stop it and quit?")) return;
  // Clips chosen, re-rolled or nudged that no cut file and no montage holds would be lost.
  if (!clips.empty() && clips != _clips_kept) {
    switch (_env.dialogs->ask_yes_no_cancel("Save the cut?",
                                            "The clips of this cut are not saved. Save the cut before closing?")) {
      case Dialogs::Choice::yes:
        if (!save_cut()) return;  // cancelled or failed: the window stays
        break;
      case Dialogs::Choice::no:
        break;
      case Dialogs::Choice::cancel:
        return;
    }
  }
  cancel_flag->store(true);
  player.stop();
  _save_settings();  // while the window's size can still be read
  root.call({"destroy", "."});
}

void App::_save_settings() {
  if (_env.settings_file.empty() || _kept_saved) return;
  _kept_saved = true;
  try {
    _kept.recipe = _recipe_fields();
    _kept.output = _output_choice();
    // A window that was never shown has no size of its own; the remembered one stays.
    if (root.alive() && root.call({"winfo", "ismapped", "."}) == "1")
      _kept.window = std::pair{std::stoi(root.call({"winfo", "width", "."})),
                               std::stoi(root.call({"winfo", "height", "."}))};
    save_remembered(_env.settings_file, _kept);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tavrin: the settings were not saved: %s\n", e.what());
  }
}

RecipeFields App::_recipe_fields() const {
  return {total.get(), clip.get(), seed.get(), shuffle.get() == "1", cut_at_pauses.get() == "1",
          shot_check.get() == "1"};
}

void App::_set_recipe_fields(const RecipeFields& fields) {
  total.set(fields.total);
  clip.set(fields.clip);
  seed.set(fields.seed);
  shuffle.set(fields.shuffle ? "1" : "0");
  cut_at_pauses.set(fields.cut_at_pauses ? "1" : "0");
  shot_check.set(fields.shot_check ? "1" : "0");
}

OutputChoice App::_output_choice() const {
  return {size.get(),         fit_from_text(fit.get()), quality.get(), mute.get() == "1",
          loudness.get() == "1", path_from_text(output.get())};
}

void App::_set_output_choice(const OutputChoice& choice) {
  size.set(choice.size);
  fit.set(std::string(fit_text(choice.fit)));
  quality.set(choice.quality);
  mute.set(choice.mute ? "1" : "0");
  loudness.set(choice.even_loudness ? "1" : "0");
  output.set(path_text(choice.path));
}

std::string App::_existing_folder(const std::string& folder) {
  if (folder.empty()) return {};
  std::error_code ec;
  return std::filesystem::is_directory(path_from_text(folder), ec) ? folder : std::string();
}

void App::_set_status(const std::string& text, const std::string& style) {
  root.call({status, "configure", "-text", text, "-style", style});
}

void App::_set_status(const std::string& text) { root.call({status, "configure", "-text", text}); }

std::string App::_command(tk::Callback fn, std::string_view owner) {
  std::string name = root.command(std::move(fn), owner);
  if (owner.empty()) _commands.push_back(name);
  return name;
}

std::string App::_widget(std::string_view type, const std::string& path, std::initializer_list<tk::Arg> options) {
  std::vector<tk::Arg> words{type, path};
  words.insert(words.end(), options.begin(), options.end());
  root.call(words);
  return path;
}

void App::_pack(const std::string& path, std::initializer_list<tk::Arg> options) {
  std::vector<tk::Arg> words{"pack", path};
  words.insert(words.end(), options.begin(), options.end());
  root.call(words);
}

void App::_wrap_to_width(const std::string& widget) {
  root.call({"bind", widget, "<Configure>", _command([this, widget](const tk::Words& args) {
                                             // Not before it has a width of its own.
                                             const double width = num::parse_number(args.at(0)).value_or(0.0);
                                             if (width > px(40)) root.call({widget, "configure", "-wraplength", width});
                                           }) + " %w"});
}

std::string App::_fit_text(const std::string& font, const std::string& text, int width) {
  const auto fits = [&](const std::string& shown) { return std::stoi(root.call({"font", "measure", font, shown})) <= width; };
  if (fits(text)) return text;
  // The most code points that fit, found by halving.
  std::size_t low = 0, high = utf8::length(text);
  while (low + 1 < high) {
    const std::size_t middle = (low + high) / 2;
    (fits(elide_middle(text, middle)) ? low : high) = middle;
  }
  return elide_middle(text, low);
}

void App::_hold_lines(const std::string& parent, const std::string& style, int lines) {
  std::string font = root.call({"ttk::style", "lookup", style, "-font"});
  if (font.empty()) font = "TkDefaultFont";
  const int line = std::stoi(root.call({"font", "metrics", font, "-linespace"}));
  _pack(_widget("ttk::frame", parent + ".lines", {"-width", 1, "-height", lines * line}), {"-side", "left"});
}

void App::_on_write(const tk::Var& value, std::function<void()> fn) {
  const std::string command = _command([fn = std::move(fn)](const tk::Words&) { fn(); });
  root.call({"trace", "add", "variable", value.name(), "write", command});
}

tk::Var App::_value(const std::string& name, std::string_view initial) {
  tk::Var value(root, "::tavrin::" + name, initial);
  _variables.push_back(value.name());
  return value;
}

}  // namespace tavrin
