/*
 * Chooses a timeline's format by its file's ending and passes the timeline to that format's
 * writer. write_timeline builds the whole text before write_replacing is called, so a writer that
 * throws leaves the file untouched.
 */
#include "export/timeline_file.hpp"

#include <cctype>

#include "base/pathtext.hpp"
#include "base/replace_file.hpp"

namespace tavrin {

std::optional<TimelineFormat> timeline_format(const std::filesystem::path& file) {
  std::string ending = path_text(file.extension());
  // tolower is undefined for negative values, which bytes beyond ASCII can be as plain char.
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const TimelineFormatInfo& info : TIMELINE_FORMATS) {
    if (info.ending == ending) return info.format;
  }
  return std::nullopt;
}

std::string timeline_endings_message() {
  std::string text = "tavrin writes timelines as ";
  for (std::size_t i = 0; i < TIMELINE_FORMATS.size(); ++i) {
    // With four formats, i = 1 and 2 put a comma before the ending and i = 3 puts " or ".
    if (i > 0) text += i + 1 == TIMELINE_FORMATS.size() ? " or " : ", ";
    text += TIMELINE_FORMATS[i].ending;
  }
  return text + " files.";
}

std::string timeline_text(TimelineFormat format, const Timeline& timeline) {
  switch (format) {
    case TimelineFormat::mlt: return mlt_text(timeline);
    case TimelineFormat::fcp_xml: return fcp_xml_text(timeline);
    case TimelineFormat::edl: return edl_text(timeline);
    case TimelineFormat::otio: return otio_text(timeline);
  }
  // Reached only by a value outside the enumerators.
  return {};
}

void write_timeline(const std::filesystem::path& file, const Timeline& timeline) {
  const std::optional<TimelineFormat> format = timeline_format(file);
  if (!format) throw ExportFailed(path_text(file.filename()) + ": " + timeline_endings_message());
  write_replacing(file, timeline_text(*format, timeline));
}

}  // namespace tavrin
