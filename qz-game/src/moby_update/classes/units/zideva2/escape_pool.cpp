// The pool of level 18 (see escape_pool.hpp).
#include "qz-game/src/moby_update/classes/units/zideva2/escape_pool.hpp"

#include <bit>

#include "qz-game/src/cameras/quad/quad_corners.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"

namespace qz::game {

namespace {

namespace epv = escape_pool_pvar;
namespace eps = escape_pool_state;
using host_words::f;
using host_words::h;

// From rest the pool needs about 60 ticks of this rate to reach the top speed, 0.0666667 /
// 0.0011111.
constexpr float kPoolRate = 0.0011111112f, kPoolTop = 0.06666667f;
// One 1200th: a single pool with mesh 1 takes 1200 ticks for a full wave cycle. The phase is one
// shared word, so two such pools would run it twice as fast.
constexpr float kPoolWaveStep = 0.00083333341f;

// A word nobody has written reads as 0, and reading it does not create it.
uint32_t pool_word(const GameState& g, uint32_t address) {
    const auto it = g.console_globals.find(address);
    return it == g.console_globals.end() ? 0 : it->second;
}

// Every member of the pool's group at its height.
void pool_group_to(ServicesContext& ctx, uint64_t row) {
    // Only z is copied, so members keep their own x and y.
    const Ps2Float z = ctx.table[row].position.z;
    for (const uint64_t m : group_members(ctx, ctx.table[row].group)) ctx.table[m].position.z = z;
}

void pool_set_up(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    // pool_choose reads bit 0 of this snapshot field, so a pool remembered as raised comes up high
    // again whatever the gadget says.
    if (pool_word(ctx.game, kPoolRaisedWord) != 0) hero_snapshot_refresh(ctx).hydro_state = 1;
    // The count before this pool becomes its number: the first gets 0, the second 1. pool_choose
    // puts the count back to 0.
    const uint32_t n = pool_word(ctx.game, kPoolCountWord);
    ctx.game.console_globals[kPoolCountWord] = n + 1;
    pvar_write_u32(ctx.table, row, epv::kOrder, n);
    m.activation_distance = 255;
    m.flags |= 0x0001;
    m.spawn_mark = 0;
    m.kept_in_grid = 0;
    m.state = eps::kChoose;
}

// Runs the tick after set-up and settles the resting height from the start mode, the lowered byte
// and the gadget.
void pool_choose(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    uint32_t d = pvar_read_u32(t, row, epv::kStartMode);
    const std::vector<uint8_t>& bytes = ctx.game.level_bytes;
    // A level byte table too short to hold the byte counts as never lowered.
    if (bytes.size() > kPoolLoweredByte && at(bytes, kPoolLoweredByte) != 0) {
        // Inverts the lowest bit and drops the rest: 0 becomes 1, 1 becomes 0. The result is
        // stored because the lowering branch of pool_level_update tests the start mode again.
        d = ~d & 1u;
        pvar_write_u32(t, row, epv::kStartMode, d);
    }
    ctx.game.console_globals[kPoolCountWord] = 0;
    uint8_t gadget = hero_snapshot(ctx).hydro_state;
    // State 2 does not decide by itself; the hero's hydro_full stands in, and its lowest bit then
    // selects high or low.
    if (gadget == 2) gadget = ctx.hero.hydro_full;
    const bool high = d == 0 || (gadget & 1u) != 0;
    t[row].state = high ? eps::kHigh : eps::kLow;
    // The height is set outright, so the pool does not visibly travel to its starting level.
    t[row].position.z = pvar_read_word(t, row, high ? epv::kHigh : epv::kLow);
}

}  // namespace

// The speed lives in the block between ticks, so a pool told to turn round midway enters the new
// seek with the speed it had.
void pool_level_seek(MobyArray& table, uint64_t row, uint64_t offset) {
    float z = h(table[row].position.z);
    float speed = h(pvar_read_word(table, row, epv::kSpeed));
    seek_with_braking(h(pvar_read_word(table, row, offset)), kPoolRate, kPoolRate, kPoolTop, z, speed);
    table[row].position.z = f(z);
    pvar_write_f32(table, row, epv::kSpeed, f(speed));
}

void pool_level_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Must come before the switch, since the states and the mesh draw read fields of this block.
    pvar_ensure_len(ctx, row, epv::kBlock);
    switch (t[row].state) {
        case eps::kSetUp: pool_set_up(ctx, row); break;
        case eps::kChoose: pool_choose(ctx, row); break;
        case eps::kLow:
            // The signal is tested before scene_state is overwritten below; the other order would
            // lose it. The rise itself starts next tick, as this one still seeks the low height.
            if ((t[row].scene_state & 0x08u) != 0) {
                t[row].state = eps::kHigh;
                ctx.game.console_globals[kPoolRaisedWord] = 1;
            }
            t[row].scene_state = 2;
            // Here the group is set before the seek, so members trail the pool by one tick's
            // movement; in the high state they are set after it and match.
            pool_group_to(ctx, row);
            pool_level_seek(t, row, epv::kLow);
            break;
        case eps::kHigh:
            if ((t[row].scene_state & 0x04u) != 0) {
                ctx.game.console_globals[kPoolRaisedWord] = 0;
                t[row].state = eps::kLow;
                // A pool that later chooses with start mode 0 finds this byte, flips to 1 and
                // follows the gadget instead of starting high.
                if (pvar_read_u32(t, row, epv::kStartMode) == 0) set_level_byte(ctx, kPoolLoweredByte, 1);
            }
            pool_level_seek(t, row, epv::kHigh);
            pool_group_to(ctx, row);
            t[row].scene_state = 1;
            break;
        default: break;
    }
    const uint32_t mesh = pvar_read_u32(t, row, epv::kMesh);
    if (mesh == 1) {
        float wave = h(Ps2Float{pool_word(ctx.game, kPoolWaveWord)}) + kPoolWaveStep;
        // Subtracting keeps the overshoot, so 1.0005 goes on at 0.0005 and the texture does not
        // jump.
        if (wave > 1.0f) wave = wave - 1.0f;
        ctx.game.console_globals[kPoolWaveWord] = f(wave).bits;
    }
    // Guards the three-entry address table. The number is unsigned here, so a stored -1 is also
    // above 2 and draws nothing.
    if (mesh > 2) return;
    if (const std::optional<uint16_t> draw = unit_record_at(kEscapePoolLevel, at(kPoolMeshAddresses, mesh)))
        deferred_push(ctx.game.deferred, {deferred_kind::kBatches, 0, *draw, 0, row});
}

