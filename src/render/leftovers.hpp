#pragma once
// What a killed render leaves behind, and its removal at the next start.
//
// A render that ends in any ordinary way removes its partial montage and its temporary
// folder; one that is killed (End task, a crash, the out-of-memory killer) cannot. Its
// leftovers are found again by their exact names and by their age, so that nothing of
// anyone else's is touched, nor anything of a tavrin that is rendering right now.

#include <chrono>
#include <filesystem>
#include <string_view>

namespace tavrin {

// How long a leftover has not been modified before it is removed. A running render's
// partial montage is written by ffmpeg all along (every few seconds at the most), and
// its temporary folder lives as long as the render; no render of a montage runs for a
// day, while a day still lets the next day's start clear what a killed render left.
inline constexpr std::chrono::hours LEFTOVER_AGE{24};

// Whether `name` is the name of a partial montage: ".{output's name}.{8 random
// letters}.partial" (render/render.cpp).
bool is_partial_name(std::string_view name);

// Whether `name` is the name of one of our temporary folders: "tavrin-" or
// "tavrin-stills-" and the random letters (base/temp_folder.hpp).
bool is_temp_folder_name(std::string_view name);

// Removes our temporary folders in `base` that have not been modified (nor anything
// directly in them) for LEFTOVER_AGE. Never fails: what cannot be removed stays.
void remove_stale_temp_folders(const std::filesystem::path& base) noexcept;
// The same in the system's temporary folder.
void remove_stale_temp_folders() noexcept;

// Removes the partial montages in `folder` that have not been modified for
// LEFTOVER_AGE. Never fails: what cannot be removed stays.
void remove_stale_partials(const std::filesystem::path& folder) noexcept;

}  // namespace tavrin
