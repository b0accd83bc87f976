// The wave-mesh draw over any strips and any words: it never stops, it
// answers for every (level, address) of an entry whose strips are there
// (nothing otherwise), and gives one item for each pair of points of each
// strip in each of its two layers, all in the pool's colour.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/wave_mesh.hpp"
#include "qz-game/src/particles/level_fx_meshes.hpp"
#include "qz-game/src/particles/wave_mesh_params.hpp"

namespace {

struct WaveFuzzBytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w |= uint32_t{byte()} << (8 * i);
        return w;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qz::game;
    using qz::formats::Ps2Float;
    WaveFuzzBytes in{data, size};
    const uint8_t pick = in.byte();
    const size_t entry = pick % 8;
    const qz::game::WaveMeshParams& params = wave_mesh_params[entry];
    const bool own_pair = (pick & 0x10) == 0;
    const uint32_t level = own_pair ? params.level : in.byte() % 20;
    const uint32_t address = own_pair ? ((pick & 0x20) ? params.update_address : params.draw_address) : in.word();

    auto strips = std::make_shared<WaterStrips>();
    size_t pairs = 0;
    const size_t count = in.byte() % 5;
    for (size_t s = 0; s < count; ++s) {
        LevelWaterStrip strip;
        const size_t points = in.byte() % 24, uvs = (in.byte() & 1) ? points : in.byte() % 24;
        for (size_t i = 0; i < points; ++i)
            strip.points.push_back({Ps2Float{in.word()}, Ps2Float{in.word()}, Ps2Float{in.word()}});
        for (size_t i = 0; i < uvs; ++i) strip.uvs.push_back({Ps2Float{in.word()}, Ps2Float{in.word()}});
        const size_t n = points < uvs ? points : uvs;
        pairs += n >= 3 ? (n - 1) / 2 : 0;
        strips->groups[entry].push_back(std::move(strip));
    }

    MobyArray table;
    table.records.resize(2);
    MobyRecord& m = table.records[1];
    m.pvars.resize(in.byte() % 24);
    for (uint8_t& b : m.pvars) b = in.byte();
    m.position = {Ps2Float{in.word()}, Ps2Float{in.word()}, Ps2Float{in.word()}, Ps2Float{0x3F800000u}};
    m.colour = {in.byte(), in.byte(), in.byte(), in.byte()};
    GameState game;
    if ((pick & 0x40) == 0) game.water_strips = strips;
    const uint64_t row = (pick & 0x80) ? 1 + in.byte() % 3 : 1;

    const FxBatch drawn = wave_mesh_draw(table, game, level, address, row);
    const bool answers = wave_mesh_record_of(level, address) == static_cast<uint32_t>(entry) && row < table.size() &&
                         m.pvars.size() >= 16 && game.water_strips && count > 0;
    // Another entry's pair finds no strips of its own here.
    if (drawn.has_value() != answers) std::abort();
    if (!drawn) return 0;
    if (drawn->prims.size() != 2 * pairs || drawn->texture != kWaveMeshTexture) std::abort();
    const uint32_t colour = uint32_t{m.colour[0]} | uint32_t{m.colour[1]} << 8 | uint32_t{m.colour[2]} << 16 |
                            0x40000000u;
    for (const FxPrim& p : drawn->prims)
        for (uint32_t c : p.colours)
            if (c != colour) std::abort();
    return 0;
}
