/*
 * Launches a homing missile and decides what it flies at. The launch spawns the moby and, when the
 * caller names no target, builds an aim vector from its own heading and pitch and lets the pick
 * choose among the flagged mobys. The goals that come out go into the missile's pvar block
 * together with its life, drift and speed. Placing the missile comes last, because the check of
 * the way from the owner may move it to the point where that way is blocked.
 */
#include <bit>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/giant_missile.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace gml = giant_missile_pvar;

constexpr float kGiantLaunchPi = 3.1415927f;
constexpr float kGiantLaunchCone = 0.34906584f;  // 20 degrees
// Near is in units, front is 60 degrees. The front angle serves twice in the pick: as the limit on
// elevation and as the limit on how far a near target may lie off the hero's heading.
constexpr float kGiantLaunchNear = 7.5f, kGiantLaunchFront = 1.0471976f;
// The same speed that a target block's speed byte of 100 gives, as 100 / 60.
constexpr float kGiantLaunchCruise = 1.6666667f;

// Clears the sign bit alone, so -0 becomes 0 and no comparison is involved.
float gml_abs(float x) { return std::bit_cast<float>(std::bit_cast<uint32_t>(x) & 0x7FFFFFFFu); }
// min(1, x); a NaN gives 1.
float gml_at_most_one(float x) { return x < 1.0f ? x : 1.0f; }
void gml_set_f(MobyArray& t, uint64_t row, uint64_t at, float v) { pvar_write_f32(t, row, at, hv::word(v)); }
int32_t gml_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
// The height above the moby that a missile aims at: its target block's, or
// half a unit without one.
float gml_aim_height(const MobyRecord& m, std::optional<uint32_t> block) {
    // Bytes 16 to 19 of the target block form one little-endian float: 00 00 80 3F gives
    // 0x3F800000, a height of 1.0.
    if (!block) return 0.5f;
    uint32_t bits = 0;
    for (uint32_t i = 0; i < 4; ++i) bits |= uint32_t{qz::at(m.pvars, uint64_t{*block} + 16 + i)} << (8 * i);
    return hv::load(Ps2Float::from_bits(bits));
}

}  // namespace

// Two ways to win: a target close by and in front of the hero ends the search at once, otherwise
// the nearest one inside the cone with a clear line is kept. The cone test measures from the
// launch point, the clear line from the view position.
GiantMissilePick giant_missile_pick_target(ServicesContext& ctx, float cone, bool line_of_sight, uint64_t owner,
                                           const hv::Vec3& from, const hv::Vec3& aim, float default_height) {
    const float yaw = hv::heading(aim[1], aim[0]);
    const float p0 = hv::heading(aim[2], hv::flat(aim));
    // The answer when nothing qualifies: the aim's own angles and the caller's height, so the
    // missile still has goals to fly by. Pitch goals are handed out negated throughout.
    GiantMissilePick out{false, 0, yaw, -p0, default_height};

    const MobyArray& t = ctx.table;
    const float hero_heading =
        ctx.hero_found ? hv::load(t[ctx.hero_slot].rotation.z) : hv::load(ctx.hero.rotation.z);
    const float hero_x = hv::load(ctx.hero.position.x), hero_y = hv::load(ctx.hero.position.y);
    // Half the hero's ground slope tilts the axis of the cone only; the goals returned do not
    // contain it.
    const float bend = hv::load(ctx.hero.ground_slope) * 0.5f;

    // A copy, so the walk does not depend on the list staying the same while the queries run on a
    // mutable context.
    const std::vector<uint64_t> candidates = ctx.game.flagged_mobys;
    if (candidates.empty()) return out;
    const float cp = host::cos_f32(bend - p0);
    const hv::Vec3 axis{host::cos_f32(yaw) * cp, host::sin_f32(yaw) * cp, host::sin_f32(bend - p0)};
    // Doubles as the range limit: a candidate more than 10000 units away is dropped even when it
    // is the first.
    float best = 10000.0f;
    for (const uint64_t row : candidates) {
        // Rows are checked against the table before use, and states from 128 up are passed over.
        if (row >= t.size() || t[row].state >= 128) continue;
        const MobyRecord& m = t[row];
        const std::optional<uint32_t> block = moby_target_block_offset(m);
        const float h = gml_aim_height(m, block);
        if ((m.flags & moby_flag::kCollected) == 0 || m.hero_candidate != 1) continue;
        const std::optional<MobySpawnTemplate> kind = ctx.classes.class_spawn_template(m.class_id);
        if (!kind || (kind->kind_word & 0xFFu) != 5) continue;
        const hv::Vec3 mp = hv::point(m.position);
        const hv::Vec3 goal{mp[0], mp[1], mp[2] + h};
        const hv::Vec3 d = hv::sub(goal, from);
        const float yaw_t = hv::heading(d[1], d[0]);
        const float pitch_t = hv::heading(d[2], hv::flat(d));
        const float dist = hv::length(d);
        // This shortcut asks for neither the cone nor a clear line, and the first match in list
        // order wins, even over a candidate already kept.
        if (dist < kGiantLaunchNear && gml_abs(pitch_t) < kGiantLaunchFront) {
            float off = gml_abs(hero_heading - hv::heading(mp[1] - hero_y, mp[0] - hero_x));
            // Headings of 3.0 and -3.0 differ by 6.0, which folds to about 0.28, the short way
            // round.
            if (off > kGiantLaunchPi) off = 6.2831855f - off;
            if (off < kGiantLaunchFront) return {true, row, yaw_t, -pitch_t, default_height};
        }
        // An equal distance goes on, so of two passing candidates equally far away the later one
        // wins.
        if (dist > best) continue;
        // The axis has unit length, so this point lies as far from the launch point as the goal
        // does, and the gap between them is a chord of that circle.
        const hv::Vec3 along = hv::add(from, hv::scale(axis, dist));
        const float e = hv::length(hv::sub(along, goal));
        // The angle from its chord: a gap of 10 at distance 10 gives 2 * asin(0.5), 60 degrees.
        // The cap keeps rounding from pushing the argument past 1, and turns the 0 / 0 of a zero
        // distance into an angle of pi, outside the launch's cone.
        float angle = 2.0f * host::asin_f32(gml_at_most_one(e / (2.0f * dist)));
        if (block) {
            // The block's radius byte counts eighths of a unit, so 16 is 2 units. At distance 10
            // that takes asin(0.2), about 0.2, off the angle: a goal 0.5 off the axis comes down
            // to 0.3 and passes a cone of 0.349.
            const float r = static_cast<float>(qz::at(m.pvars, uint64_t{*block} + 10)) * 0.125f;
            if (angle > cone && r < dist) {
                angle = angle - host::asin_f32(gml_at_most_one(r / dist));
                if (angle < 0.0f) angle = 0.0f;
            }
        }
        if (!(angle < cone)) continue;
        // The query runs whatever line_of_sight says; the flag only changes whether a count of 1
        // or 0 goes in with the owner. Any hit drops the candidate.
        const CollisionResult seen = collision_segment_query(ctx, hv::flushed(hv::point(ctx.view_position)),
                                                             hv::flushed(goal), 6, line_of_sight ? 1 : 0, owner);
        if (seen.kind != kHitNone) continue;
        out = {true, row, yaw_t, -pitch_t, h};
        best = dist;
    }
    return out;
}

