/*
 * Answers which overlay probe flags apply to the run by comparing the start level's overlay with
 * those of other levels. overlay_probe_flags fixes the start level on its first call and asks its
 * slot, which runs overlay_probe_compute once and returns the stored flags from then on. The
 * overlay images live only as long as that computation.
 */
#include "qz-engine/src/level/overlay_probe_flags.hpp"

#include <map>
#include <memory>
#include <optional>

#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/level/start_level.hpp"
#include "qz-formats/src/containers/overlay.hpp"

namespace qz::engine {
namespace {

std::optional<formats::LoadedOverlay> read_overlay(const std::filesystem::path& data_dir, uint32_t level) {
    auto bytes = read_level_file(data_dir, level, "overlay.bin");
    if (!bytes.ok()) return std::nullopt;
    auto loaded = formats::load_level_overlay(*bytes);
    if (!loaded.ok()) return std::nullopt;
    return std::move(*loaded);
}

}  // namespace

game::OverlayProbeFlags overlay_probe_compute(const std::filesystem::path& data_dir, uint32_t start_level) {
    // The images read so far, by level; each level is read at most once.
    std::map<uint32_t, std::unique_ptr<formats::LoadedOverlay>> images;
    const auto image = [&](uint32_t level) -> const formats::LoadedOverlay* {
        auto it = images.find(level);
        if (it == images.end()) {
            std::optional<formats::LoadedOverlay> read = read_overlay(data_dir, level);
            // A failed read is stored as a null pointer, so it is not tried again and the probe
            // gets null for that level each time.
            it = images.emplace(level, read ? std::make_unique<formats::LoadedOverlay>(std::move(*read)) : nullptr).first;
        }
        return it->second.get();
    };
    const formats::LoadedOverlay* current = image(start_level);
    if (current == nullptr || image(1) == nullptr) return game::kOverlayProbeAllSet;
    return game::overlay_probe(*current, image);
}

game::OverlayProbeFlags OverlayProbeSlots::get(uint32_t start_level,
                                               const std::function<game::OverlayProbeFlags()>& compute) {
    // Level 18 gets slot 18, while 19 and 25 both get slot 19 and so share whichever result is
    // computed first.
    const uint32_t slot = start_level < kOverlayProbeSlots - 1 ? start_level : kOverlayProbeSlots - 1;
    // If `compute` throws, the once flag stays unset and the next caller tries again.
    std::call_once(once_[slot], [&] { flags_[slot] = compute(); });
    return flags_[slot];
}

game::OverlayProbeFlags overlay_probe_flags() {
    static OverlayProbeSlots slots;
    // The start level as the first call found it: travel later changes the
    // current level, not the probe's slot.
    static const uint32_t start_level = start_level_from_env();
    return slots.get(start_level, [] { return overlay_probe_compute(data_root(), start_level); });
}

}  // namespace qz::engine
