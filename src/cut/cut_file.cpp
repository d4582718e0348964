/*
 * Turns a Cut into JSON text and back. Writing goes from save_cut through cut_text, which numbers
 * the sources and has each clip refer to its source by that number. Reading goes from read_cut,
 * which checks the size and loads the bytes, or from cut_from_text, into Reader::read. That checks
 * kind and version first, then fills a Cut, sources before clips because clips index into them. A
 * failed check throws BadCut, so a partly filled Cut is never returned. Both directions take
 * relative paths from folder_of.
 */
#include "cut/cut_file.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "base/replace_file.hpp"
#include "base/utf8.hpp"
#include "media/quality.hpp"

namespace fs = std::filesystem;

namespace tavrin {

namespace {

using ordered = nlohmann::ordered_json;
using json = nlohmann::json;

// The folder relative paths start from: the cut file's own, absolute.
fs::path folder_of(const fs::path& file) {
  // When no absolute form can be had, the path as given stands in. The folder may then be relative
  // or empty, and stored_path leaves absolute paths as they are.
  std::error_code ec;
  fs::path full = fs::absolute(file, ec);
  if (ec) full = file;
  return full.lexically_normal().parent_path();
}

// `path` as the file stores it: relative with "/" when it lies below `folder`, else as it is.
std::string stored_path(const fs::path& path, const fs::path& folder) {
  if (path.is_absolute() && !folder.empty()) {
    const fs::path below = path.lexically_normal().lexically_relative(folder);
    // With the folder /work, /work/footage/beach.mp4 becomes footage/beach.mp4, while /other/a.mp4
    // gives a path starting with ".." and is stored in full. This has to agree with
    // Reader::resolve, which refuses any relative path holding "..". The relative form is empty
    // when there is none, as between two Windows drives.
    if (!below.empty() && !below.has_root_path() && *below.begin() != ".." && below != ".") {
      const std::u8string generic = below.generic_u8string();
      return std::string(generic.begin(), generic.end());
    }
  }
  return path_text(path);
}

std::string name_of(const fs::path& file) { return path_text(file.filename()); }

std::string megabytes(std::uintmax_t bytes) { return num::fixed(double(bytes) / (1024.0 * 1024.0), 1) + " MB"; }

// Reading one cut file; every refusal names the file and says what is wrong.
class Reader {
 public:
  Reader(const fs::path& file) : file_(file), folder_(folder_of(file)) {}

  // Being [[noreturn]], this can end a function that returns a value, as choice and parse do by
  // way of it. `reason` carries its own full stop.
  [[noreturn]] void refuse(const std::string& reason) const { throw BadCut(name_of(file_) + ": " + reason); }
  // `what` comes without a full stop, since one is added here.
  [[noreturn]] void unusable(const std::string& what) const { refuse("not a cut tavrin can use: " + what + "."); }

  json parse(std::string_view text) const {
    // parse_error derives from json::exception, so its handler has to stand first; the second one
    // then gets what is left, such as numbers out of range.
    try {
      return json::parse(text.begin(), text.end());
    } catch (const json::parse_error& error) {
      // An error at the last byte or beyond it is taken as a text that ends too early, which
      // includes an empty file.
      if (error.byte >= text.size()) {
        refuse("not a cut file: it ends before its JSON is complete (the file may be cut short).");
      }
      std::size_t line = 1, column = 1;
      for (std::size_t at = 0; at + 1 < error.byte && at < text.size(); ++at) {
        if (text[at] == '\n') {
          ++line;
          column = 1;
        } else {
          ++column;
        }
      }
      refuse("not a cut file: it is not valid JSON (line " + std::to_string(line) + ", column " +
             std::to_string(column) + ").");
    } catch (const json::exception&) {
      refuse("not a cut file: it holds a number too large to read.");  // 1e400 and the like
    }
  }

