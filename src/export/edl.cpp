// CMX 3600 edit decision list: for each clip a video event ("V") and, where it has sound,
// a sound event of both channels ("AA"), each followed by the file's name and path as
// comments. Timecodes are non-drop frame at the sequence's whole time base (30 for 29.97):
// source in and out (from 00:00:00:00 at the file's first frame), then record in and out
// (from 00:00:00:00 at the montage's first frame); the outs are exclusive. The reel is
// "AX", an auxiliary source, as for any file-based clip. An EDL cannot say how a picture
// is framed or at what level its sound plays.

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "export/file_text.hpp"
#include "export/timeline_file.hpp"

namespace tavrin {

namespace {

std::string timecode(long long frame, long long base) {
  const long long ff = frame % base;
  const long long seconds = frame / base;
  return fmt::format("{:02}:{:02}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60, ff);
}

}  // namespace

std::string edl_text(const Timeline& t) {
  const long long base = std::max(1LL, std::llround(t.fps));
  check_line_text(t.name, "The montage's name");
  std::string out = "TITLE: " + t.name + "\nFCM: NON-DROP FRAME\n";
  long long event = 0;
  for (const TimelineClip& clip : t.clips) {
    const TimelineMedia& media = t.media.at(clip.media);
    check_line_text(media.name, "A file's name");
    const std::string path = editor_path(media.path);
    check_line_text(path, "A file's path");
    const std::string times = timecode(clip.in, base) + " " + timecode(clip.in + clip.frames, base) + " " +
                              timecode(clip.at, base) + " " + timecode(clip.at + clip.frames, base);
    for (const char* track : {"V", "AA"}) {
      if (track[0] == 'A' && !clip.sound) continue;
      out += fmt::format("\n{:03}  {:<8} {:<5} {:<8} {}\n", ++event, "AX", track, "C", times);
      out += "* FROM CLIP NAME: " + media.name + "\n";
      out += "* SOURCE FILE: " + path + "\n";
    }
  }
  return out;
}

}  // namespace tavrin