std::optional<FxPrim> ririz_escape_mesh_quad(const BubbleQuad& quad, const UnitMesh& mesh, float dz, float du) {
    const std::array<QuadCornerRef, 4> refs = overlay_corner_refs(quad);
    const auto positions = quad_corner_positions_raised(refs, mesh, &dz);
    if (!positions) return std::nullopt;
    const auto uvs = quad_corner_uvs_scrolled_u(refs, mesh, &du);
    if (!uvs) return std::nullopt;
    FxPrim prim;
    for (size_t k = 0; k < 4; ++k) {
        const UnitMeshPosition& p = at(*positions, k);
        const UnitMeshUv& t = at(*uvs, k);
        prim.corners[k] = {p.x, p.y, p.z};
        prim.uv[k] = {t.u, t.v};
        prim.colours[k] = kPoolMeshColour;
    }
    return prim;
}

std::vector<FxPrim> ririz_escape_mesh_items(const OverlayMesh& mesh, float dz, float du) {
    const UnitMesh corners = overlay_unit_mesh(mesh);
    std::vector<FxPrim> items;
    // The quad count is an upper bound, as quads with bad indices are skipped.
    items.reserve(mesh.quads.size());
    for (const BubbleQuad& quad : mesh.quads)
        if (std::optional<FxPrim> item = ririz_escape_mesh_quad(quad, corners, dz, du)) items.push_back(*item);
    return items;
}

std::optional<FxPrimBatch> ririz_escape_mesh_hook(const MobyArray& table, const GameState& game, uint64_t row) {
    if (row >= table.size() || table[row].pvars.size() < epv::kBlock || !game.pool_meshes) return std::nullopt;
    // Read as signed so that 0xffffffff becomes -1 and is refused before the widening cast.
    const int32_t k = std::bit_cast<int32_t>(pvar_read_u32(table, row, epv::kMesh));
    if (k < 0 || static_cast<uint64_t>(k) >= game.pool_meshes->size()) return std::nullopt;
    // The mesh is lifted relative to the low height: with low at 2 and the pool at 5, each corner
    // rises by 3.
    const float dz = h(table[row].position.z) - h(pvar_read_word(table, row, epv::kLow));
    // All the meshes scroll by this phase, though only pools with mesh 1 advance it.
    const float du = std::bit_cast<float>(ps2_global_read(game.console_globals, kPoolWaveWord));
    FxPrimBatch batch;
    batch.prims = ririz_escape_mesh_items(at(*game.pool_meshes, static_cast<uint64_t>(k)), dz, du);
    batch.texture = kPoolMeshTexture;
    batch.flag_a = 0;
    batch.flag_b = 0;
    return batch;
}

}  // namespace qz::game
