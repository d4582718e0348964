/*
 * Checks how an output path is made absolute, how a default one is chosen beside the footage, and
 * when an output is refused. Each test works in its own temporary folder, where the files hold
 * only placeholder text. A refusal arrives as OutputRefused, whose whole message is compared; the
 * ADD_FAILURE after each such call is reached only if nothing was thrown.
 */
#include "cli/output_path.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/programs.hpp"

namespace tavrin::cli {
namespace {

namespace fs = std::filesystem;
using fixtures::TempDir;
using fixtures::write_file;

TEST(CliOutput, PathsAreAbsoluteAndNormal) {
  TempDir dir;
  fs::create_directories(dir / "sub");
  const fixtures::ScopedCwd cwd(dir / "sub");
  // Read back from the system instead of taken from dir, because a temporary folder can be reached
  // through a link that current_path() resolves.
  const fs::path here = fs::current_path();
  EXPECT_EQ(normal_path("a.mp4"), here / "a.mp4");
  EXPECT_EQ(normal_path("./x/../b.mp4"), here / "b.mp4");
  EXPECT_EQ(normal_path("../c.mp4"), here.parent_path() / "c.mp4");
  EXPECT_EQ(normal_path((here / "d.mp4").string()), here / "d.mp4");
  EXPECT_EQ(default_output(here / "clips" / "a.mp4"), here / "clips" / "montage.mp4");
}

TEST(CliOutput, RefusesASourceHoweverItIsSpelled) {
  TempDir dir;
  const fs::path source = dir / "clips" / "a.mp4";
  write_file(source, "video");
  std::vector<fs::path> spellings{source, dir / "clips" / ".." / "clips" / "a.mp4", dir / "other.mp4"};
  std::error_code ec;  // links may need rights the test does not have (Windows)
  fs::create_directory_symlink(dir / "clips", dir / "linked", ec);
  if (!ec) spellings.push_back(dir / "linked" / "a.mp4");
  fs::create_hard_link(source, dir / "hard.mp4", ec);
  if (!ec) spellings.push_back(dir / "hard.mp4");
#ifdef _WIN32
  spellings.push_back(dir / "CLIPS" / "A.MP4");  // letter case does not tell files apart there
#endif
  // other.mp4 is never written, so it can match only by its path; the real file comes second, so
  // looking at the first source alone would miss it.
  const std::vector<fs::path> sources{dir / "other.mp4", source};
  const std::string refused = "The output cannot be one of the source files.";
  for (const fs::path& output : spellings) {
    SCOPED_TRACE(output.string());
    // Leave to replace a file does not extend to footage, so both values must be refused.
    for (bool replace : {false, true}) {
      try {
        check_output(output, sources, replace);
        ADD_FAILURE() << "not refused";
      } catch (const OutputRefused& e) {
        EXPECT_EQ(std::string(e.what()), refused);
      }
    }
  }
}

// A file is replaced only with --yes; a folder never, since no montage can take its place.
TEST(CliOutput, ReplacesOnlyWhenAskedTo) {
  TempDir dir;
  write_file(dir / "montage.mp4", "old");
  fs::create_directory(dir / "folder.mp4");
  const std::vector<fs::path> sources{dir / "a.mp4"};
  try {
    check_output(dir / "montage.mp4", sources, false);
    ADD_FAILURE() << "not refused";
  } catch (const OutputRefused& e) {
    EXPECT_EQ(std::string(e.what()), "montage.mp4 already exists. Use --yes to replace it.");
  }
  EXPECT_NO_THROW(check_output(dir / "montage.mp4", sources, true));
  for (bool replace : {false, true}) {
    try {
      check_output(dir / "folder.mp4", sources, replace);
      ADD_FAILURE() << "the folder is not refused";
    } catch (const OutputRefused& e) {
      // Joined as a path because the separator shown differs between systems.
      EXPECT_EQ(std::string(e.what()), "folder.mp4 is a folder. Give the montage a file name, such as " +
                                           path_text(fs::path("folder.mp4") / "montage.mp4") + ".");
    }
  }
  // The folder "new" does not exist; a missing parent is no reason to refuse.
  EXPECT_NO_THROW(check_output(dir / "new" / "montage.mp4", sources, false));
}

}  // namespace
}  // namespace tavrin::cli
