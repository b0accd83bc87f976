// The light fixture (see light_fixture.hpp).
#include "qz-game/src/moby_update/classes/units/rorive/light_fixture.hpp"

#include <cmath>
#include <optional>

#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/collision_query/level_regions.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

namespace {

namespace lfp = light_fixture_pvar;
using host_words::f;
using host_words::h;
using LfV3 = hv::Vec3;

// Runs two units: a lamp that shatters when its bulb is hit, and a gun that tracks a target inside
// an arc. The lamp sets its beam strength by the viewer's distance, queues the beam, then takes
// the tick's hit and may replace itself with a stub, shards, sparks and glass. The gun picks a
// target before its state handler runs, and the handlers share the sight test, the turning speed
// and the range kept in its block. Its head is a separate moby, linked by row + 1, and losing it
// makes the gun shut down and explode.
constexpr float kBeamReach = 48.0f;
constexpr float kBeamFull = 32.0f;
// One over the 16 units between full strength and the beam's reach, so the share meets zero
// exactly at 48.
constexpr float kBeamFade = 0.0625f;
constexpr float kBulbHeight = 4.0f;
constexpr float kBulbReach = 0.8f;
constexpr float kBoltReach = 7.0f;
constexpr uint16_t kWrenchClass = 71;
constexpr int kPieces = 24;

int32_t lf_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

float lf_flat(const LfV3& a, const LfV3& b) {
    const float dx = b[0] - a[0];
    const float dy = b[1] - a[1];
    return host::sqrt_f32(dx * dx + dy * dy);
}

// Made unit unless its length is zero, when it is left as it is.
LfV3 lf_unit(const LfV3& v) {
    const float l = hv::length(v);
    return l == 0.0f ? v : hv::scale(v, 1.0f / l);
}

Ps2Vec lf_words(const LfV3& v, Ps2Float w) { return {f(v[0]), f(v[1]), f(v[2]), w}; }

// The point the hit came from, when it has one.
std::optional<LfV3> lf_hit_source(const ServicesContext& ctx, const DamageRecord& rec) {
    const MobyArray& t = ctx.table;
    // A wrench moby named as the source gives its own position; its row is checked against the
    // table before it is read.
    if (rec.source_kind == 1 && rec.source < t.size() && t[rec.source].class_id == kWrenchClass)
        return hv::point(t[rec.source].position);
    if (rec.marker == 0) return std::nullopt;
    const HeroRecord& hero = ctx.hero;
    // For a marked hit the held wrench is a closer guess at where the blow came from than the
    // hero's own position, which is used when he holds something else or nothing.
    if (hero.held_item && hero.held_item->held_item_class == kWrenchClass)
        return hv::point(hero.held_item->held_item_position);
    return hv::point(hero.position);
}

// The tick's hit, when one counts: the slot is freed in any case.
std::optional<DamageRecord> lf_take_hit(ServicesContext& ctx, uint64_t slot) {
    const std::optional<uint8_t> e = damage_current_entry(ctx.table, ctx.game.damage_table, slot);
    // Cleared before the kind is tested, so a hit that does not count is dropped and not looked at
    // again next tick.
    ctx.table[slot].damage_slot = 255;
    if (!e) return std::nullopt;
    const DamageRecord& rec = at(ctx.game.damage_table.records, *e);
    if ((wrapping_cast<uint32_t>(rec.hit_kind) & kLightFixtureHitMask) == 0) return std::nullopt;
    return rec;
}

bool lf_breaks(const ServicesContext& ctx, const DamageRecord& rec, const LfV3& bulb) {
    if ((wrapping_cast<uint32_t>(rec.hit_kind) & kLightFixtureBreakBit) != 0) return true;
    if (hv::length(hv::sub(hv::point(rec.hit_point), bulb)) < kBulbReach) return true;
    const std::optional<LfV3> source = lf_hit_source(ctx, rec);
    return source && hv::length(hv::sub(*source, bulb)) < kBulbReach;
}

// A piece thrown off the fixture (it takes the fixture's colour words).
void lf_spread(ServicesContext& ctx, uint64_t slot, uint16_t class_id, const Ps2Vec& at) {
    Ps2Vec velocity{};
    Ps2Vec spin{};
    const Ps2Vec rotation = ctx.table[slot].rotation;
    // The piece takes the rotation the fixture has at the moment of the call, which lf_break uses
    // to turn its second shard.
    spawn_moby_spread(ctx, slot, class_id, at, rotation, lf_frames(ctx, 90), 0, velocity, spin, Ps2Vec{});
}

// One glass piece: a puff rising from the bulb (its draws made in place
// without a particle system), then its life and fade.
void lf_glass(ServicesContext& ctx, const LfV3& bulb, Ps2Float w) {
    uint32_t& seed = ctx.seed;
    // The seed is shared, so the order and number of draws here decide what every later user of it
    // gets.
    const Ps2Float rise = ps2_rand_float(seed, f(0.01f), f(0.05f));
    const Ps2Float size = ps2_rand_float(seed, f(60000.0f), f(200000.0f));
    const uint32_t t1 = rand_next(seed);
    const uint32_t t2 = rand_next(seed);
    // The first draw chooses spin or none and the second its sign, so half the pieces do not spin
    // and a quarter turn each way.
    int32_t spin = rand_bit16(t1) ? 1 : 0;
    if (rand_bit16(t2)) spin = -spin;
    particle_type_count(ctx.game, 23);
    std::optional<uint32_t> glass;
    if (ctx.particles != nullptr) {
        const Type23Words shape{f(0.3f), f(1.0f), f(1.02f), size};
        const auto [ok, at_slot] = moby_routines(ctx).particles->particle_type23_spawn(
            *ctx.particles, seed, shape, lf_words(bulb, w), spin, Ps2Vec{ps2::kZero, ps2::kZero, rise, ps2::kZero},
            0x407f7f7fu);
        // A refused particle is counted as failed and ends the piece here, before the life and
        // fade draws.
        if (!ok) {
            particle_spawn_failed(ctx.game);
            return;
        }
        glass = at_slot;
    } else {
        // Draws thrown away on purpose: they move the seed on in place of the spawn call that is
        // skipped without a particle system.
        for (int i = 0; i < 3; ++i) ps2_rand_signed(seed, ps2::kZero, f(0.3f));
        rand_next(seed);
        ps2_rand_float(seed, f(1.0f), f(1.02f));
    }
    // A life of 90 to 120 frames before scaling. This and the next two draws are made before the
    // test for a particle, so the seed moves on the same with or without a particle system.
    const int32_t life = lf_frames(ctx, static_cast<int32_t>(rand_field15(rand_next(seed)) % 31 + 90));
    const uint32_t u1 = rand_next(seed);
    const uint32_t u2 = rand_next(seed);
    if (!glass) return;
    Particle& p = at(ctx.particles->particles, *glass);
    p.set_frames(wrapping_cast<int16_t>(life));
    p.set_puff_phase(2);
    // Peak alpha falls between 64 and 96, and the fade is given the same length as the life.
    p.set_puff_peak_alpha(static_cast<uint8_t>(rand_field15(u1) % 33 + 64));
    p.set_puff_fade_frames(wrapping_cast<uint8_t>(life));
    if (rand_bit16(u2)) p.set_flags(68);
}

// One of the 24 pieces: two sparks flying out from near the bulb, then glass.
void lf_piece(ServicesContext& ctx, uint64_t slot, const LfV3& bulb) {
    uint32_t& seed = ctx.seed;
    const float k = h(ps2_rand_float(seed, f(0.3f), f(4.0f)));
    // Drawn here but used only further down; moving it to its use would change the values of all
    // the draws in between.
    const uint32_t s1 = rand_next(seed);
    const float yaw = h(ps2_rand_angle(seed));
    // Between 20 and 88 degrees, so the sparks always fly upward, though never quite straight up.
    const float pitch = h(ps2_rand_float(seed, f(0.34906584f), f(1.53588974f)));
    const float v = h(ps2_rand_float(seed, f(0.05f), f(0.1f)));
    const float cos_pitch = host::cos_f32(pitch);
    const std::array<Ps2Float, 3> velocity{f(host::cos_f32(yaw) * v * cos_pitch),
                                           f(host::sin_f32(yaw) * v * cos_pitch), f(v * host::sin_f32(pitch))};
    LfV3 at = bulb;
    // Each axis gets its own offset of up to 0.15 either way, so the sparks do not all start at
    // one point.
    for (float& c : at) c = c + h(ps2_rand_signed(seed, ps2::kZero, f(0.15f)));
    const Ps2Float w = ctx.table[slot].position.w;
    const Ps2Vec point = lf_words(at, w);
    const Ps2Float life = ps2_int_to_float(lf_frames(ctx, 60));
    const uint32_t second = pvar_read_u32(ctx.table, slot, lfp::kSecondColour);
    const bool plus = rand_bit16(s1);
    // Both sparks share point, life and velocity. The first has the fixture's second colour; the
    // second is grey and 0.7 times the size, with the 1 and 255 exchanged.
    spawn_particle_type53(ctx, f(k * 0.1f), f(k), f(0.003f), point, life, 0x7f000000u | second, 0, plus ? 1 : 255,
                          velocity);
    spawn_particle_type53(ctx, f(k * 0.07f), f(k * 0.7f), f(0.003f), point, life, 0x7f7f7f7fu, 1, plus ? 255 : 1,
                          velocity);
    lf_glass(ctx, bulb, w);
}

// Spawns everything that replaces the fixture. The stub, shards and sparks read the fixture's
// record, so the despawn has to come last.
void lf_break(ServicesContext& ctx, uint64_t slot, const LfV3& bulb) {
    MobyArray& t = ctx.table;
    push_moby_event(ctx, 0, 0, slot);
    light_fixture_spawn_stub(ctx, slot);
    const Ps2Vec position = t[slot].position;
    lf_spread(ctx, slot, kLightFixtureShellClass, position);
    const float hero = lf_flat(hv::point(ctx.hero.position), hv::point(position));
    // The hero's flat distance decides one argument of the drop: 2 when he is nearer than 7,
    // otherwise 0.
    moby_routines(ctx).neighbours->drop_bolts(ctx, slot, 4, 7, hero < kBoltReach ? 2 : 0, -1);
    const LfV3 p = hv::point(position);
    // The shards start 0.075 to either side along matrix row 0 and 0.08 up. The offsets are taken
    // once, and the second shard uses them with the sign changed.
    const float ox = h(t[slot].matrix[0]) * 0.075f;
    const float oy = h(t[slot].matrix[1]) * 0.075f;
    const float oz = h(t[slot].matrix[2]) * 0.075f + 0.08f;
    lf_spread(ctx, slot, kLightFixtureShardClass, lf_words({p[0] + ox, p[1] + oy, p[2] + oz}, position.w));
    // Half a turn makes the second shard face the other way. Changing the fixture's own rotation
    // does no harm here, since it is removed a few lines below.
    t[slot].rotation.z = f(wrap_angle(h(t[slot].rotation.z) + host::kPi));
    lf_spread(ctx, slot, kLightFixtureShardClass, lf_words({p[0] - ox, p[1] - oy, p[2] + oz}, position.w));
    for (int i = 0; i < kPieces; ++i) lf_piece(ctx, slot, bulb);
    despawn_moby(ctx, slot);
}

}  // namespace

