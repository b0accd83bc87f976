// The hop gunner's record, first tick and the upkeep of every later tick:
// the gun part, the hit and its reaction, the alert timer, the target and
// the ground under it.
#include "qz-game/src/moby_update/classes/units/zurorad/hop_gunner.hpp"

#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/crate_.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace hgh = creature_host;
namespace hpv = hop_pv;

// The slot a link (index + 1) names, when it names one.
std::optional<uint64_t> hop_link(const MobyArray& t, uint64_t moby, uint64_t at) {
    // Zero means no link, so a zeroed word names nothing. The sign test comes before the unsigned
    // cast, which keeps a negative value from turning into a huge index. With a table of 10 slots,
    // links 1 to 10 are accepted and 5 names slot 4.
    const int32_t n = hgh::pvar_i32(t, moby, at);
    if (n <= 0 || static_cast<uint64_t>(n) - 1 >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(n) - 1;
}

// Height is left out on purpose here; callers that care about it compare z on their own.
float hop_flat_distance(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = hgh::f(b.x) - hgh::f(a.x), dy = hgh::f(b.y) - hgh::f(a.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}

// The walker's block of the first tick: (offset, word) pairs.
struct HopWalkerWord {
    uint64_t at;
    float value;
};
// Offsets count from the start of the gunner's block, not from the walker record at 208. The word
// at 208 itself is an integer, so the first tick writes it apart from these floats.
constexpr HopWalkerWord kHopWalker[] = {
    {212, 1.0f},        {216, 0.5f},         {220, 0.5f},        {224, 0.0f},         {228, 0.0f},
    {232, 0.0f},        {236, 0.3f},         {240, 0.3f},        {244, 2.7f},         {248, 0.34906584f},
    {252, 0.2f},        {268, 0.0019392549f}, {272, 0.0019392549f}, {276, 0.14544411f},
};

// The alert request starts a countdown of 180..240 frames; the countdown
// steps toward 0 and widens the sight by 6 while it runs.
void hop_gunner_alert(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // A request that arrives while the countdown runs replaces it with a fresh draw, which may be
    // shorter than what was left. Clearing the word makes one request count once.
    if (pvar_read_u32(t, moby, hpv::kAlertRequest) != 0) {
        const float r = hgh::f(ps2_rand_float(ctx.seed, hgh::w(180.0f), hgh::w(240.0f)));
        pvar_write_u16(t, moby, hpv::kAlert, wrapping_cast<uint16_t>(hgh::scaled_frames(ctx, saturating_cast<int32_t>(r))));
        pvar_write_u32(t, moby, hpv::kAlertRequest, 0);
    }
    // The step also happens on the tick that loads the timer: a loaded 200 becomes 199 at once, so
    // the wide sight lasts 199 ticks. The zero test keeps the unsigned value from wrapping to
    // 65535.
    const uint16_t left = pvar_read_u16(t, moby, hpv::kAlert);
    pvar_write_u16(t, moby, hpv::kAlert, left == 0 ? 0 : static_cast<uint16_t>(left - 1));
    const float base = hgh::pvar_f32(t, moby, hpv::kBaseSight);
    // Sight is rebuilt from the base value on each pass, so the extra 6 cannot pile up.
    hgh::set_pvar_f32(t, moby, hpv::kSight, pvar_read_u16(t, moby, hpv::kAlert) != 0 ? base + 6.0f : base);
}

// One tick in four a new search; else the kept target followed (or lost).
void hop_gunner_choose_target(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const uint32_t r = rand_next(ctx.seed);
    // Bits 16 and 17 must both be clear for a search, which gives the one in four.
    if ((r & 0x30000u) != 0) {
        const std::optional<uint64_t> kept = hop_link(t, moby, hpv::kTargetLink);
        if (kept && !moby_state::is_removed(t[*kept].state)) {
            // Just the position follows the kept target; the rotation, both aim points and the
            // status stay as the last search left them. A link filled in by the hero fallback in
            // the update is therefore followed while its status can still be kNoTarget.
            pvar_write_vec4(t, moby, hpv::kTarget, t[*kept].position);
        } else {
            pvar_write_u32(t, moby, hpv::kTargetLink, 0);
            pvar_write_u32(t, moby, hpv::kTargetStatus, kNoTarget);
        }
        return;
    }
    const int32_t region = hgh::pvar_i32(t, moby, hpv::kRegion);
    const float sight = hgh::pvar_f32(t, moby, hpv::kSight);
    TargetPick pick;
    creature_find_target(pick, ctx, moby, sight, {}, region_index_valid(ctx.game, region) ? 1u : 0u, region);
    pvar_write_vec4(t, moby, hpv::kTarget, pick.position);
    pvar_write_vec4(t, moby, hpv::kTarget + 16, pick.rotation);
    pvar_write_vec4(t, moby, hpv::kTarget + 32, pick.aim_point);
    pvar_write_vec4(t, moby, hpv::kTarget + 48, pick.aim_point_alt);
    pvar_write_u32(t, moby, hpv::kTargetLink, pick.found != 0 ? narrow<uint32_t>(pick.index + 1) : 0u);
    pvar_write_u32(t, moby, hpv::kTargetStatus, pick.mode);
    if (pick.mode == kNoTarget) return;
    const float dz = hgh::f(pick.position.z) - hgh::f(t[moby].position.z);
    // A pick outside the sight circle, or more than 3 above or below, is demoted by status alone;
    // link and vectors stay written. With sight 20, a target 10 away but 4 higher ends as
    // kNoTarget.
    if (hop_flat_distance(t[moby].position, pick.position) > sight || hgh::abs_by_compare(dz) > 3.0f)
        pvar_write_u32(t, moby, hpv::kTargetStatus, kNoTarget);
}

// Standing on the ground below while hopping, firing or striking: only ever
// lowered.
void hop_gunner_ground(ServicesContext& ctx, uint64_t moby) {
    MobyRecord& m = ctx.table[moby];
    const hgh::Vec4 p = hgh::vec(m.position);
    // The segment starts 0.5 above the feet, so a floor slightly over them is still found, and
    // ends at height 0.01.
    const CollisionResult r =
        collision_segment_query(ctx, hgh::point(p[0], p[1], p[2] + 0.5f, p[3]), hgh::point(p[0], p[1], 0.01f, p[3]), 2, 0, 0);
    // A miss counts as ground at height 0. From z 4.0, a floor at 3.2 pulls the gunner down to
    // 3.2, a floor at 4.3 leaves it at 4.0, and no floor puts it at 0.
    const float ground = r.kind == kHitNone ? 0.0f : hgh::f(r.point.z);
    if (p[2] > ground) ctx.table[moby].position.z = hgh::w(ground);
}

// While the hero dies, a gunner near it now and then flinches. A gunner that
// has not had its first tick yet is left alone: its set-up would be skipped.
void hop_gunner_flinch(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const HeroRecord& hero = ctx.hero;
    if (hero.state != 61 || hero.state_frames >= hgh::scaled_frames(ctx, 30)) return;
    const uint8_t s = t[moby].state;
    // States that own a jump or a death are left to finish, and a running flinch is not restarted.
    if (s == hop_state::kStart || s == hop_state::kHop || s == hop_state::kFlinch || s == hop_state::kKnockedBack ||
        s == hop_state::kDying)
        return;
    if (!(hop_flat_distance(t[moby].position, hero.position) < 25.0f)) return;
    // The draw is made after the cheaper tests have passed, and gives about one chance in 49 per
    // tick.
    if (rand_field15(rand_next(ctx.seed)) % 49 != 0) return;
    if (t[moby].anim.current_sequence != 14) moby_play_anim(ctx, moby, 14, 0, hgh::scaled_frames(ctx, 11));
    t[moby].state = hop_state::kFlinch;
}

}  // namespace

void hop_gunner_remove(ServicesContext& ctx, uint64_t moby) {
    despawn_moby(ctx, moby);
    // The gun link is read from the gunner's block after its own despawn, so this order depends on
    // the block still being readable then.
    if (const std::optional<uint64_t> gun = hop_link(ctx.table, moby, hpv::kGun)) despawn_moby(ctx, *gun);
}

Ps2Vec hop_path_point(const GameState& game, bool valid, int32_t path, int32_t n) {
    // Negative numbers are rejected before the unsigned casts. The zero vector returned on failure
    // looks the same as a real point at the origin, so a caller that must tell them apart has to
    // check the path first.
    if (!valid || path < 0 || static_cast<uint64_t>(path) >= game.path_table.size() || n < 0) return Ps2Vec{};
    const PathPoints& points = game.path_table[static_cast<uint64_t>(path)];
    if (static_cast<uint64_t>(n) >= points.size()) return Ps2Vec{};
    return points[static_cast<uint64_t>(n)];
}

int32_t path_nearest_point(const GameState& game, bool valid, int32_t path, const Ps2Vec& position) {
    if (!valid || path < 0 || static_cast<uint64_t>(path) >= game.path_table.size()) return 0;
    const PathPoints& points = game.path_table[static_cast<uint64_t>(path)];
    const hgh::Vec4 p = hgh::vec(position);
    float best = 1e11f;
    int32_t nearest = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const hgh::Vec4 q = hgh::vec(points[i]);
        const float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
        const float d = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
        // The strict comparison keeps the lowest index when two points are equally near.
        if (d < best) best = d, nearest = narrow<int32_t>(i);
    }
    return nearest;
}

