// The level-11 escort and its gate (see escort.hpp).
#include "qz-game/src/moby_update/classes/units/dadurude/escort.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <optional>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvar_link.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude_rerer_shared.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/conversation_end.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/services/switch_helpers.hpp"

namespace qz::game {

namespace {

namespace dep = dadurude_escort_pvar;
namespace dgp = dadurude_escort_gate_pvar;
using EscortVec = std::array<float, 4>;

// Mobies of this class are left out of the enemy count in dadurude_escort_enemies while their
// state is 11, 12, 18 or 20.
constexpr uint16_t kEscortBiterClass = 1246;
// Height lost per update, squared. The jump uses it both to work out the launch speed and to pull
// the escort down each update, so the two must stay the same value or the landing height is
// missed.
constexpr float kEscortGravity = 0.0030000005f;
constexpr float kEscortGateSwing = 0.20769417f;
constexpr float kEscortPi = 3.14159265f;
constexpr float kEscortTwoPi = 6.2831855f;

// Moby records and pvars hold console floats, while the arithmetic here runs in host floats. These
// two convert at the border, so a value is turned over once on reading and once on writing.
Ps2Float esc_w(float v) { return Ps2Float::from_host(v); }
float esc_h(Ps2Float v) { return v.to_host(); }

int32_t esc_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, at));
}
float esc_f32(const MobyArray& t, uint64_t row, uint64_t at) { return esc_h(pvar_read_word(t, row, at)); }
void esc_set_f32(MobyArray& t, uint64_t row, uint64_t at, float v) { pvar_write_f32(t, row, at, esc_w(v)); }

EscortVec esc_vec(const Ps2Vec& v) { return {esc_h(v.x), esc_h(v.y), esc_h(v.z), esc_h(v.w)}; }
Ps2Vec esc_words(const EscortVec& v) { return {esc_w(v[0]), esc_w(v[1]), esc_w(v[2]), esc_w(v[3])}; }
EscortVec esc_pvec(const MobyArray& t, uint64_t row, uint64_t at) { return esc_vec(pvar_read_vec4(t, row, at)); }
void esc_set_pvec(MobyArray& t, uint64_t row, uint64_t at, const EscortVec& v) {
    pvar_write_vec4(t, row, at, esc_words(v));
}
EscortVec esc_pos(const MobyArray& t, uint64_t row) { return esc_vec(t[row].position); }

float esc_flat(float dx, float dy) { return host::sqrt_f32(dx * dx + dy * dy); }
float esc_dist3(const EscortVec& a, const EscortVec& b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return host::sqrt_f32(dx * dx + dy * dy + dz * dz);
}
float esc_flat_to(const EscortVec& a, const EscortVec& b) { return esc_flat(a[0] - b[0], a[1] - b[1]); }
// Two points with the same x and y give heading 0, so atan2 is not asked for the angle of a zero
// vector.
float esc_angle_to(const EscortVec& from, const EscortVec& to) {
    const float dy = to[1] - from[1], dx = to[0] - from[0];
    if (dx == 0.0f && dy == 0.0f) return 0.0f;
    return host::atan2_f32(dy, dx);
}
// Once into [-pi, pi): pi or more (or not a number) loses 2 pi, below -pi gains it.
float esc_wrap(float a) {
    if (!(a < kEscortPi)) return a - kEscortTwoPi;
    if (a < -kEscortPi) return a + kEscortTwoPi;
    return a;
}

// The masked phase, 0 to 3, is used as an index into the pvar tables with one word per phase, so a
// stray stored value can't read past them. Code that counts the phase up or only tests it for zero
// reads the raw word instead.
uint32_t esc_phase(const MobyArray& t, uint64_t row) { return uint32_t(esc_i32(t, row, dep::kPhase)) & 3u; }

bool esc_region_ok(const ServicesContext& ctx, int32_t r) {
    return r >= 0 && uint64_t(r) < ctx.game.path_table.size();
}

// ---- The level's joints --------------------------------------------------------------

const formats::LevelShape* esc_joint(const ServicesContext& ctx, uint32_t index) {
    // Callers take null as "no such joint" and skip their work, so a level without a shared record
    // doesn't stop the escort.
    if (ctx.game.shared_level_record == nullptr) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid,
                                wrapping_cast<int32_t>(index));
}

// The four floats from byte 48 are the position. esc_place_at_joint takes the rotation from byte
// 112 of the same shape.
EscortVec esc_joint_position(const formats::LevelShape& j) {
    return {formats::shape_float(j, 48), formats::shape_float(j, 52), formats::shape_float(j, 56),
            formats::shape_float(j, 60)};
}

// The joint's height moved by dz, in a copy of the shared table.
void esc_move_joint(ServicesContext& ctx, uint32_t index, float dz) {
    // The lookup also guards the direct cuboids[index] access below.
    if (esc_joint(ctx, index) == nullptr) return;
    GameState& g = ctx.game;
    std::shared_ptr<SharedLevelRecord> copy = shared_level_record_clone(*g.shared_level_record);
    // The shapes are copied as well as the record, and the new record is put in place only after
    // the edit. Whoever still holds the old pointer keeps reading the old height.
    auto shapes = std::make_shared<formats::LevelShapes>(*copy->shapes);
    formats::LevelShape& j = shapes->cuboids[index];
    const uint32_t bits = std::bit_cast<uint32_t>(formats::shape_float(j, 56) + dz);
    // The float goes back lowest byte first: 1.0 has the bits 0x3F800000 and is stored as 00 00 80
    // 3F.
    for (size_t b = 0; b < 4; ++b) at(j.bytes, 56 + b) = static_cast<uint8_t>(bits >> (8 * b));
    copy->shapes = std::move(shapes);
    g.shared_level_record = std::move(copy);
}

