// "Export timeline…": the cut as it stands, as a timeline that an editor opens, with the
// montage's size and frame rate and every clip where the render puts it. The save dialog
// offers one file type for each format and asks before replacing a file; the format is
// the one the chosen file's ending names. The file is small and written at once.

#include <exception>

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "base/samepath.hpp"
#include "export/timeline_file.hpp"
#include "gui/app.hpp"
#include "gui/formats.hpp"

namespace tavrin {

namespace {

std::vector<FileType> timeline_types() {
  std::vector<FileType> types;
  for (const TimelineFormatInfo& info : TIMELINE_FORMATS)
    types.push_back({std::string(info.label), "*" + std::string(info.ending)});
  return types;
}

}  // namespace

bool App::export_timeline() {
  // Lengths or a seed typed and not planned yet: the plan they ask for is the one exported.
  if (_replan_job) _replan();
  if (clips.empty()) {
    _set_status("Nothing to export yet: there is no cut.", "Bad.TLabel");
    return false;
  }
  const std::string montage_text(num::trim(output.get()));
  const std::filesystem::path montage = path_from_text(montage_text);
  // Beside the last timeline, else beside the last cut file, else beside the footage.
  std::string folder = _existing_folder(path_text(_timeline_file.parent_path()));
  if (folder.empty()) folder = _existing_folder(path_text(_cut_file.parent_path()));
  if (folder.empty()) folder = _existing_folder(path_text(clips.front().source().path().parent_path()));
  const std::string name = montage_text.empty() ? "montage" : path_text(montage.stem());
  std::string initial = path_text(_timeline_file.filename());
  if (initial.empty()) initial = name + std::string(TIMELINE_FORMATS.front().ending);
  static const std::vector<FileType> types = timeline_types();
  const std::optional<std::string> chosen = _env.dialogs->save_file(
      "Export timeline", std::string(TIMELINE_FORMATS.front().ending), types, initial, folder);
  if (!chosen) return false;
  const std::filesystem::path file = path_from_text(*chosen);

  auto refuse = [this](const std::string& message) {
    _set_status("The timeline was not exported.", "Bad.TLabel");
    _env.dialogs->error("Could not export the timeline", message);
    return false;
  };
  if (!timeline_format(file)) return refuse(timeline_endings_message());
  bool taken = (!montage_text.empty() && same_resolved_path(file, montage)) ||
               (!_cut_file.empty() && same_resolved_path(file, _cut_file));
  for (const Source& source : sources) taken = taken || same_resolved_path(file, source.path());
  if (taken) return refuse("The timeline cannot be one of the source files, the montage or the cut file.");
  try {
    write_timeline(file, make_timeline(clips, _render_settings(montage), name));
  } catch (const std::exception& error) {
    return refuse(error.what());
  }
  _timeline_file = file;
  _set_status("Exported the timeline to " + shorten(path_text(file.filename()), 40) + ".", "Done.TLabel");
  return true;
}

}  // namespace tavrin
