// The mine drone: its waiting, flight, mine, exhaust and wreck (see
// mine_drone.hpp).
#include "qz-game/src/moby_update/classes/units/vazida/mine_drone.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/mine.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

namespace vmd_p = vazida_mine_drone_pvar;
namespace vmd_s = vazida_mine_drone_state;
namespace vmd_o = vazida_mine_drone_option;
namespace vmd_h = creature_host;

constexpr uint32_t kDroneLiveHits = 0x00210000u;
constexpr uint32_t kDroneLevel = 16;
constexpr float kDroneLevelSpeed = 20.0f;
constexpr float kDroneSpeed = 25.0f;
constexpr float kDroneFrame = 0.016666668f;
// An absolute height: a wreck that sinks below it without landing is simply removed.
constexpr float kDroneWreckFloor = 5.0f;
constexpr uint16_t kDroneHiddenFlags = 0x41;
// The exhaust's colours: orange and white, alpha 127.
constexpr uint32_t kDroneOrange = 0x7F204080u;
constexpr uint32_t kDroneWhite = 0x7FFFFFFFu;
// Used index by index with the spins below and with the doubling life in the exhaust loop, so all
// three must keep the same length and order.
constexpr std::array<float, 3> kDroneWhiteSizes{80000.0f, 60000.0f, 40000.0f};
constexpr std::array<int32_t, 3> kDroneWhiteSpins{16, -16, 16};

int32_t vmd_i(const MobyArray& t, uint64_t row, uint64_t at) { return vmd_h::pvar_i32(t, row, at); }
void vmd_seti(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(t, row, at, std::bit_cast<uint32_t>(v));
}
float vmd_f(const MobyArray& t, uint64_t row, uint64_t at) { return vmd_h::pvar_f32(t, row, at); }
void vmd_set(MobyArray& t, uint64_t row, uint64_t at, float v) { vmd_h::set_pvar_f32(t, row, at, v); }

// The points of path n while it is a region with points.
const PathPoints* vmd_path(const ServicesContext& ctx, int32_t n) {
    // Callers use front() and back() straight away, which relies on this check having ruled out an
    // empty path.
    if (!region_is_valid(ctx.game, n)) return nullptr;
    return &at(ctx.game.path_table, static_cast<uint64_t>(n));
}

// The matrix has four values per row and the first three are taken: row 2 is entries 8, 9 and 10.
std::array<float, 3> vmd_row_of(const MobyRecord& m, uint64_t r) {
    return {vmd_h::f(at(m.matrix, 4 * r)), vmd_h::f(at(m.matrix, 4 * r + 1)), vmd_h::f(at(m.matrix, 4 * r + 2))};
}

// The heading from point 0 toward point 1 (the zero vector stands in for a
// missing point 1); 0 when the two lie on one vertical.
float vmd_start_heading(const PathPoints& path) {
    const Ps2Vec& p0 = path.front();
    const Ps2Vec p1 = path.size() > 1 ? at(path, 1) : Ps2Vec{};
    return creature_angle_to(vmd_h::f(p0.x), vmd_h::f(p0.y), vmd_h::f(p1.x), vmd_h::f(p1.y));
}

// Onto point 0 of the outward path, facing point 1.
void vmd_to_start(ServicesContext& ctx, uint64_t row) {
    const PathPoints* out = vmd_path(ctx, vmd_i(ctx.table, row, vmd_p::kOutward));
    // Without an outward path the drone stays where it is.
    if (out == nullptr) return;
    MobyRecord& m = ctx.table[row];
    m.position = out->front();
    m.rotation.z = vmd_h::w(vmd_start_heading(*out));
}

// Clears the turning speed and the three easing rates. Left over from the last flight, they would
// push and swing the drone as it sets off from the start point.
void vmd_clear_motion(MobyArray& t, uint64_t row) {
    for (const uint64_t at : {vmd_p::kTurnSpeed, vmd_p::kRates + 8, vmd_p::kRates + 4, vmd_p::kRates})
        vmd_set(t, row, at, 0.0f);
}

// vmd_hidden undoes all three changes when the hero enters the trigger cuboid.
void vmd_hide(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    m.flags = static_cast<uint16_t>(m.flags | kDroneHiddenFlags);
    m.kept_in_grid = 0;
    m.state = vmd_s::kHidden;
}