// Goes 4 units along matrix row 2 instead of straight up, so the bulb stays in place on a tilted
// fixture.
std::array<float, 3> light_fixture_bulb(const ServicesContext& ctx, uint64_t slot) {
    const MobyRecord& m = ctx.table[slot];
    const LfV3 up{h(m.matrix[8]), h(m.matrix[9]), h(m.matrix[10])};
    return hv::add(hv::point(m.position), hv::scale(up, kBulbHeight));
}

// Builds a frame whose row 0 points from the bulb to the viewer, with two rows across it and the
// origin 0.1 behind the bulb. With the viewer exactly above or below, the cross product is zero
// and both side rows stay zero, because lf_unit does not divide by a zero length.
MobyTransform light_fixture_beam_frame(const std::array<float, 3>& bulb, const std::array<float, 3>& view) {
    const LfV3 d = lf_unit(hv::sub(view, bulb));
    const LfV3 u = lf_unit(hv::cross(d, LfV3{0.0f, 0.0f, 1.0f}));
    const LfV3 n = lf_unit(hv::cross(d, u));
    const LfV3 origin = hv::sub(bulb, hv::scale(d, 0.1f));
    MobyTransform frame{};
    const LfV3* rows[] = {&d, &u, &n, &origin};
    for (size_t r = 0; r < 4; ++r)
        for (size_t c = 0; c < 3; ++c) at(frame, 4 * r + c) = f(at(*rows[r], c));
    frame[15] = ps2::kOne;
    return frame;
}

