// The path gunship (class 688, kind 24): path flight, missile volleys at the
// fire points, the camera hold and the leaving flight behind the trigger
// cuboid, and the blast at a destroying hit.
#include <algorithm>
#include <bit>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/scene_flow.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/dropship.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/flyer.hpp"
#include "qz-game/src/moby_update/classes/gunship.hpp"
#include "qz-game/src/moby_update/classes/path_enemy.hpp"
#include "qz-game/src/moby_update/creature/debris.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/racer_helpers.hpp"
#include "qz-game/src/moby_update/services/shot_spawners.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace pgf = path_gunship_field;
namespace pgh = creature_host;
using PgVec = pgh::Vec4;

constexpr float kPgMissileSpeed = 2.6666667f;
constexpr uint32_t kPgSightFlags = 0x86;
constexpr uint32_t kPgTrailOuter = 0x2f4f7f7fu, kPgTrailInner = 0x4f6f7f7fu;
constexpr uint16_t kPgMarkerBusy = 4, kPgMarkerCuboid = 8;

int32_t pg_frames(const ServicesContext& ctx, int32_t n) { return pgh::scaled_frames(ctx, n); }

// Null stands for a negative index as well as for a level without a record, so callers need a
// single check.
const formats::LevelShape* pg_cuboid(const ServicesContext& ctx, int32_t index) {
    if (index < 0 || ctx.game.shared_level_record == nullptr) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, index);
}

std::array<float, 3> pg_point(const Ps2Vec& p) { return {pgh::f(p.x), pgh::f(p.y), pgh::f(p.z)}; }

bool pg_valid(const MobyArray& t, int32_t index) { return index >= 0 && static_cast<uint64_t>(index) < t.size(); }

float pg_length(float x, float y, float z) { return host::sqrt_f32(x * x + y * y + z * z); }

// The command that gives the camera to the gunship for `ticks`.
void pg_take_camera(ServicesContext& ctx, uint64_t m, int32_t cuboid, int32_t ticks) {
    // Without the cuboid no command is queued. The command carries the cuboid's centre and three
    // floats read from byte 112 of the shape onwards.
    const formats::LevelShape* s = pg_cuboid(ctx, cuboid);
    if (s == nullptr) return;
    SceneCommand c;
    c.kind = 0;
    c.value = 114;
    c.word = static_cast<uint32_t>(cuboid);
    const std::array<float, 3> centre = formats::shape_centre(*s);
    for (size_t i = 0; i < 3; ++i) {
        c.point[i] = pgh::w(centre[i]);
        c.second[i] = pgh::w(formats::shape_float(*s, 112 + 4 * i));
    }
    const uint32_t h = static_cast<uint32_t>(ticks);
    // Both numbers are packed low byte first: the ticks in tail bytes 0 to 3, the gunship's row in
    // 8 to 15. A hold of 510 ticks is 0x1fe and gives the bytes 0xfe, 0x01, 0, 0.
    for (size_t i = 0; i < 4; ++i) c.tail[i] = static_cast<uint8_t>(h >> (8 * i));
    for (size_t i = 0; i < 8; ++i) c.tail[8 + i] = static_cast<uint8_t>(m >> (8 * i));
    ctx.game.scene_queue.push_back(c);
}

void pg_release_camera(ServicesContext& ctx, uint64_t m) {
    SceneCommand c;
    c.kind = 1;
    // The row number travels as raw bits in two float words, low half first; a conversion to float
    // would lose large values.
    c.point[0] = Ps2Float::from_bits(static_cast<uint32_t>(m));
    c.point[1] = Ps2Float::from_bits(static_cast<uint32_t>(m >> 32));
    ctx.game.scene_queue.push_back(c);
}

