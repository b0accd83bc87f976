// The seas, liquid grids, lava, pools, reflections and glass of the levels:
// moby classes whose routines carry their own data tables in the level
// program. Each kind names a reference level and the address of its routine
// there; a kind whose routine is found exactly once in the loaded program
// has its data read through the code match, into one record for the sea
// renderer and the sea update.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qz-formats/src/containers/code_match.hpp"
#include "qz-formats/src/world/liquid.hpp"
#include "qz-formats/src/world/liquid_tables.hpp"

namespace qz::game {

using formats::Ps2Float;

// ---- The kinds ---------------------------------------------------------------------

// A liquid grid: its state record, the texture scale of its blocks (read by
// the sea renderer only), and the flags (byte 0 the style, byte 1 the level
// mode, byte 2 the queue selector).
struct SeaGridPayload {
    uint32_t state_record = 0;
    float texture_scale = 0.0f;
    uint32_t flags = 0;
};

// A strip mesh of a strip table with its state packet.
struct SeaStripsPayload {
    std::optional<uint64_t> cuboid_offset;  // the private-variable offset of a cuboid index
    uint64_t count = 0;
    uint32_t table = 0;
    std::array<uint16_t, 2> textures{};
    uint32_t packet = 0;
};

struct SeaGlassDescriptor {
    uint64_t count = 0;
    uint32_t routine = 0;
    uint32_t second = 0;
    std::array<uint32_t, 4> strips{};
    float parameter = 0.0f;
    uint16_t texture = 0;
    uint8_t fixed_alpha = 0;
    bool bounds = false;
    uint32_t start_flag = 0;
};

struct SeaStripSet {
    std::array<uint32_t, 4> tables{};  // pairs, positions, colours, counts
    uint64_t count = 0;
};

struct SeaPoolDescriptor {
    std::optional<uint32_t> address_a;
    uint32_t flag_b = 0, address_b = 0;
    uint32_t flag_c = 0, address_c = 0;
    std::array<SeaStripSet, 3> sets{};
    std::array<std::array<float, 4>, 3> colours{};  // red, green, blue, alpha scale
    std::array<uint16_t, 4> values{};
    uint32_t height_window = 0;
    uint8_t volume_mode = 0;  // the sea renderer's: 1 draws the overlay only from inside its cuboids
    float lower = 0.0f, upper = 0.0f;
    uint32_t routine = 0, second = 0;
    uint32_t address_d = 0, address_e = 0, address_f = 0, address_g = 0;
    float full_alpha = 0.0f, visible = 0.0f, fade = 0.0f;
};

// Variants 0 (grid), 1 (ocean), 2 (Rerer liquid), 3 (Vazera liquids),
// 4 (strips), 5 (env overlay), 6 (pool overlay), 7 (reflection and glass).
// The draw kind picks the sea renderer's builder: 2 a liquid grid, 3 the
// ocean, 4 a pool, 5 a set of grids, 7 the env overlay, 8 a pool overlay,
// 9 reflections and glass; the strips have 1 and 0 (drawn as strip groups).
struct SeaKind {
    uint8_t variant = 0;
    uint8_t draw_kind = 0;
    std::string_view name;
    std::vector<uint16_t> classes;
    uint32_t level = 0;
    uint32_t routine = 0;
    std::variant<std::monostate, SeaGridPayload, SeaStripsPayload, SeaPoolDescriptor, SeaGlassDescriptor> payload;
};

// The 27 kinds; the row is the table parameter of update kind 77.
const std::vector<SeaKind>& sea_kinds();

// ---- The records -------------------------------------------------------------------

struct SeaLayer {
    uint32_t mode = 0;
    Ps2Float parameter_1{}, parameter_2{};
    uint16_t a = 0;
    uint16_t texture = 0;
    uint16_t b = 0;
    uint8_t fixed_alpha = 0;
    friend bool operator==(const SeaLayer&, const SeaLayer&) = default;
};

// A strip of a mesh: its parts, and the bounds of a glass strip (over the
// points of its first part).
struct SeaStrip {
    formats::LiquidMesh mesh;
    bool has_bounds = false;
    std::array<float, 3> centre{};
    float radius = 0.0f;
};

struct StripMesh {
    std::vector<SeaStrip> strips;
    std::vector<SeaLayer> layers;
    uint32_t shading = 0;  // 0, 1 or 2
    uint32_t colour = 0;   // bytes r, g, b, a from the low byte up; shading 0 only
    Ps2Float texture_scale{};
    uint8_t byte = 0;
};

struct SeaGrid {
    formats::LiquidGrid state;
    formats::LiquidGridTables tables;
    std::vector<StripMesh> lava;  // none or two
};

struct SeaOcean {
    std::array<uint32_t, 6> words{};  // the four phase rates, then the two wave scales
};

struct SeaRererLiquid {
    std::vector<formats::LiquidStrip> set_a, set_b;
    std::array<Ps2Float, 6> values{};
    uint8_t byte = 0;
};

struct SeaVazeraLiquids {
    std::vector<std::pair<formats::LiquidGrid, uint64_t>> records;
    std::array<Ps2Float, 3> values{Ps2Float{0x00000000u}, Ps2Float::from_host(260080.0f), Ps2Float::from_host(255.0f)};
    uint32_t zero = 0;
    formats::LiquidGridTables tables;
    std::array<uint8_t, 4> bytes{40, 0, 64, 30};
    uint16_t half = 0x0f0f;
    std::array<uint8_t, 2> last{25, 128};
};

struct SeaPoolOverlay {
    std::array<std::vector<formats::LiquidStrip>, 3> sets;
    std::array<Ps2Float, 4> sphere{};                   // centre x, y, z and radius
    std::array<std::array<Ps2Float, 2>, 6> pairs{};     // E0, E1, E2, F0, F1, G0
    bool flag = false;
    uint8_t byte = 0;
    uint16_t half = 0;  // the low byte of C's word over the low byte of B's
};

struct SeaRecord {
    uint32_t kind = 0;  // 0 to 5, the index of the payload
    std::variant<SeaGrid, SeaOcean, SeaRererLiquid, SeaVazeraLiquids, StripMesh, SeaPoolOverlay> payload;
    uint64_t kind_index = 0;  // the row of sea_kinds()
};

// The code match between a level's reference program and the loaded one,
// made once per level and kept by the caller for the whole build (its lazily
// built translation tables are reused); null when that level's program is
// not at hand.
using LevelCodeMatch = std::function<formats::CodeMatch*(uint32_t level)>;
// Where the lines of the build go ("sea: ..."), one call a line.
using WaterLog = std::function<void(const std::string& line)>;

// One record for each kind whose routine is on the level, in table order. A
// kind that cannot be read is reported to the log and left out.
std::vector<SeaRecord> sea_records_build(const formats::EeImage& image, const formats::LoadedOverlay& loaded,
                                         const LevelCodeMatch& level_code_match, const WaterLog& log);

}  // namespace qz::game
