#pragma once
// FFmpeg's error text as a person can read it.

#include <string>
#include <string_view>

namespace tavrin {

// `text` (FFmpeg's or ffprobe's error lines, valid UTF-8) with each line freed of the
// "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x5629d52fe180] " that names the part of FFmpeg that
// spoke, and the errors users meet most said in words, FFmpeg's own words kept in
// brackets: "moov atom not found" becomes "the file is incomplete or damaged (moov atom
// not found)". Line ends and everything else stay as they are.
std::string readable_ffmpeg_text(std::string_view text);

}  // namespace tavrin