// Leaves the stub in the fixture's place with the same look, and returns false when no slot is
// free. The grid is refreshed last, once the new position is set.
bool light_fixture_spawn_stub(ServicesContext& ctx, uint64_t slot) {
    const SlotSpawn s = spawn_moby(ctx, kLightFixtureStubClass);
    if (!s.taken) return false;
    MobyArray& t = ctx.table;
    const MobyRecord& from = t[slot];
    MobyRecord& stub = t[s.slot];
    stub.position = from.position;
    stub.rotation = from.rotation;
    stub.activation_distance = from.activation_distance;
    stub.spawn_mark = from.spawn_mark;
    stub.render_word = from.render_word;
    stub.colour = from.colour;
    stub.always_active = 1;
    moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
    return true;
}

void light_fixture_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < lfp::kBlock) return;
    if (t[slot].state == 0) {
        t[slot].state = 1;
        const std::vector<uint8_t>& b = t[slot].pvars;
        // The block stores each colour as three bytes. The first gets 0x7f on top here, while the
        // second is kept without it and gets it when the sparks are made.
        t[slot].colour_override = uint32_t{at(b, lfp::kColour)} | uint32_t{at(b, lfp::kColour + 1)} << 8 |
                                  uint32_t{at(b, lfp::kColour + 2)} << 16 | 0x7f000000u;
        pvar_write_u32(t, slot, lfp::kSecondColour,
                       uint32_t{at(b, lfp::kSecondColourBytes)} | uint32_t{at(b, lfp::kSecondColourBytes + 1)} << 8 |
                           uint32_t{at(b, lfp::kSecondColourBytes + 2)} << 16);
    }
    const std::array<float, 4> eye = vec4_sanitize_ps2(ctx.view_position);
    const LfV3 view{eye[0], eye[1], eye[2]};
    const float distance = lf_flat(hv::point(t[slot].position), view);
    // Ends the tick for a distant viewer: no beam is queued, and a hit is not taken either.
    if (distance >= kBeamReach) return;
    // Full up to 32, then falling evenly: at 40 the share is 1 - 8 * 0.0625 = 0.5, so a full
    // strength of 200 is stored as 100.
    const float share = distance <= kBeamFull ? 1.0f : 1.0f - (distance - kBeamFull) * kBeamFade;
    const float full = static_cast<float>(at(t[slot].pvars, lfp::kFullStrength));
    pvar_write_u32(t, slot, lfp::kStrength, wrapping_cast<uint32_t>(saturating_cast<int32_t>(full * share)));
    const LfV3 bulb = light_fixture_bulb(ctx, slot);
    // The frame is worked out now and travels with the queued call, so the beam uses this tick's
    // bulb and view.
    if (const std::optional<uint16_t> row = unit_record_at(kLightFixtureBeamLevel, kLightFixtureBeamAddress))
        push_deferred_raw(ctx.game.deferred, uint32_t{*row} << 16 | deferred_kind::kBatches, slot,
                          light_fixture_beam_frame(bulb, view));
    const std::optional<DamageRecord> hit = lf_take_hit(ctx, slot);
    if (!hit || !lf_breaks(ctx, *hit, bulb)) return;
    // Must stay last, since the fixture's slot has been given up when this returns.
    lf_break(ctx, slot, bulb);
}