// The hit of this tick, from the drone's own slot or, with the mine-hit
// option and none of its own, from its mine's.
bool vmd_hit(ServicesContext& ctx, uint64_t row, uint64_t options) {
    // The drone's own hit wins, so the mine is looked at only when needed. With the option set,
    // shooting the carried mine brings the drone down as well; once the mine is released the link
    // is empty and its hits no longer count.
    if (creature_hit_record(ctx, row, kDroneLiveHits).source_kind != kNoHitKind) return true;
    if ((options & vmd_o::kMineHit) == 0) return false;
    const std::optional<uint64_t> mine = vazida_mine_drone_mine_link(ctx, row);
    return mine && creature_hit_record(ctx, *mine, kDroneLiveHits).source_kind != kNoHitKind;
}

// Into the falling wreck, thrown away from the hero.
void vmd_wreck(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Start of the sub-block shared by creature_jump_start and creature_jump_step. The settings
    // below go in before the start call, which works on the same block.
    constexpr uint64_t b = vmd_p::kWalker;
    vmd_set(t, row, b + 16, 0.008f);
    vmd_seti(t, row, b + 36, 1);
    vmd_set(t, row, b + 28, 0.20000002f);
    vmd_set(t, row, b + 20, 0.0005f);
    vmd_set(t, row, b + 24, 0.40000004f);
    pvar_write_u8(t, row, b + 61, 0);
    const Ps2Vec& hero = ctx.hero.position;
    // The angle runs from the hero to the drone, which is why the wreck flies away from him. The
    // hero's coordinates are first forced to finite values.
    const float angle = creature_angle_to(vmd_h::finite_or_limit(vmd_h::f(hero.x)),
                                          vmd_h::finite_or_limit(vmd_h::f(hero.y)), vmd_h::f(t[row].position.x),
                                          vmd_h::f(t[row].position.y));
    creature_jump_start(ctx, row, b, angle, 1, 1, 0);
    pvar_write_u8(t, row, vmd_p::kFlashRed, 120);
    moby_on_destroyed(ctx, row, 0, -1);
    // From here on vazida_mine_drone_step ignores further hits, so the throw is not started again
    // in mid-fall.
    t[row].state = vmd_s::kWreck;
}

// Sequence 1 is the reaction to the hero bumping into the drone. Once it has run through, the
// drone goes back to sequence 4.
void vmd_bob(ServicesContext& ctx, uint64_t row) {
    const formats::MobyAnimState& a = ctx.table[row].anim;
    if (a.current_sequence == 1 && a.target_sequence == 1 && (a.advance_flags & 2u) != 0)
        moby_play_anim(ctx, row, 4, 0, vmd_h::scaled_frames(ctx, 5));
    const HeroRecord& hero = ctx.hero;
    const formats::MobyAnimState& b = ctx.table[row].anim;
    // Both sequences are compared, so continued contact does not restart a reaction that is
    // playing or being blended in.
    if ((hero.collision_hit_kind & 0xFFu) != 0 && hero.collision_hit_moby == row && b.current_sequence != 1 &&
        b.target_sequence != 1)
        moby_play_anim(ctx, row, 1, 0, vmd_h::scaled_frames(ctx, 5));
}

// Places the mine 0.1 along the drone's row 0 and 0.1 along its row 2. An unrotated drone at (10,
// 5, 3) holds it at (10.1, 5, 3.1). Without a linked mine nothing happens.
void vmd_carry(ServicesContext& ctx, uint64_t row) {
    const std::optional<uint64_t> mine = vazida_mine_drone_mine_link(ctx, row);
    if (!mine) return;
    MobyArray& t = ctx.table;
    std::array<float, 3> p{vmd_h::f(t[row].position.x), vmd_h::f(t[row].position.y), vmd_h::f(t[row].position.z)};
    for (const uint64_t r : {uint64_t{0}, uint64_t{2}}) {
        const std::array<float, 3> v = vmd_row_of(t[row], r);
        const float len = host::sqrt_f32((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]);
        // A row of zero length has no direction, and dividing by its length would ruin the
        // position, so it adds nothing.
        if (len == 0.0f) continue;
        for (size_t k = 0; k < 3; ++k) p[k] = p[k] + 0.1f * (v[k] / len);
    }
    MobyRecord& m = t[*mine];
    m.position.x = vmd_h::w(p[0]);
    m.position.y = vmd_h::w(p[1]);
    m.position.z = vmd_h::w(p[2]);
}

