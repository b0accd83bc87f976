// The level-18 grind-rail junction switch (see rails.hpp).
#include "qz-game/src/moby_update/classes/units/zideva2/rails.hpp"

#include <array>
#include <memory>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace vrl_p = vuduza_rails_pvar;
namespace vrl_s = vuduza_rails_state;
namespace vrl_h = creature_host;

// Pairs up grind paths that meet, then steers the hero's rail catch at each pair by rewriting
// sphere radii. The set-up tick works out the pairs on a scratch list of radii, stores path
// numbers and original radii in the moby's block, and zeroes the live ones; later ticks use the
// block to decide which radius to give back. Radius changes go through vuduza_rails_write_radius,
// which alters the level's shapes and reports the path in the hero snapshot. That write may
// replace the level record, so path pointers must be fetched again after it.
constexpr float kVrlJunctionGap = 0.5f;
constexpr uint16_t kVrlRailCatch = 5;
constexpr uint8_t kVrlGrinding = 15;  // the hero's movement phase on a rail
constexpr int32_t kVrlNoPath = -1;
constexpr uint8_t kVrlMarkerRange = 64;
constexpr uint8_t kVrlMarkerFlags = 0x41;  // inactive and not animated
constexpr uint64_t kVrlMarkerSelf = 12;

const std::vector<formats::GrindPath>* vrl_paths(const ServicesContext& ctx) {
    const auto& record = ctx.game.shared_level_record;
    if (record == nullptr || record->shapes == nullptr) return nullptr;
    return &record->shapes->grind_paths;
}

// The negative test comes before the unsigned cast, so the -1 of an empty slot gives null, as does
// a number past the end. The pointer holds good only until the next radius write, which may copy
// the shapes.
const formats::GrindPath* vrl_path(const ServicesContext& ctx, int32_t p) {
    const std::vector<formats::GrindPath>* paths = vrl_paths(ctx);
    if (paths == nullptr || p < 0 || uint64_t(p) >= paths->size()) return nullptr;
    return &(*paths)[size_t(p)];
}

float vrl_radius(const formats::GrindPath& path) { return Ps2Float::from_bits(path.header[3]).to_host(); }

vrl_h::V3 vrl_xyz(const Ps2Vec& v) { return {v.x.to_host(), v.y.to_host(), v.z.to_host()}; }

// The level's grind paths for writing: the game state's record and shapes
// are copied first while anything else holds them.
formats::LevelShapes& vrl_own_shapes(GameState& game) {
    // The record goes first because its copy shares the same shapes pointer: that lifts the
    // shapes' count above 1, so the next test copies them too and the other holder keeps its
    // radii. Once both are held here alone, later calls copy nothing.
    if (game.shared_level_record.use_count() > 1)
        game.shared_level_record = std::make_shared<SharedLevelRecord>(*game.shared_level_record);
    auto& record = const_cast<SharedLevelRecord&>(*game.shared_level_record);
    if (record.shapes.use_count() > 1) record.shapes = std::make_shared<formats::LevelShapes>(*record.shapes);
    return const_cast<formats::LevelShapes&>(*record.shapes);
}

int32_t vrl_i(const MobyArray& t, uint64_t row, uint64_t at) { return vrl_h::pvar_i32(t, row, at); }
void vrl_set_i(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(t, row, at, wrapping_cast<uint32_t>(v));
}

