// The class-1258 shot spawner (see gun_turret.hpp).
#include "qz-game/src/moby_update/classes/units/zaduvo/gun_turret.hpp"

#include <bit>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/shot_spawners.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace gth = creature_host;
namespace gsp = zaduvo_shot1258_pvar;

constexpr uint16_t kGunTurretShotFlag = 0x200;

}  // namespace

void spawn_shot1258(ServicesContext& ctx, uint64_t shooter, const formats::Ps2Vec& point,
                    const formats::Ps2Vec& direction, uint16_t life) {
    const SlotSpawn s = spawn_moby(ctx, kZaduvoShot1258Class);
    MobyArray& t = ctx.table;
    // Without a usable slot the shot is dropped quietly; the sound event, shake and particles of
    // zaduvo_gun_turret_fire still follow.
    if (!s.taken || s.slot >= t.size() || t[s.slot].state >= moby_state::kRemovedStatic) return;
    const uint64_t shot = s.slot;
    // Zeroing the whole block first means that words not written below start at 0 and not with
    // what the slot held before.
    t[shot].pvars.assign(std::max<size_t>(t[shot].pvars.size(), gsp::kBlock), 0);
    // Stored one up, so that shooter row 0 is kept as 1 and differs from the zeroed block.
    pvar_write_u32(t, shot, gsp::kShooter, wrapping_cast<uint32_t>(shooter + 1));
    const gth::Vec4 d = gth::vec(direction);
    {
        MobyRecord& m = t[shot];
        m.rotation.x = Ps2Float{};
        m.activation_distance = 255;
        m.always_active = 1;
        m.spawn_mark = 255;
        m.scale = gth::w(gth::f(m.scale) * 4.0f);
        const float flat = host::sqrt_f32(d[0] * d[0] + d[1] * d[1]);
        // The pitch is negated: a direction of (1, 0, 1) gives rotation.y = -0.785 and rotation.z
        // = 0, so a negative y means upward.
        m.rotation.y = gth::w(-host::atan2_f32(d[2], flat));
        m.rotation.z = gth::w(host::atan2_f32(d[1], d[0]));
        m.position = point;
    }
    pvar_write_vec4(t, shot, gsp::kDirection, direction);
    pvar_write_f32(t, shot, gsp::kWobble, ps2_rand_float(ctx.seed, gth::w(-0.026179941f), gth::w(0.026179941f)));
    pvar_write_u32(t, shot, gsp::kWord20, 5);
    pvar_write_u16(t, shot, gsp::kLife, life);
    pvar_write_u16(t, shot, gsp::kLifeCopy, life);
    const gth::Vec4 hero = gth::vec(ctx.hero.position), p = gth::vec(point);
    gth::set_pvar_f32(t, shot, gsp::kHeroGap, gth::gap3(hero, p));
    pvar_write_u32(t, shot, gsp::kWord40, 10);
    pvar_write_u32(t, shot, gsp::kWord36, 9);
    t[shot].flags = static_cast<uint16_t>(t[shot].flags | kGunTurretShotFlag);
    t[shot].alpha = 64;
    // A quarter longer than the life, in whole frames: 90 gives 450 / 4 = 112.
    const int32_t glow = int32_t{life} * 5 / 4;
    spawn_particle_type26(ctx, 400000.0f, shot, 0x2f7f4f4fu, glow);
    spawn_particle_type26(ctx, 160000.0f, shot, 0x4f7f7f7fu, glow);
    moby_refresh_grid(ctx.game, t, ctx.classes, shot);
}

}  // namespace qz::game