  Cut read(std::string_view text) const {
    const json top = parse(text);
    if (!top.is_object()) refuse("not a cut file.");
    const auto kind = top.find("kind");
    // The type is tested before get, which would otherwise throw the JSON library's own exception
    // instead of BadCut.
    if (kind == top.end() || !kind->is_string() || kind->get<std::string>() != CUT_KIND) refuse("not a cut file.");
    const auto version = top.find("version");
    if (version == top.end() || !version->is_number_integer())
      refuse("not a cut file: its version is not one tavrin has written.");
    // The parser keeps whole numbers from 0 up as unsigned. Comparing them as such catches values
    // too large for long long, which would turn negative in the next check and get the wrong
    // message. Version 2 is refused here as newer; 0 and -1 fall through to that check.
    if (version->is_number_unsigned() && version->get<unsigned long long>() > CUT_FORMAT) {
      refuse("saved by a newer version of tavrin (cut format " + std::to_string(version->get<unsigned long long>()) +
             "; this version reads format " + std::to_string(CUT_FORMAT) + "). Update tavrin to open it.");
    }
    if (version->get<long long>() < 1) refuse("not a cut file: its version is not one tavrin has written.");

    Cut cut;
    // Sources have to be read before the clips, whose indexes and lengths are checked against
    // `cut.sources`.
    read_sources(member(top, "sources", json::value_t::array, "the list of sources"), cut);
    const json& settings = member(top, "cut", json::value_t::object, "the cut's settings");
    cut.recipe.total = length(settings, "total", "the total length");
    cut.recipe.clip = length(settings, "clip", "the clip length");
    cut.recipe.seed = member(settings, "seed", json::value_t::string, "the seed").get<std::string>();
    cut.recipe.shuffle = member(settings, "shuffle", json::value_t::boolean, "\"shuffle\"").get<bool>();
    cut.recipe.cut_at_pauses = member(settings, "cut_at_pauses", json::value_t::boolean, "\"cut at pauses\"").get<bool>();
    // Saved before shots were checked: unchecked.
    cut.recipe.shot_check =
        settings.contains("shot_check") &&
        member(settings, "shot_check", json::value_t::boolean, "\"skip unusable shots\"").get<bool>();
    const json& output = member(top, "output", json::value_t::object, "the output settings");
    cut.output.size = choice(output, "size", SIZE_PRESETS, "the output size");
    const std::array<std::string_view, 2> fits{fit_text(FitMode::crop), fit_text(FitMode::pad)};
    // choice has already limited the text to the two known names, so fit_from_text is given
    // nothing else.
    cut.output.fit = fit_from_text(choice(output, "fit", fits, "the fit"));
    cut.output.quality = choice(output, "quality", QUALITY, "the quality");
    cut.output.mute = member(output, "no_audio", json::value_t::boolean, "\"no audio\"").get<bool>();
    // Saved before loudness could be evened out: the sound as the files have it.
    const std::array<std::string_view, 2> loudness{"even", "source"};
    // As with "shot_check", contains is asked first because a missing key would be refused. A key
    // that is present must still hold one of the two words.
    cut.output.even_loudness =
        output.contains("loudness") && choice(output, "loudness", loudness, "the loudness") == "even";
    const std::string path = member(output, "path", json::value_t::string, "the output path").get<std::string>();
    // Empty text means no output path was chosen. It has to bypass resolve, which refuses an empty
    // path, and leaves `cut.output.path` empty.
    if (!path.empty()) cut.output.path = resolve(path, "the output path");
    read_clips(member(top, "clips", json::value_t::array, "the list of clips"), cut);
    return cut;
  }

 private:
  // Returns a reference into `object`, so the parsed JSON must outlive its use.
  const json& member(const json& object, const char* key, json::value_t type, const std::string& what) const {
    const auto found = object.find(key);
    if (found == object.end()) unusable(what + " is missing");
    // number_float stands for a number of any kind here: the parser stores 25 as an integer and
    // 29.97 as a float, and both must pass as a frame rate. Callers that need a whole number check
    // for it themselves.
    const bool number = type == json::value_t::number_float && found->is_number();
    if (found->type() != type && !number) unusable(what + " is not " + kind_text(type));
    return *found;
  }

  static std::string kind_text(json::value_t type) {
    switch (type) {
      case json::value_t::array: return "a list";
      case json::value_t::object: return "a group of settings";
      case json::value_t::string: return "text";
      case json::value_t::boolean: return "true or false";
      default: return "a number";
    }
  }

  double number(const json& object, const char* key, const std::string& what) const {
    const double value = member(object, key, json::value_t::number_float, what).get<double>();
    if (!std::isfinite(value)) unusable(what + " is out of range");
    return value;
  }

