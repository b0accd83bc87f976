// The regrowth launcher of level 3 and the operations its shots call (see
// regrowth.hpp).
#include "qz-game/src/moby_update/classes/units/ravazi/regrowth.hpp"

#include <optional>
#include <vector>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace rg = regrowth_pvar;
namespace rgs = regrowth_shot_pvar;
using host_words::f;
using host_words::h;
using RgVec = std::array<float, 4>;

constexpr ExplosionRecord kRegrowthBlast{0.0f, 0.0f, 8.0f, 4.0f, 18.0f, 1.0f, 15.0f, 30, 8, 20, 1, 1, 1};
// rg_destroyed spawns one of each class.
constexpr std::array<uint16_t, 3> kRegrowthPieces = {1733, 1734, 1735};
// Indexed by the launcher's kind: kind 2, for example, leads to state 7. regrowth_launcher_update
// treats states 2 to 7 alike, so the choice makes no difference there.
constexpr std::array<uint8_t, 6> kRegrowthActiveStates = {2, 3, 7, 2, 5, 5};
constexpr uint8_t kRegrowthDestroyed = 8;
// One shared bit is enough for a record to count as a hit.
constexpr uint32_t kRegrowthHitBits = 0xC30000u;

float rg_f32(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }
int32_t rg_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}
int16_t rg_i16(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int16_t>(pvar_read_u16(t, slot, at));
}
uint8_t rg_u8(const MobyArray& t, uint64_t slot, uint64_t at) { return qz::at(t[slot].pvars, at); }

bool rg_removed(uint8_t state) { return moby_state::is_removed(state); }

// The slot moby at list place k when the index names a moby, else none.
std::optional<uint64_t> rg_slot_moby(const MobyArray& t, uint64_t launcher, uint64_t k) {
    const int32_t i = rg_i32(t, launcher, rg::kSlots + 4 * k);
    if (i < 0 || static_cast<uint64_t>(i) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(i);
}

// Places without a valid index and removed mobys do not count; a removed one is a free place that
// regrowth_take_slot can fill.
uint8_t rg_alive_slots(const MobyArray& t, uint64_t launcher) {
    uint32_t n = 0;
    for (uint64_t k = 0; k < rg::kSlotCount; ++k) {
        const std::optional<uint64_t> s = rg_slot_moby(t, launcher, k);
        if (s && !rg_removed(t[*s].state)) ++n;
    }
    return wrapping_cast<uint8_t>(n);
}

// The class-545 mobys of this frame's update list that are not removed.
uint32_t rg_live_shots(const ServicesContext& ctx) {
    uint32_t n = 0;
    for (uint64_t s : moby_update_order(ctx.table, ctx.view_position, ctx.game.groups).order) {
        const MobyRecord& m = ctx.table[s];
        if (m.class_id == kRegrowthShotClass && !rg_removed(m.state)) ++n;
    }
    return n;
}

float rg_length3(float x, float y, float z) { return host::sqrt_f32(x * x + y * y + z * z); }

float rg_distance(const Ps2Vec& a, const Ps2Vec& b) {
    return rg_length3(h(a.x) - h(b.x), h(a.y) - h(b.y), h(a.z) - h(b.z));
}

// In shape space the cuboid reaches from -1 to 1 on each axis, edges included. The negated test
// also puts a NaN coordinate outside.
bool rg_hero_inside(const ServicesContext& ctx, int32_t cuboid) {
    if (cuboid == -1 || ctx.game.shared_level_record == nullptr) return false;
    const formats::LevelShape* s =
        formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, cuboid);
    if (s == nullptr) return false;
    const Ps2Vec& p = ctx.hero.position;
    const std::array<float, 3> local = formats::point_to_shape_space(*s, {h(p.x), h(p.y), h(p.z)});
    for (float v : local)
        if (!(v >= -1.0f && v <= 1.0f)) return false;
    return true;
}

// The height under (x, y) from just above the launch point down to 0.01;
// the launch height when nothing is hit or the hit lies at exactly 0.
float rg_ground(ServicesContext& ctx, float x, float y, const RgVec& j) {
    const Ps2Vec from{f(x), f(y), ps2_add(f(j[2]), f(0.5f)), f(j[3])};
    const Ps2Vec to{f(x), f(y), f(0.01f), f(j[3])};
    const CollisionResult r = collision_segment_query(ctx, from, to, 2, 0, 0);
    if (r.kind == kHitNone) return j[2];
    const float z = h(formats::ps2_to_ieee(r.point.z));
    return z == 0.0f ? j[2] : z;
}