// ---- The gun emplacement ----------------------------------------------------------------

namespace {

namespace gep = gun_emplacement_pvar;
namespace ges = gun_emplacement_state;

constexpr float kGunSight = 20.0f;
// Wider than the 20 needed to notice a target, so one standing near the edge does not make the gun
// switch back and forth between states.
constexpr float kGunTrackSight = 22.0f;
constexpr float kGunFirstReach = 8.0f;
constexpr float kGunFullReach = 20.0f;
// From the first reach of 8 to the full 20 takes about 120 ticks of tracking.
constexpr float kGunReachStep = 0.10000001f;
constexpr float kGunTurnAcceleration = 0.003490659f;
constexpr float kGunTurnBraking = 0.0034906589f;
constexpr float kGunTurnTop = 0.20943953f;
constexpr float kGunShutDownTurnTop = 0.418879062f;
constexpr float kGunHeadJointScale = 2.7f;
constexpr float kGunShotSpeed = 40.0f;

float ge_f32(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }
void ge_put(MobyArray& t, uint64_t slot, uint64_t at, float v) { pvar_write_f32(t, slot, at, f(v)); }
int32_t ge_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}

// The moby named by an index + 1 word, when it is in the table.
std::optional<uint64_t> ge_linked(const MobyArray& t, uint64_t slot, uint64_t at) {
    // The word is a row plus one, with 0 for none, so a value equal to the table size is still
    // valid and names the last row.
    const int32_t v = ge_i32(t, slot, at);
    if (v <= 0 || static_cast<uint64_t>(v) > t.size()) return std::nullopt;
    return static_cast<uint64_t>(v) - 1;
}