  // Zero is refused as well as negative values, unlike a source's duration, which may be 0.
  double length(const json& object, const char* key, const std::string& what) const {
    const double value = number(object, key, what);
    if (value <= 0) unusable(what + " is not above zero");
    return value;
  }

  template <class Table>
  std::string choice(const json& object, const char* key, const Table& table, const std::string& what) const {
    // The table may hold plain strings or entries with a `name`; which comparison is used is
    // settled at compile time for each table. The match is exact, letter case included.
    const std::string text = member(object, key, json::value_t::string, what).template get<std::string>();
    for (const auto& entry : table) {
      if constexpr (requires { entry.name; }) {
        if (text == entry.name) return text;
      } else {
        if (text == entry) return text;
      }
    }
    unusable(what + " \"" + text + "\" is not one tavrin knows");
  }

  int edge(const json& object, const char* key, const std::string& what) const {
    const json& value = member(object, key, json::value_t::number_float, what);
    // 0 is accepted, but 1920.0 is refused because the parser stores it as a float. A whole number
    // beyond long long comes out negative from the conversion and fails the test below zero.
    if (!value.is_number_integer() || value.get<long long>() < 0 || value.get<long long>() > MAX_EDGE)
      unusable(what + " is not a size in pixels");
    return static_cast<int>(value.get<long long>());
  }

  // A path of the file: relative ones below the cut file's folder, in either system's form.
  fs::path resolve(const std::string& text, const std::string& what) const {
    if (text.empty()) unusable(what + " is empty");
    if (text.size() > 32767) unusable(what + " is too long to be a path");
    for (const char c : text) {
      // Without the cast, a signed char would make the bytes of non-ASCII UTF-8 negative, and a
      // name with "é" would be refused as holding a control character.
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) unusable(what + " holds a character no path may hold");
    }
    const fs::path path = path_from_text(text);
    if (path.is_absolute()) return path.lexically_normal();
#ifndef _WIN32
    // A full path of Windows (D:\f\a.mp4, \\server\f): another system's file,
    // told as missing as it is written.
    const bool drive = text.size() > 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
                       (text[2] == '\\' || text[2] == '/');
    // Returned without normalizing or joining to the folder, because on this system backslashes
    // are not separators and the path would otherwise count as a relative one.
    if (drive || text.starts_with("\\\\")) return path;
#endif
    // On Windows "D:a.mp4" and "\f\a.mp4" are not absolute yet carry a root part, and joining them
    // to `folder_` could discard some or all of that folder.
    if (path.has_root_name() || path.has_root_directory())
      unusable(what + " \"" + text + "\" is neither a full path nor one inside the cut's folder");
    for (const fs::path& part : path) {
      // The parts are judged one by one, so "a/../b.mp4" is refused too, although it would end up
      // inside the folder.
      if (part == "..") unusable(what + " \"" + text + "\" leads out of the cut's folder");
    }
    // With the folder /work, "footage/beach.mp4" becomes /work/footage/beach.mp4. make_preferred
    // then turns the stored "/" into the system's separator.
    fs::path full = (folder_ / path).lexically_normal();
    full.make_preferred();
    return full;
  }

