// OpenTimelineIO JSON: a timeline whose stack holds a video track and, unless the montage
// is muted, a sound track. Every clip is a Clip.1 with an ExternalReference.1 to its
// file's URL (read by every OpenTimelineIO version; newer ones upgrade it), its
// source_range in frames at the timeline's rate from the file's first frame; a clip
// without sound leaves a Gap.1 in the sound track. The frame, the fit and each clip's
// scale and gain are kept as metadata under "tavrin": OpenTimelineIO has no field an
// editor reads them from.

#include <nlohmann/json.hpp>

#include "export/file_text.hpp"
#include "export/timeline_file.hpp"
#include "media/output_shape.hpp"

namespace tavrin {

namespace {

using json = nlohmann::ordered_json;

json rational(double rate, long long value) {
  return {{"OTIO_SCHEMA", "RationalTime.1"}, {"rate", rate}, {"value", static_cast<double>(value)}};
}

json range(double rate, long long start, long long duration) {
  return {{"OTIO_SCHEMA", "TimeRange.1"}, {"duration", rational(rate, duration)}, {"start_time", rational(rate, start)}};
}

json track(const char* name, const char* kind, json children) {
  return {{"OTIO_SCHEMA", "Track.1"}, {"metadata", json::object()}, {"name", name}, {"source_range", nullptr},
          {"effects", json::array()}, {"markers", json::array()}, {"kind", kind}, {"children", std::move(children)}};
}

}  // namespace

std::string otio_text(const Timeline& t) {
  const double rate = t.rate.value();
  json video = json::array();
  json sound = json::array();
  for (const TimelineClip& clip : t.clips) {
    const TimelineMedia& media = t.media.at(clip.media);
    json metadata = {{"scale", t.scale(clip)}};
    if (clip.sound) metadata["gain_db"] = clip.gain_db;
    json item = {{"OTIO_SCHEMA", "Clip.1"},
                 {"metadata", {{"tavrin", std::move(metadata)}}},
                 {"name", media.name},
                 {"source_range", range(rate, clip.in, clip.frames)},
                 {"effects", json::array()},
                 {"markers", json::array()},
                 {"media_reference",
                  {{"OTIO_SCHEMA", "ExternalReference.1"},
                   {"metadata", json::object()},
                   {"name", media.name},
                   {"available_range", range(rate, 0, media.frames)},
                   {"target_url", file_url(media.path)}}}};
    if (clip.sound) {
      sound.push_back(item);
    } else {
      sound.push_back({{"OTIO_SCHEMA", "Gap.1"}, {"metadata", json::object()}, {"name", ""},
                       {"source_range", range(rate, 0, clip.frames)}, {"effects", json::array()},
                       {"markers", json::array()}});
    }
    video.push_back(std::move(item));
  }
  json tracks = json::array({track("V1", "Video", std::move(video))});
  if (!t.mute) tracks.push_back(track("A1", "Audio", std::move(sound)));
  const json timeline = {
      {"OTIO_SCHEMA", "Timeline.1"},
      {"metadata",
       {{"tavrin",
         {{"width", t.width}, {"height", t.height}, {"fit", std::string(fit_text(t.fit))}, {"frames", t.frames}}}}},
      {"name", t.name},
      {"global_start_time", rational(rate, 0)},
      {"tracks",
       {{"OTIO_SCHEMA", "Stack.1"}, {"metadata", json::object()}, {"name", "tracks"}, {"source_range", nullptr},
        {"effects", json::array()}, {"markers", json::array()}, {"children", std::move(tracks)}}}};
  // Names that are not UTF-8 are written with the replacement character.
  return timeline.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace tavrin