// The head, while it is a live class-36 moby.
std::optional<uint64_t> ge_head(const MobyArray& t, uint64_t slot) {
    const std::optional<uint64_t> head = ge_linked(t, slot, gep::kHead);
    if (!head) return std::nullopt;
    const MobyRecord& m = t[*head];
    // The class is tested as well as the state, because the row might hold another moby by now.
    if (m.class_id != kGunHeadClass || moby_state::is_removed(m.state)) return std::nullopt;
    return head;
}

// Falls back to the hero's position when no target is named, so callers always get a point.
LfV3 ge_target_point(const ServicesContext& ctx, uint64_t slot) {
    if (const std::optional<uint64_t> target = ge_linked(ctx.table, slot, gep::kTargetIndex))
        return hv::point(ctx.table[*target].position);
    return hv::point(ctx.hero.position);
}

// |a| folded into 0..pi.
float ge_folded(float a) {
    const float d = std::fabs(wrap_angle(a));
    return d > host::kPi ? host::kTwoPi - d : d;
}

float ge_template_scale(const ServicesContext& ctx, uint16_t class_id) {
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(class_id);
    return tpl ? h(tpl->scale) : 0.0f;
}

int32_t ge_drawn_blend(ServicesContext& ctx) {
    return static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 7 + 7);
}

// Sequence 0 with a drawn blend, unless it is the sequence already.
void ge_settle(ServicesContext& ctx, uint64_t slot) {
    if (ctx.table[slot].anim.target_sequence == 0) return;
    const int32_t blend = ge_drawn_blend(ctx);
    moby_play_anim(ctx, slot, 0, 0, lf_frames(ctx, blend));
}

// All states turn through the same speed word, so a turn begun in one state carries its speed into
// the next.
void ge_turn(ServicesContext& ctx, uint64_t slot, float toward, float top) {
    moby_seek_angle(ctx, slot, toward, kGunTurnAcceleration, kGunTurnBraking, top, gep::kTurnSpeed);
}

// A missing head, or one in state 2, shuts the gun down. Idle and tracking call this at the end,
// so it overrides a state they have just set.
void ge_head_check(ServicesContext& ctx, uint64_t slot) {
    const std::optional<uint64_t> head = ge_head(ctx.table, slot);
    if (!head || ctx.table[*head].state == 2) gun_emplacement_shut_down(ctx, slot);
}

void ge_fire(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const HostVec4 muzzle = moby_joint_world(ctx, slot, 0);
    const float d = lf_flat(hv::point(t[slot].position), ge_target_point(ctx, slot));
    // The error grows as the target comes closer: up to 2.5 degrees either way at 20 units, 5 at
    // 10 and 7.5 at none.
    const float spread = (kGunFullReach - d) / kGunFullReach * 5.0f + 2.5f;
    const float drawn = h(ps2_rand_float(ctx.seed, f(-spread), f(spread)));
    const float yaw = wrap_angle(drawn * 0.0174532924f + h(t[slot].rotation.z));
    // Speed is given per second and divided by 60 for one tick, about 0.67 units. There is no
    // vertical part, so shots stay at the muzzle's height.
    const LfV3 velocity{kGunShotSpeed * host::cos_f32(yaw) / 60.0f, kGunShotSpeed * host::sin_f32(yaw) / 60.0f, 0.0f};
    // The shot starts one step ahead of the joint.
    const LfV3 start{muzzle[0] + velocity[0], muzzle[1] + velocity[1], muzzle[2]};
    gun_emplacement_fire(ctx, ge_f32(t, slot, gep::kShotRange), start, velocity, slot);
}

