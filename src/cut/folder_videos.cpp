/*
 * Lists one folder, without descending into its subfolders, and splits the files with a video's
 * name into footage and the montage itself. An error while listing ends the loop and is handed
 * back beside the files found until then.
 */
#include "cut/folder_videos.hpp"

#include <algorithm>

#include "base/pathtext.hpp"
#include "cut/session.hpp"

namespace fs = std::filesystem;

namespace tavrin {

bool is_video_name(const fs::path& path) {
  std::string ending = path_text(path.extension());
  for (char& c : ending)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return std::find(VIDEO_ENDINGS.begin(), VIDEO_ENDINGS.end(), ending) != VIDEO_ENDINGS.end();
}

FolderVideos folder_videos(const fs::path& folder, const fs::path& montage) {
  FolderVideos found;
  const fs::path saved_to = montage.empty() ? folder / path_from_text(DEFAULT_OUTPUT_NAME) : montage;
  fs::directory_iterator it(folder, found.error);
  for (const fs::directory_iterator end; !found.error && it != end; it.increment(found.error)) {
    // An entry whose type cannot be read is skipped: its error stays in `kind`, apart from
    // found.error, which would end the loop.
    std::error_code kind;
    if (!it->is_regular_file(kind) || !is_video_name(it->path())) continue;
    (same_file(it->path(), saved_to) ? found.left_out : found.videos).push_back(it->path());
  }
  std::sort(found.videos.begin(), found.videos.end(),
            [](const fs::path& a, const fs::path& b) { return path_text(a) < path_text(b); });
  return found;
}

}  // namespace tavrin