// Prepares the path and the pvars that the later passes work from. A gunship without a valid path
// is only counted, and its pvars stay as they were; the two draw-range fields are set either way.
void pg_first_run(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const int32_t path = pgh::pvar_i32(t, m, flyer_pvar::kPath);
    if (path < 0 || static_cast<uint64_t>(path) >= ctx.game.path_table.size()) {
        bump_named_counter(ctx.game, kPathGunshipNoPath);
    } else {
        // Doubled once here and then saved as kBaseSpeed below. The order matters, because pg_pass
        // rebuilds kSpeed from that base on every pass.
        pgh::set_pvar_f32(t, m, flyer_pvar::kSpeed, pgh::pvar_f32(t, m, flyer_pvar::kSpeed) * 2.0f);
        PathPoints& points = at(ctx.game.path_table, static_cast<uint64_t>(path));
        if (!points.empty()) {
            const PgVec a = pgh::vec(points.front()), b = pgh::vec(points.back());
            // A path whose ends lie less than 0.5 apart is a closed loop, and its repeated last
            // point is dropped. `points` refers into the shared path table, so the point is gone
            // for every user of this path.
            if (pg_length(a[0] - b[0], a[1] - b[1], a[2] - b[2]) < 0.5f) points.pop_back();
        }
        uint64_t found = 0;
        for (uint64_t i = 0; i < points.size() && found < 4; ++i) {
            // A w of exactly 1 marks a fire point; the indices of the first four are kept, one
            // byte each.
            if (pgh::f(points[i].w) != 1.0f) continue;
            pvar_write_u8(t, m, pgf::kFirePoints + found, wrapping_cast<uint8_t>(i));
            ++found;
        }
        pvar_write_u16(t, m, pgf::kMuzzle, 0);
        // No one-byte fire point can equal this value, so the first volley isn't taken for a
        // repeat.
        pvar_write_u32(t, m, pgf::kLastVolley, 0xffffffffu);
        // Stored as -1 when read as signed: the leaving flight hasn't begun.
        pvar_write_u16(t, m, pgf::kLeaving, 0xffffu);
        pvar_write_f32(t, m, pgf::kBaseSpeed, pvar_read_word(t, m, flyer_pvar::kSpeed));
        pvar_write_f32(t, m, pgf::kBaseScale, t[m].scale);
    }
    t[m].activation_distance = 255;
    t[m].spawn_mark = 255;
}

// The markers the missile may wake when it bursts: ready class-700 markers
// whose cuboid holds both the hero and the camera, four at most.
void pg_hand_markers(ServicesContext& ctx, uint64_t m, uint64_t missile) {
    MobyArray& t = ctx.table;
    const std::array<float, 3> hero = pg_point(ctx.hero.position), eye = pg_point(ctx.view_position);
    uint64_t handed = 0;
    for (uint64_t e = 0; e < 8 && handed < 4; ++e) {
        const int32_t k = pgh::pvar_i32(t, m, pgf::kMarkers + 4 * e);
        if (!pg_valid(t, k)) continue;
        const uint64_t r = static_cast<uint64_t>(k);
        if (t[r].class_id != kMissileMarkerClass || t[r].pvars.size() < 16) continue;
        // A marker is ready only while both its busy halfword and its first word are zero.
        if (pvar_read_u16(t, r, kPgMarkerBusy) != 0 || pvar_read_u32(t, r, 0) != 0) continue;
        const int32_t cuboid = pgh::pvar_i32(t, r, kPgMarkerCuboid);
        // Drawn for each ready marker before the cuboid tests, so the seed advances by the same
        // amount whether or not the marker is handed over.
        rand_next(ctx.seed);
        if (!point_in_level_cuboid(ctx, cuboid, hero) || !point_in_level_cuboid(ctx, cuboid, eye)) continue;
        // `handed` grows only on success, so the missile's list has no gaps even when some of the
        // eight entries are skipped.
        pvar_write_u32(t, missile, qz::at(path_enemy_missile_field::kMarkers, handed), static_cast<uint32_t>(k));
        ++handed;
    }
}