void ge_set_up(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The scale must be set before the head is spawned, because the head's own scale is worked out
    // from it.
    t[slot].scale = f(1.5f * ge_template_scale(ctx, t[slot].class_id));
    const std::optional<uint64_t> head = gun_emplacement_spawn_head(ctx, slot);
    pvar_write_u32(t, slot, gep::kHead, head ? wrapping_cast<uint32_t>(*head + 1) : 0u);
    pvar_write_f32(t, slot, gep::kBaseHeading, t[slot].rotation.z);
    if (t[slot].anim.target_sequence != 0) moby_play_anim(ctx, slot, 0, 0, lf_frames(ctx, 10));
    t[slot].state = ges::kIdle;
}

void ge_idle(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (gun_emplacement_sees(ctx, slot, kGunSight, false)) {
        // Each new sighting starts again at the short range, and tracking then lengthens it.
        ge_put(t, slot, gep::kShotRange, kGunFirstReach);
        if (t[slot].anim.target_sequence != 1) {
            // Drawn before the blend; exchanging the two would change both values.
            const uint32_t r1 = rand_next(ctx.seed);
            const int32_t blend = ge_drawn_blend(ctx);
            moby_play_anim(ctx, slot, 1, static_cast<int32_t>((r1 >> 16) & 3u), lf_frames(ctx, blend));
        }
        t[slot].state = ges::kTracking;
    }
    // Also runs on the tick that spots a target, so turning toward it begins one tick later.
    ge_turn(ctx, slot, ge_f32(t, slot, gep::kBaseHeading), kGunTurnTop);
    ge_head_check(ctx, slot);
}

void ge_track(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Losing the target skips the turn, the shot and the head check for this tick; idle checks the
    // head on the next.
    if (!gun_emplacement_sees(ctx, slot, kGunTrackSight, true)) {
        ge_settle(ctx, slot);
        t[slot].state = ges::kIdle;
        return;
    }
    const float reach = ge_f32(t, slot, gep::kShotRange);
    // Moves the range by one step toward 20 and lands on it once a step or less away, so it does
    // not swing round the goal.
    ge_put(t, slot, gep::kShotRange,
           std::fabs(kGunFullReach - reach) <= kGunReachStep ? kGunFullReach
           : reach < kGunFullReach                            ? reach + kGunReachStep
                                                              : reach - kGunReachStep);
    const float base = ge_f32(t, slot, gep::kBaseHeading);
    const LfV3 p = hv::point(t[slot].position);
    const LfV3 target = ge_target_point(ctx, slot);
    const float to = host::angle_of(target[1] - p[1], target[0] - p[0]);
    const float arc = ge_f32(t, slot, gep::kArc) * 0.017453292f;
    // The limit is applied to the offset from the base heading, not to the heading itself, so it
    // holds across the wrap. With a base of 170 degrees, a target at -170 and an arc of 15, the
    // offset of 20 becomes 15 and the gun turns to -175.
    float off = wrap_angle(to - base);
    if (off < -arc) off = -arc;
    if (off > arc) off = arc;
    ge_turn(ctx, slot, wrap_angle(off + base), kGunTurnTop);
    // Fires on even frames along the gun's present rotation, so shots also leave while it is still
    // turning.
    if (ctx.frame % 2 == 0) ge_fire(ctx, slot);
    ge_head_check(ctx, slot);
}

void ge_explode(ServicesContext& ctx, uint64_t slot) {
    Ps2Vec unused{};
    // The direction is not used, but the draws move the shared seed on, so removing the call would
    // change later random values.
    ps2_rand_direction(ctx.seed, f(0.5f), f(1.0f), unused);
    moby_on_destroyed(ctx, slot, 0, -1);
    explode_at(ctx, explosion_records::kCommon, slot, ctx.table[slot].position, 0);
    despawn_moby(ctx, slot);
}

void ge_wind_down(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    ge_turn(ctx, slot, ge_f32(t, slot, gep::kBaseHeading), kGunShutDownTurnTop);
    const float left = ge_f32(t, slot, gep::kCountdown) - 1.0f;
    ge_put(t, slot, gep::kCountdown, left);
    // A shut-down started by gun_emplacement_shut_down counts from 1, so this passes on the first
    // tick here and the explosion follows on the next.
    if (left <= 0.0f) t[slot].state = ges::kExploding;
}

