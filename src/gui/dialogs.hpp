#pragma once
// Dialogs: the window's modal dialogs behind one interface, so that window tests never
// block on a dialog. TkDialogs shows Tk's own message boxes and file dialogs;
// ScriptedDialogs (support/scripted_dialogs.hpp) records them and answers from a script.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrin {

namespace tk {
class Interp;
}

// One file-type filter of a file dialog: a label and its patterns, separated by
// blanks ("*.mp4 *.mov").
struct FileType {
  std::string label;
  std::string patterns;
  bool operator==(const FileType&) const = default;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void error(const std::string& title, const std::string& message) = 0;
  virtual void warning(const std::string& title, const std::string& message) = 0;
  virtual void info(const std::string& title, const std::string& message) = 0;
  // A Yes/No question; true for Yes.
  virtual bool ask_yes_no(const std::string& title, const std::string& message) = 0;
  // A Yes/No/Cancel question; closing the box is Cancel.
  enum class Choice { yes, no, cancel };
  virtual Choice ask_yes_no_cancel(const std::string& title, const std::string& message) = 0;
  // Several files may be picked; empty when cancelled. The dialog starts in
  // `initial_folder` (UTF-8 path text), or where the toolkit chooses when it is empty.
  virtual std::vector<std::string> open_files(const std::string& title, const std::vector<FileType>& types,
                                              const std::string& initial_folder) = 0;
  // The chosen path, or nothing when cancelled. Starts in `initial_folder` as above.
  virtual std::optional<std::string> save_file(const std::string& title, const std::string& default_extension,
                                               const std::vector<FileType>& types, const std::string& initial_file,
                                               const std::string& initial_folder) = 0;
};

// A message box's text in two parts: its first line, the box's main line, and the rest
// (the line breaks at its start dropped), shown below it in plain type. A message of one
// line has no rest.
std::pair<std::string, std::string> message_parts(const std::string& message);

// Tk's dialogs, parented to the main window.
std::unique_ptr<Dialogs> make_tk_dialogs(tk::Interp& tk);

}  // namespace tavrin
