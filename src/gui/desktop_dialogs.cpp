#include "gui/desktop_dialogs.hpp"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <future>
#include <string_view>
#include <utility>

#include "base/pathtext.hpp"
#include "gui/tk/interp.hpp"
#include "sys/process.hpp"
#include "sys/which.hpp"

namespace tavrin {

namespace {

// "*.*" means every file, which the choosers write "*".
std::string patterns_of(const FileType& type) { return type.patterns == "*.*" ? "*" : type.patterns; }

// zenity's filters: an argument each.
void add_zenity_filters(std::vector<std::string>& args, const std::vector<FileType>& types) {
  for (const FileType& type : types) args.push_back("--file-filter=" + type.label + " | " + patterns_of(type));
}

// kdialog's filters: one argument, a line each.
std::string kdialog_filter(const std::vector<FileType>& types) {
  std::string filter;
  for (const FileType& type : types) filter += (filter.empty() ? "" : "\n") + patterns_of(type) + "|" + type.label;
  return filter;
}

// kdialog's start place, a word of its own on its command line: one beginning with "-"
// is given as "./-…" (the same place), so that it is never read as an option.
std::string kdialog_start(const std::string& start) {
  if (start.empty()) return ".";
  return start.front() == '-' ? "./" + start : start;
}

// The chooser's result: its exit status and what it printed, or nothing when it could
// not be run.
struct Picked {
  int status = 0;
  std::string out;
};

bool exists(const std::string& text) {
  std::error_code ec;
  return std::filesystem::exists(path_from_text(text), ec);
}

class DesktopDialogs final : public Dialogs {
 public:
  DesktopDialogs(tk::Interp& tk, std::shared_ptr<Dialogs> fallback, Chooser chooser)
      : tk_(tk), fallback_(std::move(fallback)), chooser_(std::move(chooser)) {}

  void error(const std::string& title, const std::string& message) override { fallback_->error(title, message); }
  void warning(const std::string& title, const std::string& message) override { fallback_->warning(title, message); }
  void info(const std::string& title, const std::string& message) override { fallback_->info(title, message); }
  bool ask_yes_no(const std::string& title, const std::string& message) override {
    return fallback_->ask_yes_no(title, message);
  }
  Choice ask_yes_no_cancel(const std::string& title, const std::string& message) override {
    return fallback_->ask_yes_no_cancel(title, message);
  }

  std::vector<std::string> open_files(const std::string& title, const std::vector<FileType>& types,
                                      const std::string& initial_folder) override {
    const std::optional<Picked> picked = run(_chooser_open_args(chooser_, title, types, initial_folder));
    if (!picked) return fallback_->open_files(title, types, initial_folder);
    if (picked->status != 0) return {};  // cancelled
    return _chooser_paths(chooser_.kind, picked->out);
  }

  std::optional<std::string> save_file(const std::string& title, const std::string& default_extension,
                                       const std::vector<FileType>& types, const std::string& initial_file,
                                       const std::string& initial_folder) override {
    const std::optional<Picked> picked =
        run(_chooser_save_args(chooser_, title, types, initial_folder, initial_file));
    if (!picked) return fallback_->save_file(title, default_extension, types, initial_file, initial_folder);
    if (picked->status != 0) return std::nullopt;  // cancelled
    std::string chosen = picked->out;
    if (!chosen.empty() && chosen.back() == '\n') chosen.pop_back();
    if (chosen.empty()) return std::nullopt;
    // A name typed without an extension gets the default one, as Tk's dialog gives it.
    if (!path_from_text(chosen).has_extension()) chosen += default_extension;
    return chosen;
  }

