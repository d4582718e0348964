// Final Cut Pro 7 XML ("xmeml" version 5), the interchange format that Premiere Pro and
// DaVinci Resolve import: one sequence with a video track and a stereo sound track.
//
// Every time is in frames at the sequence's rate: a clip's <start>/<end> in the sequence,
// its <in>/<out> in its file (from the file's first frame). The rate is an integer time
// base, with <ntsc> TRUE for 23.976, 29.97 and 59.94. A file is described in full where it
// is first used and referred to by its id after that; its <pathurl> is its file URL. A
// picture of another shape than the sequence's is scaled by its Basic Motion "scale"
// (percent of its displayed size, centred): up to fill the frame for crop, down to show all
// for pad. A clip's gain other than 0 dB is its Audio Levels "level" (linear).

#include <cmath>
#include <string>

#include "base/numtext.hpp"
#include "export/file_text.hpp"
#include "export/timeline_file.hpp"

namespace tavrin {

namespace {

std::string whole(long long value) { return std::to_string(value); }

// <rate> for `fps`: the whole time base, and whether it is NTSC's (1000/1001 of it).
std::string rate_element(double fps, std::string_view indent) {
  const long long base = std::max(1LL, std::llround(fps));
  const bool ntsc = fps != static_cast<double>(base) && std::abs(fps - static_cast<double>(base) * 1000.0 / 1001.0) < 0.005;
  return std::string(indent) + "<rate>\n" + std::string(indent) + "  <timebase>" + whole(base) + "</timebase>\n" +
         std::string(indent) + "  <ntsc>" + (ntsc ? "TRUE" : "FALSE") + "</ntsc>\n" + std::string(indent) +
         "</rate>\n";
}

struct Writer {
  const Timeline& t;
  std::string out;
  std::vector<bool> described;  // whether media i's <file> has been written in full

  void line(std::string_view indent, const std::string& text) {
    out += indent;
    out += text;
    out += '\n';
  }

  void file(const TimelineMedia& media, std::size_t index, std::string_view in) {
    const std::string id = "file-" + whole(static_cast<long long>(index + 1));
    if (described[index]) {
      line(in, "<file id=\"" + id + "\"/>");
      return;
    }
    described[index] = true;
    const Source& source = *media.source;
    const std::string deeper = std::string(in) + "  ";
    line(in, "<file id=\"" + id + "\">");
    line(deeper, "<name>" + xml_escaped(media.name) + "</name>");
    line(deeper, "<pathurl>" + xml_escaped(file_url(media.path)) + "</pathurl>");
    out += rate_element(t.fps, deeper);
    line(deeper, "<duration>" + whole(media.frames) + "</duration>");
    line(deeper, "<media>");
    line(deeper, "  <video>");
    line(deeper, "    <samplecharacteristics>");
    if (source.fps() > 0) out += rate_element(source.fps(), deeper + "      ");
    line(deeper, "      <width>" + whole(source.width()) + "</width>");
    line(deeper, "      <height>" + whole(source.height()) + "</height>");
    line(deeper, "    </samplecharacteristics>");
    line(deeper, "  </video>");
    if (source.has_audio()) {
      line(deeper, "  <audio>");
      line(deeper, "    <channelcount>2</channelcount>");
      line(deeper, "  </audio>");
    }
    line(deeper, "</media>");
    line(in, "</file>");
  }

  void effect(std::string_view in, std::string_view name, std::string_view id, std::string_view kind,
              std::string_view media_type, const std::string& parameters) {
    const std::string deeper = std::string(in) + "  ";
    line(in, "<filter>");
    line(deeper, "<effect>");
    line(deeper, "  <name>" + std::string(name) + "</name>");
    line(deeper, "  <effectid>" + std::string(id) + "</effectid>");
    line(deeper, "  <effectcategory>" + std::string(kind) + "</effectcategory>");
    line(deeper, "  <effecttype>" + std::string(kind) + "</effecttype>");
    line(deeper, "  <mediatype>" + std::string(media_type) + "</mediatype>");
    out += parameters;
    line(deeper, "</effect>");
    line(in, "</filter>");
  }

  // The link from a clip item to the items of its clip, video first.
  void links(std::string_view in, std::size_t clip, long long video_index, long long sound_index) {
    const std::string n = whole(static_cast<long long>(clip + 1));
    line(in, "<link>");
    line(in, "  <linkclipref>clipitem-" + n + "</linkclipref>");
    line(in, "  <mediatype>video</mediatype>");
    line(in, "  <trackindex>1</trackindex>");
    line(in, "  <clipindex>" + whole(video_index) + "</clipindex>");
    line(in, "</link>");
    line(in, "<link>");
    line(in, "  <linkclipref>clipitem-" + n + "-sound</linkclipref>");
    line(in, "  <mediatype>audio</mediatype>");
    line(in, "  <trackindex>1</trackindex>");
    line(in, "  <clipindex>" + whole(sound_index) + "</clipindex>");
    line(in, "  <groupindex>1</groupindex>");
    line(in, "</link>");
  }

