// The turning switch of level 6 (see turning_switch.hpp).
#include "qz-game/src/moby_update/classes/units/ririz/turning_switch.hpp"

#include <array>
#include <cstring>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/message_box.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace tsw_pv = turning_switch_pvar;
using host_words::f;
using host_words::h;

// Drives a switch and the scene it sets off through states 0 to 7. State 2 turns the switch and
// two linked mobys, 3 waits for the hero and a button, 4 fades out, 5 sweeps the camera past
// bursts of fire, 6 holds an end view and 7 rests after waking the next switch. The spin value and
// its speed in the private block pace states 2, 5 and 6, and one timer word serves both the fade
// out and the fade back in.
constexpr int32_t kTswOwner = 4;
constexpr int32_t kTswText = 6019;
// This is pi/4, 45 degrees: set-up winds the switch back by it, and state 2 scales its turning
// steps by it.
constexpr float kTswQuarter = 0.7853982f;
// 1/3600, given to the spin seek as both of its rates.
constexpr float kTswRate = 0.00027777781f;
constexpr float kTswDegree = 0.017453292f;
constexpr uint32_t kTswHeldHero = 114;
constexpr std::array<uint32_t, 6> kTswFireColourA = {0x4f008fffu, 0x4f008fffu, 0x4f007fffu,
                                                     0x4f006fffu, 0x2fffffffu, 0x2fffffffu};
constexpr std::array<uint32_t, 6> kTswFireColourB = {0x2f005f7fu, 0x2f004f7fu, 0x2f003f7fu,
                                                     0x2f00004fu, 0x2f000000u, 0x3f000000u};

// Block words are stored unsigned; read as signed, 0xffffffff becomes -1 and fails the range
// checks on rows and cuboids.
int32_t tsw_i32(const ServicesContext& ctx, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(ctx.table, row, at));
}
void tsw_put_i32(ServicesContext& ctx, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(ctx.table, row, at, wrapping_cast<uint32_t>(v));
}
int32_t tsw_scaled(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
bool tsw_valid_row(const ServicesContext& ctx, int32_t m) { return m >= 0 && uint64_t(m) < ctx.table.size(); }

// Null for a negative index, and also when the level has no shared record, so callers have to test
// the result.
const formats::LevelShape* tsw_cuboid(const ServicesContext& ctx, int32_t n) {
    if (n < 0 || !ctx.game.shared_level_record) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, n);
}
float tsw_shape(const formats::LevelShape& c, size_t at) { return formats::shape_float(c, at); }

// The 16 bytes that scene_request_1 takes here: a first word of 1, then the three floats as raw
// bits.
std::array<uint8_t, 16> tsw_record(const std::array<float, 3>& v) {
    std::array<uint8_t, 16> out{};
    const uint32_t words[4] = {1u, f(v[0]).bits, f(v[1]).bits, f(v[2]).bits};
    std::memcpy(out.data(), words, sizeof(words));
    return out;
}
std::array<Ps2Float, 3> tsw_words(const std::array<float, 3>& v) { return {f(v[0]), f(v[1]), f(v[2])}; }
std::array<float, 3> tsw_centre(const formats::LevelShape& c) {
    return {tsw_shape(c, 48), tsw_shape(c, 52), tsw_shape(c, 56)};
}
std::array<float, 3> tsw_angles(const formats::LevelShape& c) {
    return {tsw_shape(c, 112), tsw_shape(c, 116), tsw_shape(c, 120)};
}

// The spin step: the braked seek of the spin value toward the target.
void tsw_spin(ServicesContext& ctx, uint64_t row, float target, float top) {
    float value = h(pvar_read_word(ctx.table, row, tsw_pv::kSpin));
    float speed = h(pvar_read_word(ctx.table, row, tsw_pv::kSpinSpeed));
    // The seek changes value and speed in place; both go back to the block, since the next tick
    // continues from them.
    seek_with_braking(target, kTswRate, kTswRate, top, value, speed);
    pvar_write_f32(ctx.table, row, tsw_pv::kSpin, f(value));
    pvar_write_f32(ctx.table, row, tsw_pv::kSpinSpeed, f(speed));
}

void tsw_turn_link(ServicesContext& ctx, uint64_t row, uint64_t at, float s) {
    const int32_t m = tsw_i32(ctx, row, at);
    if (!tsw_valid_row(ctx, m)) return;
    MobyRecord& link = ctx.table[uint64_t(m)];
    // Linked mobys turn by -s while the switch turns by +s, so they rotate against it.
    link.rotation.x = f(wrap_angle(h(link.rotation.x) - s));
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, uint64_t(m));
}