// Moves the row to the joint's position and rotation at once, without collision. The fourth lanes
// of both stay as they were, and a missing joint leaves the row where it is.
void esc_place_at_joint(ServicesContext& ctx, uint64_t row, uint32_t index) {
    const formats::LevelShape* j = esc_joint(ctx, index);
    if (j == nullptr) return;
    MobyRecord& m = ctx.table[row];
    m.position = {esc_w(formats::shape_float(*j, 48)), esc_w(formats::shape_float(*j, 52)),
                  esc_w(formats::shape_float(*j, 56)), m.position.w};
    m.rotation = {esc_w(formats::shape_float(*j, 112)), esc_w(formats::shape_float(*j, 116)),
                  esc_w(formats::shape_float(*j, 120)), m.rotation.w};
}

// The point is turned into the cuboid's own space, where the box reaches from -1 to 1 on each
// axis. The index 0xFFFFFFFF stands for no zone.
bool esc_in_jump_zone(const ServicesContext& ctx, uint32_t index, const EscortVec& p) {
    if (index == 0xFFFFFFFFu) return false;
    const formats::LevelShape* j = esc_joint(ctx, index);
    if (j == nullptr) return false;
    const std::array<float, 3> local = formats::point_to_shape_space(*j, {p[0], p[1], p[2]});
    // The test is written as "not within" so that a coordinate that is not a number counts as
    // outside.
    for (float v : local)
        if (!(std::abs(v) <= 1.0f)) return false;
    return true;
}

// ---- The escort's helpers ---------------------------------------------------------------

void esc_play_blended(ServicesContext& ctx, uint64_t row, uint8_t sequence) {
    // A sequence that is already the target is left running, so entering a standing state again
    // doesn't restart it. The walking and jumping states call moby_play_anim directly and have no
    // such check.
    if (ctx.table[row].anim.target_sequence == sequence) return;
    moby_play_anim(ctx, row, sequence, 0, formats::ps2_scale_frames(ctx.game.frame_time_factor, 20));
}

// Phase 0 uses the first platform link and every other phase the second. An invalid link gives no
// platform, and the callers then do nothing.
std::optional<uint64_t> esc_platform(const MobyArray& t, uint64_t row) {
    const PvarMobyLink l = pvar_moby_link(t, row, esc_i32(t, row, dep::kPhase) != 0 ? dep::kPlatforms + 4
                                                                                     : dep::kPlatforms);
    if (!l.valid) return std::nullopt;
    return uint64_t(l.index);
}

void esc_wake_platforms(ServicesContext& ctx, uint64_t row) {
    for (uint64_t at : {dep::kPlatforms, dep::kPlatforms + 4}) {
        const PvarMobyLink l = pvar_moby_link(ctx.table, row, at);
        if (l.valid) boat_skip_to_end(ctx, uint64_t(l.index));
    }
}

// The escort's target reached through the path region of the phase.
bool esc_path_step(ServicesContext& ctx, uint64_t row, const EscortVec& target) {
    MobyArray& t = ctx.table;
    const uint32_t p = esc_phase(t, row);
    const int32_t zone = esc_i32(t, row, dep::kZone + 4 * p);
    const int32_t path = esc_i32(t, row, dep::kPath + 4 * p);
    // A target outside the phase's zone fails here and leaves the stored target alone. esc_follow
    // takes that as a reason to stand still, while esc_to_goal ignores the result and goes on with
    // the old target.
    if (!esc_region_ok(ctx, zone) || !region_contains(ctx, uint64_t(zone), target[0], target[1])) return false;
    if (!esc_region_ok(ctx, path)) return false;
    const std::vector<uint64_t> zones = dadurude_escort_zone_list(ctx, row);
    const std::optional<RegionPoint> step = region_clip_move(ctx, 0.2f, zones, uint64_t(path), esc_pos(t, row), target);
    if (!step) return false;
    // What is stored is the clipped step along the path region, not the wanted point, so the walk
    // heads for a place it can reach and the step is worked out anew on later updates.
    esc_set_pvec(t, row, dep::kTarget, *step);
    return true;
}

EscortVec esc_hero(const ServicesContext& ctx) { return esc_vec(ctx.hero.position); }

// ---- Motion -------------------------------------------------------------------------

void esc_walk_motion(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const EscortVec target = esc_pvec(t, row, dep::kTarget);
    moby_seek_angle(ctx, row, esc_angle_to(esc_pos(t, row), target), 0.0034906589f, 0.006981317f, 0.20943953f,
                    dep::kTurnSpeed);
    // The heading is read after the turn above, and the velocity follows it rather than the line
    // to the target. An escort that still has to turn therefore walks a curve.
    const float h = esc_h(t[row].rotation.z);
    const float speed = esc_f32(t, row, dep::kSpeed);
    // The fall builds on the height really moved in the last update, which dadurude_escort_update
    // stores in kMoved. On flat ground that is 0, giving about -0.0056; after a fall of 0.02 it is
    // about -0.0256; after a climb of 0.03 the sum is positive and is cut to 0.
    const float fall = esc_f32(t, row, dep::kMoved + 8) - 0.0055555557f;
    const EscortVec v = esc_pvec(t, row, dep::kVelocity);
    esc_set_pvec(t, row, dep::kVelocity,
                 {host::cos_f32(h) * speed, host::sin_f32(h) * speed, fall > 0.0f ? 0.0f : fall, v[3]});
}