// Keeps the direction and sets the length. A zero vector has no direction and comes back
// unchanged, so callers may still get length 0.
std::array<float, 3> rg_scaled_to(const std::array<float, 3>& d, float length) {
    const float n = rg_length3(d[0], d[1], d[2]);
    if (n == 0.0f) return d;
    const float k = length / n;
    return {d[0] * k, d[1] * k, d[2] * k};
}

// The hit of the tick when the damage slot names a record of the launcher's
// own with a hit bit; a record of its own without one frees the slot.
DamageRecord rg_hit(ServicesContext& ctx, uint64_t slot) {
    // The kNoHitKind mark is how rg_take_hit tells an empty result from a real record.
    DamageRecord none;
    none.source_kind = kNoHitKind;
    const uint8_t d = ctx.table[slot].damage_slot;
    const std::vector<DamageRecord>& records = ctx.game.damage_table.records;
    // The slot number alone proves nothing: the record may belong to another moby, and then it is
    // neither used nor cleared here.
    if (d == 255 || d >= records.size() || records[d].target != slot) return none;
    if ((static_cast<uint32_t>(records[d].hit_kind) & kRegrowthHitBits) == 0) {
        ctx.table[slot].damage_slot = 255;
        return none;
    }
    return records[d];
}

// Works out the reaction, takes the damage from the health and starts the flash. A response below
// 2 ends it with health and flash untouched.
void rg_take_hit(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const DamageRecord hit = rg_hit(ctx, slot);
    HitReaction r;
    creature_hit_react(r, ctx, slot, hit, rg::kHealth, 0, 4);
    if (r.response < 2) return;
    const bool none = hit.source_kind == kNoHitKind;
    // The reaction's own damage is used when it carries a record, otherwise the strength of the
    // raw hit, or 0 when there was none.
    const Ps2Float raw = r.record.source_kind != kNoHitKind ? r.damage : (none ? f(0.0f) : hit.strength);
    const float health = rg_f32(t, slot, rg::kHealth) - h(formats::ps2_to_ieee(raw));
    pvar_write_f32(t, slot, rg::kHealth, f(health));
    // Exactly 0 health counts as destroyed.
    if (health > 0.0f) {
        pvar_write_u8(t, slot, rg::kFlashStrength, 90);
    } else {
        moby_on_destroyed(ctx, slot, 0, -1);
        // The caller reads the state after this function, so rg_destroyed runs in the same tick as
        // the fatal hit.
        t[slot].state = kRegrowthDestroyed;
        pvar_write_u8(t, slot, rg::kFlashStrength, 120);
    }
    // Comes last, after either branch has written the flash strength: 90 for a hit survived, 120
    // for the fatal one.
    creature_flash_start(ctx, slot, rg::kFlash);
}

void rg_set_up(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Clears the places at the start, so the launcher begins with none of its mobys alive; they
    // return one by one through regrowth_take_slot.
    for (uint64_t k = 0; k < rg::kSlotCount; ++k) {
        const std::optional<uint64_t> s = rg_slot_moby(t, slot, k);
        if (s && !rg_removed(t[*s].state)) despawn_moby(ctx, *s);
    }
    t[slot].flags |= moby_flag::kCollected;
    pvar_write_u8(t, slot, 90, 3);
    pvar_write_u8(t, slot, 88, 8);
    pvar_write_u8(t, slot, 41, 0);
    t[slot].state = 1;
}

void rg_destroyed(ServicesContext& ctx, uint64_t slot) {
    // A copy, so position and rotation stay as they were while the blast and the pieces are
    // spawned.
    const MobyRecord m = ctx.table[slot];
    explode_at(ctx, kRegrowthBlast, slot, m.position, 0);
    for (uint16_t c : kRegrowthPieces) {
        Ps2Vec velocity{}, spin{};
        spawn_moby_spread(ctx, slot, c, m.position, m.rotation, 0, 0, velocity, spin, Ps2Vec{});
    }
    // Comes last because the blast and the pieces still name this slot as their source.
    despawn_moby(ctx, slot);
}

// `offset` sets the direction and speed of the shot, `target` its flight time and landing height.
// A false `aimed` ends the burst.
struct RgAim {
    bool aimed = false;
    std::array<float, 3> offset{};
    std::array<float, 3> target{};
};