// The owner, and the target if given, must be valid rows, since both index the table directly. The
// result is false only when no slot was free; a launch without a target, or one blocked at once,
// still returns its row.
std::pair<bool, uint64_t> giant_missile_launch(ServicesContext& ctx, float yaw_goal, float pitch_goal,
                                               float aim_height, float heading, float pitch, uint64_t owner,
                                               const hv::Vec3& point, std::optional<uint64_t> target) {
    // 1. The moby.
    const SlotSpawn spawn = spawn_moby(ctx, kGiantMissileClass);
    if (!spawn.taken) return {false, 0};
    const uint64_t row = spawn.slot;
    MobyArray& t = ctx.table;
    // 2. Its block, display bytes, state, size and angles.
    pvar_extend(t, row, gml::kBlock);
    {
        MobyRecord& m = t[row];
        m.activation_distance = 255;
        m.always_active = 1;
        m.spawn_mark = 255;
        m.state = 0;
        m.scale = hv::word(hv::load(m.scale) * 3.0f);
        m.rotation.z = hv::word(heading);
        m.rotation.y = hv::word(pitch);
    }
    // 3. The target: the caller's, or the pick along the launch aim.
    if (!target) {
        const float cp = host::cos_f32(pitch);
        // The pick takes only angles from this vector, so its length of a third has no effect
        // there.
        const hv::Vec3 aim{(host::cos_f32(heading) * cp) * 0.33333334f, (host::sin_f32(heading) * cp) * 0.33333334f,
                           host::sin_f32(pitch) * 0.33333334f};
        const GiantMissilePick pick =
            giant_missile_pick_target(ctx, kGiantLaunchCone, true, owner, point, aim, aim_height);
        // Taken over even when nothing was found, so the caller's goals count only along with a
        // caller's target.
        yaw_goal = pick.yaw_goal;
        pitch_goal = pick.pitch_goal;
        aim_height = pick.aim_height;
        if (pick.found) target = pick.target;
    }
    // 4. The lead and the cruise speed: the target's block may refuse the
    // lead or name a speed, and is marked locked on when long enough.
    uint32_t lead = 1;
    float cruise = kGiantLaunchCruise;
    if (target) {
        MobyRecord& aimed = t[*target];
        if (const std::optional<uint32_t> block = moby_target_block_offset(aimed)) {
            const uint64_t at = *block;
            // Sets the top bit and keeps the other seven.
            if (at + 32 <= aimed.pvars.size())
                qz::at(aimed.pvars, at + 30) = static_cast<uint8_t>(qz::at(aimed.pvars, at + 30) | 0x80);
            lead = qz::at(aimed.pvars, at + 11) == 0 ? 1 : 0;
            const uint8_t speed = qz::at(aimed.pvars, at + 12);
            // The speed byte counts sixtieths of a unit: 60 gives 1.0, and 0 means the block names
            // no speed.
            cruise = speed == 0 ? kGiantLaunchCruise : static_cast<float>(speed) * 0.016666668f;
        }
    }
    // 5. The life and the drift: a second of it when the hero was moving.
    const int32_t life = gml_frames(ctx, 150);
    const float moved = hv::length(hv::point(ctx.hero.frame_displacement));
    const int32_t drift = moved > 0.0016666668f ? gml_frames(ctx, 60) : gml_frames(ctx, 1);
    // 6. The block.
    pvar_write_u32(t, row, gml::kOwner, wrapping_cast<uint32_t>(owner + 1));
    pvar_write_u32(t, row, gml::kLead, lead);
    pvar_write_u32(t, row, gml::kYawRate, 0);
    pvar_write_u32(t, row, gml::kPitchRate, 0);
    pvar_write_u32(t, row, gml::kSpeed, 0);
    gml_set_f(t, row, gml::kCruise, cruise);
    pvar_write_u32(t, row, gml::kTarget, target ? wrapping_cast<uint32_t>(*target + 1) : 0u);
    gml_set_f(t, row, gml::kYawGoal, yaw_goal);
    gml_set_f(t, row, gml::kPitchGoal, pitch_goal);
    pvar_write_u32(t, row, gml::kLife, std::bit_cast<uint32_t>(life));
    // Without a target these words are not written here; the 0 in the target word tells the two
    // cases apart.
    if (target) {
        const hv::Vec3 tp = hv::point(t[*target].position);
        gml_set_f(t, row, gml::kTargetPoint, tp[0]);
        gml_set_f(t, row, gml::kTargetPoint + 4, tp[1]);
        gml_set_f(t, row, gml::kTargetPoint + 8, tp[2] + aim_height);
        pvar_write_u32(t, row, gml::kTargetPointWord, 0);
        gml_set_f(t, row, gml::kAimHeight, aim_height);
    }
    pvar_write_u16(t, row, gml::kDriftLeft, wrapping_cast<uint16_t>(drift));
    pvar_write_u16(t, row, gml::kDriftLength, wrapping_cast<uint16_t>(drift));
    // 7. The launch point.
    t[row].position = {hv::word(point[0]), hv::word(point[1]), hv::word(point[2]), t[row].position.w};
    // 8. A way from the owner to the launch point that is blocked: the
    // missile bursts where it is blocked.
    {
        // The start is raised to the launch point's height, so the checked segment is level: an
        // owner at (0, 0, 0) and a point at (2, 0, 3) give a line from (0, 0, 3).
        const hv::Vec3 base = hv::point(t[owner].position);
        const std::optional<uint64_t> hero = giant_missile_hero_moby(ctx);
        const CollisionResult blocked =
            collision_segment_query(ctx, hv::flushed({base[0], base[1], point[2]}), hv::flushed(point), 0,
                                    hero ? 1 : 0, hero.value_or(0));
        if (blocked.kind != kHitNone) {
            MobyRecord& m = t[row];
            m.scene_state = 1;
            m.position = {hv::word(hv::load(blocked.point.x)), hv::word(hv::load(blocked.point.y)),
                          hv::word(hv::load(blocked.point.z)), m.position.w};
        }
    }
    // 9. The rotation rows.
    {
        MobyRecord& m = t[row];
        // Built from the same angles as the rotation set above, so that matrix and rotation agree
        // as soon as the launch returns.
        const Ps2Mat34 rows = euler_to_matrix(ps2::kZero, hv::word(pitch), hv::word(heading));
        for (size_t i = 0; i < 3; ++i) {
            qz::at(m.matrix, 4 * i) = rows[i].x;
            qz::at(m.matrix, 4 * i + 1) = rows[i].y;
            qz::at(m.matrix, 4 * i + 2) = rows[i].z;
            qz::at(m.matrix, 4 * i + 3) = ps2::kZero;
        }
        // 10. Six times the class's size in all.
        m.scale = hv::word(hv::load(m.scale) * 2.0f);
    }
    return {true, row};
}

// Passes the launch angles as the goals too, so a missile with a given target starts with goals
// equal to its own heading and pitch.
std::pair<bool, uint64_t> GiantMissileLauncher::giant_missile_launch(ServicesContext& ctx, Ps2Float heading,
                                                                    Ps2Float elevation, Ps2Float aim_height,
                                                                    uint64_t source, const HeroVec3& point,
                                                                    std::optional<uint64_t> target) {
    const float yaw = hv::load(heading), pitch = hv::load(elevation);
    // The qualified name is needed: inside this member the plain name would find the member
    // itself.
    return qz::game::giant_missile_launch(ctx, yaw, pitch, hv::load(aim_height), yaw, pitch, source, hv::point(point),
                                          target);
}

}  // namespace qz::game