// Whether the view from the camera to the cuboid's centre is cut.
bool pg_blocked(ServicesContext& ctx, uint64_t m, const formats::LevelShape& s) {
    const std::array<float, 3> c = formats::shape_centre(s);
    const CollisionResult r =
        collision_segment_query(ctx, ctx.view_position, pgh::point(c[0], c[1], c[2], 0.0f), kPgSightFlags, 1, m);
    // A hit on the gunship itself doesn't count as cutting the view.
    return r.kind != kHitNone && !(r.kind == kHitMoby && r.moby_index == m);
}

// A volley at the fire point the gunship has reached: false when the tick ends.
bool pg_volley(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const int32_t point = pgh::pvar_i32(t, m, flyer_pvar::kSegment);
    // One volley per fire point: as long as the flyer stays on the segment it last fired from,
    // nothing more happens.
    if (point == pgh::pvar_i32(t, m, pgf::kLastVolley)) return true;
    // 1. A point shared by several rows fires the highest.
    int32_t row = -1;
    for (uint32_t j = 0; j < 4; ++j)
        if (static_cast<int32_t>(pgh::pvar_u8(t, m, pgf::kFirePoints + j)) == point) row = static_cast<int32_t>(j);
    if (row < 0) return true;
    const uint32_t k = static_cast<uint32_t>(row);
    // 2.
    const std::vector<int32_t> list = path_gunship_volley_targets(t, m, k);
    // An empty target row ends the tick, which also stops path_gunship_update from repeating the
    // pass.
    if (list.empty()) return false;
    // 3.
    const int32_t veto = pgh::pvar_i32(t, m, pgf::kVetoCuboid);
    if (veto != -1 && pg_cuboid(ctx, veto) != nullptr && point_in_level_cuboid(ctx, veto, pg_point(ctx.view_position)))
        return false;
    // 4. The last one found hidden is left out.
    std::vector<int32_t> open = list;
    // Searches from the end and removes at most one entry. A list of two or more therefore leaves
    // at least one in `open`, and the remainder below never divides by zero.
    for (uint64_t i = list.size(); i-- > 0;) {
        const formats::LevelShape* s = pg_cuboid(ctx, qz::at(list, i));
        if (s == nullptr) continue;
        if (pg_blocked(ctx, m, *s)) {
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    // 5.
    int32_t picked = 0;
    // A single target is fired at even when the view to it is cut. The seed is still advanced
    // once, as it is when there is a choice.
    if (list.size() == 1) {
        rand_next(ctx.seed);
        picked = list.front();
    } else {
        const uint32_t s = rand_next(ctx.seed);
        picked = qz::at(open, rand_field15(s) % open.size());
    }
    // 6.
    const uint16_t muzzle_joint = static_cast<uint16_t>(pvar_read_u16(t, m, pgf::kMuzzle) ^ 1u);
    pvar_write_u16(t, m, pgf::kMuzzle, muzzle_joint);
    const PgVec muzzle = moby_joint_world(ctx, m, muzzle_joint);
    // 7.
    const formats::LevelShape* target_shape = pg_cuboid(ctx, picked);
    if (target_shape == nullptr) return true;
    const std::array<float, 3> c = formats::shape_centre(*target_shape);
    const PgVec target{c[0], c[1], c[2], 0.0f};
    const float dx = target[0] - muzzle[0], dy = target[1] - muzzle[1], dz = target[2] - muzzle[2];
    const float l = pg_length(dx, dy, dz);
    // Scales the offset to the missile speed. An offset of (3, 0, 4) has length 5, so ks is about
    // 0.533 and the velocity (1.6, 0, 2.133). A target right at the muzzle gives zero velocity
    // instead of a division by zero.
    const float ks = l == 0.0f ? 0.0f : kPgMissileSpeed / l;
    const PgVec velocity{dx * ks, dy * ks, dz * ks, -muzzle[3]};
    const int32_t hero_cuboid = pgh::pvar_i32(t, m, pgf::kHeroCuboid);
    const bool hero_flag = hero_cuboid != -1 && point_in_level_cuboid(ctx, hero_cuboid, pg_point(ctx.hero.position));
    const SlotSpawn missile = path_gunship_launch_missile(ctx, m, muzzle, velocity, target, hero_flag);
    // 8.
    if (!missile.taken) return true;
    // Recorded only after a missile really spawned, so a volley that found no free row is tried
    // again on the next pass at this point.
    pvar_write_u32(t, m, pgf::kLastVolley, pgh::pvar_u8(t, m, pgf::kFirePoints + k));
    pg_hand_markers(ctx, m, missile.slot);
    return true;
}

// kEndTest lets path_gunship_update decide whether to run another pass; kTickEnds stops at once,
// as it must after a despawn, when the row no longer belongs to the gunship.
enum class PgPass { kEndTest, kTickEnds };

// Steps 5 to 10: one pass of the living gunship.
PgPass pg_pass(ServicesContext& ctx, uint64_t m, float f) {
    MobyArray& t = ctx.table;
    if (t[m].state == 0) pg_first_run(ctx, m);
    // Scale and speed are rebuilt from their stored bases, not multiplied in place, so the
    // nearness factor doesn't build up from pass to pass.
    t[m].scale = pgh::w(pgh::pvar_f32(t, m, pgf::kBaseScale) * f);
    pgh::set_pvar_f32(t, m, flyer_pvar::kSpeed, pgh::pvar_f32(t, m, pgf::kBaseSpeed) * f);
    t[m].alpha = flyer_height_opacity(pgh::f(t[m].position.z));
    const int32_t trigger = pgh::pvar_i32(t, m, pgf::kTriggerCuboid);
    if (trigger == -1) {
        flyer_group_update(ctx, m);
    } else {
        // With a trigger cuboid the flyer is updated on its first run even if the hero is still
        // outside; after that it moves only during the leaving flight.
        if (t[m].state == 0) flyer_group_update(ctx, m);
        // A negative value means waiting for the hero, more than 1 means the leaving flight is
        // counting down, and 0 or 1 means it is over.
        const int16_t left = pgh::pvar_i16(t, m, pgf::kLeaving);
        if (left < 0) {
            if (!point_in_level_cuboid(ctx, trigger, pg_point(ctx.hero.position))) {
                t[m].flags |= 0x41;
                return PgPass::kTickEnds;
            }
            // Checked when the hero is inside, so a gunship already destroyed or flown off is
            // removed instead of starting its flight again.
            if (gunship_spawn_destroyed(ctx.game, t[m].spawn_id)) {
                path_gunship_signal_parts(ctx, m, 1);
                despawn_moby(ctx, m);
                return PgPass::kTickEnds;
            }
            t[m].flags &= static_cast<uint16_t>(~0x41u);
            const int32_t camera = pgh::pvar_i32(t, m, pgf::kCameraCuboid);
            // Starts the countdown. Without a camera cuboid kLeaving stays negative and this
            // branch runs again on the next tick.
            if (camera != -1) {
                const int32_t ticks = pg_frames(ctx, 510);
                pg_take_camera(ctx, m, camera, ticks);
                ctx.game.camera_hold = 1;
                t[m].kept_in_grid = 0;
                pvar_write_u16(t, m, pgf::kLeaving, static_cast<uint16_t>(narrow<int16_t>(ticks)));
            }
        } else if (left > 1) {
            pvar_write_u16(t, m, pgf::kLeaving, static_cast<uint16_t>(left - 1));
            // The countdown falls by one per pass and so meets this value just once, which makes
            // the signal a single one.
            if (left - 1 == pg_frames(ctx, 60)) path_gunship_signal_parts(ctx, m, 0);
            flyer_group_update(ctx, m);
        } else {
            pvar_write_u16(t, m, pgf::kLeaving, 0);
            pg_release_camera(ctx, m);
            ctx.game.camera_hold = 0;
            const int16_t id = t[m].spawn_id;
            if (id >= 0) {
                // Flying off is recorded in the same set as being destroyed, which is what makes
                // gunship_spawn_destroyed true for this spawn from now on. Negative ids have no
                // entry.
                ctx.game.destroyed_ids.insert({wrapping_cast<int32_t>(ctx.game.current_level), id});
                ctx.game.active_ids.insert(id);
            }
            despawn_moby(ctx, m);
            return PgPass::kTickEnds;
        }
    }
    // 9.
    t[m].flags |= 0x1000;
    pvar_write_u8(t, m, pgf::kAliveByte, 1);
    pvar_write_u8(t, m, pgf::kAliveValue, 47);
    // 10.
    return pg_volley(ctx, m) ? PgPass::kEndTest : PgPass::kTickEnds;
}

// Ends the gunship after the destroying hit. The explosion, the glow and the companion indices all
// read its row, so that row is despawned last.
void pg_blow_up(ServicesContext& ctx, uint64_t m, float f) {
    MobyArray& t = ctx.table;
    story_flag_raise(ctx, 0);
    explode_at(ctx, kFlyerExplosion, m, t[m].position, 0);
    // The glow gets the offset from the current path position to the look-ahead position, the way
    // the gunship was heading.
    const PgVec ahead = pgh::pvar_vec(t, m, flyer_pvar::kLookAhead), here = pgh::pvar_vec(t, m, flyer_pvar::kCurrent);
    spawn_wreck_glow(ctx, 2.0f * f, m,
                     {ahead[0] - here[0], ahead[1] - here[1], ahead[2] - here[2], ahead[3] - here[3]});
    for (uint64_t at_k : pgf::kCompanions) {
        const int32_t k = pgh::pvar_i32(t, m, at_k);
        if (pg_valid(t, k)) despawn_moby(ctx, static_cast<uint64_t>(k));
    }
    despawn_moby(ctx, m);
}

}  // namespace

// Releases the parts listed in the gunship's pvars. Mode 1, used when the gunship is already gone,
// leaves parts with a state above 252 alone; mode 0, used near the end of the leaving flight,
// signals them all.
void path_gunship_signal_parts(ServicesContext& ctx, uint64_t gunship, uint32_t mode) {
    MobyArray& t = ctx.table;
    for (uint64_t at_k : pgf::kParts) {
        const int32_t k = pgh::pvar_i32(t, gunship, at_k);
        if (!pg_valid(t, k)) continue;
        const uint64_t r = static_cast<uint64_t>(k);
        // An index in range isn't enough, as the row may hold another class; the size check keeps
        // the two writes below inside the pvars.
        if (t[r].class_id != kPathGunshipPartClass || t[r].pvars.size() < dropship_passenger459_pvar::kSize) continue;
        if (mode == 1 && t[r].state > 252) continue;
        pvar_write_u32(t, r, dropship_passenger459_pvar::kReleased, 1);
        pvar_write_u16(t, r, dropship_passenger459_pvar::kTimer, static_cast<uint16_t>(pg_frames(ctx, 2)));
    }
}

std::vector<int32_t> path_gunship_volley_targets(const MobyArray& table, uint64_t gunship, uint32_t k) {
    std::vector<int32_t> out;
    for (uint64_t j = 0; j < 4; ++j) {
        // Each fire point has a row of four words, so row 2, entry 1 lies 36 bytes into the table.
        // Entries of -1 are empty and are left out, so the result can hold fewer than four or
        // none.
        const int32_t c = pgh::pvar_i32(table, gunship, pgf::kTargets + 16 * uint64_t{k} + 4 * j);
        if (c != -1) out.push_back(c);
    }
    return out;
}

// Spawns the missile, turns it along its velocity and stores in its pvars what its own update
// needs. The caller must check `taken` before using the slot.
SlotSpawn path_gunship_launch_missile(ServicesContext& ctx, uint64_t gunship, const std::array<float, 4>& start,
                                      const std::array<float, 4>& velocity, const std::array<float, 4>& target,
                                      bool hero_flag) {
    namespace pmf = path_enemy_missile_field;
    // 1.
    const SlotSpawn made = spawn_moby(ctx, kPathGunshipMissileClass);
    if (!made.taken || made.slot >= ctx.table.size()) return {};
    const uint64_t r = made.slot;
    MobyArray& t = ctx.table;
    // 2.
    if (t[r].pvars.size() <= 63) pvar_extend(t, r, 128);
    // 3, 4.
    const float flat = host::sqrt_f32(velocity[0] * velocity[0] + velocity[1] * velocity[1]);
    // The sign is turned round, so a climbing missile has a negative y rotation: velocity (1.6, 0,
    // 2.133) gives a pitch of about -0.927 and a heading of 0. A zero velocity gives 0 for both.
    const float pitch = velocity[2] == 0.0f && flat == 0.0f ? 0.0f : -host::atan2_f32(velocity[2], flat);
    const float heading =
        velocity[1] == 0.0f && velocity[0] == 0.0f ? 0.0f : host::atan2_f32(velocity[1], velocity[0]);
    {
        MobyRecord& mr = t[r];
        mr.activation_distance = 255;
        mr.always_active = 1;
        mr.spawn_mark = 255;
        // A quarter of the scale the spawn gave the row.
        mr.scale = pgh::w(pgh::f(mr.scale) * 0.25f);
        mr.rotation = {ps2::kZero, pgh::w(pitch), pgh::w(heading), mr.rotation.w};
        mr.position = pgh::words(start);
    }
    // 5.
    pgh::set_pvar_vec(t, r, pmf::kVelocity, velocity);
    pgh::set_pvar_vec(t, r, pmf::kTarget, target);
    pvar_write_u32(t, r, pmf::kGunship, static_cast<uint32_t>(gunship));
    pvar_write_u32(t, r, pmf::kHeroFlag, hero_flag ? 1u : 0u);
    // What is stored is the length of the velocity, about 2.67 for a volley.
    pgh::set_pvar_f32(t, r, pmf::kRadius, pg_length(velocity[0], velocity[1], velocity[2]));
    // 6.
    const int32_t life = pg_frames(ctx, 120);
    spawn_particle_type26(ctx, 420000.0f, r, kPgTrailOuter, life);
    spawn_particle_type26(ctx, 210000.0f, r, kPgTrailInner, life);
    // 7.
    push_moby_event(ctx, 0, 0, r);
    // 8.
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, r);
    return {true, r};
}

