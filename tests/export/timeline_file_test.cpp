// Timeline files read back: every format places the same clips at the same frames with
// the same in-points and the same files, for a cut of 25 and 30 fps footage in a 30 fps
// timeline and for NTSC footage at 29.97 fps; names with blanks, non-ASCII letters and
// XML's special characters come back as they were.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/pathtext.hpp"
#include "export/timeline_file.hpp"
#include "support/programs.hpp"
#include "support/xml.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using fixtures::XmlElement;

// One clip as a file tells it: the file's absolute path text, where it sits in the
// montage, how many frames, and where it starts in its file, in montage frames.
struct Event {
  std::string path;
  long long at, frames, in;
  bool operator==(const Event&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << "{" << e.path << " at " << e.at << ", " << e.frames << " frames from " << e.in << "}";
  }
};

// What a file says: its size and rate where it can say them, and its video and sound events.
struct Read {
  int width = 0, height = 0;
  double fps = 0;
  std::vector<Event> video, sound;
};

// The path text of a file URL, in this system's form.
std::string path_of_url(const std::string& url) {
  EXPECT_TRUE(url.starts_with("file:///")) << url;
  std::string text;
  for (std::size_t i = 7; i < url.size(); ++i) {
    if (url[i] == '%' && i + 2 < url.size()) {
      text += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      text += url[i];
    }
  }
#ifdef _WIN32
  text = text.substr(1);  // "/C:/..." -> "C:/..."
#endif
  return path_text(path_from_text(text).make_preferred());
}

std::string native(const std::string& generic) { return path_text(path_from_text(generic).make_preferred()); }

long long number(const XmlElement& e, const char* child) { return std::stoll(e.at(child).text); }

double rate_of(const XmlElement& rate) {
  const double base = static_cast<double>(number(rate, "timebase"));
  return rate.at("ntsc").text == "TRUE" ? base * 1000 / 1001 : base;
}

Read read_fcp(const std::string& text) {
  const XmlElement root = fixtures::parse_xml(text);
  EXPECT_EQ(root.name, "xmeml");
  const XmlElement& sequence = root.at("sequence");
  Read read;
  read.fps = rate_of(sequence.at("rate"));
  const XmlElement& format = sequence.at("media").at("video").at("format").at("samplecharacteristics");
  read.width = static_cast<int>(number(format, "width"));
  read.height = static_cast<int>(number(format, "height"));
  std::map<std::string, std::string> urls;  // file id -> path
  for (const XmlElement* file : sequence.descendants("file")) {
    if (!file->children.empty()) urls[file->attribute("id")] = path_of_url(file->at("pathurl").text);
  }
  auto events = [&](const XmlElement& track) {
    std::vector<Event> out;
    for (const XmlElement* item : track.all("clipitem")) {
      EXPECT_EQ(rate_of(item->at("rate")), read.fps);
      const long long start = number(*item, "start"), end = number(*item, "end"), in = number(*item, "in");
      EXPECT_EQ(number(*item, "out") - in, end - start);
      out.push_back({urls.at(item->at("file").attribute("id")), start, end - start, in});
    }
    return out;
  };
  read.video = events(sequence.at("media").at("video").at("track"));
  for (const XmlElement* audio : sequence.at("media").all("audio")) read.sound = events(audio->at("track"));
  EXPECT_EQ(number(sequence, "duration"), read.video.empty() ? 0 : read.video.back().at + read.video.back().frames);
  return read;
}