namespace qz::game {

namespace {

namespace gtp = zaduvo_gun_turret_pvar;
namespace gts = zaduvo_gun_turret_seat;
using GunTurretV4 = std::array<float, 4>;

constexpr float kGunTurretHalfPi = 1.5707964f;
constexpr float kGunTurretPitchLimit = 0.5235988f;
constexpr float kGunTurretSeatReach = 1.2f;
constexpr float kGunTurretNear = 4.0f;
constexpr float kGunTurretRise = 0.016666668f;
constexpr uint32_t kGunTurretFireBit = 0x20u;
constexpr uint32_t kGunTurretReleaseBit = 0x10u;
constexpr uint16_t kGunTurretBaseClass = 324;

int32_t gun_turret_frames(const ServicesContext& ctx, int32_t n) { return gth::scaled_frames(ctx, n); }
float gun_turret_plain(Ps2Float v) { return formats::ps2_to_ieee(v).to_host(); }

GunTurretV4 gun_turret_seat(const ServicesContext& ctx, uint64_t row) {
    GunTurretV4 s = moby_joint_world(ctx, row, 3);
    s[2] = s[2] + 0.4f;
    return s;
}

bool gun_turret_stood_on(const ServicesContext& ctx, uint64_t row) {
    // The low byte of ground_hit_kind must be 1 as well, so a slot number that stands there under
    // another kind is not taken for contact.
    return (ctx.hero.ground_hit_kind & 0xFFu) == 1 && ctx.hero.ground_hit_moby == row;
}

bool gun_turret_hero_busy(const ServicesContext& ctx) {
    return ctx.hero.state_phase == 7 || ctx.hero.state_phase == 20;
}

void gun_turret_rise(MobyRecord& m, float rest) {
    const float z = gth::f(m.position.z);
    // Climbs 1/60 a tick, so one unit takes about 60 ticks. The last step may end slightly above
    // rest, and the next tick sets it to rest exactly.
    m.position.z = gth::w(z < rest ? z + kGunTurretRise : rest);
}

std::array<uint8_t, 16> gun_turret_record(uint32_t first, float a, float b, float c) {
    std::array<uint8_t, 16> r{};
    const std::array<uint32_t, 4> words{first, std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(b),
                                        std::bit_cast<uint32_t>(c)};
    for (size_t k = 0; k < 16; ++k) r[k] = static_cast<uint8_t>(words[k / 4] >> (8 * (k % 4)));
    return r;
}

void gun_turret_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    joint_manip_install(ctx, row, 0, row, gtp::kBarrelManip);
    const SlotSpawn base = spawn_moby(ctx, kGunTurretBaseClass);
    if (base.taken && base.slot < t.size()) {
        MobyRecord& b = t[base.slot];
        const MobyRecord& m = t[row];
        b.activation_distance = m.activation_distance;
        b.spawn_mark = m.activation_distance;
        b.always_active = 1;
        b.position = m.position;
        b.rotation = m.rotation;
        b.colour = m.colour;
        moby_refresh_grid(ctx.game, t, ctx.classes, base.slot);
    }
    t[row].state = 4;
    // Taken before the turret first ducks: gun_turret_unmanned lowers it relative to this height,
    // and both rising paths return to it.
    pvar_write_f32(t, row, gtp::kRestHeight, t[row].position.z);
    gth::set_pvar_f32(t, row, gtp::kPitch, 0.0f);
    t[row].rotation.z = gth::w(0.0f);
    pvar_write_u32(t, row, gtp::kLight, 0xFFFFFFFFu);
    pvar_write_u16(t, row, gtp::kCleared64, 0);
    pvar_write_u16(t, row, gtp::kCooldown, 0);
    pvar_write_u32(t, row, gtp::kCleared72, 0);
    gth::set_pvar_f32(t, row, gtp::kCleared76, 0.0f);
}

void gun_turret_lamp(ServicesContext& ctx, uint64_t row, const GunTurretV4& seat) {
    MobyArray& t = ctx.table;
    const MobyRecord& m = t[row];
    std::array<float, 3> q{};
    // The lamp sits off the seat by 0.3 along the second matrix row and 0.1 along the third, so it
    // follows the turret's turn.
    for (size_t i = 0; i < 3; ++i)
        q[i] = (seat[i] - 0.3f * gth::f(m.matrix.at(4 + i))) - 0.1f * gth::f(m.matrix.at(8 + i));
    const int32_t held = gth::pvar_i32(t, row, gtp::kLight);
    // No light is held yet, or it was given up: a slot is requested and the flicker restarts. If
    // none is taken the word stays -1 and the next call asks again.
    if (held == -1) {
        pvar_write_u32(t, row, gtp::kFlicker, 0);
        const std::array<uint32_t, 8> entry{gth::w(4.0f).bits, gth::w(4.0f).bits, gth::w(4.0f).bits, 0u,
                                            gth::w(q[0]).bits, gth::w(q[1]).bits, gth::w(q[2]).bits,
                                            gth::w(0.4f).bits};
        const std::optional<uint32_t> taken = slot8_insert(ctx.game.light_slots, entry, ctx.game.load_extra);
        pvar_write_u32(t, row, gtp::kLight, taken ? *taken : 0xFFFFFFFFu);
        push_moby_event(ctx, 1, 0, row);
        return;
    }
    const uint32_t c = wrapping_add(pvar_read_u32(t, row, gtp::kFlicker), 1u);
    pvar_write_u32(t, row, gtp::kFlicker, c);
    // Slot numbers outside 0 to 7, and slots in state 0, the value used to free one, are left
    // untouched.
    if (held < 0 || held >= 8) return;
    LightSlot& s = at(ctx.game.light_slots.slots, static_cast<uint64_t>(held));
    if (s.state == 0) return;
    s.sphere = {gth::w(q[0]), gth::w(q[1]), gth::w(q[2]), s.sphere[3]};
    // Counts up to 40 make the starting flicker: dark at 4-7, 12-15 and 20-23, then at 28-29 (30
    // and 31 are lit by the exception) and 36-39. From 41 on the lamp stays lit.
    const bool dark = c < 41 && (c & 4u) != 0 && !(c >= 25 && (c & 2u) != 0 && (c & 8u) != 0);
    if (dark) {
        s.sphere[3] = gth::w(0.0f);
    } else {
        s.colour[0] = gth::w(4.0f).bits;
        s.sphere[3] = gth::w(0.4f);
    }
}

void gun_turret_unmanned(ServicesContext& ctx, uint64_t row, const GunTurretV4& seat) {
    MobyArray& t = ctx.table;
    const float rest = gth::pvar_f32(t, row, gtp::kRestHeight);
    const float dx = gth::f(ctx.hero.position.x) - gth::f(t[row].position.x);
    const float dy = gth::f(ctx.hero.position.y) - gth::f(t[row].position.y);
    const bool near = host::sqrt_f32(dx * dx + dy * dy) < kGunTurretNear || gun_turret_stood_on(ctx, row);
    if (!near) {
        gun_turret_rise(t[row], rest);
        const int32_t held = gth::pvar_i32(t, row, gtp::kLight);
        if (held != -1) {
            push_moby_event(ctx, 2, 0, row);
            // Freeing the slot and storing -1 go together: gun_turret_lamp would otherwise treat
            // the light as still held and not ask for a new one.
            if (held >= 0 && held < 8) at(ctx.game.light_slots.slots, static_cast<uint64_t>(held)).state = 0;
            pvar_write_u32(t, row, gtp::kLight, 0xFFFFFFFFu);
        }
        return;
    }
    MobyRecord& m = t[row];
    const float z = gth::f(m.position.z);
    // Eases toward 1.0 below rest, covering 0.11 of the remaining gap: from rest the first tick
    // drops 0.11, the next about 0.098.
    m.position.z = gth::w(z + ((rest - 1.0f) - z) * 0.11f);
    const float heading = gth::f(m.rotation.z);
    const float aim = (dx == 0.0f && dy == 0.0f) ? 0.0f : host::atan2_f32(dy, dx);
    // The shot direction is rotation.z plus a quarter turn, so a is 0 when the barrel points
    // straight away from the hero. The turret thus offers him its back, where
    // zaduvo_gun_turret_mount places him.
    const float a = wrap_angle(wrap_angle(aim - heading) + kGunTurretHalfPi);
    // A damped spring: 0.01 of the error is added to the stored rate and a tenth of the sum is
    // lost. The same kYawRate carries over into gun_turret_manned.
    const float rate = wrap_angle(a * 0.01f + gth::pvar_f32(t, row, gtp::kYawRate)) * 0.9f;
    gth::set_pvar_f32(t, row, gtp::kYawRate, rate);
    m.rotation.z = gth::w(wrap_angle(heading + rate));
    gun_turret_lamp(ctx, row, seat);
}

void gun_turret_manned(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    gun_turret_rise(t[row], gth::pvar_f32(t, row, gtp::kRestHeight));
    const PadState& pad = ctx.hero.input.pad;
    float sx = gun_turret_plain(pad.game_sticks[2]);
    float sy = gun_turret_plain(pad.game_sticks[3]);
    if (ctx.game.turret_inputs.stick_option != 0) sy = -sy;
    const float len = host::sqrt_f32(sx * sx + sy * sy);
    // Limits a diagonal stick to length 1: (1, 1) becomes about (0.707, 0.707). Shorter
    // deflections keep their size.
    if (len > 1.0f) {
        sx = sx / len;
        sy = sy / len;
    }
    const float r = sx * -0.00087266474f + gth::pvar_f32(t, row, gtp::kYawRate);
    t[row].rotation.z = gth::w(wrap_angle(gth::f(t[row].rotation.z) + r));
    // Storing 0.97 of the rate lets the turn build up and coast: with the stick held full it tends
    // to 0.000873 / 0.03, about 0.029 radians a tick.
    gth::set_pvar_f32(t, row, gtp::kYawRate, r * 0.97f);
    const float q = sy * -0.00021816618f + gth::pvar_f32(t, row, gtp::kPitchRate);
    const float p = wrap_angle(gth::pvar_f32(t, row, gtp::kPitch) + q);
    const float pitch = std::clamp(p, -kGunTurretPitchLimit, kGunTurretPitchLimit);
    gth::set_pvar_f32(t, row, gtp::kPitch, pitch);
    // p is the pitch before clamping. Once it passes the limit the rate is dropped, so the barrel
    // leaves the stop as soon as the stick reverses.
    gth::set_pvar_f32(t, row, gtp::kPitchRate, (gth::abs_by_compare(p) <= kGunTurretPitchLimit ? q : 0.0f) * 0.97f);
    moby_set_joint_axis_rotation(ctx, row, row, gtp::kBarrelManip, -pitch, 1);

    const bool held = (pad.buttons & kGunTurretFireBit) != 0, fresh = (pad.pressed & kGunTurretFireBit) != 0;
    const bool ended = (t[row].anim.advance_flags & 2u) != 0;
    const uint8_t current = t[row].anim.current_sequence;
    if (held && fresh) {
        // kMuzzle tells which barrel is due: 0 plays sequence 4, which fires joint 2, and 1 plays
        // sequence 3, which fires joint 1. zaduvo_gun_turret_fire sets it for the other barrel, so
        // a new press carries on the alternation.
        moby_play_anim(ctx, row, pvar_read_u16(t, row, gtp::kMuzzle) == 0 ? 4 : 3, 0, 1);
    } else if (held && (current == 3 || current == 4)) {
        const float frame = moby_anim_frame(ctx, row);
        // The shot leaves near frame 1.0, between 0.75 and 1.25. When the sequence ends with the
        // button still down the other one starts, which gives alternating fire.
        if (gth::abs_by_compare(frame - 1.0f) <= 0.25f)
            zaduvo_gun_turret_fire(ctx, row, current == 3 ? 1 : 2);
        else if (ended)
            moby_play_anim(ctx, row, current == 3 ? 4 : 3, 0, 1);
    } else if (!held && ended && current != 5) {
        // Letting go does not cut a sequence short; 5 starts once the current one has ended.
        moby_play_anim(ctx, row, 5, 0, 1);
    }

    const int16_t delay = gth::pvar_i16(t, row, gtp::kCameraDelay);
    // The mount stores 2 and this runs in the same update, so the tick of mounting counts 2 down
    // to 1 and the view is requested from the next tick on.
    if (delay >= 2) {
        pvar_write_u16(t, row, gtp::kCameraDelay, static_cast<uint16_t>(delay - 1));
    } else {
        pvar_write_u16(t, row, gtp::kCameraDelay, 0);
        moby_refresh_grid(ctx.game, t, ctx.classes, row);
        // zaduvo_gun_turret_update clears this flag at the start of its tick, so it must be set
        // again here while the view lasts.
        t[row].flags = static_cast<uint16_t>(t[row].flags | 0x4u);
        const GunTurretV4 j0 = moby_joint_world(ctx, row, 0);
        const float b = wrap_angle(gth::f(t[row].rotation.z) + kGunTurretHalfPi);
        const float cp = host::cos_f32(pitch);
        // The view point lies 0.1 behind joint 0, against the aim, and 0.2 above it.
        const float ex = j0[0] + cp * host::cos_f32(b) * -0.1f, ey = j0[1] + cp * host::sin_f32(b) * -0.1f;
        const float ez = (j0[2] + 0.2f) - 0.1f * host::sin_f32(pitch);
        scene_request_1(ctx, gun_turret_record(1, ex, ey, ez),
                        gun_turret_record(1, std::bit_cast<float>(0u), -pitch, b));
    }
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    s.hud_sprite_key = ctx.frame;
    s.hud_sprite = SnapshotSprite{0, 13, gth::w(1.0f), 0xff0f0fffu};
}

}  // namespace