void hop_gunner_knockback_setup(ServicesContext& ctx, uint64_t moby, const Ps2Vec& d, float horizontal,
                                float vertical, float c1, float c2, uint8_t sequence) {
    MobyArray& t = ctx.table;
    const uint64_t base = hpv::kMotion;
    hgh::set_pvar_f32(t, moby, base + 80, c1);
    hgh::set_pvar_f32(t, moby, base + 84, c2);
    const float x = hgh::f(d.x), y = hgh::f(d.y);
    const float angle = creature_angle_of(x, y);
    // With the marker in the fourth lane, d carries strength as well as direction. For d = (3, 4,
    // 2), a horizontal factor of 0.25 becomes 0.25 * 5 = 1.25 and a vertical one of 0.18 becomes
    // 0.36. Without the marker, the length of d has no effect on the factors.
    if (d.w.bits == kPlanarPushMarker) {
        horizontal = horizontal * host::sqrt_f32(x * x + y * y);
        vertical = vertical * hgh::f(d.z);
    }
    hgh::set_pvar_f32(t, moby, base + 24, horizontal);
    hgh::set_pvar_f32(t, moby, base + 28, vertical);
    creature_jump_start(ctx, moby, base, angle, sequence, 1, 0);
}

void hop_gunner_first_tick(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    pvar_write_u8(t, moby, 41, 0);
    pvar_write_u8(t, moby, hpv::kRemoval, 1);
    pvar_write_u8(t, moby, 40, 1);
    hgh::set_pvar_f32(t, moby, hpv::kHealth, 2.0f);
    pvar_write_u16(t, moby, 36, 2);
    pvar_write_u8(t, moby, 88, 15);
    pvar_write_u8(t, moby, 90, 12);
    const int32_t hop = hgh::pvar_i32(t, moby, hpv::kHopPath);
    // A plain despawn is enough here: the update does not carry a gun in kStart, so this tick has
    // spawned none.
    if (hop < 0 || hgh::pvar_i32(t, moby, hpv::kRegion) == -1 || !region_index_valid(ctx.game, hop)) {
        despawn_moby(ctx, moby);
        return;
    }
    pvar_write_u32(t, moby, hpv::kWalker, 512);
    for (const HopWalkerWord& w : kHopWalker) hgh::set_pvar_f32(t, moby, w.at, w.value);
    if ((rand_field15(rand_next(ctx.seed)) & 1u) != 0) t[moby].flags = static_cast<uint16_t>(t[moby].flags | 0x8000u);
    // The placed position is overwritten, and the nearest patrol point below is measured from this
    // new one.
    t[moby].position = hop_path_point(ctx.game, true, hop, 0);
    const int32_t patrol = hgh::pvar_i32(t, moby, hpv::kPatrolPath);
    // Without a patrol path, the direction and point words are not written.
    if (!region_index_valid(ctx.game, patrol)) {
        t[moby].state = hop_state::kAim;
        pvar_write_u16(t, moby, hpv::kHops, 0);
        return;
    }
    int16_t dir = (rand_field15(rand_next(ctx.seed)) & 1u) != 0 ? 1 : -1;
    const int32_t nearest = path_nearest_point(ctx.game, true, patrol, t[moby].position);
    const int64_t count = static_cast<int64_t>(ctx.game.path_table[static_cast<uint64_t>(patrol)].size());
    int32_t point = nearest + dir;
    // A step off either end turns round. On a path of 5 points, nearest 4 with direction 1 gives
    // 5, which flips to -1 and point 3; nearest 0 with -1 flips to point 1.
    if (point < 0 || point >= count) {
        dir = static_cast<int16_t>(-dir);
        point = nearest + dir;
    }
    // Direction -1 is stored as 65535, so a reader must take this word as signed.
    pvar_write_u16(t, moby, hpv::kDirection, wrapping_cast<uint16_t>(dir));
    pvar_write_u32(t, moby, hpv::kPoint, wrapping_cast<uint32_t>(point));
    if (t[moby].anim.current_sequence != 2) {
        const uint32_t v = rand_field15(rand_next(ctx.seed));
        moby_play_anim(ctx, moby, 2, 0, static_cast<int32_t>(v & 3u) + 7);
    }
    t[moby].state = hop_state::kPatrol;
    pvar_write_u16(t, moby, hpv::kHops, 0);
}