Read read_edl(const std::string& text, double fps) {
  Read read;
  read.fps = fps;
  const long long base = std::llround(fps);
  const std::regex event(R"(^(\d{3,})  (\S+)\s+(V|AA)\s+C\s+(\d\d):(\d\d):(\d\d):(\d\d) (\d\d):(\d\d):(\d\d):(\d\d) )"
                         R"((\d\d):(\d\d):(\d\d):(\d\d) (\d\d):(\d\d):(\d\d):(\d\d)$)");
  auto frame = [&](const std::smatch& m, int first) {
    return ((std::stoll(m[first]) * 60 + std::stoll(m[first + 1])) * 60 + std::stoll(m[first + 2])) * base +
           std::stoll(m[first + 3]);
  };
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  EXPECT_TRUE(line.starts_with("TITLE: ")) << line;
  std::getline(lines, line);
  EXPECT_EQ(line, "FCM: NON-DROP FRAME");
  long long number = 0;
  std::vector<Event>* last = nullptr;
  std::string name;
  while (std::getline(lines, line)) {
    std::smatch m;
    if (std::regex_match(line, m, event)) {
      EXPECT_EQ(std::stoll(m[1]), ++number);
      EXPECT_EQ(m[2], "AX");
      const long long in = frame(m, 4), out = frame(m, 8), at = frame(m, 12), end = frame(m, 16);
      EXPECT_EQ(out - in, end - at) << line;
      last = m[3] == "V" ? &read.video : &read.sound;
      last->push_back({"", at, end - at, in});
    } else if (line.starts_with("* FROM CLIP NAME: ")) {
      name = line.substr(18);
    } else if (line.starts_with("* SOURCE FILE: ")) {
      EXPECT_NE(last, nullptr);
      last->back().path = native(line.substr(15));
      EXPECT_EQ(name, path_text(path_from_text(last->back().path).filename()));
    } else {
      EXPECT_EQ(line, "") << "a line of another kind";
    }
  }
  return read;
}

Read read_otio(const std::string& text) {
  const nlohmann::json j = nlohmann::json::parse(text);
  EXPECT_EQ(j.at("OTIO_SCHEMA"), "Timeline.1");
  Read read;
  read.width = j.at("metadata").at("tavrin").at("width");
  read.height = j.at("metadata").at("tavrin").at("height");
  const auto& tracks = j.at("tracks");
  EXPECT_EQ(tracks.at("OTIO_SCHEMA"), "Stack.1");
  for (const auto& track : tracks.at("children")) {
    EXPECT_EQ(track.at("OTIO_SCHEMA"), "Track.1");
    std::vector<Event>& out = track.at("kind") == "Video" ? read.video : read.sound;
    long long at = 0;  // a track's items follow one another
    for (const auto& item : track.at("children")) {
      const auto& range = item.at("source_range");
      const double rate = range.at("duration").at("rate");
      EXPECT_EQ(range.at("start_time").at("rate"), rate);
      read.fps = rate;
      const auto frames = static_cast<long long>(range.at("duration").at("value").get<double>());
      if (item.at("OTIO_SCHEMA") == "Clip.1") {
        const auto& reference = item.at("media_reference");
        EXPECT_EQ(reference.at("OTIO_SCHEMA"), "ExternalReference.1");
        out.push_back({path_of_url(reference.at("target_url")), at, frames,
                       static_cast<long long>(range.at("start_time").at("value").get<double>())});
      } else {
        EXPECT_EQ(item.at("OTIO_SCHEMA"), "Gap.1");
      }
      at += frames;
    }
  }
  return read;
}

Read read_mlt(const std::string& text) {
  const XmlElement root = fixtures::parse_xml(text);
  EXPECT_EQ(root.name, "mlt");
  Read read;
  const XmlElement& profile = root.at("profile");
  read.width = std::stoi(profile.attribute("width"));
  read.height = std::stoi(profile.attribute("height"));
  read.fps = std::stod(profile.attribute("frame_rate_num")) / std::stod(profile.attribute("frame_rate_den"));
  std::map<std::string, std::pair<std::string, bool>> producers;  // id -> path, sound
  for (const XmlElement* producer : root.all("producer")) {
    std::string resource;
    bool sound = true;
    for (const XmlElement* property : producer->all("property")) {
      if (property->attribute("name") == "resource") resource = property->text;
      if (property->attribute("name") == "audio_index" && property->text == "-1") sound = false;
    }
    producers[producer->attribute("id")] = {native(resource), sound};
  }
  for (const XmlElement* playlist : root.all("playlist")) {
    if (playlist->attribute("id") != "playlist0") continue;
    long long at = 0;
    for (const XmlElement* entry : playlist->all("entry")) {
      const auto& [path, sound] = producers.at(entry->attribute("producer"));
      const long long in = std::stoll(entry->attribute("in")), out = std::stoll(entry->attribute("out"));
      read.video.push_back({path, at, out - in + 1, in});
      if (sound) read.sound.push_back(read.video.back());
      at += out - in + 1;
    }
  }
  return read;
}