// The hero's position from the table; with no hero slot the zero vector comes back, and the seat
// distance is then measured from the origin.
Ps2Vec zaduvo_gun_turret_hero_position(const ServicesContext& ctx) {
    if (ctx.hero_found && ctx.hero_slot < ctx.table.size()) return ctx.table[ctx.hero_slot].position;
    return Ps2Vec{};
}

void zaduvo_gun_turret_fire(ServicesContext& ctx, uint64_t row, uint32_t joint) {
    MobyArray& t = ctx.table;
    // The model's rotation is a quarter turn behind the barrel; together with the pitch this gives
    // a direction of length 1.
    const float y = wrap_angle(gth::f(t[row].rotation.z) + kGunTurretHalfPi);
    const float p = gth::pvar_f32(t, row, gtp::kPitch);
    const std::array<float, 3> d{host::cos_f32(y) * host::cos_f32(p), host::sin_f32(y) * host::cos_f32(p),
                                 host::sin_f32(p)};
    const GunTurretV4 mw = moby_joint_world(ctx, row, joint);
    const Ps2Vec m = gth::point(mw[0], mw[1], mw[2], mw[3]);
    spawn_shot1258(ctx, row, m, gth::point(d[0], d[1], d[2], 0.0f),
                   wrapping_cast<uint16_t>(gun_turret_frames(ctx, 90)));
    push_moby_event(ctx, 0, 0, row);
    ctx.game.shake_requests.push_back({gth::w(0.03f), wrapping_cast<uint32_t>(gun_turret_frames(ctx, 10)), 0});
    ctx.game.shake_requests.push_back({gth::w(0.03f), wrapping_cast<uint32_t>(gun_turret_frames(ctx, 7)), 1});
    pvar_write_u16(t, row, gtp::kMuzzle, joint == 2 ? 1 : 0);
    const float dl = host::sqrt_f32(gth::dot3(d, d));
    const auto to_length = [](const std::array<float, 3>& v, float len) {
        const float l = host::sqrt_f32(gth::dot3(v, v));
        if (l == 0.0f) return std::array<float, 3>{0.0f, 0.0f, 0.0f};
        const float k = len / l;
        return std::array<float, 3>{v[0] * k, v[1] * k, v[2] * k};
    };
    for (int k = 0; k < 5; ++k) {
        std::array<float, 3> v{};
        // The draws from ctx.seed follow a fixed order: three parts, the length, the life.
        // Reordering them changes which random number lands in which value.
        for (float& c : v) c = ps2_rand_float(ctx.seed, gth::w(-1.0f), gth::w(1.0f)).to_host();
        // The random part is 0.65 of the aim's length, so the sum cannot turn more than about 41
        // degrees off the aim; its length is then reset to between about 0.05 and 0.1.
        v = to_length(v, 0.65f * dl);
        v = {v[0] + d[0], v[1] + d[1], v[2] + d[2]};
        v = to_length(v, ps2_rand_float(ctx.seed, Ps2Float{0x3D4CCCCEu}, Ps2Float{0x3DCCCCCEu}).to_host());
        const int32_t life = ps2_rand_range(ctx.seed, gun_turret_frames(ctx, 5), gun_turret_frames(ctx, 10));
        spawn_particle_type27(ctx, gth::w(50000.0f), m, gth::point(v[0], v[1], v[2], 0.0f),
                              std::bit_cast<int32_t>(0x5f2f4f6fu), life);
    }
    const float k = dl == 0.0f ? 0.0f : 0.008333334f / dl;
    const int32_t life = ps2_rand_range(ctx.seed, gun_turret_frames(ctx, 4), gun_turret_frames(ctx, 7));
    spawn_particle_type27(ctx, gth::w(500000.0f), m, gth::point(d[0] * k, d[1] * k, d[2] * k, 0.0f),
                          std::bit_cast<int32_t>(0x2f4f7f7fu), life);
}