void hop_gunner_carry_gun(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> gun = hop_link(t, moby, hpv::kGun);
    if (!gun) {
        const SlotSpawn s = spawn_moby(ctx, kHopGunClass);
        // When no slot is free the link stays 0, and the next tick's call tries again.
        if (s.taken) {
            pvar_write_u32(t, moby, hpv::kGun, narrow<uint32_t>(s.slot + 1));
            const HostVec4 j = moby_joint_world(ctx, moby, 4);
            MobyRecord& part = t[s.slot];
            part.position = hgh::point(j[0], j[1], j[2], j[3]);
            part.spawn_mark = 64;
            part.activation_distance = 64;  // the 16-bit word 320 with the always-active byte
            part.always_active = 1;
            // The part is flagged for a stored matrix now, but its rows are first filled by the
            // next call, which finds the link.
            part.flags = static_cast<uint16_t>(part.flags | moby_flag::kStoredMatrix);
        }
        // Set even when the spawn failed. This branch is skipped once a gun is linked, so the
        // clearing of the flag at death is not undone here while the link holds.
        t[moby].flags = static_cast<uint16_t>(t[moby].flags | moby_flag::kCollected);
        return;
    }
    const HostVec4 j = moby_joint_world(ctx, moby, 4);
    const Ps2Mat4 pose = moby_class_joint_pose(ctx, moby, 4, nullptr);
    MobyRecord& part = t[*gun];
    part.position = hgh::point(j[0], j[1], j[2], j[3]);
    // The joint's orientation goes in as three rows of four, row 1 filling elements 4 to 7. The
    // place comes from the position above.
    for (size_t r = 0; r < 3; ++r) {
        part.matrix[4 * r] = pose[r].x;
        part.matrix[4 * r + 1] = pose[r].y;
        part.matrix[4 * r + 2] = pose[r].z;
        part.matrix[4 * r + 3] = pose[r].w;
    }
    moby_refresh_grid(ctx.game, t, ctx.classes, *gun);
}