 private:
  // Runs the chooser while the window keeps drawing and takes no input. Nothing when it
  // could not be started or failed (neither a pick, status 0, nor a cancel, status 1).
  std::optional<Picked> run(const std::vector<std::string>& args) {
    proc::Options options;
    options.out = proc::Output::Pipe;
    options.err = proc::Output::Discard;
    std::future<proc::Finished> done;
    try {
      done = std::async(std::launch::async, [args, options] { return proc::run(args, options); });
    } catch (const std::exception&) {
      return std::nullopt;  // no thread to wait on: Tk's own dialog
    }
    const bool hold = tk_.call({"winfo", "exists", ".body"}) == "1";
    if (hold) tk_.call({"tk", "busy", "hold", ".body"});
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      if (tk_.alive()) {
        tk_.run_for(std::chrono::milliseconds(30));
      } else {
        done.wait();
      }
    }
    if (!tk_.alive()) return Picked{1, {}};  // the window was closed meanwhile: nothing was picked for it
    if (hold && tk_.call({"winfo", "exists", ".body"}) == "1") tk_.call({"tk", "busy", "forget", ".body"});
    try {
      proc::Finished finished = done.get();
      if (finished.exit_code() != 0 && finished.exit_code() != 1) return std::nullopt;
      return Picked{finished.exit_code(), std::move(finished.out)};
    } catch (const std::exception&) {
      return std::nullopt;  // could not be started
    }
  }

  tk::Interp& tk_;
  std::shared_ptr<Dialogs> fallback_;
  Chooser chooser_;
};

}  // namespace

std::optional<Chooser> find_chooser() {
#if defined(_WIN32) || defined(__APPLE__)
  return std::nullopt;
#else
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) return std::nullopt;
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  const bool kde = desktop != nullptr && std::string_view(desktop).find("KDE") != std::string_view::npos;
  const CommandSearch search = CommandSearch::current();
  const std::pair<const char*, ChooserKind> order[] = {
      {kde ? "kdialog" : "zenity", kde ? ChooserKind::kdialog : ChooserKind::zenity},
      {kde ? "zenity" : "kdialog", kde ? ChooserKind::zenity : ChooserKind::kdialog},
  };
  for (const auto& [name, kind] : order) {
    if (std::optional<std::string> program = which(name, search)) return Chooser{kind, *program};
  }
  return std::nullopt;
#endif
}

std::vector<std::string> _chooser_open_args(const Chooser& chooser, const std::string& title,
                                            const std::vector<FileType>& types, const std::string& folder) {
  if (chooser.kind == ChooserKind::zenity) {
    std::vector<std::string> args{chooser.program, "--file-selection", "--multiple",
                                  "--separator=" + std::string(ZENITY_SEPARATOR), "--title=" + title};
    if (!folder.empty()) args.push_back("--filename=" + folder + "/");
    add_zenity_filters(args, types);
    return args;
  }
  return {chooser.program, "--title", title, "--getopenfilename", kdialog_start(folder), kdialog_filter(types),
          "--multiple", "--separate-output"};
}

std::vector<std::string> _chooser_save_args(const Chooser& chooser, const std::string& title,
                                            const std::vector<FileType>& types, const std::string& folder,
                                            const std::string& initial_file) {
  const std::string start = (folder.empty() ? std::string() : folder + "/") + initial_file;
  if (chooser.kind == ChooserKind::zenity) {
    std::vector<std::string> args{chooser.program, "--file-selection", "--save", "--title=" + title};
    if (!start.empty()) args.push_back("--filename=" + start);
    add_zenity_filters(args, types);
    return args;
  }
  return {chooser.program, "--title", title, "--getsavefilename", kdialog_start(start), kdialog_filter(types)};
}

std::vector<std::string> _chooser_paths(ChooserKind kind, const std::string& printed) {
  std::string text = printed;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  std::vector<std::string> paths;
  if (text.empty()) return paths;
  const std::string_view separator = kind == ChooserKind::zenity ? ZENITY_SEPARATOR : "\n";
  std::vector<std::string> parts;
  // A zenity path begins with a slash, which may follow the separator's two.
  const std::size_t lead = kind == ChooserKind::zenity ? 1 : 0;
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find(separator, from + lead);
    parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + separator.size();
  }
  if (kind == ChooserKind::zenity) return parts;
  // kdialog: a line that is no file may be the start of a name with a line break in it.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string path = parts[i];
    std::size_t next = i + 1;
    for (std::string joined = path; !exists(path) && next < parts.size(); ++next) {
      joined += "\n" + parts[next];
      if (exists(joined)) {
        path = joined;
        i = next;
        break;
      }
    }
    paths.push_back(path);
  }
  return paths;
}

std::unique_ptr<Dialogs> make_desktop_dialogs(tk::Interp& tk, std::shared_ptr<Dialogs> fallback, Chooser chooser) {
  return std::make_unique<DesktopDialogs>(tk, std::move(fallback), std::move(chooser));
}

}  // namespace tavrin