// A class-933 mine at the point; its row when one was spawned.
std::optional<uint64_t> vmd_spawn_mine(ServicesContext& ctx, uint64_t row, const Ps2Vec& point) {
    const SlotSpawn s = spawn_moby(ctx, kVazidaMineClass);
    // A spawn can fail; vmd_hidden then stores 0 and the drone flies without a mine.
    if (!s.taken) return std::nullopt;
    MobyArray& t = ctx.table;
    // The block is too short for the mine's fields, so the row is handed back without the set-up
    // below.
    if (t[s.slot].pvars.size() < vazida_mine_pvar::kBlock) return s.slot;
    namespace mp = vazida_mine_pvar;
    // Stored as row plus one, the form vmn_carrier expects, since 0 stands for a placed mine.
    vmd_seti(t, s.slot, mp::kCarrier, static_cast<int32_t>(row) + 1);
    vmd_set(t, s.slot, mp::kRest, -1.0f);
    vmd_set(t, s.slot, mp::kLift, 0.0f);
    vmd_set(t, s.slot, mp::kGlow, 0.0f);
    // Same ranges as for a placed mine. They are drawn here because the mine's idle state draws
    // none while it has a carrier.
    pvar_write_f32(t, s.slot, mp::kSpin, ps2_rand_float(ctx.seed, vmd_h::w(0.010471975f), vmd_h::w(0.02094395f)));
    pvar_write_f32(t, s.slot, mp::kSpin + 4,
                   ps2_rand_float(ctx.seed, vmd_h::w(0.006981317f), vmd_h::w(0.013962634f)));
    pvar_write_f32(t, s.slot, mp::kSpin + 8,
                   ps2_rand_float(ctx.seed, vmd_h::w(0.0034906585f), vmd_h::w(0.006981317f)));
    MobyRecord& m = t[s.slot];
    m.position = point;
    // Idle keeps the mine from hovering or exploding by itself while it is carried.
    m.state = vazida_mine_state::kIdle;
    m.rotation.z = t[row].rotation.z;
    m.activation_distance = 255;
    m.always_active = 1;
    m.spawn_mark = 255;
    // Done last, once the position is set, so the grid files the mine at its real place.
    moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
    return s.slot;
}

// A puff of type 23: spawned and its pool index; without a particle system
// only the request is made.
std::pair<bool, uint32_t> vmd_puff(ServicesContext& ctx, Ps2Float jitter, Ps2Float growth, Ps2Float size,
                                   const Ps2Vec& position, int32_t spin, uint32_t colour) {
    // The false tells callers that there is no pool entry, and they must not use the index.
    if (ctx.particles == nullptr) {
        spawn_particle_typed(ctx, 23);
        return {false, 0};
    }
    const Type23Words shape{jitter, vmd_h::w(1.0f), growth, size};
    return spawn_particle_type23(ctx, shape, position, spin, Ps2Vec{}, colour);
}

void vmd_fade(Particle& p, int32_t life) {
    // The fade is as long as the life, so a puff dims over its whole existence. The fade field has
    // 8 bits, so lives above 255 frames would not fit in it.
    p.set_frames_u16(wrapping_cast<uint16_t>(life));
    p.set_puff_phase(2);
    p.set_puff_peak_alpha(127);
    p.set_puff_fade_frames(wrapping_cast<uint8_t>(life));
}

// Position + row 0 x a + row 2 x b, the position's fourth lane.
Ps2Vec vmd_behind(const MobyRecord& m, float a, float b) {
    // The rows are used as they are, not brought to length 1 as in vmd_carry, so a scaled drone
    // also scales the offset. Unrotated at (10, 5, 3), the values -0.5 and 0.6 give (9.5, 5, 3.6).
    const std::array<float, 3> r0 = vmd_row_of(m, 0), r2 = vmd_row_of(m, 2);
    const vmd_h::Vec4 p = vmd_h::vec(m.position);
    Ps2Vec out = vmd_h::point((p[0] + r0[0] * a) + r2[0] * b, (p[1] + r0[1] * a) + r2[1] * b,
                              (p[2] + r0[2] * a) + r2[2] * b);
    out.w = m.position.w;
    return out;
}