// The offset and target of one launch by the aim mode; `used` and `carried`
// are the burst's used cuboid marks and carried point.
RgAim rg_aim(ServicesContext& ctx, uint64_t slot, const RgVec& j, std::array<bool, 4>& used, RgVec& carried) {
    MobyArray& t = ctx.table;
    // Mode 0 fans shots around the launcher, 1 aims half way to the hero, 2 takes each cuboid once
    // per burst, 3 picks a cuboid at random and 4 by the live count. Higher modes do not aim.
    const uint8_t mode = rg_u8(t, slot, rg::kAimMode);
    const uint8_t flags = rg_u8(t, slot, rg::kShotFlags);
    const bool spread = (flags & kRegrowthSpread) != 0;
    const float range = rg_f32(t, slot, rg::kRange);
    RgAim a;
    a.aimed = true;
    if (mode <= 1) {
        std::array<float, 3> d{};
        if (mode == 0) {
            const uint32_t live = rg_u8(t, slot, rg::kLive);
            const uint32_t most = rg_u8(t, slot, rg::kMaximum);
            // Spreads the launches over one turn: with a maximum of 3, live counts 0, 1 and 2 give
            // 0, 90 and 180 degrees. The added 1 also prevents a division by zero.
            const float angle = host::one_turn_wrap(host::kTwoPi * static_cast<float>(live) /
                                                    static_cast<float>(most + 1u));
            // Half the distance to the hero: 20 away gives 10. With spread, a random length
            // between that and 3 replaces it.
            float r = rg_distance(t[slot].position, ctx.hero.position) * 0.5f;
            if (spread) r = rand_float_host(ctx.seed, r, 3.0f);
            const formats::Ps2SinCos sc = formats::ps2_sincos(f(angle));
            const float len = r > 3.0f ? r : 3.0f;
            d = {h(sc.cos) * len, h(sc.sin) * len, 0.0f};
            // The range limit comes after the minimum of 3, so a range below 3 wins.
            if (rg_length3(d[0], d[1], d[2]) > range) d = rg_scaled_to(d, range);
        } else {
            const Ps2Vec& hp = ctx.hero.position;
            d = {(h(hp.x) - j[0]) / 2.0f, (h(hp.y) - j[1]) / 2.0f, 0.0f};
            if (spread) d = rg_scaled_to(d, rand_float_host(ctx.seed, rg_length3(d[0], d[1], d[2]), 3.0f));
            const float n = rg_length3(d[0], d[1], d[2]);
            // A zero offset, with the hero straight above or below the launch point, cannot be
            // stretched and stays zero.
            if (n != 0.0f && n < 3.0f) d = rg_scaled_to(d, 3.0f);
            if (rg_length3(d[0], d[1], d[2]) > range) d = rg_scaled_to(d, range);
        }
        a.offset = d;
        const float tx = j[0] + d[0], ty = j[1] + d[1];
        // The aim so far is flat; the landing height comes from the ground below the target.
        a.target = {tx, ty, rg_ground(ctx, tx, ty, j)};
        return a;
    }
    if (mode > 4) return {};
    std::array<int32_t, 4> cuboids{};
    for (uint64_t k = 0; k < 4; ++k) cuboids[k] = rg_i32(t, slot, rg::kTargets + 4 * k);
    if (mode == 2) {
        for (uint64_t k = 0; k < 4; ++k) {
            if (used[k]) continue;
            const RegrowthPoint p = cuboid_random_point(ctx, cuboids[k]);
            // A cuboid without a point is not marked as used, so a later launch of the burst asks
            // for it again.
            if (!p.found) continue;
            carried = p.point;
            used[k] = true;
            break;
        }
    } else {
        // Dropping the -1 entries lets the remainder below pick only from named cuboids, wherever
        // the gaps are. The check for an empty list prevents a remainder by zero.
        std::vector<int32_t> named;
        for (int32_t c : cuboids)
            if (c != -1) named.push_back(c);
        if (!named.empty()) {
            // Mode 4 goes round by the live count: with 3 named cuboids, counts 0 to 4 pick 0, 1,
            // 2, 0, 1.
            const uint32_t k = mode == 3 ? (rand_next(ctx.seed) & 0x7FFFFFFFu) : rg_u8(t, slot, rg::kLive);
            const RegrowthPoint p = cuboid_random_point(ctx, named[k % named.size()]);
            if (p.found) carried = p.point;
        }
    }
    std::array<float, 3> d{carried[0] - j[0], carried[1] - j[1], carried[2] - j[2]};
    const float n = rg_length3(d[0], d[1], d[2]);
    // Spread changes only the offset, and through it the speed; the target stays, so the shot
    // takes another time to reach the same point.
    if (spread && n != 0.0f) d = rg_scaled_to(d, rand_float_host(ctx.seed, n, 3.0f));
    a.offset = d;
    a.target = {carried[0], carried[1], carried[2]};
    return a;
}

