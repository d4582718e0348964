// The file of remembered settings: what is written comes back; whatever is missing,
// unreadable or invalid gives that field's default and nothing else; the file is replaced
// in one step, keeps the fields of others, and lives where the platform keeps settings.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/pathtext.hpp"
#include "gui/model/remembered.hpp"
#include "remembered_print.hpp"
#include "support/programs.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using fixtures::TempDir;
using fixtures::write_file;
using nlohmann::json;

// Reads the file without load_remembered, so a test can see the stored keys themselves, including
// those the loader ignores. Text that is not JSON throws, which fails the test.
json read_json(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return json::parse(std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

// The names in `folder`, sorted.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  // A directory iterator gives entries in no set order, hence the sort before names are compared.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(path_text(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets its own temporary folder. The folders between it and the settings file do not
// exist at first, so a first save has to make them.
class RememberedFile : public ::testing::Test {
 protected:
  // Every value away from its default; folder names that mean something to Tcl.
  Remembered changed() const {
    // A value equal to its default would hide a field that was never written or read, as loading
    // gives the default anyway. The two folders are absolute, since a relative one is dropped on
    // loading; they are never created, so loading must not ask that they exist.
    Remembered values;
    values.recipe.total = "42.5";
    values.recipe.clip = "3";
    values.recipe.shuffle = false;
    values.recipe.cut_at_pauses = false;
    values.output.size = "720p";
    values.output.fit = FitMode::pad;
    values.output.quality = "high";
    values.output.mute = true;
    values.output.even_loudness = false;
    values.add_folder = path_text(dir / path_from_text("clips [exec rm] $x {"));
    values.save_folder = path_text(dir / path_from_text("montages Ünï"));
    values.window = std::pair{900, 700};
    return values;
  }

  // Must stay above the path below it: members are initialized in the order of declaration, and
  // that path is built from this one.
  TempDir dir;
  const fs::path file = dir / "config" / "tavrin" / "settings.json";
};

TEST_F(RememberedFile, WhatIsSavedComesBackAndOnlyTheFileIsLeft) {
  // The folders up to the file are made.
  save_remembered(file, changed());
  EXPECT_EQ(load_remembered(file), changed());
  EXPECT_EQ(names_in(file.parent_path()), std::vector<std::string>{"settings.json"});

  // Saved again over the old file: the new values, and still no other file.
  Remembered again = changed();
  // A save keeps unknown keys of the old file, so an emptied folder and an unset window must still
  // displace the old values rather than let them show through.
  again.recipe.total = "60";
  again.add_folder.clear();
  again.window.reset();
  save_remembered(file, again);
  EXPECT_EQ(load_remembered(file), again);
  EXPECT_EQ(names_in(file.parent_path()), std::vector<std::string>{"settings.json"});
}

TEST_F(RememberedFile, NothingReadableGivesTheDefaults) {
  // Several of these hold a good total of 42 and still give the default: when the text as a whole
  // cannot be read as a JSON object, no part of it is used.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"no file", [] {}},
      {"a folder in its place", [&] { fs::create_directories(file); }},
      {"empty", [&] { write_file(file, ""); }},
      {"cut short", [&] { write_file(file, R"({"total": "42", "clip": )"); }},
      {"not JSON", [&] { write_file(file, "total=42\n"); }},
      {"a list", [&] { write_file(file, R"(["total", "42"])"); }},
      {"null", [&] { write_file(file, "null"); }},
      {"not UTF-8", [&] { write_file(file, "{\"total\": \"42\", \"add_folder\": \"/v\xff\xfe\"}"); }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    std::error_code ec;
    // Clears what the case before left, which may be a folder where the next one writes a file.
    // The error code keeps a failed removal from throwing.
    fs::remove_all(file, ec);
    make();
    EXPECT_EQ(load_remembered(file), Remembered{});
  }
}

TEST_F(RememberedFile, EachInvalidValueFallsBackAloneAndTheOthersStillCount) {
  const Remembered defaults;
  const Remembered good = changed();
  // The cases start from what a save really writes, so a key misspelt in the table would leave the
  // saved value standing and fail its case.
  save_remembered(file, good);
  const json written = read_json(file);

  // One changed key: its new JSON value, and the edit that turns the saved settings into those
  // expected after loading.
  struct Case {
    const char* key;
    const char* value;  // JSON text; nullptr: the field is missing
    std::function<void(Remembered&)> expect;
  };
  const auto total_default = [&](Remembered& r) { r.recipe.total = defaults.recipe.total; };
  const auto window_default = [&](Remembered& r) { r.window = defaults.window; };
  // Text and numbers are both taken for lengths: 45 loads as "45", while " 1_000 " keeps its
  // spaces and underscore. Flags must be real booleans, so 0 is refused, and names match by case,
  // so "720P" is not "720p". The window stands or falls as a pair: a width of 900 without a height
  // gives no window. The width 18446744073709551615 is 2^64 - 1, which would turn into -1 if it
  // were simply narrowed to a signed integer.
  const Case cases[] = {
      {"total", R"("abc")", total_default},
      {"total", R"("0")", total_default},
      {"total", R"("-5")", total_default},
      {"total", R"("inf")", total_default},
      {"total", "true", total_default},
      {"total", "null", total_default},
      {"total", nullptr, total_default},
      {"total", "45", [](Remembered& r) { r.recipe.total = "45"; }},
      {"total", R"(" 1_000 ")", [](Remembered& r) { r.recipe.total = " 1_000 "; }},
      {"clip", "2.5", [](Remembered& r) { r.recipe.clip = "2.5"; }},
      {"clip", "[]", [&](Remembered& r) { r.recipe.clip = defaults.recipe.clip; }},
      {"shuffle", R"("no")", [&](Remembered& r) { r.recipe.shuffle = defaults.recipe.shuffle; }},
      {"cut_at_pauses", "0", [&](Remembered& r) { r.recipe.cut_at_pauses = defaults.recipe.cut_at_pauses; }},
      {"no_audio", nullptr, [&](Remembered& r) { r.output.mute = defaults.output.mute; }},
      {"even_loudness", R"("off")", [&](Remembered& r) { r.output.even_loudness = defaults.output.even_loudness; }},
      {"size", R"("4k")", [&](Remembered& r) { r.output.size = defaults.output.size; }},
      {"size", R"("720P")", [&](Remembered& r) { r.output.size = defaults.output.size; }},
      {"fit", R"("stretch")", [&](Remembered& r) { r.output.fit = defaults.output.fit; }},
      {"quality", "18", [&](Remembered& r) { r.output.quality = defaults.output.quality; }},
      {"add_folder", R"("clips/relative")", [](Remembered& r) { r.add_folder.clear(); }},
      {"save_folder", "{}", [](Remembered& r) { r.save_folder.clear(); }},
      {"window", R"({"width": 0, "height": 700})", window_default},
      {"window", R"({"width": 900})", window_default},
      {"window", R"({"width": 900.5, "height": 700})", window_default},
      {"window", R"({"width": 18446744073709551615, "height": 700})", window_default},
      {"window", R"("900x700")", window_default},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + (c.value ? c.value : "(missing)"));
    // A fresh copy for each case, so that only one key differs from the saved file.
    json object = written;
    if (c.value) {
      object[c.key] = json::parse(c.value);
    } else {
      object.erase(c.key);
    }
    write_file(file, object.dump());
    // Starting from the saved values and not the defaults proves that the other fields survive the
    // bad one.
    Remembered expected = good;
    c.expect(expected);
    EXPECT_EQ(load_remembered(file), expected);
  }
}

TEST_F(RememberedFile, FieldsItDoesNotKnowStayAndACorruptFileIsReplaced) {
  // The total is a known key, so its "9" must give way to the saved 42.5, while the other two keys
  // stay, nested list included.
  write_file(file, R"({"theme": "dark", "recent": {"files": ["a.mp4", "b.mp4"]}, "total": "9"})");
  save_remembered(file, changed());
  const json object = read_json(file);
  EXPECT_EQ(object.at("theme").get<std::string>(), "dark");
  EXPECT_EQ(object.at("recent"), json::parse(R"({"files": ["a.mp4", "b.mp4"]})"));
  EXPECT_EQ(load_remembered(file), changed());

  // There are no fields to keep in a broken file, and it must not make the save throw.
  write_file(file, "{\"total\": ");
  save_remembered(file, changed());
  EXPECT_EQ(load_remembered(file), changed());
}

TEST_F(RememberedFile, AFailedSaveLeavesNothingBehind) {
  // A file where the folder would be; a folder where the file would be.
  write_file(dir / "blocked");
  EXPECT_ANY_THROW(save_remembered(dir / "blocked" / "settings.json", changed()));
  fs::create_directories(dir / "taken" / "settings.json");
  // Here the parent folder exists, so the save can get as far as putting its file in place. The
  // listing then shows that no half-finished file stays beside the target, and the last check that
  // the folder in the way was not removed.
  EXPECT_ANY_THROW(save_remembered(dir / "taken" / "settings.json", changed()));
  EXPECT_EQ(names_in(dir / "taken"), std::vector<std::string>{"settings.json"});
  EXPECT_TRUE(fs::is_directory(dir / "taken" / "settings.json"));
}

TEST(RememberedLocation, FollowsThePlatformsConfigurationFolder) {
  using Env = std::map<std::string, std::string>;
  // On Windows only APPDATA counts. Elsewhere an absolute XDG_CONFIG_HOME wins, and an empty or
  // relative one is passed over for .config under HOME: "xdg" with "/home/zoe" gives
  // "/home/zoe/.config". If HOME is relative too, there is no place at all.
  const struct {
    Env env;
    const char8_t* folder;  // where tavrin/settings.json goes; empty: nowhere
  } cases[] = {
#ifdef _WIN32
      {{{"APPDATA", "C:\\Users\\Zoë\\AppData\\Roaming"}, {"XDG_CONFIG_HOME", "C:\\xdg"}},
       u8"C:\\Users\\Zoë\\AppData\\Roaming"},
      {{{"XDG_CONFIG_HOME", "C:\\xdg"}, {"HOME", "C:\\Users\\Zoë"}}, u8""},
      {{{"APPDATA", "AppData\\Roaming"}}, u8""},
      {{{"APPDATA", ""}}, u8""},
#else
      {{{"XDG_CONFIG_HOME", "/xdg/Zoë"}, {"HOME", "/home/zoe"}}, u8"/xdg/Zoë"},
      {{{"HOME", "/home/zoe"}}, u8"/home/zoe/.config"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/zoe"}}, u8"/home/zoe/.config"},
      {{{"XDG_CONFIG_HOME", "xdg"}, {"HOME", "/home/zoe"}}, u8"/home/zoe/.config"},
      {{{"XDG_CONFIG_HOME", "xdg"}, {"HOME", "home/zoe"}}, u8""},
      {{{"APPDATA", "/appdata"}}, u8""},
      {{}, u8""},
#endif
  };
  for (const auto& c : cases) {
    // As char8_t text the folder becomes a path by way of UTF-8, whatever the system's code page.
    const std::u8string folder = c.folder;
    SCOPED_TRACE(std::string(folder.begin(), folder.end()));
    // The lookup is passed in, so the process's real environment plays no part. A variable set to
    // nothing comes back as an empty string, unlike a missing one.
    const fs::path found = remembered_location([&](const char* name) -> std::optional<std::string> {
      const auto value = c.env.find(name);
      if (value == c.env.end()) return std::nullopt;
      return value->second;
    });
    // With nowhere to go the result is an empty path, not "tavrin/settings.json" relative to the
    // current folder.
    EXPECT_EQ(found, folder.empty() ? fs::path() : fs::path(folder) / "tavrin" / "settings.json");
  }
}

}  // namespace
}  // namespace tavrin