// True for an id with a non-zero pending respawn entry or one recorded as destroyed on the current
// level. The level is part of the second key, so the same id on another level doesn't count.
bool gunship_spawn_destroyed(const GameState& g, int16_t id) {
    if (id < 0) return false;
    const auto pending = g.pending_respawn_ids.find(id);
    if (pending != g.pending_respawn_ids.end() && pending->second != 0) return true;
    return g.destroyed_ids.contains({wrapping_cast<int32_t>(g.current_level), id});
}

// One tick: the hit test comes first, so a gunship destroyed in this tick neither flies nor fires.
// The nearness factor is worked out before the branch because the blast uses it too.
void path_gunship_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // 1.
    if (t[m].pvars.size() < pgf::kBlock) return;
    // 2.
    const bool dying = flyer_destroying_hit(ctx, m);
    // 3.
    const PgVec p = pgh::vec(t[m].position);
    const std::array<float, 3> eye = pg_point(ctx.view_position);
    const float f = flyer_nearness_factor(pg_length(p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]));
    // 4.
    if (dying) {
        pg_blow_up(ctx, m, f);
        return;
    }
    // 5 to 11: the leaving flight's first ticks run in this one. Only a pass
    // that moved the countdown is repeated: a gunship without a trigger
    // cuboid never counts, and a level value above the mark would repeat its
    // pass for ever.
    const int32_t repeat_above = pg_frames(ctx, 510) - pg_frames(ctx, 120);
    for (;;) {
        const int16_t before = pgh::pvar_i16(t, m, pgf::kLeaving);
        if (pg_pass(ctx, m, f) == PgPass::kTickEnds) return;
        const int16_t after = pgh::pvar_i16(t, m, pgf::kLeaving);
        if (after <= repeat_above || after == before) return;
    }
}

}  // namespace qz::game
