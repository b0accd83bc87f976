/*
 * Reads, parses and shares the overlay of a level in three layers, each built on the one before:
 * by value, behind a shared pointer, and kept per level in a cache.
 */
#include "qz-engine/src/level/level_overlay.hpp"

#include "qz-engine/src/data/data_files.hpp"

namespace qz::engine {

std::optional<formats::LoadedOverlay> load_overlay_bin(const std::filesystem::path& data_root, uint32_t level) {
    auto bytes = read_level_file(data_root, level, "overlay.bin");
    if (!bytes.ok()) return std::nullopt;
    auto overlay = formats::load_level_overlay(*bytes);
    if (!overlay.ok()) return std::nullopt;
    return std::move(overlay).value();
}

SharedLevelOverlay load_level_overlay_file(const std::filesystem::path& data_root, uint32_t level) {
    auto overlay = load_overlay_bin(data_root, level);
    if (!overlay) return nullptr;
    return std::make_shared<const formats::LoadedOverlay>(std::move(*overlay));
}

SharedLevelOverlay level_overlay_cached(LevelOverlayCache& cache, uint32_t level) {
    auto it = cache.overlays_.find(level);
    if (it == cache.overlays_.end())
        it = cache.overlays_.emplace(level, load_level_overlay_file(cache.data_root_, level)).first;
    // Copies the shared pointer, so the caller's overlay stays alive even after the cache is
    // destroyed.
    return it->second;
}

}  // namespace qz::engine
