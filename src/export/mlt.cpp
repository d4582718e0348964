// MLT XML: the montage as a Shotcut project, which the melt renderer plays as well.
//
// One track of video and sound over Shotcut's black background, mixed by the "mix"
// transition as Shotcut mixes the sound of its tracks. Each clip has a producer of its own
// (as Shotcut gives each clip on its timeline), so that its filters are its own: for the
// crop fit, a crop of its picture's edges to the frame's shape (Shotcut's "Crop: Source";
// see crop_of: MLT's own centring leaves thin bars), after which MLT scales it to fill
// the frame; for pad, none (MLT fits a
// picture of another shape inside the frame with black around it, as the render does); a
// volume filter where the clip's gain is not 0 dB. MLT turns a picture as its file's
// rotation says, as the render does. The crop is counted in displayed pixels: for footage
// whose pixels are not square MLT cuts stored pixels, and the sides come out a little off.

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "base/numtext.hpp"
#include "export/file_text.hpp"
#include "export/timeline_file.hpp"

namespace tavrin {

namespace {

std::string whole(long long value) { return std::to_string(value); }

void property(std::string& out, std::string_view indent, std::string_view name, const std::string& value) {
  out += indent;
  out += "<property name=\"";
  out += name;
  out += "\">";
  out += value;
  out += "</property>\n";
}

// The pixels a crop filter cuts off each edge of a picture.
struct Crop {
  long long left = 0, right = 0, top = 0, bottom = 0;
  bool operator==(const Crop&) const = default;
};

// For the crop fit: what to cut off clip `clip`'s displayed picture so that MLT, fitting the
// rest inside the frame, fills it as the render does. The exact crop keeps a fraction of
// a pixel; MLT keeps a whole number of rows and an even number of columns, and rounds the
// fitted size to the nearest pixel. Of the crops near the exact one, the one that leaves
// the fewest rows or columns of the frame empty (none, mostly; a row at worst), and the
// largest of those, centred (the odd pixel off the right or bottom edge). None for pad, a
// picture of the frame's shape or one of unknown size.
Crop crop_of(const Timeline& t, const TimelineClip& clip) {
  const Source& source = *t.media.at(clip.media).source;
  const long long w = source.width(), h = source.height(), W = t.width, H = t.height;
  if (t.fit != FitMode::crop || w <= 0 || h <= 0 || W <= 0 || H <= 0 || w * H == h * W) return {};
  const double columns = std::min<double>(static_cast<double>(w), static_cast<double>(h) * W / H);
  const double rows = std::min<double>(static_cast<double>(h), static_cast<double>(w) * H / W);
  long long best_c = w, best_k = h, best_empty = -1;
  for (auto c = static_cast<long long>(columns) - 4; c <= static_cast<long long>(columns) + 2; ++c) {
    if (c < 2 || c > w || c % 2 != 0) continue;
    for (auto k = static_cast<long long>(rows) - 3; k <= static_cast<long long>(rows) + 1; ++k) {
      if (k < 1 || k > h) continue;
      // Fitted inside: the full width when the rest is as wide as the frame or wider.
      const long long empty = c * H >= k * W ? H - std::llround(static_cast<double>(W) * k / c)
                                             : W - std::llround(static_cast<double>(H) * c / k);
      if (best_empty < 0 || empty < best_empty || (empty == best_empty && c * k > best_c * best_k)) {
        best_empty = empty;
        best_c = c;
        best_k = k;
      }
    }
  }
  Crop crop;
  crop.left = (w - best_c) / 2;
  crop.right = w - best_c - crop.left;
  crop.top = (h - best_k) / 2;
  crop.bottom = h - best_k - crop.top;
  return crop;
}

}  // namespace

std::string mlt_text(const Timeline& t) {
  const long long aspect = std::gcd(static_cast<long long>(t.width), static_cast<long long>(t.height));
  const std::string name = xml_escaped(t.name);
  const std::string last = whole(t.frames - 1);
  std::string out;
  out.reserve(1024 + t.clips.size() * 900);
  out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  out += "<mlt LC_NUMERIC=\"C\" version=\"7.12.0\" title=\"" + name + "\" producer=\"main_bin\">\n";
  out += "  <profile description=\"" + whole(t.width) + "x" + whole(t.height) + " " + num::general(t.fps) +
         " fps\" width=\"" + whole(t.width) + "\" height=\"" + whole(t.height) +
         "\" progressive=\"1\" sample_aspect_num=\"1\" sample_aspect_den=\"1\" display_aspect_num=\"" +
         whole(aspect > 0 ? t.width / aspect : 16) + "\" display_aspect_den=\"" +
         whole(aspect > 0 ? t.height / aspect : 9) + "\" frame_rate_num=\"" + whole(t.rate.num) +
         "\" frame_rate_den=\"" + whole(t.rate.den) + "\" colorspace=\"" + (t.height >= 720 ? "709" : "601") +
         "\"/>\n";
  out += "  <playlist id=\"main_bin\">\n";
  property(out, "    ", "xml_retain", "1");
  out += "  </playlist>\n";
  // Shotcut's background track: black under everything.
  out += "  <producer id=\"black\" in=\"0\" out=\"" + last + "\">\n";
  property(out, "    ", "length", whole(t.frames));
  property(out, "    ", "eof", "pause");
  property(out, "    ", "resource", "0");
  property(out, "    ", "aspect_ratio", "1");
  property(out, "    ", "mlt_service", "color");
  property(out, "    ", "mlt_image_format", "rgba");
  property(out, "    ", "set.test_audio", "0");
  out += "  </producer>\n";
  out += "  <playlist id=\"background\">\n";
  out += "    <entry producer=\"black\" in=\"0\" out=\"" + last + "\"/>\n";
  out += "  </playlist>\n";

  for (std::size_t i = 0; i < t.clips.size(); ++i) {
    const TimelineClip& clip = t.clips[i];
    const TimelineMedia& media = t.media.at(clip.media);
    out += "  <producer id=\"producer" + whole(static_cast<long long>(i)) + "\" in=\"0\" out=\"" +
           whole(media.frames - 1) + "\">\n";
    property(out, "    ", "length", whole(media.frames));
    property(out, "    ", "eof", "pause");
    property(out, "    ", "resource", xml_escaped(editor_path(media.path)));
    property(out, "    ", "mlt_service", "avformat");
    property(out, "    ", "seekable", "1");
    if (!clip.sound) property(out, "    ", "audio_index", "-1");
    property(out, "    ", "shotcut:caption", xml_escaped(media.name));
    if (const Crop crop = crop_of(t, clip); crop != Crop{}) {
      out += "    <filter id=\"crop" + whole(static_cast<long long>(i)) + "\">\n";
      property(out, "      ", "mlt_service", "crop");
      property(out, "      ", "left", whole(crop.left));
      property(out, "      ", "right", whole(crop.right));
      property(out, "      ", "top", whole(crop.top));
      property(out, "      ", "bottom", whole(crop.bottom));
      property(out, "      ", "center", "0");
      property(out, "      ", "shotcut:filter", "crop");
      out += "    </filter>\n";
    }
    if (clip.sound && clip.gain_db != 0.0) {
      out += "    <filter id=\"gain" + whole(static_cast<long long>(i)) + "\">\n";
      property(out, "      ", "mlt_service", "volume");
      property(out, "      ", "level", num::round_trip(clip.gain_db));
      property(out, "      ", "shotcut:filter", "audioGain");
      out += "    </filter>\n";
    }
    out += "  </producer>\n";
  }

  out += "  <playlist id=\"playlist0\">\n";
  property(out, "    ", "shotcut:video", "1");
  property(out, "    ", "shotcut:name", "V1");
  for (std::size_t i = 0; i < t.clips.size(); ++i) {
    const TimelineClip& clip = t.clips[i];
    out += "    <entry producer=\"producer" + whole(static_cast<long long>(i)) + "\" in=\"" + whole(clip.in) +
           "\" out=\"" + whole(clip.in + clip.frames - 1) + "\"/>\n";
  }
  out += "  </playlist>\n";

  out += "  <tractor id=\"tractor0\" title=\"" + name + "\" in=\"0\" out=\"" + last + "\">\n";
  property(out, "    ", "shotcut", "1");
  out += "    <track producer=\"background\"/>\n";
  out += "    <track producer=\"playlist0\"/>\n";
  out += "    <transition id=\"transition0\">\n";
  property(out, "      ", "a_track", "0");
  property(out, "      ", "b_track", "1");
  property(out, "      ", "mlt_service", "mix");
  property(out, "      ", "always_active", "1");
  property(out, "      ", "sum", "1");
  out += "    </transition>\n";
  out += "  </tractor>\n";
  out += "</mlt>\n";
  return out;
}

}  // namespace tavrin