struct Cut {
  std::string label;
  std::vector<Clip> clips;
  double fps;  // the timeline's
  std::vector<Event> video, sound;
};

class TimelineFiles : public testing::Test {
 protected:
  fixtures::TempDir dir;
  std::string at(const std::string& name) const { return path_text(dir / path_from_text(name)); }
#ifdef _WIN32
  const std::string first = "clip & 'one' é.mp4", second = "b {two} 1%.mp4";
#else
  const std::string first = "clip & 'one' é.mp4", second = "b <two> \"x\" 1%.mp4";
#endif

  std::vector<Cut> cuts() const {
    const auto a = std::make_shared<const Source>(path_from_text(at(first)), 10.0, 320, 180, 25.0, true);
    const auto b = std::make_shared<const Source>(path_from_text(at(second)), 10.0, 180, 320, 30.0, false);
    const auto ntsc = std::make_shared<const Source>(path_from_text(at("ntsc.mov")), 20.0, 320, 180, 30000.0 / 1001, true);
    return {
        // 25 and 30 fps files in a 30 fps timeline; the second has no sound. The frames
        // and in-points are worked out in the timeline's own test.
        {"mixed rates",
         {Clip(a, 1.01, 1.5), Clip(b, 2.345, 1.2), Clip(a, 0.5, 2.0)},
         30.0,
         {{at(first), 0, 45, 32}, {at(second), 45, 36, 71}, {at(first), 81, 60, 16}},
         {{at(first), 0, 45, 32}, {at(first), 81, 60, 16}}},
        {"NTSC",
         {Clip(ntsc, 10.0, 2.0), Clip(ntsc, 1.0, 1.5)},
         30000.0 / 1001,
         {{at("ntsc.mov"), 0, 60, 300}, {at("ntsc.mov"), 60, 45, 30}},
         {{at("ntsc.mov"), 0, 60, 300}, {at("ntsc.mov"), 60, 45, 30}}},
    };
  }
};

TEST_F(TimelineFiles, EveryFormatReadsBackAsTheCut) {
  for (const Cut& cut : cuts()) {
    const Timeline timeline = make_timeline(cut.clips, {}, "trip & <co>");
    for (const TimelineFormatInfo& format : TIMELINE_FORMATS) {
      SCOPED_TRACE(cut.label + ", " + std::string(format.ending));
      const fs::path file = dir / path_from_text("montage" + std::string(format.ending));
      write_timeline(file, timeline);
      const std::string text = fixtures::read_file(file);
      Read read;
      switch (format.format) {
        case TimelineFormat::mlt: read = read_mlt(text); break;
        case TimelineFormat::fcp_xml: read = read_fcp(text); break;
        case TimelineFormat::edl: read = read_edl(text, timeline.fps); break;
        case TimelineFormat::otio: read = read_otio(text); break;
      }
      EXPECT_NEAR(read.fps, cut.fps, 0.001);
      if (format.format != TimelineFormat::edl) {
        EXPECT_EQ(std::make_pair(read.width, read.height), std::make_pair(320, 180));
      }
      EXPECT_EQ(read.video, cut.video);
      EXPECT_EQ(read.sound, cut.sound);
      EXPECT_EQ(read.video.back().at + read.video.back().frames, timeline.frames);
    }
  }
}