// Runs once. Mode 2 hovers on the spot and needs no path; the other modes are prepared at the
// start of their path and then hidden until triggered.
void vmd_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t mode = vmd_i(t, row, vmd_p::kMode);
    if (mode == 2) {
        t[row].state = vmd_s::kHover;
        vmd_set(t, row, vmd_p::kTurnSpeed, 0.0f);
        moby_set_anim_frame(ctx, row, 4, 0);
        vmd_seti(t, row, vmd_p::kMine, 0);
        return;
    }
    // The flight needs an outward path and a trigger cuboid, and mode 0 also a way back. A drone
    // lacking one of them could not finish its round, so it is removed.
    if (vmd_path(ctx, vmd_i(t, row, vmd_p::kOutward)) == nullptr ||
        (mode == 0 && !region_is_valid(ctx.game, vmd_i(t, row, vmd_p::kReturn))) ||
        vmd_i(t, row, vmd_p::kTrigger) == -1) {
        despawn_moby(ctx, row);
        return;
    }
    // Computes the segment lengths that the spline walk needs later, so it has to run before the
    // first flight.
    vazida_mine_drone_reset(ctx, row);
    t[row].activation_distance = 128;
    vmd_hide(ctx, row);
    vmd_seti(t, row, vmd_p::kMine, 0);
}

// Only turns toward the hero and smokes; nothing here moves the drone.
void vmd_hover(ServicesContext& ctx, uint64_t row, Ps2Float puff) {
    const MobyArray& t = ctx.table;
    const Ps2Vec& hero = ctx.hero.position;
    const float a = creature_angle_to(vmd_h::f(t[row].position.x), vmd_h::f(t[row].position.y),
                                      vmd_h::finite_or_limit(vmd_h::f(hero.x)),
                                      vmd_h::finite_or_limit(vmd_h::f(hero.y)));
    moby_turn_damped(ctx, row, a, 0.005f, 0.2f, 0.0f, vmd_p::kTurnSpeed);
    vazida_mine_drone_exhaust(ctx, row, puff);
}

void vmd_hidden(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // No cuboid (-1) or one that does not exist: hidden for good.
    if (!hero_in_cuboid(ctx, vmd_i(t, row, vmd_p::kTrigger))) return;
    // Mode 1 flies out empty and ends in a hover, so it gets no mine and starts with a different
    // animation.
    if (vmd_i(t, row, vmd_p::kMode) == 1) {
        moby_set_anim_frame(ctx, row, 0, 0);
    } else {
        const std::optional<uint64_t> mine = vmd_spawn_mine(ctx, row, t[row].position);
        // Row plus one, with 0 for no mine, as vazida_mine_drone_mine_link reads it.
        vmd_seti(t, row, vmd_p::kMine, mine ? static_cast<int32_t>(*mine) + 1 : 0);
        // Moves the new mine from the drone's centre to its carrying place before it is first
        // seen.
        vmd_carry(ctx, row);
        moby_set_anim_frame(ctx, row, 2, 0);
    }
    MobyRecord& m = t[row];
    m.flags = static_cast<uint16_t>(m.flags & ~kDroneHiddenFlags);
    m.state = vmd_s::kOutward;
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(m.class_id);
    // vmd_hide cleared this value, so it is fetched from the class again.
    m.kept_in_grid = tpl ? tpl->kept_in_grid : uint8_t{0};
}

