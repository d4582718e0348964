#pragma once
// The desktop's own file chooser for picking files and a place to save (Linux and the
// like): zenity or kdialog, run as a child program, with Tk's dialogs for everything
// else and as the fallback when no chooser can be run. Tk's built-in file dialog looks
// foreign on every such desktop and reads a typed name as a Tcl list.
//
// The chooser gets its title, filters and start folder as separate arguments; what it
// prints is read as path data, never as a script. While it is open the main window
// keeps drawing (and its timers run) but takes no input: it is held busy, as a modal
// dialog would hold it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/dialogs.hpp"

namespace tavrin {

namespace tk {
class Interp;
}

enum class ChooserKind { zenity, kdialog };

struct Chooser {
  ChooserKind kind = ChooserKind::zenity;
  std::string program;  // the program's path
};

// The desktop's chooser: none on Windows and macOS, or without a display (DISPLAY or
// WAYLAND_DISPLAY); else kdialog first on a KDE desktop (XDG_CURRENT_DESKTOP), zenity
// first elsewhere, the other one next, as found on the search path.
std::optional<Chooser> find_chooser();

// The chooser's argument list for picking several files to open, starting in `folder`
// (empty: the chooser's own choice), offering `types`.
std::vector<std::string> _chooser_open_args(const Chooser& chooser, const std::string& title,
                                            const std::vector<FileType>& types, const std::string& folder);
// The same for a place to save, proposing `initial_file` in `folder`.
std::vector<std::string> _chooser_save_args(const Chooser& chooser, const std::string& title,
                                            const std::vector<FileType>& types, const std::string& folder,
                                            const std::string& initial_file);

// The separator the open list is asked for from zenity: no normalised absolute path
// holds two slashes in a row, and no name holds one.
inline constexpr std::string_view ZENITY_SEPARATOR = "//";

// The paths in what the chooser printed. zenity: split at ZENITY_SEPARATOR. kdialog:
// one a line; a name that holds a line break spans lines, so neighbouring lines are
// joined (with the break) while the path they make exists and the parts do not. The
// line end that ends the output goes; nothing else is changed.
std::vector<std::string> _chooser_paths(ChooserKind kind, const std::string& printed);

// Dialogs that pick files with `chooser` and leave the rest, and any pick the chooser
// cannot be run for (it cannot be started, or it fails), to `fallback`.
std::unique_ptr<Dialogs> make_desktop_dialogs(tk::Interp& tk, std::shared_ptr<Dialogs> fallback, Chooser chooser);

}  // namespace tavrin