// The jump is timed by its animation: the launch speed is set at frame 9, gravity acts in flight,
// and frame 29 stops all motion. kTarget must hold the landing point before state 7 is entered.
void esc_jump_motion(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    EscortVec v = esc_pvec(t, row, dep::kVelocity);
    if (anim_frame_reached(ctx, row, 9.0f)) {
        const EscortVec me = esc_pos(t, row), target = esc_pvec(t, row, dep::kTarget);
        const float n = 60.0f;
        // The flat way is spread over 60 updates, so a landing 3 away gives a speed of 0.05, and
        // the time worked out below comes back as about 60.
        v[0] = (target[0] - me[0]) / n;
        v[1] = (target[1] - me[1]) / n;
        const float time = esc_flat(target[0] - me[0], target[1] - me[1]) / esc_flat(v[0], v[1]);
        // Solves height + v * time - gravity * time * time / 2 = target height for v. With 60
        // updates and level ground v is 0.09; a landing 3 higher adds 3 / 60 and makes it 0.14.
        v[2] = time == 0.0f ? 0.0f : -(-kEscortGravity * time * time * 0.5f + (me[2] - target[2])) / time;
        v[3] = (target[3] - me[3]) / n;
        // The slower animation lasts until frame 29, where the speed is set back to 1.
        t[row].anim.speed = esc_w(0.6666667f);
    }
    // Entering state 7 clears the velocity, so gravity stays off during the run-up frames and
    // begins with the launch.
    if (v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f) v[2] -= kEscortGravity;
    if (anim_frame_reached(ctx, row, 29.0f)) {
        v = {};
        t[row].anim.speed = esc_w(1.0f);
    }
    esc_set_pvec(t, row, dep::kVelocity, v);
}

// Standing on a platform that publishes its motion: 3.2 along its first
// axis and 0.95 up, facing along it; the platform starts once the hero
// steps onto it.
void esc_ride_motion(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> p = esc_platform(t, row);
    if (!p) return;
    const MobyRecord& pm = t[*p];
    // Without a trigger record on the platform the escort is not moved with it and the platform is
    // not started from here.
    if (!moby_trigger_record(pm)) return;
    const EscortVec at = esc_vec(pm.position);
    const auto m = [&](size_t k) { return esc_h(pm.matrix[k]); };
    // The matrix holds four words a row, so words 0 to 2 are the first axis and 8 to 10 the third.
    // The position is set outright each update, which carries the escort along however the
    // platform moves or turns.
    t[row].position = esc_words({at[0] + 3.2f * m(0) + 0.95f * m(8), at[1] + 3.2f * m(1) + 0.95f * m(9),
                                 at[2] + 3.2f * m(2) + 0.95f * m(10), esc_h(t[row].position.w)});
    t[row].rotation = {pm.rotation.x, pm.rotation.y, pm.rotation.z, t[row].rotation.w};
    if (boat_start_if_boarded(ctx, *p)) esc_play_blended(ctx, row, 5);
}

// Goes through the zones in turn and reads the position again for each, so a later push starts
// from where the earlier one left the escort.
void esc_zone_keep(ServicesContext& ctx, uint64_t row) {
    for (uint64_t r : dadurude_escort_zone_list(ctx, row)) {
        const RegionPush push = region_nearest_edge_point(ctx, 0.3f, r, esc_pos(ctx.table, row));
        if (push.pushed) ctx.table[row].position = esc_words(push.point);
    }
}

// Looks 3 units ahead along the facing and starts a jump when the escort stands in one of its two
// jump zones, the landing lies in the phase's zone, the ground there differs in height, and the
// straight way is blocked.
void esc_ledge_jump(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const MobyRecord& m = t[row];
    const EscortVec me = esc_pos(t, row);
    float fx = esc_h(m.matrix[0]), fy = esc_h(m.matrix[1]), fz = esc_h(m.matrix[2]);
    const float n = host::sqrt_f32(fx * fx + fy * fy + fz * fz);
    // A matrix row of length zero would divide by zero; the look-ahead then becomes zero.
    if (n != 0.0f) {
        fx *= 3.0f / n;
        fy *= 3.0f / n;
        fz *= 3.0f / n;
    } else {
        fx = fy = fz = 0.0f;
    }
    if (!esc_in_jump_zone(ctx, pvar_read_u32(t, row, dep::kJumpZones), me) &&
        !esc_in_jump_zone(ctx, pvar_read_u32(t, row, dep::kJumpZones + 4), me))
        return;
    float tx = fx, ty = fy;
    const float flat = esc_flat(tx, ty);
    if (flat > 4.0f) {
        tx *= 4.0f / flat;
        ty *= 4.0f / flat;
    }
    const EscortVec ahead{me[0] + tx, me[1] + ty, me[2] + fz, me[3]};
    const int32_t zone = esc_i32(t, row, dep::kZone + 4 * esc_phase(t, row));
    if (!esc_region_ok(ctx, zone) || !region_contains(ctx, uint64_t(zone), ahead[0], ahead[1])) return;
    // The probe starts 5 above the point ahead so that it also finds ground higher than the
    // escort.
    const float g = probe_ground_below(ctx, esc_words({ahead[0], ahead[1], ahead[2] + 5.0f, ahead[3]}), 0.5f, 32).height;
    // Height changes of up to 0.5 are left to walking: from height 10, ground at 10.4 is walked
    // and ground at 11 may be jumped.
    if (std::abs(g - me[2]) <= 0.5f) return;
    // The line runs from 0.15 above the feet to 0.15 above the landing, so the floor itself is
    // less likely to count as a hit. Nothing in the way means the escort can walk on without a
    // jump.
    const CollisionResult way = collision_segment_query(ctx, esc_words({me[0], me[1], me[2] + 0.15f, me[3]}),
                                                        esc_words({ahead[0], ahead[1], g + 0.15f, me[3]}), 2, 1, row);
    if (way.kind == kHitNone) return;
    EscortVec target{ahead[0], ahead[1], g, me[3]};
    target[2] = probe_ground_below(ctx, esc_words(target), 0.5f, 32).height;
    esc_set_pvec(t, row, dep::kTarget, target);
    // The 3 sends the escort back to standing after landing. It also marks this as a ledge jump
    // for dadurude_escort_update, which keeps only such jumps inside the zones.
    pvar_write_u32(t, row, dep::kAfterJump, 3);
    dadurude_escort_set_state(ctx, row, 7);
}

