#include "render/leftovers.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

#include "base/pathtext.hpp"
#include "base/temp_folder.hpp"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

// Whether `text` is exactly `count` of the letters that random_letters gives.
bool random_part(std::string_view text, std::size_t count) {
  return text.size() == count && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
         });
}

bool stale(fs::file_time_type modified) { return fs::file_time_type::clock::now() - modified > LEFTOVER_AGE; }

// The newest modification of a folder and of what is directly in it; absent when it
// cannot be read whole.
std::optional<fs::file_time_type> last_change(const fs::path& folder) {
  std::error_code ec;
  fs::file_time_type newest = fs::last_write_time(folder, ec);
  if (ec) return std::nullopt;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::file_time_type modified = fs::last_write_time(it->path(), ec);
    if (ec) return std::nullopt;
    newest = std::max(newest, modified);
  }
  if (ec) return std::nullopt;
  return newest;
}

// Each entry of `folder` for which `take(entry)` holds, while the folder can be read.
template <class Take>
void each_entry(const fs::path& folder, const Take& take) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) take(*it);
}

}  // namespace

bool is_partial_name(std::string_view name) {
  if (name.size() < 1 + PARTIAL_ENDING.size() || name.front() != '.' || !name.ends_with(PARTIAL_ENDING)) return false;
  const std::string_view middle = name.substr(1, name.size() - 1 - PARTIAL_ENDING.size());  // "{name}.{letters}"
  const std::size_t dot = middle.rfind('.');
  return dot != std::string_view::npos && dot > 0 && random_part(middle.substr(dot + 1), PARTIAL_LETTERS);
}

bool is_temp_folder_name(std::string_view name) {
  for (const std::string_view prefix : {STILLS_FOLDER_PREFIX, RENDER_FOLDER_PREFIX}) {
    if (name.starts_with(prefix) && random_part(name.substr(prefix.size()), TEMP_FOLDER_LETTERS)) return true;
  }
  return false;
}

void remove_stale_temp_folders(const fs::path& base) noexcept {
  try {
    each_entry(base, [](const fs::directory_entry& entry) {
      std::error_code ec;
      if (!is_temp_folder_name(path_text(entry.path().filename())) || !entry.is_directory(ec) ||
          entry.is_symlink(ec))
        return;
      const std::optional<fs::file_time_type> changed = last_change(entry.path());
      if (changed && stale(*changed)) fs::remove_all(entry.path(), ec);
    });
  } catch (...) {  // a leftover that stays is no error of the user's
  }
}

void remove_stale_temp_folders() noexcept {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (!ec) remove_stale_temp_folders(base);
}

void remove_stale_partials(const fs::path& folder) noexcept {
  try {
    each_entry(folder, [](const fs::directory_entry& entry) {
      std::error_code ec;
      if (!is_partial_name(path_text(entry.path().filename())) || entry.is_symlink(ec) ||
          !entry.is_regular_file(ec))
        return;
      const fs::file_time_type modified = fs::last_write_time(entry.path(), ec);
      if (!ec && stale(modified)) fs::remove(entry.path(), ec);
    });
  } catch (...) {  // a leftover that stays is no error of the user's
  }
}

}  // namespace tavrin
