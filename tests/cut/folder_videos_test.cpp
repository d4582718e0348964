// A folder taken for footage, as both front ends take it: its video files by name, in
// one order whatever the file system's, without the montage saved there.

#include "cut/folder_videos.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/pathtext.hpp"
#include "support/programs.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const fs::path& path : paths) out.push_back(path_text(path.filename()));
  return out;
}

TEST(FolderVideos, VideoFilesInNameOrderWithoutTheMontage) {
  const fixtures::TempDir dir;
  const fs::path clips = dir / "clips";
  // Written out of order; the contents do not matter, only the names.
  for (const char* name : {"walk.mkv", "Beach.MP4", "a b.mov", "montage.mp4", "take.Mpeg", "notes.txt", "mp4",
                           ".montage.mp4.ab12cd34.partial", "old.mp4.bak"})
    fixtures::write_file(clips / name, "x");
  fs::create_directories(clips / "inner.mp4");  // a folder, however it is named
  fixtures::write_file(clips / "inner.mp4" / "deep.mp4", "x");
#ifndef _WIN32
  fs::create_symlink(clips / "walk.mkv", clips / "link.avi");  // a link to a file counts as the file
  fs::create_symlink(clips / "gone.mp4", clips / "broken.mp4");
#endif
  fixtures::write_file(dir / "elsewhere.mp4", "x");

  const std::vector<std::string> all_but_montage = {
#ifndef _WIN32
      "Beach.MP4", "a b.mov", "link.avi", "take.Mpeg", "walk.mkv",
#else
      "Beach.MP4", "a b.mov", "take.Mpeg", "walk.mkv",
#endif
  };
  std::vector<std::string> with_montage = all_but_montage;
  with_montage.push_back("montage.mp4");
  std::sort(with_montage.begin(), with_montage.end());
  struct Case {
    const char* name;
    fs::path montage;
    std::vector<std::string> videos, left_out;
  };
  const Case cases[] = {
      {"no montage chosen: the folder's own is left out", {}, all_but_montage, {"montage.mp4"}},
      {"the montage chosen in the folder", clips / "walk.mkv",
#ifndef _WIN32
       // The link is the same file as the montage, and left out with it.
       {"Beach.MP4", "a b.mov", "montage.mp4", "take.Mpeg"}, {"link.avi", "walk.mkv"}},
#else
       {"Beach.MP4", "a b.mov", "montage.mp4", "take.Mpeg"}, {"walk.mkv"}},
#endif
      {"the montage chosen by a roundabout path", dir / "x" / ".." / "clips" / "montage.mp4", all_but_montage,
       {"montage.mp4"}},
      {"the montage chosen elsewhere", dir / "elsewhere.mp4", with_montage, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FolderVideos found = folder_videos(clips, c.montage);
    EXPECT_FALSE(found.error);
    EXPECT_EQ(names(found.videos), c.videos);
    std::vector<std::string> left_out = names(found.left_out);
    std::sort(left_out.begin(), left_out.end());
    EXPECT_EQ(left_out, c.left_out);
    for (const fs::path& video : found.videos) EXPECT_EQ(video.parent_path(), clips);
  }

  EXPECT_TRUE(folder_videos(dir / "none", {}).error);
}

}  // namespace
}  // namespace tavrin