  void read_sources(const json& list, Cut& cut) const {
    std::map<std::string, std::size_t, std::less<>> seen;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const json& entry = list[i];
      // Messages count from 1, while the clips' "source" values count from 0.
      const std::string where = "source " + std::to_string(i + 1);
      if (!entry.is_object()) unusable(where + " is not a group of values");
      const fs::path path = resolve(member(entry, "path", json::value_t::string, where + "'s path").get<std::string>(),
                                    where + "'s path");
      const double duration = number(entry, "duration", where + "'s length");
      if (duration < 0) unusable(where + "'s length is below zero");
      const int width = edge(entry, "width", where + "'s width");
      const int height = edge(entry, "height", where + "'s height");
      const double fps = number(entry, "fps", where + "'s frame rate");
      if (fps < 0) unusable(where + "'s frame rate is below zero");
      const bool audio = member(entry, "audio", json::value_t::boolean, where + "'s sound").get<bool>();
      Source source(path, duration, width, height, fps, audio);
      // emplace reports false for a key already present. Keys must be unique because `cut.points`
      // and the index in cut_text are both looked up by key, so two equal entries could not be
      // told apart.
      if (!seen.emplace(source.key(), i).second) unusable(where + " lists a file that is listed before it");
      // An empty list still makes an entry in `cut.points`, and cut_text writes it back, so a file
      // with no pauses found stays distinct from one without the list.
      if (const auto found = entry.find("cut_points"); found != entry.end()) {
        if (!found->is_array()) unusable(where + "'s pauses are not a list");
        std::vector<double> points;
        for (const json& point : *found) {
          // is_number has to come first, since get<double> throws on text. Both ends count as
          // inside: 0 and `duration` itself are allowed.
          if (!point.is_number() || !std::isfinite(point.get<double>()) || point.get<double>() < 0 ||
              point.get<double>() > duration)
            unusable(where + "'s pauses are not times inside the file");
          points.push_back(point.get<double>());
        }
        // The list may stand in any order in the file; it is kept ascending in memory.
        std::sort(points.begin(), points.end());
        cut.points.emplace(source.key(), std::move(points));
      }
      // Moved only after the last use of `source.key()` above.
      cut.sources.push_back(std::move(source));
    }
  }

  void read_clips(const json& list, Cut& cut) const {
    if (list.empty()) unusable("it holds no clips");
    // One shared copy is made per source, so clips of the same file point to the same Source
    // object.
    std::vector<std::shared_ptr<const Source>> shared;
    for (const Source& source : cut.sources) shared.push_back(std::make_shared<const Source>(source));
    // Per file, the clips' spans and their numbers, to find one over another.
    std::vector<std::vector<std::tuple<double, double, std::size_t>>> spans(cut.sources.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      const json& entry = list[i];
      const std::string where = "clip " + std::to_string(i + 1);
      if (!entry.is_object()) unusable(where + " is not a group of values");
      const json& index = member(entry, "source", json::value_t::number_float, where + "'s source");
      // The test for negatives precedes the cast to unsigned, where -1 would become a huge index.
      // With no sources, any index is refused.
      if (!index.is_number_integer() || index.get<long long>() < 0 ||
          static_cast<unsigned long long>(index.get<long long>()) >= cut.sources.size())
        unusable(where + "'s source is not one of the cut's sources");
      const auto at = static_cast<std::size_t>(index.get<long long>());
      const double start = number(entry, "start", where + "'s start");
      const double duration = length(entry, "duration", where + "'s length");
      if (start < 0) unusable(where + " starts before its file does");
      // A 5 s clip at 607.48 in a file of 612.48 s ends exactly at the end; the slack keeps
      // rounding in the sum from refusing it. An end at 612.49 is too far.
      if (start + duration > cut.sources[at].duration() + CUT_SLACK) unusable(where + " runs past the end of its file");
      spans[at].emplace_back(start, start + duration, i);
      cut.clips.emplace_back(shared[at], start, duration);
    }
    for (auto& file : spans) {
      // Sorting by start puts clips that lie over each other side by side, so neighbours are
      // compared rather than every pair. The montage's own order in `cut.clips` is left alone.
      std::sort(file.begin(), file.end());
      for (std::size_t k = 1; k < file.size(); ++k) {
        const auto& [start, end, number] = file[k];
        const auto& [before_start, before_end, before_number] = file[k - 1];
        // After a clip spanning 0 to 5, one starting at 5 passes and one starting at 4 is refused,
        // since 4 is below 4.999. The clip numbers come from the montage's order, so max and min
        // name the later clip first whichever starts earlier in the file.
        if (start < before_end - CUT_SLACK)
          unusable("clip " + std::to_string(std::max(number, before_number) + 1) + " lies over clip " +
                   std::to_string(std::min(number, before_number) + 1) + " of the same file");
      }
    }
  }

  // Used for the name in messages; Reader does not open it.
  fs::path file_;
  // Computed once in the constructor, as the base that resolve joins relative paths to.
  fs::path folder_;
};


}  // namespace

