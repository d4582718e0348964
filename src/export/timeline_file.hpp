#pragma once
// Timeline files: the montage as a timeline that an editor opens, in the format the
// file's ending names.
//
//   .mlt    MLT XML: Shotcut opens it, the melt renderer plays it. One video-and-sound
//           track; each clip its own producer, framed by a crop filter (crop) or the
//           engine's own letterboxing (pad); a clip's gain as a volume filter.
//   .xml    Final Cut Pro 7 XML ("xmeml" 5), which Premiere Pro and DaVinci Resolve
//           import: a sequence with a video and a sound track; the framing as each clip's
//           Basic Motion scale, a clip's gain as its Audio Levels.
//   .edl    CMX 3600 edit decision list: a video event and a sound event (both channels)
//           for each clip, with "* FROM CLIP NAME:" and "* SOURCE FILE:" lines. It has no
//           way to say how a picture is framed.
//   .otio   OpenTimelineIO JSON: a video and a sound track of clips with file URLs; the
//           framing and a clip's gain as metadata.
//
// Every format places each clip at its frame of the montage with its in-point in frames
// at the montage's rate, from the file's first frame; sources are named by absolute path
// (file URLs in FCP XML and OpenTimelineIO).

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "export/timeline.hpp"

namespace tavrin {

enum class TimelineFormat { mlt, fcp_xml, edl, otio };

struct TimelineFormatInfo {
  TimelineFormat format;
  std::string_view ending;  // with its dot, lower case
  std::string_view label;   // for a file dialog: the format and the editors it is for
};

// The formats, in the order the window offers them.
inline constexpr std::array<TimelineFormatInfo, 4> TIMELINE_FORMATS{{
    {TimelineFormat::mlt, ".mlt", "MLT XML for Shotcut"},
    {TimelineFormat::fcp_xml, ".xml", "Final Cut Pro 7 XML for Premiere Pro and DaVinci Resolve"},
    {TimelineFormat::edl, ".edl", "CMX 3600 EDL"},
    {TimelineFormat::otio, ".otio", "OpenTimelineIO"},
}};

// The format a file's ending names (letter case aside); none for any other ending.
std::optional<TimelineFormat> timeline_format(const std::filesystem::path& file);

// "tavrin writes timelines as .mlt, .xml, .edl or .otio files.": what to say of a file
// whose ending names no format.
std::string timeline_endings_message();

// The timeline as the text of a file of `format` (UTF-8, line feeds).
std::string mlt_text(const Timeline& timeline);
std::string fcp_xml_text(const Timeline& timeline);
std::string edl_text(const Timeline& timeline);
std::string otio_text(const Timeline& timeline);
std::string timeline_text(TimelineFormat format, const Timeline& timeline);

// Writes the timeline to `file` in the format its ending names, in one step (a reader sees
// the old file or the new one; nothing is left behind by a failure). Fails with
// ExportFailed when the ending names no format or a name cannot be carried, and with a
// std::system_error naming the file when it cannot be written (a missing folder is not
// made).
void write_timeline(const std::filesystem::path& file, const Timeline& timeline);

}  // namespace tavrin
