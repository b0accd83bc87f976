// The overlay cache over any bytes as a level's overlay.bin: never a fault;
// an overlay that loads is answered, the same one for a second request, and
// a damaged one is absent both times.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "qz-engine/src/level/level_overlay.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path root = [] {
        const fs::path r = fs::temp_directory_path() / ("quelm-overlay-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(r / "levels" / "01");
        return r;
    }();
    {
        std::ofstream out(root / "levels" / "01" / "overlay.bin", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    qz::engine::LevelOverlayCache cache(root);
    const auto first = qz::engine::level_overlay_cached(cache, 1);
    const auto second = qz::engine::level_overlay_cached(cache, 1);
    if (first != second) std::abort();
    if (qz::engine::level_overlay_cached(cache, 2) != nullptr) std::abort();  // no such level
    if (cache.levels_read() != 2) std::abort();
    // The loaded form agrees with a direct parse of the same bytes.
    const auto direct = qz::formats::load_level_overlay(qz::formats::Bytes(data, size));
    if (direct.ok() != (first != nullptr)) std::abort();
    if (first && first->overlay.sections != direct->overlay.sections) std::abort();
    if (first && first->entries != direct->entries) std::abort();
    return 0;
}
