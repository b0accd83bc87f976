// The level-18 boss's movement and scenery routines (see boss.hpp).
#include <optional>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/boss.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"

namespace qz::game {

namespace {

namespace vbm = vuduza_boss_pvar;
using host_words::f;
using host_words::h;

// In order: 1/360 as both acceleration and braking of the base point, a 10 degree limit on the
// hover's turn, a 135 degree offset from the hero's bearing, and a climb of 1/15 unit per call.
constexpr float kVuduzaMoveRate = 0.0027777778f;
constexpr float kVuduzaHoverTurn = 0.17453292f;
constexpr float kVuduzaHoverSide = 2.3561945f;
constexpr float kVuduzaHoverClimb = 0.06666667f;
constexpr uint32_t kVuduzaGrindKind = 15;

float vuduza_move_f32(const MobyArray& t, uint64_t row, uint64_t at) { return h(pvar_read_word(t, row, at)); }

// The movement routines steer this stored base point and leave the moby's own position alone. Code
// that needs the boss's real place must read the record instead.
VuduzaPoint vuduza_move_base(const MobyArray& t, uint64_t row) {
    const Ps2Vec b = pvar_read_vec4(t, row, vbm::kBasePos);
    return {h(b.x), h(b.y), h(b.z), h(b.w)};
}
void vuduza_move_set_base(MobyArray& t, uint64_t row, const VuduzaPoint& b) {
    pvar_write_vec4(t, row, vbm::kBasePos, {f(b[0]), f(b[1]), f(b[2]), f(b[3])});
}

// The centre of the cuboid with its fourth word; zero when there is none.
VuduzaPoint vuduza_move_cuboid_centre(const ServicesContext& ctx, uint32_t index) {
    // The centre is read as four consecutive floats from byte 48 of the shape. With no such cuboid
    // the caller gets the origin and will move around that.
    const formats::LevelShape* box = formats::level_shape(ctx.game.shared_level_record->shapes,
                                                          formats::ShapeKind::Cuboid, wrapping_cast<int32_t>(index));
    if (box == nullptr) return {};
    return {formats::shape_float(*box, 48), formats::shape_float(*box, 52), formats::shape_float(*box, 56),
            formats::shape_float(*box, 60)};
}

// The pointer refers into the game's path table, so it is only good while that table is unchanged.
// It is null for an index past the end.
const PathPoints* vuduza_move_path(const ServicesContext& ctx, uint32_t index) {
    const std::vector<PathPoints>& paths = ctx.game.path_table;
    if (index >= paths.size()) return nullptr;
    return &paths[index];
}

float vuduza_move_bearing(float y, float x) { return host::angle_of(y, x); }

// Shows or hides all members of a group that have not been removed. A group number outside the
// signed byte range does nothing.
void vuduza_move_show(ServicesContext& ctx, int64_t group, bool show) {
    if (group < -128 || group > 127) return;
    for (uint64_t member : group_members(ctx, static_cast<int32_t>(group))) {
        MobyRecord& m = ctx.table[member];
        if (moby_state::is_removed(m.state)) continue;
        if (show) {
            m.always_active = 1;
            m.flags = static_cast<uint16_t>(m.flags & ~0x1u);
            // Hiding sets kept_in_grid to 0, so the value for showing has to come from the class
            // template. A class without one gets 0.
            const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(m.class_id);
            m.kept_in_grid = tpl ? tpl->kept_in_grid : 0;
        } else {
            m.kept_in_grid = 0;
            m.always_active = 0;
            m.flags = static_cast<uint16_t>(m.flags | 0x1u);
        }
    }
}

}  // namespace

// Moves the base point one step towards p in x and y. The height p[2] is ignored and left to the
// caller, while the fourth word is copied over. Returns true once both the distance before this
// step and the new speed are below 0.1.
bool vuduza_boss_move_to(ServicesContext& ctx, uint64_t row, float limit, const VuduzaPoint& p) {
    MobyArray& t = ctx.table;
    VuduzaPoint b = vuduza_move_base(t, row);
    const float ex = p[0] - b[0], ey = p[1] - b[1];
    const float d = host::sqrt_f32(ex * ex + ey * ey);
    float value = 0.0f;
    float v = vuduza_move_f32(t, row, vbm::kMoveSpeed);
    // The seek runs in one dimension, from 0 towards the distance d, just to get the next speed.
    // The position it produces in `value` is dropped, and v is then applied along the real
    // direction.
    seek_with_braking(d, kVuduzaMoveRate, kVuduzaMoveRate, limit, value, v);
    pvar_write_f32(t, row, vbm::kMoveSpeed, f(v));
    // Guards the division when the base is already on the target. For an offset of (6, 8) and v =
    // 0.3, the step is (0.18, 0.24).
    if (d != 0.0f) {
        b[0] = b[0] + ex * v / d;
        b[1] = b[1] + ey * v / d;
    }
    b[3] = p[3];
    vuduza_move_set_base(t, row, b);
    return d < 0.1f && v < 0.1f;
}

// Moves the base along the current path in all three axes at the stored speed, which it does not
// change. Once the point index has run past the end, or the path is missing, the base stays where
// it is.
void vuduza_boss_follow_path(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const PathPoints* path = vuduza_move_path(ctx, pvar_read_u32(t, row, vbm::kPathIndex));
    const uint32_t point = pvar_read_u32(t, row, vbm::kPathPoint);
    if (path == nullptr || point >= path->size()) return;
    const Ps2Vec& pp = (*path)[point];
    const VuduzaPoint p{h(pp.x), h(pp.y), h(pp.z), h(pp.w)};
    VuduzaPoint b = vuduza_move_base(t, row);
    float dx = p[0] - b[0], dy = p[1] - b[1], dz = p[2] - b[2];
    const float len = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    const float speed = vuduza_move_f32(t, row, vbm::kMoveSpeed);
    // A point within one step is reached exactly, because the full offset is kept, and the next
    // call heads for the following one. Farther points get the offset cut to `speed`.
    if (len <= speed) {
        pvar_write_u32(t, row, vbm::kPathPoint, wrapping_add(point, 1u));
    } else if (len != 0.0f) {
        dx = dx / len * speed;
        dy = dy / len * speed;
        dz = dz / len * speed;
    } else {
        dx = dy = dz = 0.0f;
    }
    b = {b[0] + dx, b[1] + dy, b[2] + dz, p[3]};
    vuduza_move_set_base(t, row, b);
}

// Circles the arena centre so as to stay well round from the hero, then corrects the height
// separately, because vuduza_boss_move_to leaves it alone.
void vuduza_boss_hover(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const VuduzaPoint c = vuduza_move_cuboid_centre(ctx, pvar_read_u32(t, row, vbm::kArenaCuboid));
    const VuduzaPoint b = vuduza_move_base(t, row);
    const auto& hero = ctx.hero.position;
    const float hx = h(hero.x), hy = h(hero.y);
    const float hb = vuduza_move_bearing(hy - c[1], hx - c[0]);
    const float bb = vuduza_move_bearing(b[1] - c[1], b[0] - c[0]);
    // The sign of d tells on which side of the hero the boss already is, so it goes to the 135
    // degree spot on that side and need not cross in front. With the hero at 0 degrees and the
    // boss at 60, the goal is 135, and the 10 degree limit makes the next target bearing 70.
    const float d = wrap_angle(bb - hb);
    const float a = wrap_angle(d >= 0.0f ? hb + kVuduzaHoverSide : hb - kVuduzaHoverSide);
    const float e = limited_clamp(wrap_angle(a - bb), kVuduzaHoverTurn);
    const float a2 = wrap_angle(bb + e);
    const uint8_t state = t[row].state;
    const float r = state == 2 ? 15.0f : 26.0f;
    const VuduzaPoint target{c[0] + r * host::cos_f32(a2), c[1] + r * host::sin_f32(a2), c[2], c[3]};

    float limit = 0.0f;
    const float cx = b[0] - c[0], cy = b[1] - c[1];
    // Being more than 27 units from the centre takes priority over the other speed rules.
    if (host::sqrt_f32(cx * cx + cy * cy) > 27.0f) {
        limit = 0.16666667f;
    } else if (ctx.hero.state_kind == kVuduzaGrindKind) {
        limit = 0.33333334f;
    } else {
        // The speed limit falls linearly from `fast` at distance `lo` to `slow` at `hi`, so the
        // boss moves quicker when the hero is near. With these defaults, 12 units gives 8 / 60,
        // about 0.133.
        float lo = 8.0f, hi = 16.0f, slow = 4.0f, fast = 12.0f;
        if (state == 13) {
            lo = 4.0f, hi = 8.0f, slow = 2.0f, fast = 5.5f;
        } else if (state == 15) {
            lo = 12.0f, hi = 24.0f, slow = 6.0f, fast = 10.0f;
        }
        const Ps2Vec& m = t[row].position;
        const float mx = hx - h(m.x), my = hy - h(m.y);
        float x = host::sqrt_f32(mx * mx + my * my);
        if (x < lo) x = lo;
        if (x > hi) x = hi;
        limit = (slow + (1.0f - (x - lo) / (hi - lo)) * (fast - slow)) / 60.0f;
    }
    vuduza_boss_move_to(ctx, row, limit, target);

    // The base must be read again here, since the move has just rewritten it. Writing back the
    // earlier copy would undo the horizontal step.
    VuduzaPoint nb = vuduza_move_base(t, row);
    float z = nb[2];
    const float gap = c[2] - z;
    // Steps the height towards the centre, and within one step sets it exactly, so it can't swing
    // around the goal.
    if (gap > kVuduzaHoverClimb || gap < -kVuduzaHoverClimb)
        z = c[2] > z ? z + kVuduzaHoverClimb : z - kVuduzaHoverClimb;
    else
        z = c[2];
    nb[2] = z;
    vuduza_move_set_base(t, row, nb);
}

// Follows the hero, but only as far as a sphere round the arena centre allows. Only x, y and the
// fourth word of the target take effect in the move.
void vuduza_boss_chase(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const VuduzaPoint c = vuduza_move_cuboid_centre(ctx, pvar_read_u32(t, row, vbm::kArenaCuboid));
    const auto& hero = ctx.hero.position;
    float vx = h(hero.x) - c[0], vy = h(hero.y) - c[1], vz = h(hero.z) - c[2];
    const float radius = ctx.hero.state_kind == kVuduzaGrindKind ? 24.0f : 30.0f;
    const float len = host::sqrt_f32(vx * vx + vy * vy + vz * vz);
    // A hero outside the radius is replaced by the point on the sphere in the same direction,
    // which keeps the target inside the arena.
    if (len > radius) {
        vx = vx / len * radius;
        vy = vy / len * radius;
        vz = vz / len * radius;
    }
    const VuduzaPoint target{c[0] + vx, c[1] + vy, c[2] + vz, c[3]};
    const Ps2Vec& m = t[row].position;
    const float mx = target[0] - h(m.x), my = target[1] - h(m.y);
    const float dist = host::sqrt_f32(mx * mx + my * my);
    // Starts from the hero's own speed and adds to it beyond 12 units, then clamps the sum. At 24
    // units with a hero speed of 0.1 the limit is about 0.179.
    float limit = (dist - 12.0f) / 12.0f * 0.07916667f + h(ctx.hero.frame_speed);
    if (limit < 0.07916667f) limit = 0.07916667f;
    if (limit > 0.33333334f) limit = 0.33333334f;
    vuduza_boss_move_to(ctx, row, limit, target);
}

void vuduza_boss_show_group(ServicesContext& ctx, int64_t group) { vuduza_move_show(ctx, group, true); }
void vuduza_boss_hide_group(ServicesContext& ctx, int64_t group) { vuduza_move_show(ctx, group, false); }

// Undoes vuduza_boss_hold and puts the boss in state 12 on a new path and arena. The two offsets
// name the pvars from which the path index and the cuboid index are copied. The stage changes only
// when set_stage is exactly 1.
void vuduza_boss_resume_stage(uint64_t row, ServicesContext& ctx, uint32_t set_stage, int32_t stage, float factor,
                              uint64_t path_offset, uint64_t cuboid_offset) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    m.flags = static_cast<uint16_t>(m.flags & ~0x41u);
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(m.class_id);
    m.kept_in_grid = tpl ? tpl->kept_in_grid : 0;
    if (set_stage == 1) pvar_write_u32(t, row, vbm::kStage, wrapping_cast<uint32_t>(stage));
    // Scales the health that is left, not a full value: 200 with a factor of 0.5 becomes 100, and
    // a second call would scale it again.
    pvar_write_f32(t, row, vbm::kHealth, f(vuduza_move_f32(t, row, vbm::kHealth) * factor));
    m.state = 12;
    const uint32_t path_index = pvar_read_u32(t, row, path_offset);
    pvar_write_u32(t, row, vbm::kPathIndex, path_index);
    const PathPoints* path = vuduza_move_path(ctx, path_index);
    // Places the base on the last point of the path. The empty test is needed because back() on an
    // empty vector is undefined. Without a usable path the base keeps its place.
    if (path != nullptr && !path->empty()) pvar_write_vec4(t, row, vbm::kBasePos, path->back());
    pvar_write_u32(t, row, vbm::kArenaCuboid, pvar_read_u32(t, row, cuboid_offset));
}

void vuduza_boss_stop_loop_sound(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint32_t v = pvar_read_u32(t, row, vbm::kLoopSound);
    if (ctx.sound != nullptr) {
        // A voice that this row does not own is not released, and the stored number is left as it
        // is.
        if (!ctx.sound->voice_owned(v, wrapping_cast<uint32_t>(row))) return;
        if (v != 0xFFFFFFFFu) ctx.sound->release_voice(v, wrapping_cast<uint32_t>(row));
        pvar_write_u32(t, row, vbm::kLoopSound, 0xFFFFFFFFu);
        return;
    }
    // Without a sound service there is nothing to release, so only the stored voice is reset to
    // the no-voice value.
    if (v != 0xFFFFFFFFu) pvar_write_u32(t, row, vbm::kLoopSound, 0xFFFFFFFFu);
}

void vuduza_boss_hold(MobyArray& table, uint64_t row) {
    MobyRecord& m = table[row];
    // Sets the same two bits that vuduza_boss_resume_stage clears. Showing a group clears only
    // 0x1, so it does not fully undo a hold.
    m.flags = static_cast<uint16_t>(m.flags | 0x41u);
}

}  // namespace qz::game