void vmd_at_end(ServicesContext& ctx, uint64_t row, Ps2Float puff) {
    MobyArray& t = ctx.table;
    const int32_t mode = vmd_i(t, row, vmd_p::kMode);
    // The mine is placed before the drone eases on, so it trails by one tick of movement.
    // vmd_outward keeps the same order.
    if (mode == 0) vmd_carry(ctx, row);
    if (const PathPoints* out = vmd_path(ctx, vmd_i(t, row, vmd_p::kOutward))) {
        Ps2Vec last = out->back();
        last.w = Ps2Float{};
        // The path cursor has reached the end, but the drone follows with a lag and still has to
        // close the remaining distance.
        vazida_mine_drone_ease_to(ctx, row, last);
    }
    const formats::MobyAnimState& a = t[row].anim;
    // Waits until the sequence begun by vmd_outward has run through with no blend pending; only
    // then does the drone hover or let go.
    if ((a.advance_flags & 2u) != 0 && a.current_sequence == a.target_sequence) {
        if (mode == 1) {
            t[row].state = vmd_s::kHover;
            vmd_set(t, row, vmd_p::kTurnSpeed, 0.0f);
            moby_set_anim_frame(ctx, row, 4, 0);
        } else {
            if (const std::optional<uint64_t> mine = vazida_mine_drone_mine_link(ctx, row)) {
                // Armed first, then unlinked. From the next tick the mine hovers by itself, and
                // with the link at 0 the drone neither drags it along nor reacts to its hits.
                t[*mine].state = vazida_mine_state::kArmed;
                vmd_seti(t, row, vmd_p::kMine, 0);
            }
            t[row].state = vmd_s::kReturn;
            moby_play_anim(ctx, row, 0, 0, 20);
            // Both paths share one cursor, so it must go back to the start before the return path
            // is walked.
            vmd_set(t, row, vmd_p::kCursorDistance, 0.0f);
            vmd_seti(t, row, vmd_p::kCursorSegment, 0);
        }
    }
    vazida_mine_drone_exhaust(ctx, row, puff);
}

void vmd_outward(ServicesContext& ctx, uint64_t row, uint64_t options, Ps2Float puff) {
    MobyArray& t = ctx.table;
    if (vmd_i(t, row, vmd_p::kMode) == 0) vmd_carry(ctx, row);
    // True at the end of the path, or at once when the path is missing.
    if (vazida_mine_drone_follow_path(ctx, row, options)) {
        t[row].state = vmd_s::kAtEnd;
        moby_play_anim(ctx, row, 3, 0, 5);
    }
    vazida_mine_drone_exhaust(ctx, row, puff);
}

// At the end of the way back the drone is hidden and put at its start with cursor and rates
// cleared, ready for the next time the hero enters the cuboid.
void vmd_return(ServicesContext& ctx, uint64_t row, uint64_t options, Ps2Float puff) {
    MobyArray& t = ctx.table;
    if (!vazida_mine_drone_follow_path(ctx, row, options)) {
        vazida_mine_drone_exhaust(ctx, row, puff);
        return;
    }
    vmd_hide(ctx, row);
    vmd_set(t, row, vmd_p::kCursorDistance, 0.0f);
    vmd_seti(t, row, vmd_p::kCursorSegment, 0);
    vmd_clear_motion(t, row);
    vmd_to_start(ctx, row);
}

// False when the wreck is gone with its explosion (the flash does not step).
bool vmd_falling(ServicesContext& ctx, uint64_t row) {
    const uint32_t r = creature_jump_step(ctx, row, vmd_p::kWalker);
    MobyArray& t = ctx.table;
    if ((r & (jump_bits::kLanded | jump_bits::kTouched)) != 0) {
        // The explosion reads the row's position, so it comes before the despawn.
        spawn_explosion_fx(ctx, explosion_records::kFxStandard, 1.0f, 13.0f, row, t[row].position, -1);
        despawn_moby(ctx, row);
        return false;
    }
    if (vmd_h::f(t[row].position.z) < kDroneWreckFloor) despawn_moby(ctx, row);
    return true;
}

}  // namespace

// Stores in each point's w the distance to the next one: (0, 0, 0) followed by (3, 4, 0) gets 5.
// The last point keeps its w. The loop bound adds to i instead of subtracting from the size, which
// would wrap round on an empty path.
void vazida_mine_drone_path_lengths(ServicesContext& ctx, int32_t n) {
    if (!region_index_valid(ctx.game, n)) return;
    PathPoints& path = at(ctx.game.path_table, static_cast<uint64_t>(n));
    for (size_t i = 0; i + 1 < path.size(); ++i)
        path[i].w = vmd_h::w(vmd_h::gap3(vmd_h::vec(path[i]), vmd_h::vec(path[i + 1])));
}

// Prepares a flight: segment lengths, cursor at 0, position and heading at the first point, and no
// leftover speeds.
void vazida_mine_drone_reset(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    vazida_mine_drone_path_lengths(ctx, vmd_i(t, row, vmd_p::kOutward));
    vmd_seti(t, row, vmd_p::kCursorSegment, 0);
    vmd_set(t, row, vmd_p::kCursorDistance, 0.0f);
    vmd_to_start(ctx, row);
    vmd_clear_motion(t, row);
    // Mode 1 never flies back, so its return path is not touched.
    if (vmd_i(t, row, vmd_p::kMode) != 1) vazida_mine_drone_path_lengths(ctx, vmd_i(t, row, vmd_p::kReturn));
}