// Eight particles from the cuboid's centre. The time ranges are scaled once, before the loop; the
// five draws inside keep a fixed order, as they share the seed.
void tsw_fire_burst(ServicesContext& ctx, const formats::LevelShape& c) {
    const std::array<float, 3> p = tsw_centre(c);
    const int32_t a1 = tsw_scaled(ctx, 15), b1 = tsw_scaled(ctx, 20);
    const int32_t a2 = tsw_scaled(ctx, 25), b2 = tsw_scaled(ctx, 30);
    for (int i = 0; i < 8; ++i) {
        const float r = h(ps2_rand_float(ctx.seed, f(8.0f), f(10.0f)));
        const uint32_t r1 = rand_field15(rand_next(ctx.seed));
        const uint32_t r2 = rand_field15(rand_next(ctx.seed));
        const int32_t t1 = ps2_rand_range(ctx.seed, a1, b1);
        const int32_t t2 = ps2_rand_range(ctx.seed, a2, b2);
        // A draw of 9 gives 9 / 60 * 10 = 1.5. Both colour picks use % 6, which must match the
        // length of the two tables.
        spawn_particle_type11(ctx, f(4000000.0f), f(r * 0.016666668f * 10.0f), Ps2Vec{f(p[0]), f(p[1]), f(p[2]), f(1.0f)},
                              Ps2Vec{}, {wrapping_cast<int32_t>(at(kTswFireColourA, r1 % 6)),
                                         wrapping_cast<int32_t>(at(kTswFireColourB, r2 % 6)), t1, t2, 0, 0});
    }
}

// The hero put at the end cuboid with its third angle as heading.
void tsw_place_hero(ServicesContext& ctx, const formats::LevelShape& c, uint32_t value) {
    const std::array<float, 3> a = tsw_angles(c);
    hero_snapshot_place(ctx, tsw_words(tsw_centre(c)), Ps2Vec{f(a[0]), f(a[1]), f(a[2]), Ps2Float{}}, value, false);
}

void tsw_fade(ServicesContext& ctx, int32_t timer) {
    const int32_t n = tsw_scaled(ctx, 10);
    // With n = 10, a timer of 10 or more leaves the level alone, 4 gives 0.6 and 0 gives 1. The
    // test also keeps an n of 0 from being divided by, as the timer does not go below zero.
    if (timer < n) ctx.game.fade_level = f(1.0f - float(timer) / float(n));
}

// Runs on the tick the fade out ends, so the camera changes while the fade level is at its full 1.
void tsw_opening_camera(ServicesContext& ctx, uint64_t row, const formats::LevelShape& c) {
    ctx.table[row].state = 5;
    // State 2 left the spin at 1 or more; the sweep measures height and angle from 0, so value and
    // speed both start over.
    pvar_write_f32(ctx.table, row, tsw_pv::kSpin, f(0.0f));
    pvar_write_f32(ctx.table, row, tsw_pv::kSpinSpeed, f(0.0f));
    level_request_3(ctx, wrapping_cast<uint32_t>(tsw_scaled(ctx, 15)));
    const std::array<float, 3> p = tsw_centre(c), a = tsw_angles(c);
    scene_request_0(ctx, tsw_words(p), tsw_words(a), 2, wrapping_cast<uint32_t>(tsw_scaled(ctx, 300)), 0);
    // Written y, x, z: the factors 1.0, 0.0001, 0.0, 1.0, 0.001, 0.0.
    scene_request_3(ctx, {f(0.0001f), f(1.0f), f(0.0f)}, {f(0.001f), f(1.0f), f(0.0f)});
    scene_request_1(ctx, tsw_record(p), tsw_record(a));
    ctx.game.scene_flag = 1;
}

// The view on the end cuboid: 2.5 back in y, 1 up, tilted by 15 degrees, with the hero's current
// heading. Both tsw_sweep and tsw_spin_down use it, so the view opened by the one is the view the
// other keeps sending.
void tsw_end_view(ServicesContext& ctx, const formats::LevelShape& c, std::array<float, 3>& p,
                  std::array<float, 3>& a) {
    const std::array<float, 3> q = tsw_centre(c);
    p = {q[0], q[1] - 2.5f, q[2] + 1.0f};
    a = {0.0f, -0.2617994f, h(ctx.hero.rotation.z)};
}

