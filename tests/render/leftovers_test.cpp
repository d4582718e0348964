// What a killed render left behind goes at the next start: only ours, by exact name,
// and only once it has not been touched for LEFTOVER_AGE.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/pathtext.hpp"
#include "base/temp_folder.hpp"
#include "render/leftovers.hpp"
#include "support/programs.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using fixtures::TempDir;

TEST(Leftovers, NamesAreOursExactly) {
  struct Case {
    const char* name;
    bool partial;
    bool folder;
  };
  const Case cases[] = {
      {".montage.mp4.a1b2c3d4.partial", true, false},
      {".a.b c.mkv.zzzzzzzz.partial", true, false},
      {".x.00000000.partial", true, false},
      {"montage.mp4.a1b2c3d4.partial", false, false},   // no leading dot
      {"..a1b2c3d4.partial", false, false},             // no output's name
      {".montage.mp4.a1b2c3d.partial", false, false},   // seven letters
      {".montage.mp4.a1b2c3d4e.partial", false, false}, // nine
      {".montage.mp4.A1B2C3D4.partial", false, false},  // capitals are not ours
      {".montage.mp4.a1b2c3d4.partial.mp4", false, false},
      {".montage.mp4.a1b2c3d4.tmp", false, false},      // a file being replaced
      {"tavrin-a1b2c3d4e5", false, true},
      {"tavrin-stills-a1b2c3d4e5", false, true},
      {"tavrin-a1b2c3d4e", false, false},
      {"tavrin-stills-a1b2c3d4e5f", false, false},
      {"tavrin-test-1234-5", false, false},             // the tests' own folders
      {"tavrin-A1B2C3D4E5", false, false},
      {"tavrin-a1b2c3-4e5", false, false},
      {"my-tavrin-a1b2c3d4e5", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_partial_name(c.name), c.partial);
    EXPECT_EQ(is_temp_folder_name(c.name), c.folder);
  }
  // The names that the program makes are the names it finds.
  const TempFolder made(STILLS_FOLDER_PREFIX);
  EXPECT_TRUE(is_temp_folder_name(path_text(made.path().filename()))) << made.path();
}

constexpr std::chrono::seconds STALE = std::chrono::duration_cast<std::chrono::seconds>(LEFTOVER_AGE) +
                                       std::chrono::hours(1);
constexpr std::chrono::seconds RECENT = std::chrono::duration_cast<std::chrono::seconds>(LEFTOVER_AGE) -
                                        std::chrono::hours(1);

// One thing in a folder before a cleanup: a file or a folder ("a/b" is in the folder
// "a", listed after it), long untouched or recent, and whether it is still there after.
struct Entry {
  const char* name;
  bool folder;
  bool old;
  bool kept;
};

// Makes the entries in `base`, runs `cleanup` on it, and checks what is left.
void check_cleanup(const std::vector<Entry>& entries, void (*cleanup)(const fs::path&) noexcept) {
  const TempDir base;
  for (const Entry& e : entries) {
    if (e.folder) {
      fs::create_directory(base / e.name);
    } else {
      fixtures::write_file(base / e.name, "data");
    }
  }
  // The innermost first: a file made in a folder changes the folder's time.
  for (auto e = entries.rbegin(); e != entries.rend(); ++e) fixtures::make_old(base / e->name, e->old ? STALE : RECENT);
  cleanup(base.path());
  for (const Entry& e : entries) EXPECT_EQ(fs::exists(base / e.name), e.kept) << e.name;
}

// A partial montage long untouched goes; a recent one (a render running now), a file
// that merely looks like one, and a folder of that name stay.
TEST(Leftovers, StalePartialsGo) {
  check_cleanup({{".montage.mp4.a1b2c3d4.partial", false, true, false},
                 {".montage.mp4.e5f6g7h8.partial", false, false, true},
                 {".montage.mp4.a1b2c3d.partial", false, true, true},
                 {"montage.mp4", false, true, true},
                 {".other.mp4.a1b2c3d4.partial", true, true, true}},
                remove_stale_partials);
  remove_stale_partials("no such folder");  // nothing to do, and no error
}

// A temporary folder of ours goes once neither it nor anything in it has been modified
// for long; one with a recent file in it (a render writing there now), a recent empty
// one, and folders or files that merely look like ours stay.
TEST(Leftovers, StaleTempFoldersGo) {
  check_cleanup({{"tavrin-a1b2c3d4e5", true, true, false},
                 {"tavrin-a1b2c3d4e5/graph.txt", false, true, false},
                 {"tavrin-stills-a1b2c3d4e5", true, true, false},
                 {"tavrin-stills-a1b2c3d4e5/1.png", false, true, false},
                 {"tavrin-f6g7h8i9j0", true, true, true},
                 {"tavrin-f6g7h8i9j0/graph.txt", false, false, true},
                 {"tavrin-k1l2m3n4o5", true, false, true},
                 {"tavrin-a1b2c3d4e", true, true, true},
                 {"tavrin-p1q2r3s4t5", false, true, true}},
                remove_stale_temp_folders);
}

}  // namespace
}  // namespace tavrin
