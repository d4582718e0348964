#pragma once
// The video files of a folder, as both front ends take a folder for footage: the window
// when one is dropped on it or named on its command line, tavrin-cli when one is among
// its files.

#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace tavrin {

// The endings of video files (in any letter case); the window's open dialog offers them.
inline constexpr std::array<std::string_view, 9> VIDEO_ENDINGS = {".mp4", ".mov", ".m4v", ".mkv", ".avi",
                                                                  ".webm", ".wmv", ".mpg", ".mpeg"};

// Whether `path` ends in one of VIDEO_ENDINGS. A montage being encoded (".partial") does not.
bool is_video_name(const std::filesystem::path& path);

struct FolderVideos {
  std::vector<std::filesystem::path> videos;    // sorted by path text
  std::vector<std::filesystem::path> left_out;  // the montage, found in the folder
  std::error_code error;                        // the folder could not be read to its end
};

// The regular files (or links to them) right in `folder` with a video's name, in the
// order of their path text, compared byte by byte, so that one seed gives one plan
// whatever order the file system lists them in. The montage is no footage: the file
// that is `montage` (same_file) is left out, and, where no montage was chosen (`montage`
// empty), the folder's DEFAULT_OUTPUT_NAME, where a montage of the folder is saved.
FolderVideos folder_videos(const std::filesystem::path& folder, const std::filesystem::path& montage);

}  // namespace tavrin