// One tick of the sweep. The step of the spin from a to b raises the camera and also decides which
// fires go off, until the spin reaches 1.075 and the hero and view move to the end cuboid.
void tsw_sweep(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t timer = tsw_i32(ctx, row, tsw_pv::kFadeTimer);
    const int32_t n = tsw_scaled(ctx, 10);
    // State 4 leaves the timer at 0, and here it counts up: with n = 10 the fade level goes 0.9,
    // 0.8 and on down to 0, then is left alone.
    if (timer < n) {
        tsw_put_i32(ctx, row, tsw_pv::kFadeTimer, timer + 1);
        ctx.game.fade_level = f(1.0f - float(timer + 1) / float(n));
    }
    const float a = h(pvar_read_word(t, row, tsw_pv::kSpin));
    // The target of 2 lies well past the exit at 1.075, so the sweep does not brake to a stop
    // before leaving this state.
    tsw_spin(ctx, row, 2.0f, 0.008333334f);
    const float b = h(pvar_read_word(t, row, tsw_pv::kSpin));
    if (const formats::LevelShape* c = tsw_cuboid(ctx, tsw_i32(ctx, row, tsw_pv::kSweepCuboid))) {
        const std::array<float, 3> p = tsw_centre(*c);
        // The camera climbs 18 units for each unit of spin: 9 above the cuboid's centre at 0.5.
        scene_request_1(ctx, tsw_record({p[0], p[1], b * 18.0f + p[2]}), tsw_record(tsw_angles(*c)));
    }
    // The spin read as an angle, 100 degrees to the unit. A step from 0.5 to 0.51 covers 50 to 51
    // degrees and sets off a cuboid whose third angle is 50.5. The window moves on with the spin,
    // so a fire is not set off again on the next tick.
    const float low = a * 100.0f * kTswDegree, high = 100.0f * b * kTswDegree;
    for (uint64_t i = 0; i < 9; ++i) {
        const formats::LevelShape* fire = tsw_cuboid(ctx, tsw_i32(ctx, row, tsw_pv::kFireCuboids + 4 * i));
        // Unused or missing entries among the nine are passed over without ending the search.
        if (fire == nullptr) continue;
        const float g = tsw_angles(*fire)[2];
        if (!(low < g && g < high)) continue;
        tsw_fire_burst(ctx, *fire);
        moby_play_sound(ctx, 0, 0, row);
    }
    // Everything below runs once, on the tick that leaves for state 6.
    if (!(b >= 1.075f)) return;
    const formats::LevelShape* end = tsw_cuboid(ctx, tsw_i32(ctx, row, tsw_pv::kEndCuboid));
    if (end != nullptr) tsw_place_hero(ctx, *end, kTswHeldHero);
    level_request_3(ctx, wrapping_cast<uint32_t>(tsw_scaled(ctx, 10)));
    t[row].state = 6;
    scene_request_5(ctx, 3);
    // Without an end cuboid the hero and the view stay as they are, but the state still moves on.
    if (end != nullptr) {
        std::array<float, 3> p{}, q{};
        tsw_end_view(ctx, *end, p, q);
        scene_request_0(ctx, tsw_words(p), tsw_words(q), 2, wrapping_cast<uint32_t>(tsw_scaled(ctx, 300)), 0);
    }
    ctx.game.shake_requests.push_back({f(0.3f), wrapping_cast<uint32_t>(tsw_scaled(ctx, 45)), 0});
    moby_play_sound(ctx, 0, 0, row);
}

void tsw_spin_down(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Goes on from the sweep's spin and speed without a reset, now with a top speed of 1/30
    // instead of 1/120.
    tsw_spin(ctx, row, 2.0f, 0.033333335f);
    const formats::LevelShape* end = tsw_cuboid(ctx, tsw_i32(ctx, row, tsw_pv::kEndCuboid));
    if (end != nullptr) {
        std::array<float, 3> p{}, q{};
        tsw_end_view(ctx, *end, p, q);
        scene_request_1(ctx, tsw_record(p), tsw_record(q));
    }
    if (!(h(pvar_read_word(t, row, tsw_pv::kSpin)) >= 2.0f)) return;
    t[row].state = 7;
    tsw_put_i32(ctx, row, tsw_pv::kEndFrames, tsw_scaled(ctx, 3600));
    if (end != nullptr) tsw_place_hero(ctx, *end, 0);
    scene_request_5(ctx, 3);
    const int32_t next = tsw_i32(ctx, row, tsw_pv::kNextSwitch);
    // Switches form a chain: this one puts the next straight into state 2, the turning state,
    // whatever state it was in.
    if (tsw_valid_row(ctx, next)) t[uint64_t(next)].state = 2;
}

}  // namespace