void vrl_setup(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    t[row].activation_distance = 255;
    t[row].state = vrl_s::kRunning;
    const std::vector<formats::GrindPath>* paths = vrl_paths(ctx);
    const size_t n = paths == nullptr ? 0 : paths->size();
    std::vector<float> left(n);
    // Pairing works on this scratch list, where 0 means the path had no radius to begin with or is
    // already paired. The level stays untouched until the write loop below compares the two.
    for (size_t i = 0; i < n; ++i) left[i] = vrl_radius((*paths)[i]);

    uint32_t filled = 0;
    for (size_t j = 0; j < n; ++j) {
        if (left[j] == 0.0f) continue;
        // Path A goes in before a match is known. The count moves on only with a match, so the
        // next candidate overwrites an unmatched one.
        if (filled < vrl_p::kSlots) {
            vrl_set_i(t, row, vrl_p::kPathA + vrl_p::kSlotStride * filled, wrapping_cast<int32_t>(uint32_t(j)));
            vrl_h::set_pvar_f32(t, row, vrl_p::kRadiusA + vrl_p::kSlotStride * filled, left[j]);
        }
        const formats::PathPoints& from = (*paths)[j].points;
        if (from.empty()) continue;
        for (size_t k = 0; k < n; ++k) {
            const formats::PathPoints& to = (*paths)[k].points;
            if (to.empty() || left[k] == 0.0f) continue;
            // With path 2 starting at (10, 0, 5) and path 0 ending at (10, 0.3, 5) the gap is 0.3,
            // so the slot gets A = 2 and B = 0. A gap of exactly 0.5 is no junction. k may equal
            // j, so a path that closes on itself pairs with itself.
            if (!(vrl_h::gap3(vrl_xyz(from.front()), vrl_xyz(to.back())) < kVrlJunctionGap)) continue;
            if (filled < vrl_p::kSlots) {
                vrl_set_i(t, row, vrl_p::kPathB + vrl_p::kSlotStride * filled, wrapping_cast<int32_t>(uint32_t(k)));
                vrl_h::set_pvar_f32(t, row, vrl_p::kRadiusB + vrl_p::kSlotStride * filled, left[k]);
            }
            // Zeroing both takes them out of the search, so a path joins one junction at most,
            // even if its other end touches a third path.
            left[k] = 0.0f;
            left[j] = 0.0f;
            ++filled;
            break;
        }
    }
    // A slot without a junction names no path (left alone it would name
    // whatever the level data or a last unmatched candidate put there, and
    // take that rail's catch away for good).
    for (uint32_t s = filled; s < vrl_p::kSlots; ++s) {
        vrl_set_i(t, row, vrl_p::kPathA + vrl_p::kSlotStride * s, kVrlNoPath);
        vrl_set_i(t, row, vrl_p::kPathB + vrl_p::kSlotStride * s, kVrlNoPath);
    }
    for (size_t i = 0; i < n; ++i) {
        // Fetched anew each round: a write in an earlier round may have swapped the record,
        // leaving the pointer above on the old list.
        const std::vector<formats::GrindPath>* now = vrl_paths(ctx);
        // Unchanged paths are passed over because each write uses up a change slot in the
        // snapshot.
        if (vrl_radius((*now)[i]) != left[i])
            vuduza_rails_write_radius(ctx, wrapping_cast<int32_t>(uint32_t(i)), Ps2Float::from_host(left[i]));
    }

    for (const uint64_t at : {vrl_p::kFirstMarker, vrl_p::kSecondMarker}) {
        // A negative number, a number with no cuboid behind it and a failed spawn each skip just
        // this marker.
        const int32_t index = vrl_i(t, row, at);
        if (index < 0) continue;
        const formats::LevelShape* box =
            formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, index);
        if (box == nullptr) continue;
        const SlotSpawn s = spawn_moby(ctx, kVuduzaRailsMarkerClass);
        if (!s.taken) continue;
        MobyRecord& m = t[s.slot];
        m.activation_distance = kVrlMarkerRange;
        m.state = 0;
        pvar_write_u32(t, s.slot, kVrlMarkerSelf, wrapping_cast<uint32_t>(s.slot + 1));
        m.kept_in_grid = 0;
        m.flags = static_cast<uint16_t>(m.flags | kVrlMarkerFlags);
        m.position = {Ps2Float::from_bits(box->u32(48)), Ps2Float::from_bits(box->u32(52)),
                      Ps2Float::from_bits(box->u32(56)), Ps2Float::from_bits(box->u32(60))};
        m.rotation = {};
    }
}