// A launch burst: shots while the live count allows (wave mode) or the
// cooldown is clear (interval mode). A scaled interval of 0 leaves the
// cooldown clear after a launch, which would never end the burst: interval
// mode launches once per tick at most.
void rg_burst(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The marks last for one burst, so mode 2 can use every cuboid again in the next.
    std::array<bool, 4> used{};
    RgVec carried{};
    const int16_t interval = rg_i16(t, slot, rg::kInterval);
    for (bool first = true;; first = false) {
        const uint8_t live = rg_u8(t, slot, rg::kLive);
        // Read again on each pass because the count is raised below; that is what ends a wave. A
        // live count of 1 and a maximum of 4 launch three times.
        if (interval == 0 && live >= rg_u8(t, slot, rg::kMaximum)) return;
        if (interval != 0 && (rg_i16(t, slot, rg::kCooldown) != 0 || !first)) return;
        const RgVec j = moby_joint_world(ctx, slot, 0);
        const RgAim aim = rg_aim(ctx, slot, j, used, carried);
        if (!aim.aimed) return;
        const RegrowthArc arc = regrowth_arc(ctx.seed, j, aim.offset, aim.target, rg_f32(t, slot, rg::kGravity),
                                             rg_f32(t, slot, rg::kSpeedFactor));
        const RegrowthShotSpawn s = launcher_fire_shot(ctx, slot, arc.start, arc.velocity,
                                                       pvar_read_u16(t, slot, rg::kValue),
                                                       rg_u8(t, slot, rg::kShotFlags));
        // Replaces the activation distance that launcher_fire_shot copied from the launcher.
        if (s.ok) t[s.shot].activation_distance = 255;
        // A later launch of this burst that finds no cuboid point aims at this start.
        carried = arc.start;
        pvar_write_u16(t, slot, rg::kCooldown,
                       wrapping_cast<uint16_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor, interval)));
        // Counted even when no shot could be spawned; otherwise a wave with no free slot would
        // loop without end.
        pvar_write_u8(t, slot, rg::kLive, wrapping_cast<uint8_t>(rg_u8(t, slot, rg::kLive) + 1u));
    }
}

}  // namespace

RegrowthPoint cuboid_random_point(ServicesContext& ctx, int32_t cuboid) {
    if (cuboid == -1) return {};
    // The draws come before the checks on the shape, so a cuboid that is not found uses up as many
    // random numbers as one that is. Only -1 draws nothing.
    const float a = rand_float_host(ctx.seed, -1.0f, 1.0f);
    const float b = rand_float_host(ctx.seed, -1.0f, 1.0f);
    const float c = rand_float_host(ctx.seed, -1.0f, 1.0f);
    if (cuboid < 0 || ctx.game.shared_level_record == nullptr) return {};
    const formats::LevelShape* s =
        formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, cuboid);
    if (s == nullptr) return {};
    RegrowthPoint p{true, {}};
    for (size_t k = 0; k < 4; ++k) {
        const float centre = formats::shape_float(*s, 48 + 4 * k);
        if (k == 3) {
            p.point[k] = centre;
            continue;
        }
        // The centre lies at 48 and the three half axes at 0, 16 and 32; each draw scales one
        // axis. Draws of 0, 0 and 1 give the middle of one face, so points fall inside the box
        // however it is turned.
        p.point[k] = centre + a * formats::shape_float(*s, 4 * k) + b * formats::shape_float(*s, 16 + 4 * k) +
                     c * formats::shape_float(*s, 32 + 4 * k);
    }
    return p;
}

