// The level's effect meshes that only its program holds. The nanotech glow
// and ship glass tables are found by scanning the machine code of a known
// routine of each level for the data addresses it forms; the other meshes
// come from their readers. Built once per level load; every part is
// independent: one that cannot be read is left out with one line on
// standard error, and the level still loads.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/src/result.hpp"
#include "qz-formats/src/containers/overlay.hpp"
#include "qz-game/src/effects/overlay_meshes.hpp"
#include "qz-game/src/particles/level_fx_meshes.hpp"
#include "qz-engine/src/moby_render/ship_glass.hpp"

namespace qz::engine {

using formats::Ps2Float;

// The nanotech glow about a moby: its strip, its glow quads and its
// refraction quads, with their textures and constants.
struct NanotechGlowTables {
    std::vector<std::array<Ps2Float, 3>> strip_vertices;  // 290
    std::vector<std::array<Ps2Float, 2>> strip_uvs;       // 290
    std::vector<uint32_t> strip_colours;                  // 290
    std::vector<std::array<Ps2Float, 3>> glow_vertices;   // as many as the glow quads use
    std::array<formats::OverlayQuad, 32> glow_quads{};
    std::vector<std::array<Ps2Float, 3>> second_vertices;  // as many as the second quads use
    std::array<formats::OverlayQuad, 4> second_quads{};
    uint32_t strip_texture = 0;
    Ps2Float glow_scale;
    Ps2Float glow_scale_factor;  // extra scale of corners 2 and 3 of every glow quad
    uint32_t glow_colour = 0;    // low 24 bits
    int32_t glow_alpha_offset = 0;
    Ps2Float glow_range;
    uint32_t second_texture = 0;
    Ps2Float refraction_value;
    std::array<Ps2Float, 3> offset{};
    uint8_t strip_mode = 0;  // 0: blended strip, 1: additive
    friend bool operator==(const NanotechGlowTables&, const NanotechGlowTables&) = default;
};

// The glass meshes of the ships of classes 530 to 533 (index = class - 530).
inline constexpr uint32_t kShipGlassFirstClass = 530;
inline constexpr size_t kShipGlassClasses = 4;
using FxMeshList = ShipGlass;

// A mesh set that a level shares among its effect draws (the pools of level
// 18, the glass of level 6), as its reader gave it.
using FxSharedMeshSet = std::vector<game::OverlayMesh>;
using SharedFxMeshSet = game::OverlayMeshList;

// The readers of the pool and glass mesh sets.
class LevelFxMeshReaders {
public:
    virtual ~LevelFxMeshReaders() = default;
    virtual SharedFxMeshSet pool_meshes(const formats::EeImage& image, uint32_t level) const = 0;
    virtual SharedFxMeshSet glass_meshes(const formats::EeImage& image, uint32_t level) const = 0;
};
// The game's readers of the level program image.
class LevelFxMeshReadersOverlay final : public LevelFxMeshReaders {
public:
    SharedFxMeshSet pool_meshes(const formats::EeImage& image, uint32_t level) const override {
        return game::read_pool_meshes(image, level);
    }
    SharedFxMeshSet glass_meshes(const formats::EeImage& image, uint32_t level) const override {
        return game::read_glass_meshes(image, level);
    }
};

struct LevelFxMeshes {
    std::optional<NanotechGlowTables> nanotech_glow;
    std::optional<std::vector<std::optional<FxMeshList>>> ship_glass;  // four entries
    SharedFxMeshSet pool_meshes;   // null: none
    SharedFxMeshSet glass_meshes;  // null: none
    std::optional<game::BubbleMesh> bubble_mesh;
    std::optional<game::WaterStrips> water_strips;
};

// Where a message line goes (standard error in the program).
using FxLog = std::function<void(const std::string& line)>;
void fx_log_to_stderr(const std::string& line);

// The scans on their own, for the loader and its tests: the tables, or the
// error text that follows "fx: nanotech glow tables: " / "fx: ship glass
// tables: ". None for a level past 18.
template <class T>
using FxScan = std::optional<Result<T, std::string>>;
FxScan<NanotechGlowTables> scan_nanotech_glow(const formats::EeImage& image, uint32_t level);
// The six table addresses of the ship glass (point counts, quad counts,
// points, second points, quads, words).
FxScan<ShipGlassTables> scan_ship_glass_tables(const formats::EeImage& image, uint32_t level);

LevelFxMeshes build_fx_meshes(const formats::EeImage& image, uint32_t level, const LevelFxMeshReaders& readers,
                              const FxLog& log);
LevelFxMeshes build_fx_meshes(const formats::EeImage& image, uint32_t level);

}  // namespace qz::engine