// ---- The states ---------------------------------------------------------------------

void esc_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    (void)interact_script_fetch(ctx, row, dep::kInteraction);
    // The interaction slot byte, the one after the alert byte.
    t[row].reserved_byte = 255;
    for (uint32_t p = 0; p < 3; ++p) {
        const int32_t path = esc_i32(t, row, dep::kPath + 4 * p);
        if (!esc_region_ok(ctx, path)) continue;
        const int32_t zone = esc_i32(t, row, dep::kZone + 4 * p);
        // The zone is optional and an invalid one gives an empty list. The max only keeps a
        // negative number from being turned into a huge index.
        const std::vector<uint64_t> one = index_list_of_one(esc_region_ok(ctx, zone), uint64_t(std::max(zone, 0)));
        region_mark_points(ctx, one, uint64_t(path));
    }
    esc_set_pvec(t, row, dep::kVelocity, {});
    esc_set_pvec(t, row, dep::kMoved, {});
    const uint32_t level = ctx.game.current_level;
    const uint32_t done = pvar_read_u32(t, row, dep::kGroupDone);
    const uint32_t group_a = pvar_read_u32(t, row, dep::kGroupA);
    // Group numbers above 255 mean no group. A state of 255 here takes the restart for an escort
    // already brought to its end, which skips the whole walk.
    if (done <= 255 && group_state_lookup(ctx, level, done) == 255) {
        const std::vector<uint8_t>& items = ctx.game.owned_items;
        // The size is tested before item 6 is read. This is the item that state 15 grants, so
        // without it the escort waits in state 14 to hand it over, and with it only the gate and
        // platforms are set and the escort is removed.
        const bool owned = items.size() >= 7 && items[6] != 0;
        const PvarMobyLink gate = pvar_moby_link(t, row, dep::kGate);
        if (!owned) {
            pvar_write_u32(t, row, dep::kPhase, 3);
            esc_place_at_joint(ctx, row, pvar_read_u32(t, row, dep::kRestart3));
            dadurude_escort_open_gate(ctx, gate.valid, gate.index);
            dadurude_escort_set_state(ctx, row, 14);
            esc_set_f32(t, row, dep::kRadius, 10.0f);
            esc_wake_platforms(ctx, row);
        } else {
            esc_wake_platforms(ctx, row);
            dadurude_escort_open_gate(ctx, gate.valid, gate.index);
            despawn_moby(ctx, row);
        }
        return;
    }
    const formats::LevelShape* restart = esc_joint(ctx, pvar_read_u32(t, row, dep::kRestart1));
    // The restart halfway needs both the group's state and the hero within 12 of the restart
    // joint. The escort then begins in phase 1, already heading for its goal, with the first
    // platform put at its end.
    if (group_a <= 255 && group_state_lookup(ctx, level, group_a) == 255 && restart != nullptr &&
        esc_dist3(esc_hero(ctx), esc_joint_position(*restart)) <= 12.0f) {
        pvar_write_u32(t, row, dep::kPhase, 1);
        esc_place_at_joint(ctx, row, pvar_read_u32(t, row, dep::kRestart1));
        dadurude_escort_set_state(ctx, row, 6);
        esc_move_joint(ctx, pvar_read_u32(t, row, dep::kPieceB), -500.0f);
        const PvarMobyLink first = pvar_moby_link(t, row, dep::kPlatforms);
        if (first.valid) boat_skip_to_end(ctx, uint64_t(first.index));
        return;
    }
    // On a fresh start both pieces are moved down by 500. esc_to_goal moves A back up by the same
    // amount in phase 1 and B in phase 3, so the amounts must match.
    esc_move_joint(ctx, pvar_read_u32(t, row, dep::kPieceA), -500.0f);
    esc_move_joint(ctx, pvar_read_u32(t, row, dep::kPieceB), -500.0f);
    pvar_write_u32(t, row, dep::kPhase, 0);
    esc_set_f32(t, row, dep::kRadius, 5.0f);
    dadurude_escort_set_state(ctx, row, 1);
}

