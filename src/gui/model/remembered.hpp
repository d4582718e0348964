#pragma once
// What the window remembers from one run to the next: the cut and output settings, the
// folders last used for adding files and for saving, and the window's size. The seed and
// the output path are not kept.
//
// Kept as a small JSON file in the user's configuration folder:
//
//   {"total": "30", "clip": "5", "shuffle": true, "cut_at_pauses": true, "shot_check": true,
//    "size": "source", "fit": "crop", "quality": "balanced", "no_audio": false,
//    "add_folder": "/home/me/videos", "save_folder": "/home/me/montages",
//    "window": {"width": 720, "height": 660}}
//
// Every value is checked as the window checks what a user enters; a missing, invalid or
// mistyped value is that field's default, and the others still count. A file that
// cannot be read or is no JSON object counts as empty. Fields this program does not
// know stay in the file when it is written again. No Tk here.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cut/model.hpp"
#include "gui/model/fields.hpp"

namespace tavrin {

struct Remembered {
  // The controls as the window holds them; the defaults are the window's start values.
  // Not kept: the seed and the output path.
  RecipeFields recipe;
  OutputChoice output;
  // Absolute folders as UTF-8 path text; empty: none yet.
  std::string add_folder;
  std::string save_folder;
  // The window's inner size in pixels; absent: the window's own choice.
  std::optional<std::pair<int, int>> window;

  bool operator==(const Remembered&) const = default;
};

// Reads `file`; the defaults for whatever is missing, unreadable or invalid. Never fails.
Remembered load_remembered(const std::filesystem::path& file);

// The same for the file's text.
Remembered remembered_from_text(std::string_view text);

// The file's text for `values`, keeping the fields of `old_text` (the file as it was) that
// are not ours.
std::string remembered_text(const Remembered& values, std::string_view old_text);

// Writes `values` to `file`, creating its folder, in one step: a temporary file beside it
// is written and then put in its place, so a reader sees the old file or the new one.
// Fields of the old file that are not ours are kept. Fails with a filesystem or system
// error; nothing is left behind then.
void save_remembered(const std::filesystem::path& file, const Remembered& values);

// An environment variable as UTF-8 text; absent when unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// Where the file belongs: on Windows %APPDATA%\tavrin\settings.json; elsewhere
// $XDG_CONFIG_HOME/tavrin/settings.json, with ~/.config for an unset or relative
// XDG_CONFIG_HOME. Empty when no absolute folder is known (nothing is kept then).
std::filesystem::path remembered_location(const EnvLookup& env);
// The same for this process's environment.
std::filesystem::path remembered_location();

}  // namespace tavrin