void ririz_turning_switch_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Has to come first, as every state below reads or writes words of the block.
    pvar_extend(t, slot, tsw_pv::kBlock);
    MobyRecord& m = t[slot];
    switch (m.state) {
    case 0:
        m.activation_distance = 255;
        m.rotation.x = f(wrap_angle(h(m.rotation.x) - kTswQuarter));
        m.state = 1;
        tsw_put_i32(ctx, slot, tsw_pv::kStartMark, -1);
        break;
    case 2: {
        tsw_spin(ctx, slot, 1.0f, 0.016666668f);
        // The speed is used and not the value, because the rotation is moved in steps: at 1/60 the
        // step is 0.01309 radians, 0.75 degrees.
        const float s = h(pvar_read_word(t, slot, tsw_pv::kSpinSpeed)) * kTswQuarter;
        t[slot].rotation.x = f(wrap_angle(h(t[slot].rotation.x) + s));
        tsw_turn_link(ctx, slot, tsw_pv::kLinkA, s);
        tsw_turn_link(ctx, slot, tsw_pv::kLinkB, s);
        if (h(pvar_read_word(t, slot, tsw_pv::kSpin)) >= 1.0f) {
            t[slot].state = 3;
            push_moby_event(ctx, 1, 0, slot);
            set_level_byte(ctx, 34, 1);
        }
        break;
    }
    case 3: {
        const Ps2Vec& hp = ctx.hero.position;
        const float dx = h(hp.x) - h(m.position.x), dy = h(hp.y) - h(m.position.y);
        // Distance in x and y only, height ignored: offsets of 3 and 2 give about 3.6 and count as
        // near, 3 and 3 give about 4.2 and do not.
        if (!(host::sqrt_f32(dx * dx + dy * dy) < 3.7f)) break;
        const bool ours = show_message_text(ctx.game, kTswOwner, kTswText) != 0;
        // The press counts only while the box shows this switch's own text, so a button meant for
        // another message does not start the scene.
        if (!ours || (ctx.hero.input.pad.pressed & 0x10u) == 0) break;
        push_moby_event(ctx, 2, 0, slot);
        GameState& g = ctx.game;
        // The owner is checked again so that only the switch's own box is closed.
        if (g.message_box_owner == uint32_t{kTswOwner} && g.message_showing != 0) {
            g.message_box_state = 0;
            g.message_box_owner = 0;
            g.message_box_released += 1;
        }
        t[slot].state = 4;
        // Three times the length of the fade: for the first 20 of 30 frames the picture stays, and
        // tsw_fade acts once the timer is below 10.
        tsw_put_i32(ctx, slot, tsw_pv::kFadeTimer, tsw_scaled(ctx, 30));
        break;
    }
    case 4: {
        const int32_t timer = tsw_i32(ctx, slot, tsw_pv::kFadeTimer);
        if (timer > 1) {
            tsw_put_i32(ctx, slot, tsw_pv::kFadeTimer, timer - 1);
        } else {
            tsw_put_i32(ctx, slot, tsw_pv::kFadeTimer, 0);
            // The state changes inside tsw_opening_camera, so with no cuboid it stays 4 and the
            // lookup is made again next tick.
            if (const formats::LevelShape* c = tsw_cuboid(ctx, tsw_i32(ctx, slot, tsw_pv::kSweepCuboid)))
                tsw_opening_camera(ctx, slot, *c);
        }
        // Reads the timer after its update, so the last tick sets the fade level to exactly 1.
        tsw_fade(ctx, tsw_i32(ctx, slot, tsw_pv::kFadeTimer));
        break;
    }
    case 5: tsw_sweep(ctx, slot); break;
    case 6: tsw_spin_down(ctx, slot); break;
    // States 1 and 7 do nothing here; a switch in 1 waits until other code, such as the previous
    // switch in the chain, sets it to 2.
    default: break;
    }
}

}  // namespace qz::game