// Serves both walking and running after the hero. It stops when the hero is closer than 3, an
// enemy is near or no path step is found, and otherwise changes only the gait.
void esc_follow(ServicesContext& ctx, uint64_t row, uint32_t enemies, bool running) {
    MobyArray& t = ctx.table;
    const EscortVec hero = esc_hero(ctx);
    if (esc_flat_to(esc_pos(t, row), hero) < 3.0f) {
        dadurude_escort_set_state(ctx, row, 3);
        return;
    }
    const bool found = esc_path_step(ctx, row, hero);
    if (enemies == escort_enemies::kNear || !found) {
        dadurude_escort_set_state(ctx, row, 3);
        return;
    }
    const float flat = moby_hero_distance_xy(row, t, ctx.hero);
    // Running starts beyond 8 and ends below 4, and in between the present gait is kept: at
    // distance 6 a walker walks on and a runner runs on. A single limit would restart the
    // animation again and again around it.
    if (!running && flat > 8.0f) dadurude_escort_set_state(ctx, row, 5);
    if (running && flat < 4.0f) dadurude_escort_set_state(ctx, row, 4);
}

// Walks to the goal of the phase and, once within 1 of the stored target, picks what follows:
// phases 0 and 1 jump onto a platform, phase 2 waits for another moby, phase 3 waits for the last
// talk.
void esc_to_goal(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint32_t p = esc_phase(t, row);
    const formats::LevelShape* j = esc_joint(ctx, pvar_read_u32(t, row, dep::kGoals + 4 * p));
    const EscortVec goal = j != nullptr ? esc_joint_position(*j) : EscortVec{};
    esc_path_step(ctx, row, goal);
    if (!(esc_flat_to(esc_pos(t, row), esc_pvec(t, row, dep::kTarget)) < 1.0f)) return;
    if (p == 2) {
        dadurude_escort_set_state(ctx, row, 11);
        return;
    }
    if (p == 3) {
        esc_move_joint(ctx, pvar_read_u32(t, row, dep::kPieceB), 500.0f);
        dadurude_escort_set_state(ctx, row, 12);
        return;
    }
    // Only phases 0 and 1 get this far, so the offset stays within the two platform links. With an
    // invalid link the escort stays in state 6 and tries again.
    const PvarMobyLink l = pvar_moby_link(t, row, dep::kPlatforms + 4 * p);
    if (!l.valid) return;
    const MobyRecord& pm = t[uint64_t(l.index)];
    const auto unit_row = [&](size_t r) {
        const float x = esc_h(pm.matrix[4 * r]), y = esc_h(pm.matrix[4 * r + 1]), z = esc_h(pm.matrix[4 * r + 2]);
        const float n = host::sqrt_f32(x * x + y * y + z * z);
        return n == 0.0f ? std::array<float, 3>{} : std::array<float, 3>{x / n, y / n, z / n};
    };
    // The landing lies 2 along the platform's second axis, on opposite sides for the two phases,
    // and 1 along its third.
    const float s = p == 0 ? 2.0f : -2.0f;
    const std::array<float, 3> r1 = unit_row(1), r2 = unit_row(2);
    const EscortVec at = esc_vec(pm.position);
    esc_set_pvec(t, row, dep::kTarget,
                 {at[0] + s * r1[0] + r2[0], at[1] + s * r1[1] + r2[1], at[2] + s * r1[2] + r2[2], at[3]});
    if (p == 1) esc_move_joint(ctx, pvar_read_u32(t, row, dep::kPieceA), 500.0f);
    // State 8 then walks the escort from the landing point to its riding place.
    pvar_write_u32(t, row, dep::kAfterJump, 8);
    dadurude_escort_set_state(ctx, row, 7);
}