// Solves a throw: horizontal speed from the offset, flight time from the distance to the target,
// then the upward speed that arrives at the target's height.
RegrowthArc regrowth_arc(uint32_t& seed, const std::array<float, 4>& from, const std::array<float, 3>& offset,
                         const std::array<float, 3>& target, float gravity, float k) {
    const float v = rg_length3(offset[0], offset[1], offset[2]) * k;
    const float flat = host::sqrt_f32(offset[0] * offset[0] + offset[1] * offset[1]);
    float hx = 0.0f, hy = 0.0f, ux = 0.0f, uy = 0.0f;
    if (offset[0] != 0.0f || offset[1] != 0.0f) {
        // The horizontal speed gets the full v, even when part of the offset was vertical. Offset
        // (3, 4, 0) with k = 2 gives v = 10, a velocity of (6, 8) and a direction of (0.6, 0.8).
        hx = offset[0] * (v / flat);
        hy = offset[1] * (v / flat);
        const float hn = host::sqrt_f32(hx * hx + hy * hy);
        if (hn != 0.0f) {
            ux = hx / hn;
            uy = hy / hn;
        }
    }
    // Drawn on each call and in this order, also for a vertical offset, so the seed advances the
    // same way.
    const float ja = rand_float_host(seed, -0.025f, 0.025f);
    const float jb = rand_float_host(seed, -0.025f, 0.025f);
    const float jc = rand_float_host(seed, -0.025f, 0.025f);
    RegrowthArc arc;
    // Starts 0.05 ahead in the direction of flight, with up to 0.025 of scatter on each axis. The
    // flight time below is measured from this shifted point.
    arc.start = {from[0] + 0.05f * ux + ja, from[1] + 0.05f * uy + jb, from[2] + jc, from[3]};
    const float dx = target[0] - arc.start[0], dy = target[1] - arc.start[1];
    const float time = host::sqrt_f32(dx * dx + dy * dy) / v;
    // Height difference over time plus g * t / 2, with gravity divided by 3600 to go from seconds
    // to ticks at 60 per second. Gravity 36 over 60 ticks and level ground gives 0.3 upward per
    // tick.
    const float w = time == 0.0f ? 0.0f : (target[2] - arc.start[2]) / time + gravity * time / 7200.0f;
    arc.velocity = {hx, hy, w, 0.0f};
    return arc;
}

RegrowthShotSpawn launcher_fire_shot(ServicesContext& ctx, uint64_t launcher, const std::array<float, 4>& start,
                                     const std::array<float, 4>& velocity, uint16_t value, uint8_t flags) {
    const SlotSpawn s = spawn_moby(ctx, kRegrowthShotClass);
    if (!s.taken) return {};
    MobyArray& t = ctx.table;
    // With a block too short for its fields the shot is reported as spawned, but nothing below is
    // set on it.
    if (t[s.slot].pvars.size() < rgs::kBlock) return {true, s.slot};
    // Stored one higher, so launcher slot 0 becomes 1 and a zero word names no launcher.
    pvar_write_u32(t, s.slot, rgs::kLauncher, wrapping_cast<uint32_t>(launcher + 1));
    t[s.slot].position = {f(start[0]), f(start[1]), f(start[2]), f(start[3])};
    pvar_write_vec4(t, s.slot, rgs::kVelocity, {f(velocity[0]), f(velocity[1]), f(velocity[2]), f(velocity[3])});
    t[s.slot].rotation.x = f(rand_float_host(ctx.seed, -host::kPi, host::kPi));
    t[s.slot].rotation.y = f(rand_float_host(ctx.seed, -host::kPi, host::kPi));
    pvar_write_u32(t, s.slot, rgs::kRevived, 0);
    pvar_write_u16(t, s.slot, rgs::kLifetime,
                   wrapping_cast<uint16_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor, 500)));
    pvar_write_u16(t, s.slot, rgs::kValue, value);
    MobyRecord& m = t[s.slot];
    m.activation_distance = t[launcher].activation_distance;
    m.always_active = 1;
    m.spawn_mark = t[launcher].spawn_mark;
    m.state = 0;
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(kRegrowthShotClass);
    // The shot starts at a thousandth of its class's scale, or at 0 when the class has no
    // template.
    m.scale = f(0.001f * (tpl ? h(tpl->scale) : 0.0f));
    pvar_write_u32(t, s.slot, rgs::kFlags, flags);
    pvar_write_u32(t, s.slot, rgs::kSoundCooldown, 0);
    moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
    return {true, s.slot};
}

