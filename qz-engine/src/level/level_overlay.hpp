// A level's overlay (levels/<NN>/overlay.bin) for the code that needs the
// overlays of other levels than the one in play: read and loaded once, owned
// or shared, and a cache of them for one load step that reads each level's
// file at most once. An overlay that cannot be read or parsed is absent; the
// callers decide what that means, so nothing here prints.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "qz-formats/src/containers/overlay.hpp"

namespace qz::engine {

using SharedLevelOverlay = std::shared_ptr<const formats::LoadedOverlay>;

// The level's overlay, or absent on any read or parse error.
std::optional<formats::LoadedOverlay> load_overlay_bin(const std::filesystem::path& data_root, uint32_t level);
// The same, shared (null when absent): what once-per-process tables start from.
SharedLevelOverlay load_level_overlay_file(const std::filesystem::path& data_root, uint32_t level);

// The overlays one load step has asked for, by level; an entry that holds
// null records that the level's overlay failed, so it is not tried again.
class LevelOverlayCache {
public:
    explicit LevelOverlayCache(std::filesystem::path data_root) : data_root_(std::move(data_root)) {}
    const std::filesystem::path& data_root() const { return data_root_; }
    // How many levels were looked up in the folder (the entries, absent ones too).
    size_t levels_read() const { return overlays_.size(); }

private:
    friend SharedLevelOverlay level_overlay_cached(LevelOverlayCache& cache, uint32_t level);
    std::filesystem::path data_root_;
    std::map<uint32_t, SharedLevelOverlay> overlays_;
};

// The cached overlay of the level (a new reference; null when absent),
// reading and loading the level's file on its first request.
SharedLevelOverlay level_overlay_cached(LevelOverlayCache& cache, uint32_t level);

}  // namespace qz::engine