void zaduvo_gun_turret_mount(ServicesContext& ctx, uint64_t row, const std::array<float, 4>& seat) {
    MobyArray& t = ctx.table;
    const float a = wrap_angle(gth::f(t[row].rotation.z) + kGunTurretHalfPi);
    {
        HeroSnapshot& s = hero_snapshot_refresh(ctx);
        s.flag_word = 1;
        // The hero's place, 0.7 behind the seat along the aim, goes out as the bytes of two
        // floats, lowest byte first. It is renewed on each call, and zaduvo_gun_turret_update
        // keeps calling while the seat is manned.
        const uint32_t x = gth::w(seat[0] - 0.7f * host::cos_f32(a)).bits;
        const uint32_t y = gth::w(seat[1] - 0.7f * host::sin_f32(a)).bits;
        for (size_t k = 0; k < 4; ++k) {
            s.flag_extra[k] = static_cast<uint8_t>(x >> (8 * k));
            s.flag_extra[4 + k] = static_cast<uint8_t>(y >> (8 * k));
        }
        s.copied_vector = {gth::w(seat[2]), Ps2Float{}, gth::w(a), gth::w(a)};
        s.closing_flag = 1;
    }
    // Tested before the state 5 return, or a mounted hero could not get off. The seat goes to
    // kReleased and not to kFree, so that he is not seated again while still standing on it.
    if ((ctx.hero.input.pad.pressed & kGunTurretReleaseBit) != 0) {
        scene_request_5(ctx, ctx.game.current_level);
        hero_snapshot_set_slot0(ctx, 0, 1);
        t[row].scene_state = gts::kReleased;
        t[row].state = 4;
        moby_play_anim(ctx, row, 0, 0, 1);
        return;
    }
    // What follows runs once per mounting; while state 5 lasts, just the snapshot and the release
    // check are repeated.
    if (t[row].state == 5) return;
    pvar_write_u16(t, row, gtp::kCameraDelay, 2);
    {
        const MobyRecord& m = t[row];
        scene_request_0(ctx, {m.position.x, m.position.y, m.position.z}, {m.rotation.x, m.rotation.y, m.rotation.z},
                        0, 0, 0);
    }
    if (t[row].anim.target_sequence != 5) moby_play_anim(ctx, row, 5, 0, gun_turret_frames(ctx, 5));
    t[row].state = 5;
}

