#pragma once
// Cut files: a reviewed cut kept on disk, to come back to it in the window or to render
// it again from the command line, in another shape if need be.
//
// A cut file is a JSON object (UTF-8):
//
//   {"kind": "tavrin cut", "version": 1,
//    "sources": [{"path": "footage/beach.mp4", "duration": 612.48, "width": 1920,
//                 "height": 1080, "fps": 25, "audio": true [, "cut_points": [...]]}],
//    "cut": {"total": 30, "clip": 5, "seed": "beach-v3", "shuffle": true,
//            "cut_at_pauses": false, "shot_check": true},
//    "output": {"size": "vertical", "fit": "crop", "quality": "balanced",
//               "no_audio": false, "path": "montage.mp4"},
//    "clips": [{"source": 0, "start": 12.5, "duration": 5}]}
//
// "sources" are the footage list in its order, each with what was measured when the cut
// was saved, so that a file changed or replaced since is noticed; "cut_points" are the
// pauses found in a file scanned for them. A path below the cut file's folder is stored
// relative to it with "/" between its parts, so a folder of footage with its cut file can
// move to another place, another machine or another system; every other path is stored
// as it is. "clips" are the montage in its order: an index into "sources", and the start
// and length in seconds exactly as they stood (written so that they read back as the same
// numbers). "seed" is the seed box's text ("" for none); "path" in "output" may be "".
// "shot_check" (the clips were moved off unusable shots) reads as false where it is
// missing, as in files saved before there was such a check.
//
// A file is read as outside input: anything that is not such a cut (not JSON, cut short,
// another kind or a version this program does not know, a number out of its range, a
// clip outside its file or over another clip of the same file, a path that leaves the
// cut file's folder or holds a character no path may hold, a file over CUT_FILE_LIMIT)
// is refused with one message for the user, and nothing of it is used.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cut/model.hpp"

namespace tavrin {

// The format version this program writes and the newest it reads.
inline constexpr int CUT_FORMAT = 1;
// The value of "kind".
inline constexpr std::string_view CUT_KIND = "tavrin cut";
// The largest cut file read, in bytes: far above any real cut (a clip takes some 60 bytes).
inline constexpr std::uintmax_t CUT_FILE_LIMIT = 16 * 1024 * 1024;
// How far a number read back from a cut file may be from the one measured, in seconds:
// what a start or a length written as text loses at most.
inline constexpr double CUT_SLACK = 0.001;
// The ending of cut files, for the file dialogs.
inline constexpr std::string_view CUT_ENDING = ".tavrin";

// A cut file that cannot be used; what() is the whole message for the user.
class BadCut : public std::runtime_error {
 public:
  explicit BadCut(const std::string& message) : std::runtime_error(message) {}
};

// The text of `cut` as the cut file `file` (whose folder the paths are made relative to).
// Every clip's source must be among `cut.sources`; std::invalid_argument otherwise.
std::string cut_text(const Cut& cut, const std::filesystem::path& file);

// Writes the cut file in one step: a reader sees the old file or the new one. Fails with
// a std::system_error naming the file; nothing is left behind then.
void save_cut(const std::filesystem::path& file, const Cut& cut);

// Reads a cut file; relative paths are taken from `file`'s folder. Throws BadCut.
Cut read_cut(const std::filesystem::path& file);
// The same for a file's text.
Cut cut_from_text(std::string_view text, const std::filesystem::path& file);

}  // namespace tavrin