// Turns the stored row plus one into a row: 8 gives 7. Zero, negative values and rows past the
// table give none, so callers can index the table with the result.
std::optional<uint64_t> vazida_mine_drone_mine_link(const ServicesContext& ctx, uint64_t row) {
    const int32_t v = vmd_i(ctx.table, row, vmd_p::kMine);
    if (v <= 0 || static_cast<uint64_t>(v - 1) >= ctx.table.size()) return std::nullopt;
    return static_cast<uint64_t>(v - 1);
}

// Each axis has its own speed in the block, kept between ticks. The damped step changes that speed
// by the gap to the point, and the speed then moves the axis, which gives a soft approach instead
// of a jump.
void vazida_mine_drone_ease_to(ServicesContext& ctx, uint64_t row, const Ps2Vec& point) {
    MobyArray& t = ctx.table;
    const std::array<Ps2Float, 3> target{point.x, point.y, point.z};
    for (uint64_t k = 0; k < 3; ++k) {
        const uint64_t rate_at = vmd_p::kRates + 4 * k;
        Ps2Vec& p = t[row].position;
        Ps2Float& lane = k == 0 ? p.x : k == 1 ? p.y : p.z;
        const Ps2Float here = formats::ps2_flush_zero(lane);
        Ps2Float v = formats::ps2_flush_zero(pvar_read_word(t, row, rate_at));
        formats::ps2_damped_step(formats::ps2_sub(at(target, k), here), vmd_h::w(0.01f), vmd_h::w(0.2f), Ps2Float{}, v);
        lane = formats::ps2_to_ieee(formats::ps2_add(here, v));
        pvar_write_f32(t, row, rate_at, formats::ps2_to_ieee(v));
    }
}

// Advances the cursor by one tick's distance, eases the drone toward the point found there and
// turns it that way. Returns true when the path is finished.
bool vazida_mine_drone_follow_path(ServicesContext& ctx, uint64_t row, uint64_t options) {
    MobyArray& t = ctx.table;
    float speed = kDroneSpeed;
    // With a bit set from 40 up, the drone's own speed from the block counts, and 0 there means
    // the level's default. Otherwise the speed is fixed at 25.
    if ((options >> 40) != 0) {
        speed = vmd_f(t, row, vmd_p::kSpeed);
        if (speed == 0.0f) speed = ctx.game.current_level == kDroneLevel ? kDroneLevelSpeed : kDroneSpeed;
    }
    // The state alone picks the path, so vmd_at_end sets the return state before the next call.
    const int32_t n = vmd_i(t, row, t[row].state == vmd_s::kReturn ? vmd_p::kReturn : vmd_p::kOutward);
    const PathPoints* path = vmd_path(ctx, n);
    // Counts as finished, so the drone moves on to its next state instead of waiting for good.
    if (path == nullptr) return true;
    std::vector<SplinePoint> points;
    points.reserve(path->size());
    // The w passed along is the segment length stored by vazida_mine_drone_path_lengths.
    for (const Ps2Vec& p : *path) points.push_back({vmd_h::f(p.x), vmd_h::f(p.y), vmd_h::f(p.z), vmd_h::f(p.w)});
    SplineCursor cursor{vmd_i(t, row, vmd_p::kCursorSegment), vmd_f(t, row, vmd_p::kCursorDistance)};
    const SplineSample q = spline_point_at(points, points.size(), false, speed * kDroneFrame, cursor);
    // Saved at once, so the next tick goes on from here even though the drone itself lags behind
    // the cursor.
    vmd_seti(t, row, vmd_p::kCursorSegment, cursor.index);
    vmd_set(t, row, vmd_p::kCursorDistance, cursor.distance);
    vazida_mine_drone_ease_to(ctx, row, vmd_h::point(q.point.x, q.point.y, q.point.z));
    const float dx = q.point.x - vmd_h::f(t[row].position.x);
    const float dy = q.point.y - vmd_h::f(t[row].position.y);
    // Close to the point the differences are too small to give a steady heading, so the drone
    // keeps the one it has unless both exceed 0.01.
    if (std::fabs(dx) > 0.01f && std::fabs(dy) > 0.01f)
        moby_turn_damped(ctx, row, host::atan2_f32(dy, dx), 0.01f, 0.2f, 0.0f, vmd_p::kTurnSpeed);
    return q.end != 0;
}