// Decides the changes of state: 1 and 2 are the first talk, 3 to 5 stand, walk and run with the
// hero, 6 goes to the goal, 7 jumps, 8 to 10 board, ride and leave a platform, 11 waits, 12 and 13
// are the second talk, 14 and 15 hand over the item. Motion was already applied by
// dadurude_escort_update.
void esc_state(ServicesContext& ctx, uint64_t row, uint32_t enemies) {
    MobyArray& t = ctx.table;
    GameState& g = ctx.game;
    const EscortVec hero = esc_hero(ctx);
    const auto near_target = [&](float d) { return esc_flat_to(esc_pos(t, row), esc_pvec(t, row, dep::kTarget)) < d; };
    switch (t[row].state) {
        case 0: esc_start(ctx, row); break;
        case 1:
            // A nonzero word skips the talk, and the escort joins as soon as the hero is within 6.
            if (pvar_read_u16(t, row, dep::kSpoken) != 0) {
                if (moby_hero_distance_xy(row, t, ctx.hero) < 6.0f) dadurude_escort_set_state(ctx, row, 3);
            } else if (ctx.hero.interaction_busy == 0 && moby_interact_step(ctx, row, dep::kInteraction).started) {
                moby_front_point(g, t, row);
                dadurude_escort_set_state(ctx, row, 2);
            }
            break;
        case 2:
            if (g.scene_state != 2) dadurude_escort_set_state(ctx, row, 3);
            break;
        case 3:
            // Following starts beyond 6 but ends below 3, so small steps of the hero don't set the
            // escort off. The path step comes before the enemy test, so the target is refreshed
            // even when an enemy holds the escort back.
            if (esc_flat_to(esc_pos(t, row), hero) > 6.0f && esc_path_step(ctx, row, hero) &&
                enemies == escort_enemies::kAlive)
                dadurude_escort_set_state(ctx, row, 4);
            break;
        case 4: esc_follow(ctx, row, enemies, false); break;
        case 5: esc_follow(ctx, row, enemies, true); break;
        case 6: esc_to_goal(ctx, row); break;
        case 7:
            // Whoever starts a jump stores the next state first: 3 after a ledge, 8 after
            // boarding, 4 after leaving a platform.
            if ((t[row].anim.advance_flags & 2u) != 0)
                dadurude_escort_set_state(ctx, row, static_cast<uint8_t>(esc_i32(t, row, dep::kAfterJump)));
            break;
        case 8:
            if (near_target(0.5f)) dadurude_escort_set_state(ctx, row, 9);
            break;
        case 9: {
            const std::optional<uint64_t> p = esc_platform(t, row);
            if (p && t[*p].state == 5) dadurude_escort_set_state(ctx, row, 10);
            break;
        }
        case 10:
            if (near_target(0.5f)) {
                // The phase moves on as the escort leaves the platform, so the landing point is
                // read with the new phase and the zones and paths of the next stretch apply from
                // here.
                const int32_t next = wrapping_add(esc_i32(t, row, dep::kPhase), 1);
                pvar_write_u32(t, row, dep::kPhase, wrapping_cast<uint32_t>(next));
                const formats::LevelShape* j =
                    esc_joint(ctx, pvar_read_u32(t, row, dep::kRideGoals + 4 * (uint32_t(next) & 7u)));
                if (j != nullptr) esc_set_pvec(t, row, dep::kTarget, esc_joint_position(*j));
                pvar_write_u32(t, row, dep::kAfterJump, 4);
                dadurude_escort_set_state(ctx, row, 7);
            }
            break;
        case 11: {
            const PvarMobyLink w = pvar_moby_link(t, row, dep::kWaitFor);
            if (w.valid && t[uint64_t(w.index)].state == 5) {
                pvar_write_u32(t, row, dep::kPhase, wrapping_cast<uint32_t>(wrapping_add(esc_i32(t, row, dep::kPhase), 1)));
                dadurude_escort_set_state(ctx, row, 3);
            }
            break;
        }
        case 12:
            // Set on every update of this state, before the interaction step that uses the row.
            esc_set_f32(t, row, dep::kRadius, 255.0f);
            if (moby_interact_step(ctx, row, dep::kInteraction).started) {
                const uint32_t done = pvar_read_u32(t, row, dep::kGroupDone);
                if (done <= 255) level_request_2(ctx, static_cast<uint8_t>(done));
                set_level_int(ctx, 84, 1);
                interact_set_value(ctx, row, 2);
                esc_place_at_joint(ctx, row, pvar_read_u32(t, row, dep::kGoals + 4 * esc_phase(t, row)));
                moby_front_point(g, t, row);
                dadurude_escort_set_state(ctx, row, 13);
            }
            break;
        case 13:
            if (g.scene_state != 2) {
                const PvarMobyLink gate = pvar_moby_link(t, row, dep::kGate);
                // The gate was normally opened during the scene by dadurude_escort_update. This
                // call covers a scene that ended before that frame, and does nothing when the gate
                // has already left state 1.
                dadurude_escort_open_gate(ctx, gate.valid, gate.index);
                dadurude_escort_set_state(ctx, row, 14);
            }
            break;
        case 14: {
            const uint32_t c = pvar_read_u32(t, row, dep::kGroupC);
            // The tests run left to right, so the interaction is not offered until the group's
            // state is 255 and the hero is out of state 50.
            if (c <= 255 && group_state_lookup(ctx, g.current_level, c) == 255 && ctx.hero.state != 50 &&
                moby_interact_step(ctx, row, dep::kInteraction).started) {
                moby_front_point(g, t, row);
                dadurude_escort_set_state(ctx, row, 15);
            }
            break;
        }
        case 15:
            if (g.scene_state != 2) {
                grant_item(ctx, 6, 1);
                level_request_5(ctx);
                help_request(g, 11000, 58);
                despawn_moby(ctx, row);
            }
            break;
        default: break;
    }
}

// Turns head and body towards the hero in the states where the escort is free to look. In the
// others the last angles stay stored, and the joints are still updated with them.
void esc_look_at(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint8_t s = t[row].state;
    if (s < 6 || s == 11 || s == 12 || s == 14 || s == 16) {
        const EscortVec me = esc_pos(t, row), hero = esc_hero(ctx);
        // The yaw is relative to the escort's own heading and wrapped, so a hero just across the
        // half turn is looked at the short way round.
        const float yaw = esc_wrap(esc_angle_to(me, hero) - esc_h(t[row].rotation.z));
        const float dz = hero[2] - (me[2] + 1.0f);
        const float flat = esc_flat(hero[0] - me[0], hero[1] - me[1]);
        const float pitch = dz == 0.0f && flat == 0.0f ? 0.0f : host::atan2_f32(dz, flat);
        const float y = std::clamp(yaw, -1.2217305f, 1.2217305f);
        // The sign is turned, so a hero above gives a negative angle. The look reaches about 30
        // degrees up but only 15 down.
        esc_set_f32(t, row, dep::kHeadPitch, std::clamp(-pitch, -0.5235988f, 0.2617994f));
        // Head and body share the turn, 0.7 to 0.3, so together they make the whole clamped yaw: a
        // hero at 2.0 is cut to 1.22, giving about 0.86 for the head and 0.37 for the body.
        esc_set_f32(t, row, dep::kHeadYaw, 0.7f * y);
        esc_set_f32(t, row, dep::kBodyYaw, 0.3f * y);
        if (ctx.game.option_bytes[0] != 0) esc_set_f32(t, row, dep::kHeadScale, 2.75f);
    }
    joint_manip_update(ctx, row, row, dep::kHeadManip, 0, esc_w(0.02f), esc_w(0.3f));
    joint_manip_update(ctx, row, row, dep::kBodyManip, 1, esc_w(0.02f), esc_w(0.3f));
}

}  // namespace

// ---- Entry points ---------------------------------------------------------------------