  void clipitem(std::size_t i, bool sound, long long video_index, long long sound_index) {
    const TimelineClip& clip = t.clips[i];
    const TimelineMedia& media = t.media.at(clip.media);
    const std::string in = "            ";
    const std::string id = "clipitem-" + whole(static_cast<long long>(i + 1)) + (sound ? "-sound" : "");
    line("          ", "<clipitem id=\"" + id + "\">");
    line(in, "<name>" + xml_escaped(media.name) + "</name>");
    line(in, "<enabled>TRUE</enabled>");
    line(in, "<duration>" + whole(media.frames) + "</duration>");
    out += rate_element(t.fps, in);
    line(in, "<start>" + whole(clip.at) + "</start>");
    line(in, "<end>" + whole(clip.at + clip.frames) + "</end>");
    line(in, "<in>" + whole(clip.in) + "</in>");
    line(in, "<out>" + whole(clip.in + clip.frames) + "</out>");
    file(media, clip.media, in);
    if (sound) {
      line(in, "<sourcetrack>");
      line(in, "  <mediatype>audio</mediatype>");
      line(in, "  <trackindex>1</trackindex>");
      line(in, "</sourcetrack>");
      if (clip.gain_db != 0.0) {
        const std::string p = in + "    ";
        effect(in, "Audio Levels", "audiolevels", "audiolevels", "audio",
               p + "<parameter authoringApp=\"PremierePro\">\n" + p + "  <parameterid>level</parameterid>\n" + p +
                   "  <name>Level</name>\n" + p + "  <valuemin>0</valuemin>\n" + p +
                   "  <valuemax>3.98109</valuemax>\n" + p + "  <value>" +
                   num::general(std::pow(10.0, clip.gain_db / 20.0), 9) + "</value>\n" + p + "</parameter>\n");
      }
    } else {
      const double scale = t.scale(clip);
      if (std::abs(scale - 1.0) > 1e-9) {
        const std::string p = in + "    ";
        effect(in, "Basic Motion", "basic", "motion", "video",
               p + "<parameter authoringApp=\"PremierePro\">\n" + p + "  <parameterid>scale</parameterid>\n" + p +
                   "  <name>Scale</name>\n" + p + "  <valuemin>0</valuemin>\n" + p + "  <valuemax>10000</valuemax>\n" +
                   p + "  <value>" + num::general(scale * 100.0, 9) + "</value>\n" + p + "</parameter>\n" + p +
                   "<parameter authoringApp=\"PremierePro\">\n" + p + "  <parameterid>center</parameterid>\n" + p +
                   "  <name>Center</name>\n" + p + "  <value>\n" + p + "    <horiz>0</horiz>\n" + p +
                   "    <vert>0</vert>\n" + p + "  </value>\n" + p + "</parameter>\n");
      }
    }
    if (clip.sound) links(in, i, video_index, sound_index);
    line("          ", "</clipitem>");
  }

  std::string text() {
    described.assign(t.media.size(), false);
    const std::string name = xml_escaped(t.name);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"5\">\n";
    line("  ", "<sequence id=\"sequence-1\">");
    line("    ", "<name>" + name + "</name>");
    line("    ", "<duration>" + whole(t.frames) + "</duration>");
    out += rate_element(t.fps, "    ");
    line("    ", "<timecode>");
    out += rate_element(t.fps, "      ");
    line("      ", "<string>00:00:00:00</string>");
    line("      ", "<frame>0</frame>");
    line("      ", "<displayformat>NDF</displayformat>");
    line("    ", "</timecode>");
    line("    ", "<media>");
    line("      ", "<video>");
    line("        ", "<format>");
    line("          ", "<samplecharacteristics>");
    out += rate_element(t.fps, "            ");
    line("            ", "<width>" + whole(t.width) + "</width>");
    line("            ", "<height>" + whole(t.height) + "</height>");
    line("            ", "<anamorphic>FALSE</anamorphic>");
    line("            ", "<pixelaspectratio>square</pixelaspectratio>");
    line("            ", "<fielddominance>none</fielddominance>");
    line("          ", "</samplecharacteristics>");
    line("        ", "</format>");
    // Each clip's place in its track, counted from 1, for the links between its items.
    std::vector<long long> sound_index(t.clips.size(), 0);
    long long sounds = 0;
    for (std::size_t i = 0; i < t.clips.size(); ++i) {
      if (t.clips[i].sound) sound_index[i] = ++sounds;
    }
    line("        ", "<track>");
    for (std::size_t i = 0; i < t.clips.size(); ++i)
      clipitem(i, false, static_cast<long long>(i + 1), sound_index[i]);
    line("        ", "</track>");
    line("      ", "</video>");
    if (!t.mute) {
      line("      ", "<audio>");
      line("        ", "<numOutputChannels>2</numOutputChannels>");
      line("        ", "<format>");
      line("          ", "<samplecharacteristics>");
      line("            ", "<depth>16</depth>");
      line("            ", "<samplerate>48000</samplerate>");
      line("          ", "</samplecharacteristics>");
      line("        ", "</format>");
      line("        ", "<track>");
      for (std::size_t i = 0; i < t.clips.size(); ++i) {
        if (t.clips[i].sound) clipitem(i, true, static_cast<long long>(i + 1), sound_index[i]);
      }
      line("        ", "</track>");
      line("      ", "</audio>");
    }
    line("    ", "</media>");
    line("  ", "</sequence>");
    out += "</xmeml>\n";
    return out;
  }
};

}  // namespace

std::string fcp_xml_text(const Timeline& timeline) { return Writer{timeline, {}, {}}.text(); }

}  // namespace tavrin