// Two orange puffs and three white ones per tick, both behind the drone and above its centre. The
// white ones sit slightly nearer and higher.
void vazida_mine_drone_exhaust(ServicesContext& ctx, uint64_t row, Ps2Float puff_size) {
    const Ps2Vec a = vmd_behind(ctx.table[row], -0.5f, 0.6f);
    for (int k = 0; k < 2; ++k) {
        // Drawn before the puff is requested, so the seed moves on here even when no particle is
        // made.
        const int32_t spin = creature_spread_draw(ctx.seed);
        const auto [spawned, index] = vmd_puff(ctx, vmd_h::w(0.2f), vmd_h::w(0.9f), puff_size, a, spin, kDroneOrange);
        if (spawned) vmd_fade(at(ctx.particles->particles, index), vmd_h::scaled_frames(ctx, 12));
    }
    const Ps2Vec b = vmd_behind(ctx.table[row], -0.4f, 0.7f);
    const int32_t life = vmd_h::scaled_frames(ctx, 2);
    for (uint64_t k = 0; k < 3; ++k) {
        const auto [spawned, index] = vmd_puff(ctx, vmd_h::w(0.05f), vmd_h::w(1.0f), vmd_h::w(at(kDroneWhiteSizes, k)),
                                               b, at(kDroneWhiteSpins, k), kDroneWhite);
        if (!spawned) continue;
        // The remainder by 255 gives 0 to 254. This draw happens only for a puff that was really
        // spawned.
        const uint8_t angle = static_cast<uint8_t>(rand_field15(rand_next(ctx.seed)) % 255);
        Particle& p = at(ctx.particles->particles, index);
        p.set_angle(angle);
        // The life doubles with each puff: a base of 2 frames gives 2, 4 and 8. The largest puff
        // is thus the shortest-lived and the smallest lingers.
        vmd_fade(p, wrapping_shl(life, k));
    }
}

// The common tick of both classes: bump reaction, hit test, one state step, then the colour flash.
// The options word carries the differences: the orange puffs' size as a float in the low 32 bits,
// the mine-hit flag, and the own-speed choice from bit 40 up.
void vazida_mine_drone_step(ServicesContext& ctx, uint64_t row, uint64_t options) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < vmd_p::kBlock) return;
    const Ps2Float puff = Ps2Float::from_bits(static_cast<uint32_t>(options));
    vmd_bob(ctx, row);
    const bool hit = vmd_hit(ctx, row, options);
    // Done before the switch, so a drone that is hit starts falling in the same tick, whichever
    // state it was in.
    if (hit && t[row].state != vmd_s::kWreck) vmd_wreck(ctx, row);
    // Reset only after the hit test has read it, so one hit is not counted again on the next tick.
    t[row].damage_slot = 255;
    switch (t[row].state) {
        case vmd_s::kStart: vmd_start(ctx, row); break;
        case vmd_s::kHover: vmd_hover(ctx, row, puff); break;
        case vmd_s::kHidden: vmd_hidden(ctx, row); break;
        case vmd_s::kAtEnd: vmd_at_end(ctx, row, puff); break;
        case vmd_s::kOutward: vmd_outward(ctx, row, options, puff); break;
        case vmd_s::kReturn: vmd_return(ctx, row, options, puff); break;
        case vmd_s::kWreck:
            // The row has been given up along with the explosion, so the flash below must not run
            // on it.
            if (!vmd_falling(ctx, row)) return;
            break;
        default: break;
    }
    creature_flash_tick(ctx, row, vmd_p::kFlash);
}

void vazida_mine_drone_update_923(ServicesContext& ctx, uint64_t row) {
    // This class grows its block to the needed size first. The other one does not, so there a
    // shorter block makes the step return without doing anything.
    pvar_extend(ctx.table, row, vazida_mine_drone_pvar::kBlock);
    vazida_mine_drone_step(ctx, row, vazida_mine_drone_option::k923);
}

void vazida_mine_drone_update_1401(ServicesContext& ctx, uint64_t row) {
    vazida_mine_drone_step(ctx, row, vazida_mine_drone_option::k1401);
}

}  // namespace qz::game