void hop_gunner_take_hit(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const DamageRecord rec = creature_hit_record(ctx, moby);
    HitReaction r;
    creature_hit_react(r, ctx, moby, rec, hpv::kHealth, 0, 4);
    // A gunner already dying takes no more damage, so its death cannot restart and drop bolts
    // twice.
    if (r.response != 1 && t[moby].state != hop_state::kDying) {
        const float health = hgh::pvar_f32(t, moby, hpv::kHealth) - hgh::f(r.damage);
        hgh::set_pvar_f32(t, moby, hpv::kHealth, health);
        const uint64_t kind = r.record.source_kind;
        bool from_71 = false;
        if (kind == 1 && r.record.source < t.size()) from_71 = t[r.record.source].class_id == 71;
        uint32_t reaction = r.step;
        // Zero health overrides the step chosen by the reaction. From health 2, a hit of 2 forces
        // death; a hit of 1 from a class 71 source forces 3, a knock-back. A step of 1 or 2 kills
        // even with health left.
        if (health <= 0.0f) reaction = 1;
        else if (from_71 || (kind != 1 && kind != kNoHitKind && (r.record.marker & 1u) != 0)) reaction = 3;
        // These are fields of the motion record at 112, filled before the knock-back setup starts
        // the jump. Death then lowers the value at 152 from 0.5 to 0.25.
        pvar_write_u32(t, moby, 144, 512);
        hgh::set_pvar_f32(t, moby, 152, 0.5f);
        pvar_write_u32(t, moby, 148, 9);
        hgh::set_pvar_f32(t, moby, 128, 0.010277779f);
        pvar_write_u8(t, moby, 173, 0);
        const Ps2Vec d = kind == kNoHitKind ? Ps2Vec{} : r.record.direction;
        if (reaction == 1 || reaction == 2) {
            t[moby].flags = static_cast<uint16_t>(t[moby].flags & ~moby_flag::kCollected);
            hgh::set_pvar_f32(t, moby, 152, 0.25f);
            hop_gunner_knockback_setup(ctx, moby, d, 0.25f, 0.18333334f, 11.0f, 16.0f, 12);
            t[moby].state = hop_state::kDying;
            pvar_write_u8(t, moby, hpv::kFlashValue, 240);
            drop_bolts(ctx, moby, 2, 3, 0, -1);
        } else if (reaction == 9 || reaction == 10) {
            // Steps 9 and 10 flash without moving the gunner or changing its state.
            pvar_write_u8(t, moby, hpv::kFlashValue, 250);
        } else if (reaction >= 3 && reaction <= 8) {
            hop_gunner_knockback_setup(ctx, moby, d, 0.16666667f, 0.050000004f, 5.0f, 10.0f, 8);
            t[moby].state = hop_state::kKnockedBack;
            pvar_write_u8(t, moby, hpv::kFlashValue, 120);
        }
        // The flash value lies inside the flash record, so it is written before the start. A step
        // outside 1 to 10 starts the flash with the value already there.
        creature_flash_start(ctx, moby, hpv::kFlash);
    }
    // Released on every pass, hit or not; the record was fetched at the top, so nothing below
    // needs the slot.
    t[moby].damage_slot = 255;
    creature_flash_tick(ctx, moby, hpv::kFlash);
}