// The framing where a format can say it: the tall picture of the mixed cut fills the wide
// frame (crop) or shows whole in it (pad); a muted montage has no sound at all.
TEST_F(TimelineFiles, FramingAndSoundWhereTheFormatSaysThem) {
  const std::vector<Clip> clips = cuts().front().clips;
  for (const FitMode fit : {FitMode::crop, FitMode::pad}) {
    SCOPED_TRACE(std::string(fit_text(fit)));
    const Timeline timeline = make_timeline(clips, {.fit = fit}, "m");
    const XmlElement fcp = fixtures::parse_xml(fcp_xml_text(timeline));
    const auto scales = fcp.descendants("parameter");
    ASSERT_EQ(scales.size(), 2u);  // scale and centre, on the tall clip only: the others fit as they are
    EXPECT_EQ(scales[0]->at("parameterid").text, "scale");
    EXPECT_NEAR(std::stod(scales[0]->at("value").text), fit == FitMode::crop ? 100.0 * 320 / 180 : 100.0 * 180 / 320,
                1e-6);
    // MLT: the tall picture's top and bottom cut off, to 101 of its 320 rows (101.25 would
    // be exact; MLT fits 180 x 101 to 320 x 179.56, which it rounds to the frame's 180).
    const XmlElement mlt = fixtures::parse_xml(mlt_text(timeline));
    std::vector<std::string> crops;
    for (const XmlElement* filter : mlt.descendants("filter")) {
      std::map<std::string, std::string> properties;
      for (const XmlElement* property : filter->all("property")) properties[property->attribute("name")] = property->text;
      if (properties["mlt_service"] == "crop")
        crops.push_back(properties["left"] + " " + properties["right"] + " " + properties["top"] + " " +
                        properties["bottom"]);
    }
    EXPECT_EQ(crops, fit == FitMode::crop ? std::vector<std::string>{"0 0 109 110"} : std::vector<std::string>{});
    const nlohmann::json otio = nlohmann::json::parse(otio_text(timeline));
    EXPECT_EQ(otio["metadata"]["tavrin"]["fit"], fit_text(fit));
    EXPECT_NEAR(otio["tracks"]["children"][0]["children"][1]["metadata"]["tavrin"]["scale"].get<double>(),
                fit == FitMode::crop ? 320.0 / 180 : 180.0 / 320, 1e-9);
  }

  // A clip's gain, where it is not 0 dB: MLT's volume level, FCP XML's Audio Levels.
  Timeline louder = make_timeline(clips, {}, "m");
  louder.clips[0].gain_db = -6.0;
  EXPECT_NE(mlt_text(louder).find("<property name=\"mlt_service\">volume</property>\n      <property name=\"level\">-6</property>"),
            std::string::npos);
  const XmlElement fcp = fixtures::parse_xml(fcp_xml_text(louder));  // the pointers below point into it
  const auto levels = fcp.descendants("effectid");
  EXPECT_EQ(std::count_if(levels.begin(), levels.end(), [](const XmlElement* e) { return e->text == "audiolevels"; }), 1);
  EXPECT_EQ(mlt_text(make_timeline(clips, {}, "m")).find("volume"), std::string::npos);

  const Timeline muted = make_timeline(clips, {.mute = true}, "m");
  EXPECT_TRUE(read_fcp(fcp_xml_text(muted)).sound.empty());
  EXPECT_TRUE(read_edl(edl_text(muted), 30).sound.empty());
  EXPECT_TRUE(read_mlt(mlt_text(muted)).sound.empty());
  EXPECT_EQ(nlohmann::json::parse(otio_text(muted))["tracks"]["children"].size(), 1u);
}

// Nothing is written where the ending names no format or a name cannot be carried.
TEST_F(TimelineFiles, RefusalsWriteNothing) {
  const Timeline timeline = make_timeline(cuts().front().clips, {}, "m");
  EXPECT_EQ(timeline_format("a.MLT"), TimelineFormat::mlt);
  EXPECT_EQ(timeline_format("a.Otio"), TimelineFormat::otio);
  for (const char* name : {"a.txt", "a", "a.mlt.bak", ".mlt"}) {
    EXPECT_EQ(timeline_format(name), std::nullopt) << name;
  }
  try {
    write_timeline(dir / "a.txt", timeline);
    ADD_FAILURE() << "a.txt was written";
  } catch (const ExportFailed& refused) {
    EXPECT_STREQ(refused.what(), "a.txt: tavrin writes timelines as .mlt, .xml, .edl or .otio files.");
  }
  Timeline odd = timeline;
  odd.media[0].name = "bell\x07.mp4";
  EXPECT_THROW(write_timeline(dir / "odd.xml", odd), ExportFailed);
  EXPECT_THROW(write_timeline(dir / "missing" / "a.edl", timeline), std::system_error);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace tavrin
