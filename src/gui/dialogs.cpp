/*
 * Shows message boxes and file choosers through Tk's own commands and turns their answers into
 * plain C++ values. Each command is built as a list of words, so titles, paths and messages travel
 * as separate arguments, and the string it returns is then read back. The message boxes share one
 * helper, which divides the text into a headline and a detail.
 */
#include "gui/dialogs.hpp"

#include "gui/tk/interp.hpp"

namespace tavrin {

namespace {

// Tk's -filetypes value: {label {pattern pattern ...}} for each filter.
tk::Obj filetypes(tk::Interp& tk, const std::vector<FileType>& types) {
  std::vector<tk::Arg> items;
  for (const FileType& type : types) {
    std::vector<tk::Arg> patterns;
    // The pattern text is read as a list, so "*.mp4 *.mov" gives two patterns and "*.*" gives one.
    for (const std::string& pattern : tk.split(type.patterns)) patterns.emplace_back(pattern);
    items.emplace_back(tk::list({type.label, tk::list(patterns)}));
  }
  return tk::list(items);
}

class TkDialogs final : public Dialogs {
 public:
  explicit TkDialogs(tk::Interp& tk) : tk_(tk) {}

  void error(const std::string& title, const std::string& message) override { box(title, message, "error", "ok"); }
  void warning(const std::string& title, const std::string& message) override {
    box(title, message, "warning", "ok");
  }
  void info(const std::string& title, const std::string& message) override { box(title, message, "info", "ok"); }
  bool ask_yes_no(const std::string& title, const std::string& message) override {
    return box(title, message, "question", "yesno") == "yes";
  }
  Choice ask_yes_no_cancel(const std::string& title, const std::string& message) override {
    const std::string answer = box(title, message, "question", "yesnocancel");
    // Whatever is neither "yes" nor "no" counts as cancel.
    return answer == "yes" ? Choice::yes : answer == "no" ? Choice::no : Choice::cancel;
  }

  std::vector<std::string> open_files(const std::string& title, const std::vector<FileType>& types,
                                      const std::string& initial_folder) override {
    std::vector<tk::Arg> words{"tk_getOpenFile", "-parent", ".", "-title", title, "-multiple", 1, "-filetypes",
                               filetypes(tk_, types)};
    starting_in(words, initial_folder);
    // With -multiple Tk returns a list even for one file, so it is split: a name with a space
    // would otherwise keep its braces. Cancelling gives an empty string, hence no paths.
    return tk_.split(tk_.call(words));
  }

  std::optional<std::string> save_file(const std::string& title, const std::string& default_extension,
                                       const std::vector<FileType>& types, const std::string& initial_file,
                                       const std::string& initial_folder) override {
    std::vector<tk::Arg> words{"tk_getSaveFile", "-parent", ".", "-title", title, "-defaultextension",
                               default_extension, "-filetypes", filetypes(tk_, types), "-initialfile", initial_file};
    starting_in(words, initial_folder);
    std::string chosen = tk_.call(words);
    if (chosen.empty()) return std::nullopt;
    return chosen;
  }

 private:
  // Returns the name of the button pressed; `type` fixes which names can come back, and the
  // callers compare against them.
  std::string box(const std::string& title, const std::string& message, const char* icon, const char* type) {
    const auto [main, detail] = message_parts(message);
    std::vector<tk::Arg> words{"tk_messageBox", "-parent", ".", "-title", title, "-message", main, "-icon", icon,
                               "-type", type};
    if (!detail.empty()) {
      words.emplace_back("-detail");
      words.emplace_back(detail);
    }
    return tk_.call(words);
  }

  // A file dialog's -initialdir, when there is a folder to start in.
  static void starting_in(std::vector<tk::Arg>& words, const std::string& folder) {
    // Without a folder the option is left out, and Tk picks the starting place.
    if (folder.empty()) return;
    words.emplace_back("-initialdir");
    words.emplace_back(folder);
  }

  tk::Interp& tk_;
};

}  // namespace

// Splits at the first line break and drops the whole run of breaks there: "Failed.\n\nTry again."
// gives "Failed." and "Try again.". Later breaks stay in the detail, which is empty when no text
// follows the first line.
std::pair<std::string, std::string> message_parts(const std::string& message) {
  const std::size_t end = message.find('\n');
  if (end == std::string::npos) return {message, ""};
  const std::size_t rest = message.find_first_not_of('\n', end);
  return {message.substr(0, end), rest == std::string::npos ? "" : message.substr(rest)};
}

std::unique_ptr<Dialogs> make_tk_dialogs(tk::Interp& tk) { return std::make_unique<TkDialogs>(tk); }

}  // namespace tavrin
