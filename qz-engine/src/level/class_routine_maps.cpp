/*
 * Builds the class-routine maps of a level on first request and afterwards answers from a cache. A
 * build loads level overlays on demand through a small store that lives only as long as that
 * build, while the maps stay in the caller's cache or in the process-wide one.
 */
#include "qz-engine/src/level/class_routine_maps.hpp"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-formats/src/containers/overlay.hpp"

namespace qz::engine {

namespace {

// The level overlays of one build of the maps, each read at most once.
class ClassRoutineOverlays {
public:
    explicit ClassRoutineOverlays(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}

    const formats::LoadedOverlay* get(uint32_t level) {
        auto it = images_.find(level);
        // A failed read is stored as a null pointer, so an unreadable overlay is not tried again
        // during the build.
        if (it == images_.end()) it = images_.emplace(level, read(level)).first;
        return it->second.get();
    }

private:
    std::unique_ptr<formats::LoadedOverlay> read(uint32_t level) const {
        auto bytes = read_level_file(data_dir_, level, "overlay.bin");
        if (!bytes.ok()) return nullptr;
        auto loaded = formats::load_level_overlay(*bytes);
        if (!loaded.ok()) return nullptr;
        return std::make_unique<formats::LoadedOverlay>(std::move(*loaded));
    }

    std::filesystem::path data_dir_;
    std::map<uint32_t, std::unique_ptr<formats::LoadedOverlay>> images_;
};

}  // namespace

const game::RegistryMaps& class_routine_maps_in(game::RegistryMapsCache& cache, const std::filesystem::path& data_dir,
                                                uint32_t level, const std::function<void(const std::string&)>& notice) {
    const uint32_t slot = level > 19 ? 19 : level;
    // Checked before the overlay store is made, so a hit reads no file. Levels 19 and 25 both look
    // in slot 19.
    if (const std::optional<game::RegistryMaps>& built = cache.sets[slot]) return *built;
    ClassRoutineOverlays overlays(data_dir);
    return game::registry_maps_for_level(
        cache, level, overlays.get(level), [&overlays](uint32_t l) { return overlays.get(l); }, notice);
}

const game::RegistryMaps& level_class_routine_maps(uint32_t level) {
    static std::mutex mutex;
    static game::RegistryMapsCache cache;
    // Held through the whole build, so two threads asking at once cannot both fill the shared
    // cache.
    std::lock_guard lock(mutex);
    return class_routine_maps_in(cache, data_root(), level, [](const std::string& line) {
        // Flushing standard output first keeps the notice after the lines already printed there.
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", line.c_str());
    });
}

}  // namespace qz::engine
