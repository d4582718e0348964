#include "gui/dialogs.hpp"

#include "gui/tk/interp.hpp"

namespace tavrin {

namespace {

// Tk's -filetypes value: {label {pattern pattern ...}} for each filter.
tk::Obj filetypes(tk::Interp& tk, const std::vector<FileType>& types) {
  std::vector<tk::Arg> items;
  for (const FileType& type : types) {
    std::vector<tk::Arg> patterns;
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

  std::vector<std::string> open_files(const std::string& title, const std::vector<FileType>& types) override {
    return tk_.call_list({"tk_getOpenFile", "-parent", ".", "-title", title, "-multiple", 1, "-filetypes",
                          filetypes(tk_, types)});
  }

  std::optional<std::string> save_file(const std::string& title, const std::string& default_extension,
                                       const std::vector<FileType>& types, const std::string& initial_file) override {
    std::string chosen = tk_.call({"tk_getSaveFile", "-parent", ".", "-title", title, "-defaultextension",
                                   default_extension, "-filetypes", filetypes(tk_, types), "-initialfile",
                                   initial_file});
    if (chosen.empty()) return std::nullopt;
    return chosen;
  }

 private:
  std::string box(const std::string& title, const std::string& message, const char* icon, const char* type) {
    return tk_.call({"tk_messageBox", "-parent", ".", "-title", title, "-message", message, "-icon", icon, "-type",
                     type});
  }

  tk::Interp& tk_;
};

}  // namespace

std::unique_ptr<Dialogs> make_tk_dialogs(tk::Interp& tk) { return std::make_unique<TkDialogs>(tk); }

}  // namespace tavrin
