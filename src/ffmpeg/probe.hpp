#pragma once
// Measuring one video file with ffprobe.
//
// probe(path) runs `ffprobe -v error -print_format json -show_format -show_streams
// {path}` and builds a Source from its report: the first stream whose codec_type is
// "video" gives the size (its width times the sample aspect ratio where pixels are not
// square, then swapped when the stream carries a rotation of 90 or 270 degrees, so
// footage counts in the shape it is shown in) and the frame
// rate; the container's duration, or else the video stream's, gives the duration; any
// audio stream, wherever it is listed, gives has_audio. Missing measurements are not
// errors: size 0x0, duration 0, rate 30; nor are ones that no file has (an edge below
// zero or past MAX_EDGE is 0, a duration below zero is 0).
//
// Failures, each a complete message for the user:
//   RenderFailed "{name}: not readable as video\n{ffprobe's error text}"   (ffprobe failed)
//   RenderFailed "{name}: not readable as video\n{path}: not a regular file"
//                                     (a named pipe, socket or character device: never
//                                     handed to ffprobe, which could wait on it for ever)
//   RenderFailed "{name}: contains no video stream"
//   FFmpegMissing                                   (no ffprobe given and none found)
//   StartError, or a runtime_error naming the file   (ffprobe could not be started, or
//                                                     its report could not be read)
// {name} is the last component of the path. probe keeps no state; calls may run at
// the same time.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "media/source.hpp"

namespace tavrin {

// `ffprobe` is the program's path; when absent it is found with find_binaries.
Source probe(const std::filesystem::path& path, const std::optional<std::string>& ffprobe = std::nullopt);

// The Source that ffprobe's JSON report `report` tells of the file at `path`: probe's
// reading of the report, with its failures (RenderFailed for no video stream, a
// runtime_error naming the file for a report that cannot be read).
Source _source_of_report(std::string_view report, const std::filesystem::path& path);

namespace detail {
// The argument list probe runs.
std::vector<std::string> probe_args(const std::filesystem::path& path, const std::string& ffprobe);
}  // namespace detail

// The rotation of one video stream record in whole degrees, 0..359: the first
// "rotation" of its "side_data_list", else its "rotate" tag, else 0; truncated toward
// zero, made positive, modulo 360 (-90 -> 90, 450 -> 90, -89.9 -> 89).
int _rotation(const nlohmann::json& video);

// The clockwise quarter turn that shows one video stream record upright, as FFmpeg's
// programs turn it when they read the file: the display matrix's "rotation" of its
// "side_data_list" is counterclockwise (-90 for a phone held upright: 90), the older
// "rotate" tag clockwise; 0, 90, 180 or 270, and 0 for any other angle.
int _turn(const nlohmann::json& video);

// The frame rate of one video stream record: "avg_frame_rate", else "r_frame_rate",
// each "num/den" with a quotient above 0 and at most 1000 (a time-base rate such as
// 90000/1 is no frame rate); else 30.0.
double _fps(const nlohmann::json& video);

}  // namespace tavrin
