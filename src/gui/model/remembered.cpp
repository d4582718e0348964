#include "gui/model/remembered.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/environment.hpp"
#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "base/replace_file.hpp"
#include "base/utf8.hpp"
#include "media/output_shape.hpp"
#include "media/quality.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tavrin {

namespace {

// The largest window edge taken from the file, in pixels; the window clamps it further.
constexpr long long MAX_WINDOW_EDGE = 100000;

// The file's text; empty when it cannot be read.
std::string file_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return {};
  return text;
}

// The text as a JSON object; an empty one when it is no JSON object.
json object_of(std::string_view text) {
  json parsed = json::parse(text.begin(), text.end(), nullptr, false);
  return parsed.is_object() ? parsed : json::object();
}

// A length as the window reads one: a number it accepts that is above zero. Text is
// kept as it was entered; a JSON number becomes its shortest text.
void read_length(const json& object, const char* key, std::string& into) {
  const auto found = object.find(key);
  if (found == object.end()) return;
  std::string text;
  if (found->is_string()) {
    text = found->get<std::string>();
  } else if (found->is_number()) {
    text = num::round_trip(found->get<double>());
  } else {
    return;
  }
  const std::optional<double> value = num::parse_number(text);
  if (value && *value > 0) into = std::move(text);
}

void read_switch(const json& object, const char* key, bool& into) {
  const auto found = object.find(key);
  if (found != object.end() && found->is_boolean()) into = found->get<bool>();
}

// One of the names a read-only choice box offers.
template <typename Names>
void read_choice(const json& object, const char* key, const Names& names, std::string& into) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return;
  const std::string& text = found->get_ref<const std::string&>();
  for (const auto& name : names) {
    if (text == name) into = text;
  }
}

void read_folder(const json& object, const char* key, std::string& into) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return;
  const std::string& text = found->get_ref<const std::string&>();
  if (path_from_text(text).is_absolute()) into = text;
}

std::optional<int> edge(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return std::nullopt;
  // An unsigned value past the signed range reads as negative and is refused with it.
  const long long value = found->get<long long>();
  if (value < 1 || value > MAX_WINDOW_EDGE) return std::nullopt;
  return static_cast<int>(value);
}

void read_window(const json& object, std::optional<std::pair<int, int>>& into) {
  const auto found = object.find("window");
  if (found == object.end() || !found->is_object()) return;
  const std::optional<int> width = edge(*found, "width");
  const std::optional<int> height = edge(*found, "height");
  if (width && height) into = std::pair{*width, *height};
}

// A folder's text, or none: JSON text is UTF-8, and a POSIX path need not be.
void write_folder(json& object, const char* key, const std::string& text) {
  if (text.empty() || utf8::valid(text) != text) {
    object.erase(key);
  } else {
    object[key] = text;
  }
}

}  // namespace

Remembered remembered_from_text(std::string_view text) {
  Remembered values;
  const json object = object_of(text);
  std::vector<std::string_view> sizes, qualities;
  for (const SizePreset& preset : SIZE_PRESETS) sizes.push_back(preset.name);
  for (const QualityLevel& level : QUALITY) qualities.push_back(level.name);
  read_length(object, "total", values.recipe.total);
  read_length(object, "clip", values.recipe.clip);
  read_switch(object, "shuffle", values.recipe.shuffle);
  read_switch(object, "cut_at_pauses", values.recipe.cut_at_pauses);
  read_switch(object, "shot_check", values.recipe.shot_check);
  read_choice(object, "size", sizes, values.output.size);
  std::string fit(fit_text(values.output.fit));
  read_choice(object, "fit", std::array{fit_text(FitMode::crop), fit_text(FitMode::pad)}, fit);
  values.output.fit = fit_from_text(fit);
  read_choice(object, "quality", qualities, values.output.quality);
  read_switch(object, "no_audio", values.output.mute);
  read_switch(object, "even_loudness", values.output.even_loudness);
  read_folder(object, "add_folder", values.add_folder);
  read_folder(object, "save_folder", values.save_folder);
  read_window(object, values.window);
  return values;
}

Remembered load_remembered(const fs::path& file) {
  try {
    return remembered_from_text(file_text(file));
  } catch (const std::exception&) {
    return {};  // unreadable in a way the stream did not report: nothing is kept
  }
}

std::string remembered_text(const Remembered& values, std::string_view old_text) {
  json object = object_of(old_text);
  // The window holds whatever was typed; text that is not UTF-8 is stored repaired.
  object["total"] = utf8::valid(values.recipe.total);
  object["clip"] = utf8::valid(values.recipe.clip);
  object["shuffle"] = values.recipe.shuffle;
  object["cut_at_pauses"] = values.recipe.cut_at_pauses;
  object["shot_check"] = values.recipe.shot_check;
  object["size"] = values.output.size;
  object["fit"] = std::string(fit_text(values.output.fit));
  object["quality"] = values.output.quality;
  object["no_audio"] = values.output.mute;
  object["even_loudness"] = values.output.even_loudness;
  write_folder(object, "add_folder", values.add_folder);
  write_folder(object, "save_folder", values.save_folder);
  if (values.window) {
    object["window"] = {{"width", values.window->first}, {"height", values.window->second}};
  } else {
    object.erase("window");
  }
  return object.dump(2) + "\n";
}

void save_remembered(const fs::path& file, const Remembered& values) {
  const std::string text = remembered_text(values, file_text(file));
  if (const fs::path folder = file.parent_path(); !folder.empty()) fs::create_directories(folder);
  write_replacing(file, text);
}

fs::path remembered_location(const EnvLookup& env) {
  auto absolute = [&env](const char* name) -> std::optional<fs::path> {
    const std::optional<std::string> text = env(name);
    if (!text || text->empty()) return std::nullopt;
    fs::path folder = path_from_text(*text);
    if (!folder.is_absolute()) return std::nullopt;
    return folder;
  };
#ifdef _WIN32
  const std::optional<fs::path> base = absolute("APPDATA");
#else
  std::optional<fs::path> base = absolute("XDG_CONFIG_HOME");
  if (!base) {
    if (const std::optional<fs::path> home = absolute("HOME")) base = *home / ".config";
  }
#endif
  if (!base) return {};
  return *base / "tavrin" / "settings.json";
}

fs::path remembered_location() { return remembered_location(env_text); }

}  // namespace tavrin