// The head takes the gun's rotation and matrix; a head gone is forgotten.
void ge_head_sync(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> head = ge_head(t, slot);
    if (!head) {
        pvar_write_u32(t, slot, gep::kHead, 0);
        return;
    }
    // Rotation and matrix are copied together so that they agree; the position was set when the
    // head was spawned.
    t[*head].rotation = t[slot].rotation;
    t[*head].matrix = t[slot].matrix;
}

}  // namespace

bool gun_emplacement_sees(const ServicesContext& ctx, uint64_t slot, float range, bool inclusive) {
    const MobyArray& t = ctx.table;
    const LfV3 p = hv::point(t[slot].position);
    const LfV3 target = ge_target_point(ctx, slot);
    const float to = host::angle_of(target[1] - p[1], target[0] - p[0]);
    // Measured from the base heading, not the present one, so the gun sees only the half circle it
    // was placed to face, wherever it is turned.
    if (ge_folded(to - ge_f32(t, slot, gep::kBaseHeading)) >= host::kPi * 0.5f) return false;
    const float d = lf_flat(p, target);
    // A target at exactly the range counts only for inclusive callers, which here means tracking
    // but not idle.
    if (d > range || (d == range && !inclusive)) return false;
    const int32_t cuboid = ge_i32(t, slot, gep::kSightCuboid);
    if (cuboid == -1) return true;
    // With a cuboid set, the hero's head point must also lie inside it, even when the range was
    // measured to another target.
    return point_in_level_cuboid(ctx.game.shared_level_record->shapes, hv::point(ctx.hero.head_point), cuboid);
}

bool gun_emplacement_fire(ServicesContext& ctx, float range, const std::array<float, 3>& start,
                          const std::array<float, 3>& velocity, uint64_t owner) {
    const SlotSpawn s = spawn_moby(ctx, kGunShotClass);
    if (!s.taken) return false;
    MobyArray& t = ctx.table;
    MobyRecord& shot = t[s.slot];
    // A new shot may come with a smaller block than the writes below need, so it is grown with
    // zeros first.
    if (shot.pvars.size() < kGunShotBlock) shot.pvars.resize(kGunShotBlock, 0);
    const float flat = host::sqrt_f32(velocity[0] * velocity[0] + velocity[1] * velocity[1]);
    shot.rotation.x = ps2::kZero;
    shot.rotation.y = f(-host::angle_of(velocity[2], flat));
    shot.rotation.z = f(host::angle_of(velocity[1], velocity[0]));
    shot.position = lf_words(start, shot.position.w);
    pvar_write_vec4(t, s.slot, 0, lf_words(velocity, ps2::kZero));
    pvar_write_vec4(t, s.slot, 16, lf_words(start, ps2::kZero));
    pvar_write_u32(t, s.slot, 32, wrapping_cast<uint32_t>(owner + 1));
    pvar_write_u32(t, s.slot, 36, 1);
    pvar_write_f32(t, s.slot, 40, f(range));
    const float speed = hv::length(velocity);
    // The steps needed to cover the range, plus one: a range of 20 at about 0.67 a tick gives
    // about 31.
    pvar_write_u32(t, s.slot, 44, wrapping_cast<uint32_t>(saturating_cast<int32_t>(range / speed + 1.0f)));
    shot.spawn_mark = 127;
    shot.activation_distance = 255;
    shot.always_active = 1;
    shot.flags = 0x208;
    shot.alpha = 16;
    moby_play_anim(ctx, s.slot, 1, 0, lf_frames(ctx, 5));
    moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
    return true;
}