std::string cut_text(const Cut& cut, const fs::path& file) {
  const fs::path folder = folder_of(file);
  ordered sources = ordered::array();
  std::map<std::string, std::size_t, std::less<>> index;
  for (const Source& source : cut.sources) {
    // The array's size before the push is the position this source is about to take, which is the
    // number its clips will store.
    index.emplace(source.key(), sources.size());
    ordered entry = {{"path", stored_path(source.path(), folder)},
                     {"duration", source.duration()},
                     {"width", source.width()},
                     {"height", source.height()},
                     {"fps", source.fps()},
                     {"audio", source.has_audio()}};
    if (const auto found = cut.points.find(source.key()); found != cut.points.end()) entry["cut_points"] = found->second;
    sources.push_back(std::move(entry));
  }
  ordered clips = ordered::array();
  for (const Clip& clip : cut.clips) {
    const auto found = index.find(clip.source().key());
    // Checked before any text is produced, because a clip without an index could not be written in
    // a form read_clips accepts.
    if (found == index.end()) throw std::invalid_argument("a clip's file is not among the cut's sources");
    clips.push_back({{"source", found->second}, {"start", clip.start()}, {"duration", clip.duration()}});
  }
  const Recipe& recipe = cut.recipe;
  const OutputChoice& output = cut.output;
  // A braced list whose elements are all pairs led by a string becomes a JSON object, and
  // ordered_json keeps the keys in the order written here.
  const ordered text = {
      {"kind", std::string(CUT_KIND)},
      {"version", CUT_FORMAT},
      {"sources", std::move(sources)},
      {"cut",
       {{"total", recipe.total},
        {"clip", recipe.clip},
        {"seed", recipe.seed},
        {"shuffle", recipe.shuffle},
        {"cut_at_pauses", recipe.cut_at_pauses},
        {"shot_check", recipe.shot_check}}},
      {"output",
       {{"size", output.size},
        {"fit", std::string(fit_text(output.fit))},
        {"quality", output.quality},
        {"no_audio", output.mute},
        {"loudness", output.even_loudness ? "even" : "source"},
        {"path", output.path.empty() ? std::string() : stored_path(output.path, folder)}}},
      {"clips", std::move(clips)},
  };
  // A POSIX path need not be UTF-8; JSON text is. Such a name is stored repaired, and
  // the file then says plainly that it is missing when the cut is opened.
  return text.dump(2, ' ', false, ordered::error_handler_t::replace) + "\n";
}

// The whole text is built before write_replacing is called, so a cut that cut_text rejects leaves
// an existing file untouched.
void save_cut(const fs::path& file, const Cut& cut) { write_replacing(file, cut_text(cut, file)); }

Cut read_cut(const fs::path& file) {
  // Created before the file is looked at, so that failures to reach it are also reported as BadCut
  // with its name.
  const Reader reader(file);
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) {
    // file_size fails for a missing file and for a folder alike, so status is asked to choose the
    // message. Its own error is preferred when it has one, else the one from file_size is shown.
    std::error_code kind;
    const fs::file_status status = fs::status(file, kind);
    if (status.type() == fs::file_type::not_found) reader.refuse("no such file.");
    if (status.type() == fs::file_type::directory) reader.refuse("a folder, not a cut file.");
    reader.refuse("cannot be read (" + (kind ? kind : ec).message() + ").");
  }
  // Tested before the buffer is allocated, so the size on disk cannot ask for more than
  // CUT_FILE_LIMIT bytes.
  if (size > CUT_FILE_LIMIT)
    reader.refuse("too large for a cut file (" + megabytes(size) + "; a cut file is at most " +
                  megabytes(CUT_FILE_LIMIT) + ").");
  std::ifstream in(file, std::ios::binary);
  std::string text;
  if (in) {
    text.resize(static_cast<std::size_t>(size));
    in.read(text.data(), static_cast<std::streamsize>(size));
    // Keeps just the bytes that arrived, in case the file shrank after its size was taken.
    text.resize(static_cast<std::size_t>(in.gcount()));
  }
  // A short read sets eof and goes on to the parser, which judges what was read. A stream that
  // could not be opened has failed without eof and is refused here.
  if (!in && !in.eof()) reader.refuse("cannot be read.");
  return reader.read(text);
}

// `file` is not opened: it supplies the name for messages and the folder for relative paths.
Cut cut_from_text(std::string_view text, const fs::path& file) { return Reader(file).read(text); }

}  // namespace tavrin