void dadurude_escort_set_state(ServicesContext& ctx, uint64_t row, uint8_t state) {
    // Besides storing the state this sets what its motion needs: animation, speed, velocity or
    // target. Code that writes the state directly would leave the values of the old state behind.
    MobyArray& t = ctx.table;
    t[row].state = state;
    switch (state) {
        case 1:
        case 3:
        case 11:
        case 12:
        case 14:
            esc_play_blended(ctx, row, 0);
            esc_set_pvec(t, row, dep::kVelocity, {});
            if (state == 14) {
                esc_set_f32(t, row, dep::kRadius, 10.0f);
                pvar_write_u16(t, row, dep::kSpoken, 2);
            }
            break;
        case 4:
            moby_play_anim(ctx, row, 2, 0, formats::ps2_scale_frames(ctx.game.frame_time_factor, 20));
            esc_set_f32(t, row, dep::kSpeed, 0.025000002f);
            break;
        case 5:
        case 6:
            moby_play_anim(ctx, row, 3, 0, formats::ps2_scale_frames(ctx.game.frame_time_factor, 20));
            esc_set_f32(t, row, dep::kSpeed, 0.083333336f);
            break;
        case 7:
        case 9:
        case 16:
            moby_play_anim(ctx, row, state == 7 ? 4 : 0, 0, formats::ps2_scale_frames(ctx.game.frame_time_factor, 20));
            // The jump relies on this standstill, since esc_jump_motion takes any velocity as a
            // sign that the launch has happened.
            esc_set_pvec(t, row, dep::kVelocity, {});
            break;
        case 8:
        case 10: {
            // No speed is set for states 8 and 10, so the escort keeps the running speed given by
            // state 6.
            moby_play_anim(ctx, row, 3, 0, formats::ps2_scale_frames(ctx.game.frame_time_factor, 20));
            const PvarMobyLink l =
                pvar_moby_link(t, row, esc_i32(t, row, dep::kPhase) == 0 ? dep::kPlatforms : dep::kPlatforms + 4);
            if (!l.valid) break;
            const MobyRecord& p = t[uint64_t(l.index)];
            // State 8 aims at the very spot where esc_ride_motion then holds the escort, so the
            // ride begins without a visible jump. State 10 aims at the other end of the platform,
            // 3 back along the first axis.
            const float u = state == 8 ? 3.2f : -3.0f, v = state == 8 ? 0.95f : 1.0f;
            const auto m = [&](size_t k) { return esc_h(p.matrix[k]); };
            const EscortVec at = esc_vec(p.position);
            esc_set_pvec(t, row, dep::kTarget,
                         {at[0] + u * m(0) + v * m(8), at[1] + u * m(1) + v * m(9), at[2] + u * m(2) + v * m(10), at[3]});
            break;
        }
        default: break;
    }
}

// The zones the escort may move in: that of its phase and, from phase 2 on, two more, with a third
// in phase 2 only. Invalid numbers are dropped, so the list can be empty.
std::vector<uint64_t> dadurude_escort_zone_list(const ServicesContext& ctx, uint64_t row) {
    const MobyArray& t = ctx.table;
    const uint32_t p = esc_phase(t, row);
    std::vector<int32_t> values{esc_i32(t, row, dep::kZone + 4 * p)};
    if (p >= 2) {
        const std::array<int32_t, 3> more = pvar_read_i32_triple({0, 4, 8}, ctx, row);
        values.push_back(more[0]);
        values.push_back(more[1]);
        if (p == 2) values.push_back(more[2]);
    }
    return keep_valid_paths(values, ctx);
}

// Gives kNear as soon as one living enemy of the phase's groups is within 10, kAlive when living
// ones are all farther off, and kNone when none is left, which lets the escort set out for its
// goal.
uint32_t dadurude_escort_enemies(const ServicesContext& ctx, uint64_t row) {
    const MobyArray& t = ctx.table;
    const uint32_t p = esc_phase(t, row);
    const EscortVec me = esc_pos(t, row);
    const uint64_t groups = ctx.game.groups.groups.size();
    bool alive = false;
    for (uint64_t i = 0; i < 4; ++i) {
        const uint32_t word = pvar_read_u32(t, row, dep::kEnemies + 16 * p + 4 * i);
        const uint32_t g = word & 0xFFFFu;
        // The group list of a phase has up to four words and ends at the first one that names no
        // group: 0xFFFFFFFF gives 65535, which is over 127. Groups placed after such a word are
        // not read.
        if (g > 127 || g >= groups) break;
        for (uint64_t m : group_members(ctx, int32_t(g))) {
            if (m >= t.size()) continue;
            const MobyRecord& e = t[m];
            // Enemies with a state of 128 or more no longer count, so they can't hold the escort
            // back.
            if (e.state >= 128) continue;
            if (e.class_id == kEscortBiterClass &&
                (e.state == 11 || e.state == 12 || e.state == 18 || e.state == 20))
                continue;
            alive = true;
            if (esc_dist3(esc_vec(e.position), me) < 10.0f) return escort_enemies::kNear;
        }
    }
    return alive ? escort_enemies::kAlive : escort_enemies::kNone;
}