// Makes the head at the gun's place and returns its row, or nothing when no slot is free. The
// caller stores the row plus one, and the head keeps the gun's row the same way.
std::optional<uint64_t> gun_emplacement_spawn_head(ServicesContext& ctx, uint64_t slot) {
    const SlotSpawn s = spawn_moby(ctx, kGunHeadClass);
    if (!s.taken) return std::nullopt;
    MobyArray& t = ctx.table;
    const MobyRecord& gun = t[slot];
    MobyRecord& head = t[s.slot];
    head.position = gun.position;
    head.rotation = gun.rotation;
    head.activation_distance = gun.activation_distance;
    head.spawn_mark = gun.spawn_mark;
    head.always_active = 1;
    head.flags = static_cast<uint16_t>(head.flags | 0x20);
    head.state = 0;
    head.group = 0;
    // A gun class without a template scale gives its head none, where the
    // quotient would be infinite or not a number.
    const float own = ge_template_scale(ctx, gun.class_id);
    // Gives the head the same enlargement as the gun: a gun at 1.5 times its template gets a head
    // at 1.5 times its own.
    head.scale = f(own == 0.0f ? 0.0f : h(gun.scale) * ge_template_scale(ctx, kGunHeadClass) / own);
    if (head.pvars.size() < kGunHeadBlock) head.pvars.resize(kGunHeadBlock, 0);
    pvar_write_u32(t, s.slot, 112, wrapping_cast<uint32_t>(slot + 1));
    pvar_write_u32(t, s.slot, 0, 32);
    pvar_write_u32(t, s.slot, 12, 96);
    pvar_write_f32(t, s.slot, 48, f(0.9f));
    pvar_write_f32(t, s.slot, 32, f(1.0f));
    pvar_write_u8(t, s.slot, 41, 1);
    pvar_write_u8(t, s.slot, 42, 3);
    pvar_write_u32(t, s.slot, 36, 1);
    pvar_write_u8(t, s.slot, 40, 0);
    moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
    if (ctx.hero_found && ctx.hero_slot < t.size()) {
        t[s.slot].render_word = t[ctx.hero_slot].render_word;
        t[s.slot].colour = t[ctx.hero_slot].colour;
    }
    return s.slot;
}

// Ends firing by settling the animation and starting the countdown that ge_wind_down runs to zero.
void gun_emplacement_shut_down(ServicesContext& ctx, uint64_t slot) {
    ge_settle(ctx, slot);
    ctx.table[slot].state = ges::kShutDown;
    ge_put(ctx.table, slot, gep::kCountdown, 1.0f);
}

void gun_emplacement_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < gep::kBlock) return;
    TargetPick target;
    // The search uses the same two ranges as the sight test, chosen by the state held before this
    // tick's handler.
    creature_find_target(target, ctx, slot, t[slot].state == ges::kTracking ? kGunTrackSight : kGunSight, {}, 0, -1);
    pvar_write_vec4(t, slot, gep::kTarget, target.position);
    pvar_write_vec4(t, slot, gep::kTarget + 16, target.rotation);
    pvar_write_vec4(t, slot, gep::kTarget + 32, target.aim_point);
    pvar_write_vec4(t, slot, gep::kTarget + 48, target.aim_point_alt);
    // A found target comes first, then the hero, then 0 for none. It is stored before the handlers
    // run, since their aim and sight test read it back from the block.
    uint64_t named = 0;
    if (target.found != 0) named = target.index + 1;
    else if (ctx.hero_found) named = ctx.hero_slot + 1;
    pvar_write_u32(t, slot, gep::kTargetIndex, wrapping_cast<uint32_t>(named));
    pvar_write_u32(t, slot, gep::kTargetMode, target.mode);
    // Outside code forces a state through the group byte; 253 to 255 (255
    // is no group) are the removed and free states, never forced.
    const uint8_t group = t[slot].group;
    // The byte is not cleared here, so the state is forced again on each tick for as long as the
    // group holds such a value.
    if (group > 3 && group < 253) t[slot].state = group;
    if (const std::optional<uint64_t> head = ge_head(t, slot))
        joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, kGunHeadJointScale, *head, 1, slot,
                              gep::kHeadScale);
    switch (t[slot].state) {
        case ges::kSetUp: ge_set_up(ctx, slot); break;
        case ges::kIdle: ge_idle(ctx, slot); break;
        case ges::kTracking: ge_track(ctx, slot); break;
        // Returns instead of breaking, because the gun has been despawned and the head sync below
        // must not use its slot.
        case ges::kExploding: ge_explode(ctx, slot); return;
        case ges::kShutDown: ge_wind_down(ctx, slot); break;
        default: break;
    }
    // Runs after the handler, so the head takes on this tick's turn and not the last one's.
    ge_head_sync(ctx, slot);
}

}  // namespace qz::game