void vrl_run(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    HeroSnapshot& snapshot = hero_snapshot_refresh(ctx);
    snapshot.rail_catch_request = SnapshotShortRequest{1, kVrlRailCatch};
    const HeroRecord& hero = ctx.hero;
    const float hx = hero.position.x.to_host(), hy = hero.position.y.to_host();
    // The phase alone is not enough: the path number is dereferenced below, so it must be present.
    const bool grinding = hero.state_kind == kVrlGrinding && hero.grind_path.has_value();
    for (uint32_t k = 0; k < vrl_p::kSlots; ++k) {
        const int32_t a = vrl_i(t, row, vrl_p::kPathA + vrl_p::kSlotStride * k);
        const int32_t b = vrl_i(t, row, vrl_p::kPathB + vrl_p::kSlotStride * k);
        // An empty slot's -1 widens to 4294967295, not to a huge 64-bit number, and matches no
        // path in the list.
        if (grinding && (*hero.grind_path == uint64_t(uint32_t(a)) || *hero.grind_path == uint64_t(uint32_t(b))))
            continue;
        const formats::GrindPath* pa = vrl_path(ctx, a);
        const formats::GrindPath* pb = vrl_path(ctx, b);
        if (pa == nullptr || pa->points.empty() || pb == nullptr || pb->points.empty()) continue;
        const vrl_h::V3 h{hx, hy, 0.0f};
        // Both distances run to path starts, and A starts where B ends: a hero near the junction
        // favours A, one back near B's start favours B.
        const float da = vrl_h::flat_gap(h, vrl_xyz(pa->points.front()));
        const float db = vrl_h::flat_gap(h, vrl_xyz(pb->points.front()));
        // The radii come from the block because the live ones may have been set to 0 on an earlier
        // tick.
        const Ps2Float ra = pvar_read_word(t, row, vrl_p::kRadiusA + vrl_p::kSlotStride * k);
        const Ps2Float rb = pvar_read_word(t, row, vrl_p::kRadiusB + vrl_p::kSlotStride * k);
        // With da = 12 and db = 9 path A gets 0 and B gets rb; a tie also goes to B. If both name
        // the same path the distances tie, and the second write puts its radius back, so the order
        // matters.
        if (db <= da) {
            vuduza_rails_write_radius(ctx, a, Ps2Float{});
            vuduza_rails_write_radius(ctx, b, rb);
        } else {
            vuduza_rails_write_radius(ctx, a, ra);
            vuduza_rails_write_radius(ctx, b, Ps2Float{});
        }
    }
}

}  // namespace

void vuduza_rails_write_radius(ServicesContext& ctx, int32_t p, Ps2Float v) {
    // This must come first, since vrl_own_shapes dereferences the record and its shapes.
    if (vrl_path(ctx, p) == nullptr) return;
    formats::LevelShapes& shapes = vrl_own_shapes(ctx.game);
    at(shapes.grind_paths, uint64_t(p)).header[3] = v.bits;
    HeroSnapshot& snapshot = hero_snapshot_refresh(ctx);
    for (SnapshotPathChange& slot : snapshot.path_changes) {
        // A path written twice in a tick takes two slots, in the order of the writes.
        if (slot.used != 0) continue;
        slot = SnapshotPathChange{1, narrow<uint16_t>(p), v};
        return;
    }
}

void vuduza_rails_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Both handlers use offsets up to the end of the block, so it is grown before the state is
    // looked at.
    if (t[row].pvars.size() < vrl_p::kBlock) pvar_extend(t, row, vrl_p::kBlock);
    switch (t[row].state) {
        case vrl_s::kSetup: vrl_setup(ctx, row); break;
        case vrl_s::kRunning: vrl_run(ctx, row); break;
        default: break;
    }
}

}  // namespace qz::game