void hop_gunner_update(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    if (t[moby].pvars.size() < kHopGunnerBlock) return;
    const float view = creature_distance_to_view(ctx, moby);
    if (t[moby].always_active == 0 && view > 40.0f) return;
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.5f, moby, 6, moby, hpv::kHeadManip);
    if (t[moby].always_active != 0 && view < 29.0f) {
        moby_ground_band(ctx, moby);
        t[moby].shadow_byte = 23;
    }
    if (ctx.game.flow_mode == 2) return;
    // The upkeep waits until the first tick has filled the block. The order inside matters: the
    // alert sets the sight that the target search reads.
    if (t[moby].state != hop_state::kStart) {
        const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[moby].class_id);
        t[moby].scale = tpl ? tpl->scale : hgh::w(0.0f);
        hop_gunner_carry_gun(ctx, moby);
        hop_gunner_take_hit(ctx, moby);
        hop_gunner_alert(ctx, moby);
        hop_gunner_choose_target(ctx, moby);
        // The hero stands in when no target is linked, which gives the states a slot to face, but
        // the status is left alone.
        if (!hop_link(t, moby, hpv::kTargetLink))
            pvar_write_u32(t, moby, hpv::kTargetLink, ctx.hero_found ? narrow<uint32_t>(ctx.hero_slot + 1) : 0u);
        // The state is read after the hit, so a gunner just knocked back or killed is not pulled
        // to the ground.
        const uint8_t s = t[moby].state;
        if (s == hop_state::kHop || s == hop_state::kFire || s == hop_state::kStrike) hop_gunner_ground(ctx, moby);
    }
    HopSense sense;
    if (const std::optional<uint64_t> target = hop_link(t, moby, hpv::kTargetLink)) {
        sense.target_valid = true;
        sense.target = *target;
    }
    sense.patrol_valid = region_index_valid(ctx.game, hgh::pvar_i32(t, moby, hpv::kPatrolPath));
    sense.hop_valid = region_index_valid(ctx.game, hgh::pvar_i32(t, moby, hpv::kHopPath));
    hop_gunner_flinch(ctx, moby);
    if (t[moby].state == hop_state::kStart) return hop_gunner_first_tick(ctx, moby);
    // The first tick sets this byte to 1; a 2 asks for removal, carried out here before any state
    // work so that the gun goes too.
    if (hgh::pvar_u8(t, moby, hpv::kRemoval) == 2) return hop_gunner_remove(ctx, moby);
    hop_gunner_states(ctx, moby, sense);
}

}  // namespace qz::game