// Counts the living mobys of the list and brings back the first removed one at the given point.
// With 3 alive and 2 removed, one returns and the count is 4; the other removed one is not
// counted.
RegrowthTake regrowth_take_slot(ServicesContext& ctx, uint64_t launcher, const std::array<float, 4>& at) {
    MobyArray& t = ctx.table;
    if (t[launcher].pvars.size() < rg::kBlock) return {};
    uint32_t count = 0;
    RegrowthTake take;
    for (uint64_t k = 0; k < rg::kSlotCount; ++k) {
        const std::optional<uint64_t> s = rg_slot_moby(t, launcher, k);
        if (!s) continue;
        if (!rg_removed(t[*s].state)) {
            ++count;
        } else if (!take.taken) {
            ++count;
            const bool small = (rg_u8(t, launcher, rg::kShotFlags) & kRegrowthShotSmall) != 0;
            moby_reset_at(ctx, launcher, *s, at, small, t[launcher].activation_distance,
                          wrapping_cast<int16_t>(t[launcher].spawn_mark));
            take = {true, *s};
        }
    }
    // Written even when no place was free, so the launcher's count is up to date before its next
    // update.
    pvar_write_u8(t, launcher, rg::kLive, wrapping_cast<uint8_t>(count + rg_live_shots(ctx)));
    return take;
}

// The live count, cooldown and trigger are worked out first, then the hit is taken, and only then
// is the state read. This order lets a fatal hit prevent a launch in the same tick.
void regrowth_launcher_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < rg::kBlock) return;
    if (t[slot].always_active != 0 && rg_distance(t[slot].position, ctx.view_position) < 28.0f) {
        moby_ground_band(ctx, slot);
        t[slot].shadow_byte = 22;
    }
    // Counted afresh on each tick, which replaces the increments made by the last burst, including
    // those for shots that failed to spawn.
    pvar_write_u8(t, slot, rg::kLive, wrapping_cast<uint8_t>(rg_alive_slots(t, slot) + rg_live_shots(ctx)));
    const int16_t c = rg_i16(t, slot, rg::kCooldown);
    // 1 and any negative value go straight to 0, so the cooldown cannot get stuck below zero.
    if (c != 0) pvar_write_u16(t, slot, rg::kCooldown, wrapping_cast<uint16_t>(c >= 2 ? c - 1 : 0));
    const bool ready = rg_i16(t, slot, rg::kCooldown) == 0;
    const uint8_t live = rg_u8(t, slot, rg::kLive);
    // With an interval, shots refill the count whenever it is below the maximum; without one, a
    // new wave waits until nothing is alive. Live 1 of 3 launches in the first case only.
    const bool may_launch = live < rg_u8(t, slot, rg::kMaximum) && (rg_i16(t, slot, rg::kInterval) != 0 || live == 0);
    const float d = rg_distance(t[slot].position, ctx.hero.position);
    const bool inside = rg_hero_inside(ctx, rg_i32(t, slot, rg::kTrigger));
    const uint8_t mode = rg_u8(t, slot, rg::kTriggerMode);
    // Mode 0 asks for the hero within the near radius, mode 1 inside the cuboid; any other mode
    // accepts the cuboid or the launcher's range.
    const bool trigger = mode == 0   ? rg_f32(t, slot, rg::kNearRadius) > d
                         : mode == 1 ? inside
                                     : inside || rg_f32(t, slot, rg::kRange) > d;
    rg_take_hit(ctx, slot);
    // Cleared after the hit has been read, so the same record is not applied again on the next
    // tick.
    t[slot].damage_slot = 255;
    const uint8_t state = t[slot].state;
    if (state == kRegrowthDestroyed) {
        rg_destroyed(ctx, slot);
        return;
    }
    if (state == 0) {
        rg_set_up(ctx, slot);
    } else if (state == 1) {
        // The near radius wakes the launcher in each trigger mode; the mode itself matters only
        // from then on. A kind outside the table keeps it in state 1.
        if (rg_f32(t, slot, rg::kNearRadius) > d) {
            const uint8_t kind = rg_u8(t, slot, rg::kKind);
            t[slot].state = kind < kRegrowthActiveStates.size() ? kRegrowthActiveStates[kind] : 1;
        }
    } else if (state <= 7) {
        if (ready && trigger && may_launch) rg_burst(ctx, slot);
    } else {
        // Reached only by states above 8, since 8 has already returned.
        t[slot].state = 1;
    }
    // Also runs in the tick in which a hit started the flash; only the destroyed launcher leaves
    // before it.
    creature_flash_tick(ctx, slot, rg::kFlash);
}

}  // namespace qz::game