void zaduvo_gun_turret_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (row >= t.size()) return;
    if (t[row].pvars.size() < gtp::kBlock) t[row].pvars.resize(gtp::kBlock, 0);
    t[row].flags = static_cast<uint16_t>(t[row].flags & ~0x4u);
    const GunTurretV4 seat = gun_turret_seat(ctx, row);
    // The seat logic waits for gun_turret_start, which moves the turret from state 0 to 4.
    if (t[row].state > 3) {
        const uint16_t cool = pvar_read_u16(t, row, gtp::kCooldown);
        // The timer is lowered before cooled is read, so a value of 1 opens the seat in this same
        // tick.
        if (cool != 0) pvar_write_u16(t, row, gtp::kCooldown, cool < 2 ? 0 : static_cast<uint16_t>(cool - 1));
        const Ps2Vec hero = zaduvo_gun_turret_hero_position(ctx);
        const GunTurretV4 hv = gth::vec(hero);
        const float gap = gth::gap3(hv, seat);
        const uint8_t seat_state = t[row].scene_state;
        const bool cooled = pvar_read_u16(t, row, gtp::kCooldown) == 0;
        if (seat_state == gts::kReleased) {
            // Stepping off or moving more than 1.2 away frees the seat, and a further 60 scaled
            // frames must pass before it can be taken.
            if (gap > kGunTurretSeatReach || !gun_turret_stood_on(ctx, row)) {
                t[row].scene_state = gts::kFree;
                pvar_write_u16(t, row, gtp::kCooldown, wrapping_cast<uint16_t>(gun_turret_frames(ctx, 60)));
            }
        } else if (seat_state == gts::kManned && cooled) {
            if (!gun_turret_hero_busy(ctx) && ctx.hero.state != 61) zaduvo_gun_turret_mount(ctx, row, seat);
        } else if (!gun_turret_hero_busy(ctx) && ctx.hero.state != 61 && gun_turret_stood_on(ctx, row) &&
                   gap <= kGunTurretSeatReach && cooled) {
            // This tick just claims the seat; the mount follows at a later update through the
            // branch above.
            t[row].scene_state = gts::kManned;
            hero_snapshot_set_slot0(ctx, 50, 1);
        }
    }
    // The state is read again here, so a mount or release made above takes effect in the same
    // tick.
    switch (t[row].state) {
        case 0: gun_turret_start(ctx, row); break;
        case 4: gun_turret_unmanned(ctx, row, seat); break;
        case 5: gun_turret_manned(ctx, row); break;
        default: break;
    }
}

}  // namespace qz::game
