// The pool's mesh draw over any mesh set, block, mesh number, heights and
// wave word: it never stops; it answers a batch exactly when the row, the
// block, the set and the number allow one, then one quad per quad whose
// corners all lie inside both lists, in the mesh's order, each of the one
// grey colour, with x, y and v as stored.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/escape_pool.hpp"

namespace {

// Turns the input into values in reading order. Past the end each byte reads as 0, so even an
// empty input decodes to a complete case.
struct PoolMeshFuzzBytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t word() {
        uint32_t w = 0;
        // Lowest byte first: 01 02 00 00 reads as 0x0201, or 513.
        for (int i = 0; i < 4; ++i) w |= uint32_t{byte()} << (8 * i);
        return w;
    }
    float f32() { return std::bit_cast<float>(word()); }
};

// Comparing bits tells -0 from +0, which == would not; two NaNs count as equal whatever their
// payloads.
bool pool_fuzz_same(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) || (a != a && b != b); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qz::game;
    PoolMeshFuzzBytes in{data, size};
    const uint8_t shape = in.byte();
    GameState game;
    std::shared_ptr<std::vector<OverlayMesh>> set;
    // The top bit leaves the set null; otherwise there are 0 to 4 meshes, so a null set and an
    // empty one are both reached.
    if ((shape & 0x80) == 0) {
        set = std::make_shared<std::vector<OverlayMesh>>(shape % 5);
        for (OverlayMesh& m : *set) {
            const uint32_t positions = in.byte() % 20, uvs = in.byte() % 20, quads = in.byte() % 20;
            // Braced initialisers are evaluated left to right, which fixes which input bytes
            // become x, y and z.
            for (uint32_t i = 0; i < positions; ++i) m.positions.push_back({in.f32(), in.f32(), in.f32()});
            for (uint32_t i = 0; i < uvs; ++i) m.uvs.push_back({in.f32(), in.f32()});
            for (uint32_t i = 0; i < quads; ++i) {
                BubbleQuad q{};
                // Indexes reach 23 while a list holds at most 19 entries, so corners can point
                // past either list.
                for (auto& c : q) c = {uint16_t(in.byte() % 24), uint16_t(in.byte() % 24)};
                m.quads.push_back(q);
            }
        }
        game.pool_meshes = set;
    }
    if (shape & 0x40) game.console_globals[kPoolWaveWord] = in.word();
    MobyArray table;
    table.records.resize(1 + in.byte() % 4);
    // The table has 1 to 4 rows and this runs from 0 to 5, so it can lie past the end.
    const uint64_t row = in.byte() % 6;
    const size_t block = in.byte() % 40;
    // The remainder keeps the sign of the word, giving -6 to 6: -8 becomes -1, a negative mesh
    // number.
    const int32_t mesh = std::bit_cast<int32_t>(in.word()) % 7;
    const float z = in.f32(), base = in.f32();
    if (row < table.size()) {
        table[row].position.z = Ps2Float::from_host(z);
        table[row].pvars.assign(block, 0);
        // A shorter block is left as zeros, since the fields would not fit and no batch is
        // expected for it.
        if (block >= escape_pool_pvar::kBlock) {
            pvar_write_f32(table, row, escape_pool_pvar::kLow, Ps2Float::from_host(base));
            pvar_write_u32(table, row, escape_pool_pvar::kMesh, std::bit_cast<uint32_t>(mesh));
        }
    }
    const auto batch = ririz_escape_mesh_hook(table, game, row);
    // The order matters: set is tested before set->size(), and the sign of mesh before the cast to
    // an unsigned type.
    const bool allowed = row < table.size() && block >= escape_pool_pvar::kBlock && set && mesh >= 0 &&
                         static_cast<size_t>(mesh) < set->size();
    if (batch.has_value() != allowed) std::abort();
    if (!batch) return 0;
    if (batch->texture != kPoolMeshTexture || batch->flag_a != 0 || batch->flag_b != 0) std::abort();
    const OverlayMesh& m = (*set)[static_cast<size_t>(mesh)];
    // Moves on only for good quads: with quads good, bad, good, prims 0 and 1 are checked against
    // quads 0 and 2.
    size_t next = 0;
    for (const BubbleQuad& q : m.quads) {
        bool good = true;
        for (const BubbleCorner& c : q) good = good && c.position < m.positions.size() && c.texture < m.uvs.size();
        if (!good) continue;
        if (next >= batch->prims.size()) std::abort();
        const FxPrim& p = batch->prims[next++];
        for (size_t k = 0; k < 4; ++k) {
            if (p.colours[k] != kPoolMeshColour) std::abort();
            // z and u are not compared, because the lift and the slide change them.
            if (!pool_fuzz_same(p.corners[k][0], m.positions[q[k].position][0]) ||
                !pool_fuzz_same(p.corners[k][1], m.positions[q[k].position][1]) ||
                !pool_fuzz_same(p.uv[k][1], m.uvs[q[k].texture][1]))
                std::abort();
        }
    }
    // The loop catches a missing prim; this catches a surplus one, such as a bad quad drawn at the
    // end.
    if (next != batch->prims.size()) std::abort();
    return 0;
}