// Starts both leaves swinging by putting them in state 2. It acts only on a gate leaf in state 1,
// so repeated calls are harmless, but a call before the leaf's first update has no effect.
void dadurude_escort_open_gate(ServicesContext& ctx, bool found, int32_t moby) {
    MobyArray& t = ctx.table;
    if (!found || moby < 0 || uint64_t(moby) >= t.size()) return;
    MobyRecord& leaf = t[uint64_t(moby)];
    if (leaf.class_id != kDadurudeEscortGateClass || leaf.state != 1) return;
    set_level_byte(ctx.game, 90, 1);
    leaf.state = 2;
    if (leaf.pvars.size() < dgp::kBlock) return;
    const int32_t twin = esc_i32(t, uint64_t(moby), dgp::kTwin);
    // The link holds row + 1 so that 0 can mean no twin: 42 stands for row 41.
    if (twin >= 1 && uint64_t(twin - 1) < t.size()) t[uint64_t(twin - 1)].state = 2;
}

// One update runs in a fixed order: motion sets the velocity, the collision move applies it, the
// distance moved is stored, enemies are counted, the state may change, and the joints follow last.
void dadurude_escort_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < dep::kBlock) return;
    const std::array<uint16_t, 1> classes{t[row].class_id};
    scene_big_head_manip(ctx, classes, 0, esc_w(2.75f));
    conversation_end(ctx, row, dep::kInteraction);
    if (t[row].always_active != 0 && creature_distance_to_view(ctx, row) < 38.0f) {
        moby_ground_band(ctx, row);
        t[row].shadow_byte = 30;
    }
    // The motion and zone tests below all use the state from the start of the update. esc_state
    // reads it afresh, so a change made by the enemy test or a ledge jump is handled in the same
    // update.
    const uint8_t s = t[row].state;
    if (s == 4 || s == 5 || s == 6 || s == 8 || s == 10) esc_walk_motion(ctx, row);
    if (s == 7) esc_jump_motion(ctx, row);
    if (s == 9) esc_ride_motion(ctx, row);
    if (s == 13 && ctx.game.pending_scene &&
        ctx.game.pending_scene->frame == formats::ps2_scale_frames(ctx.game.frame_time_factor, 2000)) {
        const PvarMobyLink gate = pvar_moby_link(t, row, dep::kGate);
        dadurude_escort_open_gate(ctx, gate.valid, gate.index);
    }
    // The difference taken after the move and the zone push is what the escort really covered, and
    // esc_walk_motion builds its next fall on it.
    const EscortVec before = esc_pos(t, row);
    std::array<float, 4> move = esc_pvec(t, row, dep::kVelocity);
    moby_move_collide(ctx, row, 0.5f, 0.3f, 0.0f, move, 16);
    esc_set_pvec(t, row, dep::kVelocity, move);
    // Jumps to and from a platform are left out, since a push back into the walking zones would
    // spoil their flight.
    if (s == 4 || s == 5 || s == 6 || (s == 7 && esc_i32(t, row, dep::kAfterJump) == 3)) esc_zone_keep(ctx, row);
    const EscortVec now = esc_pos(t, row);
    esc_set_pvec(t, row, dep::kMoved, {now[0] - before[0], now[1] - before[1], now[2] - before[2], now[3] - before[3]});
    const uint32_t enemies = dadurude_escort_enemies(ctx, row);
    // With no enemy left the escort stops following and makes for its goal. Only otherwise is a
    // ledge jump looked for, so the two can't both set the state in one update.
    if (enemies == escort_enemies::kNone && (s == 3 || s == 4 || s == 5))
        dadurude_escort_set_state(ctx, row, 6);
    else if (s == 4 || s == 5 || s == 6)
        esc_ledge_jump(ctx, row);
    esc_state(ctx, row, enemies);
    // esc_state may have removed the row, so its joints must not be touched any more.
    if (t[row].state >= 128) return;
    esc_look_at(ctx, row);
}

// The first update stores the rest angle and spawns the second leaf. After that a leaf does
// nothing until dadurude_escort_open_gate puts it in state 2, and state 3 ends the swing.
void dadurude_escort_gate_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < dgp::kBlock) return;
    MobyRecord& m = t[row];
    if (m.state == 0) {
        m.state = 1;
        pvar_write_f32(t, row, dgp::kRest, m.rotation.z);
        // The flag 0x8000 marks the spawned leaf. Without this return each twin would spawn
        // another one.
        if ((m.flags & 0x8000u) != 0) return;
        const SlotSpawn s = spawn_moby(ctx, kDadurudeEscortGateClass);
        if (!s.taken) return;
        const MobyRecord placed = t[row];
        MobyRecord& twin = t[s.slot];
        twin.reserved_byte = placed.reserved_byte;
        twin.flags = static_cast<uint16_t>(placed.flags | 0x8000u);
        twin.position = placed.position;
        twin.rotation = placed.rotation;
        // The twin's rest angle is written here too, because a twin opened before its own first
        // update skips the branch that would store it.
        if (twin.pvars.size() >= dgp::kBlock) pvar_write_f32(t, s.slot, dgp::kRest, placed.rotation.z);
        pvar_write_u32(t, row, dgp::kTwin, wrapping_cast<uint32_t>(s.slot + 1));
        return;
    }
    if (m.state != 2) return;
    const float rest = esc_f32(t, row, dgp::kRest);
    // The two leaves swing in opposite directions from the same rest angle. The wrap keeps the
    // goal in range: a rest of 3.0 plus the swing is 3.208 and becomes about -3.075.
    const float goal = esc_wrap((m.flags & 0x8000u) != 0 ? rest - kEscortGateSwing : rest + kEscortGateSwing);
    const float left = moby_seek_angle(ctx, row, goal, 0.00009696274f, 0.00009696274f, 0.013089970f, dgp::kTurnSpeed);
    if (left == 0.0f) t[row].state = 3;
}

}  // namespace qz::game
