/*
 * Runs a hand-held flame weapon for one tick at a time: the handler steps through a use mode kept
 * in the held model, and the firing mode probes ahead, sends flames, damages, smokes and spends
 * ammunition. Some of the flames are also copied into a fixed set of slots in DodirudidState, and
 * these travel on, grow and damage in later ticks, even when the button is up. Slots are stepped
 * at the start of a tick, filled in the middle, and damage and glow at the end. A flame moby and a
 * light slot are held across ticks until dodirudid_stop or the fade gives them up. The random
 * draws share one seed, so their order decides the results.
 */
#include "qz-game/src/hero/dodirudid/dodirudid.hpp"

#include <algorithm>
#include <cmath>

#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/hero/items/equipment_slots.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/hero/engine_services.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using native::in;
using native::out;

constexpr float kDdSlow = 0.013333335f;    // the slowing a tick
constexpr float kDdBrake = 0.014666669f;   // the slowing when it must stop short
constexpr float kDdRise = 0.016666668f;    // the rise a tick
// Slot sizes are stored multiplied by this: 210000 is scale 1 and the 52500 of a smaller flame is
// 0.25. Readers divide by it before they use a size as a distance.
constexpr float kDdFullSize = 210000.0f;

bool dd_outside(float v) { return v < 2.0f || v > 1021.0f; }

}  // namespace

// The caller makes `along` 0.75 longer than `range`, and the same 0.75 is taken off a hit's
// distance, so the flame ends short of the surface. With range 12, a hit at 5.75 gives a reach of
// 5, and one at the very end, 12.75, gives 12, the same as no hit.
FlameReach dodirudid_flame_reach(const FlameProbe& probe, const std::array<float, 3>& body_centre,
                                 const std::array<float, 3>& start, const std::array<float, 3>& along, float range) {
    // The start itself may lie beyond a wall the hero stands against. Without this first probe
    // from the body the flame would begin on the far side.
    if (probe(body_centre, start)) return {};
    const std::array<float, 3> end = {start[0] + along[0], start[1] + along[1], start[2] + along[2]};
    float h = range;
    if (const auto hit = probe(start, end)) {
        const float dx = (*hit)[0] - start[0], dy = (*hit)[1] - start[1], dz = (*hit)[2] - start[2];
        h = std::max(0.0f, host::sqrt_f32(dx * dx + dy * dy + dz * dz) - 0.75f);
    }
    if (h <= 0.0f) return {h, 0.0f};
    // 0.02666667 is twice kDdSlow, so the root is the speed that comes to rest after h when slowed
    // by kDdSlow a tick: h = 1.5 gives 0.2. From about h = 2.67 on the cap of 0.26666668 holds.
    // The outer min keeps a very short flame from passing h in its first tick.
    return {h, std::min(h, std::min(host::sqrt_f32(0.02666667f * h), 0.26666668f))};
}

// Puts a flame into the first free slot, on every fourth frame only. A slot's state is 2 when
// free, 1 when just filled and 0 when moving. With no free slot the flame is still shown by the
// caller but is not followed here, and false comes back.
bool dodirudid_fill_slot(std::array<FlameSlot, kFlameSlots>& slots, uint64_t frame,
                         const std::array<Ps2Float, 3>& position, const std::array<Ps2Float, 3>& velocity,
                         float reach, uint8_t flags, Ps2Float flame_size, uint8_t gold) {
    if (frame % 4 != 0) return false;
    for (FlameSlot& slot : slots) {
        if (slot.state != 2) continue;
        slot.position = position;
        slot.velocity = velocity;
        slot.travel = out(reach);
        slot.size = out((flags & 1) != 0 ? kDdFullSize : 52500.0f);
        const int32_t whole = saturating_cast<int16_t>(in(flame_size));
        // Each step of gold adds half the base life: a flame size of 20 lasts 20 with gold 0 and
        // 30 with gold 1. The product is formed in 32 bits before it is halved and narrowed.
        slot.life = narrow<int16_t>(strict_mul(whole, int32_t{gold} + 2) / 2);
        slot.flags = flags;
        slot.life_max = wrapping_cast<uint8_t>(slot.life);
        slot.state = 1;
        return true;
    }
    return false;
}

// Moves one slot by a tick and returns false when it is used up. The position takes the old
// velocity first; then the speed for the next tick is worked out from the travel left, and the
// size from the life left. The caller frees the slot on false.
bool flame_slot_step(FlameSlot& slot, uint8_t gold) {
    const float vx = in(slot.velocity[0]), vy = in(slot.velocity[1]), vz = in(slot.velocity[2]);
    const float x = in(slot.position[0]) + vx, y = in(slot.position[1]) + vy;
    slot.position[0] = out(x);
    slot.position[1] = out(y);
    const float k = (slot.flags & 4) != 0 ? 1.0f + 0.5f * static_cast<float>(gold) : 1.0f;
    const float s = host::sqrt_f32(vx * vx + vy * vy + vz * vz);
    float t = in(slot.travel);
    // The speed of this tick: slowing down to come to rest where the travel
    // ends, or at once when it cannot.
    float p = 0.0f;
    // The travel is spent, or already below zero. The flame still drifts on, losing kDdSlow a tick
    // until it rests, and the travel goes further below zero meanwhile.
    if (t == 0.0f || s * t < 0.0f) {
        const float d = std::min(kDdSlow, s) - s;
        t += d;
        p = -d;
    } else {
        // The distance needed to stop from speed s, s * s / (2 * kDdSlow): 1.5 for a speed of 0.2.
        // While the travel left is at least that, d stays -s and the speed is unchanged.
        const float stop = s * s / kDdSlow * 0.5f;
        float d = -s;
        if (stop > std::fabs(t)) {
            // The gentle slowing serves when the shortfall is less than one tick's movement, the
            // stronger one otherwise. At s = 0.2 (stop 1.5), a travel of 1.4 gives 1.6 > 1.5 and
            // so kDdSlow, with a new speed of about 0.1867; a travel of 1.2 gives 1.4 and so
            // kDdBrake, with about 0.1853.
            const float a = std::fabs(s) + std::fabs(t) > stop ? kDdSlow : kDdBrake;
            d = std::min(a, std::max(-a, s)) - s;
        }
        if (std::fabs(d) < std::fabs(t)) {
            t += d;
            p = -d;
        } else {
            // The last step covers just what is left, so the travel lands on exactly 0 and does
            // not overshoot.
            p = t;
            t = 0.0f;
        }
    }
    // The rise goes into the position alone. Were it added to the velocity it would count as speed
    // in the stopping sums and bend the flame's direction.
    const float z = in(slot.position[2]) + vz + kDdRise;
    slot.position[2] = out(z);
    if (s == 0.0f) {
        slot.velocity = {};
    } else {
        // Keeps the direction and swaps the speed s for p. The branch above takes s = 0, which
        // would divide by zero here.
        slot.velocity = {out(vx / s * p), out(vy / s * p), out(vz / s * p)};
    }
    slot.travel = out(t);
    const bool first = (slot.flags & 1) != 0;
    const float e = first ? 1.0f : 0.25f, w = first ? 3.0f : 1.25f;
    // Runs in a straight line from scale e at full life to k * w at none. For a flame without flag
    // 1 and with gold 0 that is 0.25 to 1.25, so at half its life it is 0.75, stored as 157500.
    slot.size = out(((e - k * w) * static_cast<float>(slot.life) / static_cast<float>(slot.life_max) + k * w) *
                    kDdFullSize);
    // Tested before the life is lowered, because the extra loss further down can leave a slot at 0
    // although that call returned true.
    if (dd_outside(x) || dd_outside(y) || dd_outside(z) || slot.life == 0) return false;
    slot.life = strict_sub(slot.life, 1);
    if (slot.life <= 0) return false;
    // A flame that has almost run out of travel ages two a tick instead of one, so flames stopped
    // by a near wall die sooner.
    if (t < 0.01f) slot.life = strict_sub(slot.life, 1);
    return true;
}

// A slot filled in one tick only turns from 1 to 0 in the next and first moves in the one after,
// so it spends two ticks at its starting point.
void dodirudid_step_slots(std::array<FlameSlot, kFlameSlots>& slots, uint8_t gold) {
    for (FlameSlot& slot : slots) {
        if (slot.state == 0) {
            if (!flame_slot_step(slot, gold)) slot.state = 2;
        } else if (slot.state != 2) {
            slot.state = 0;
        }
    }
}

// Counts the ticks of a use while the mode is 3 and judges the use on the first call after it
// ends. Calls with no use behind them return early, so a use is judged once.
void dodirudid_tally_use(DodirudidState& state, uint8_t item_mode, uint8_t& bursts,
                         std::vector<HeroRequest>& requests) {
    // Both counts hold at their limits: the gun can be held for as long as the
    // ammunition lasts, and unlimited ammunition lasts for ever.
    if (item_mode == 3) {
        state.use_ticks = saturating_add(state.use_ticks, uint16_t{1});
        return;
    }
    if (state.use_ticks == 0) return;
    // A use of 121 ticks or more sends the first request, one of 1 to 29 ticks counts as a burst,
    // and 30 to 120 does neither.
    if (state.use_ticks > 120)
        requests.push_back({1, 0, 10});
    else if (state.use_ticks < 30)
        bursts = saturating_add(bursts, uint8_t{1});
    state.use_ticks = 0;
    // The burst count is not lowered here, so while it stays at 3 or more the end of each further
    // use sends this request again, whatever that use's length.
    if (bursts >= 3) requests.push_back({0, 20004, 78});
}

// Sends one tick's flames: four in the third-person view with a reach of 4 or more, otherwise
// three. All share the aim's velocity and differ by a random jitter, a random start and their
// flags.
void dodirudid_send_flames(std::array<FlameSlot, kFlameSlots>& slots, uint32_t& seed, uint64_t frame,
                           const std::array<float, 3>& start, const std::array<float, 3>& along,
                           const FlameReach& reach, float range, bool first_person, uint8_t gold,
                           std::vector<DodirudidFlame>& flames) {
    const float length = host::sqrt_f32(along[0] * along[0] + along[1] * along[1] + along[2] * along[2]);
    std::array<float, 3> v{};
    if (length != 0.0f)
        for (size_t k = 0; k < 3; ++k) v[k] = along[k] / length * reach.speed;
    const int f = first_person || reach.reach < 4.0f ? 1 : 0;
    const int n = 2 - f;
    // A short reach scatters the flames more: the factor is 1 at full reach and nears 3 as the
    // reach nears 0, so flames against a wall spread out.
    const float jitter = (3.0f - 2.0f * reach.reach / range) * kDdRise;
    for (int i = 0; i <= 3 - f; ++i) {
        Ps2Vec r{};
        ps2_rand_direction(seed, ps2::kZero, out(jitter), r);
        const std::array<Ps2Float, 3> velocity = {out(v[0] + in(r.x)), out(v[1] + in(r.y)), out(v[2] + in(r.z))};
        const float t = in(ps2_rand_float(seed, ps2::kZero, out(1.0f)));
        DodirudidFlame flame;
        // Flag 1 goes to the first two flames of four, or to the first one of three. Flag 4, which
        // lets gold enlarge a slot's flame, is set on them all.
        flame.flags = i < n ? 5 : 4;
        random_flame_params(flame.params, seed, flame.flags);
        flame.reach = reach.reach;
        // Starting each flame at a random part of one tick's movement fills the gap between this
        // tick's flames and the last ones; otherwise they would leave in separate clumps.
        flame.position = {out(start[0] + v[0] * t), out(start[1] + v[1] * t), out(start[2] + v[2] * t)};
        flame.velocity = velocity;
        // Index 2 occurs with three flames as well as with four, and there the flags are always 4,
        // so slots filled from here start at the smaller size of 52500.
        if (i == 2)
            dodirudid_fill_slot(slots, frame, flame.position, flame.velocity, reach.reach, flame.flags,
                                flame.params.size, gold);
        flames.push_back(flame);
    }
}

// Only an item marked as limited can be empty. An unlimited one, or an id above 36, counts as
// loaded even where its count would read 0.
bool dodirudid_empty(const HeroRecord& hero, uint32_t item) {
    return item <= 36 && qz::at(hero.equipment.ammo_limited, item) == 1 && qz::at(hero.item_counts, item) == 0;
}

// Takes one unit on frames divisible by ten, going by the game's frame number and not by the time
// since firing began: firing on frames 11 to 19 costs nothing, 11 to 20 costs one. The answer
// tells whether the item is empty after that.
bool dodirudid_spend_ammo(HeroRecord& hero, uint32_t item, uint64_t frame) {
    if (frame % 10 == 0 && item <= 36 && qz::at(hero.equipment.ammo_limited, item) == 1 &&
        qz::at(hero.item_counts, item) > 0) {
        hero.item_counts[item] = strict_sub(hero.item_counts[item], 1);
        hero.equipment.shots[item] = strict_add(hero.equipment.shots[item], 1);
    }
    return dodirudid_empty(hero, item);
}

// Gives back all that firing may hold: the flame moby, the light, the loop sound and the slots.
// The handler calls it on every tick in which the put-away sequence is the target, so the moby and
// the light are marked as gone once handled and are not released twice.
void dodirudid_stop(DodirudidState& state, HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick,
                    GameServices& game) {
    if (state.flame_moby_present == 1) {
        state.flame_moby_present = 0;
        if (state.flame_moby < mobys.size()) {
            const MobyRecord& m = mobys[state.flame_moby];
            // The row is despawned only if it still holds a moby of the flame's class with a state
            // of at most 252. Otherwise the claim on it is simply dropped, so that another moby in
            // that row is left alone.
            if (m.state <= 252 && m.class_id == kDodirudidFlameClass)
                game.despawn_moby_at(mobys, state.flame_moby, narrow<uint64_t>(std::max(tick.frame, 0)));
        }
    }
    if (state.light_slot != 0xffffffffu) {
        game.clear_effect_request(state.light_slot);
        state.light_slot = 0xffffffffu;
    }
    if (qz::at(hero.equipment.gadget_loops, 0).active != 0)
        hero.equipment.gadget_sound_queue.push_back(GadgetSoundCommand{6, 0, 0, 0, 0, 0, 0});
    for (FlameSlot& slot : state.flame_slots) slot.state = 2;
}

namespace {

// The same value that dodirudid_stop writes; the light functions all take it to mean that no slot
// is held.
constexpr uint32_t kDdNoLight = 0xffffffffu;

// The payload is four colour words, three position words and a fixed 7.5. dd_colour reads back the
// first four, so the two must keep the same order.
EffectPayload dd_light(const std::array<float, 4>& colour, const std::array<float, 3>& at) {
    const auto w = [](float v) { return Ps2Float::from_host(v).bits; };
    return {w(colour[0]), w(colour[1]), w(colour[2]), w(colour[3]), w(at[0]), w(at[1]), w(at[2]), w(7.5f)};
}

std::array<float, 4> dd_colour(const EffectPayload& p) {
    return {in(Ps2Float::from_bits(p[0])), in(Ps2Float::from_bits(p[1])), in(Ps2Float::from_bits(p[2])),
            in(Ps2Float::from_bits(p[3]))};
}

}  // namespace

// Each call leaves nine tenths of every colour part, and the slot is given back once the four
// together are shorter than 0.001. From the colours dodirudid_glow_light aims at, that takes about
// 67 calls.
void dodirudid_fade_light(uint32_t& light_slot, GameServices& game) {
    if (light_slot == kDdNoLight) return;
    const EffectSlot slot = game.effect_request(light_slot);
    // The slot is no longer in use, so its number is forgotten; writing to it could change an
    // effect that takes the slot later.
    if (slot.in_use == 0) {
        light_slot = kDdNoLight;
        return;
    }
    std::array<float, 4> c = dd_colour(slot.payload);
    for (float& v : c) v = v + (0.0f - v) * 0.1f;
    EffectPayload p = slot.payload;
    for (size_t k = 0; k < 4; ++k) p[k] = out(c[k]).bits;
    game.set_effect_request(light_slot, p);
    if (host::sqrt_f32(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3]) < 0.001f) {
        game.clear_effect_request(light_slot);
        light_slot = kDdNoLight;
    }
}

// The light starts black and dodirudid_glow_light brings it up. If an earlier light is still
// fading it is kept, so firing again goes on from its present colour without a jump. A negative
// answer means no slot was had, and the firing goes on without a light.
void dodirudid_take_light(uint32_t& light_slot, const std::array<Ps2Float, 3>& at, GameServices& game) {
    if (light_slot != kDdNoLight) return;
    const int32_t slot = game.add_effect_request(dd_light({}, {in(at[0]), in(at[1]), in(at[2])}));
    light_slot = slot < 0 ? kDdNoLight : narrow<uint32_t>(slot);
}

void dodirudid_glow_light(uint32_t light_slot, int32_t frame, const std::array<float, 3>& at, GameServices& game) {
    if (light_slot == kDdNoLight) return;
    const EffectSlot slot = game.effect_request(light_slot);
    if (slot.in_use == 0) return;
    const float phase = static_cast<float>(frame % 120) / 120.0f;
    // A wave between 0 and 1 over 120 frames: frame 30 gives 0 and frame 90 gives 1, so the second
    // colour part aims at 0.45 to 0.55.
    const float c = host::sin_f32(phase * 6.28318f - 3.14159f) * 0.5f + 0.5f;
    const std::array<float, 4> target = {1.0f, 0.45f + 0.1000000238f * c, 0.0f, 0.25f};
    std::array<float, 4> colour = dd_colour(slot.payload);
    // A tenth of the way each tick. From black the first part goes 0.1, 0.19, 0.271 and so on,
    // which hides the start of the light.
    for (size_t k = 0; k < 4; ++k) colour[k] = colour[k] + (target[k] - colour[k]) * 0.1f;
    game.set_effect_request(light_slot, dd_light(colour, at));
}

// Makes a puff whenever the timer reaches 0 and then draws the wait for the next one. Only firing
// calls this, so what is left of a wait carries over to the next use.
void dodirudid_smoke(DodirudidState& state, uint32_t& seed, const std::array<float, 3>& start,
                     const std::array<float, 3>& flame_velocity, uint8_t gold, std::vector<DodirudidSmoke>& smoke) {
    if (state.smoke_timer > 0) --state.smoke_timer;
    if (state.smoke_timer != 0) return;
    state.smoke_timer = saturating_cast<uint16_t>(in(ps2_rand_float(seed, out(10.0f), out(30.0f))));
    Ps2Vec s{};
    ps2_rand_direction(seed, ps2::kZero, out(0.033333335f), s);
    const float k = in(ps2_rand_float(seed, out(0.5f), out(0.1f)));
    DodirudidSmoke puff;
    puff.size = ps2_rand_float(seed, out(5000.0f), out(30000.0f));
    puff.gold_flag = gold;
    puff.position = {out(start[0]), out(start[1]), out(start[2])};
    // The puff drifts at random and takes a share k of the flames' velocity, so it trails along
    // the aim but falls behind the flames.
    puff.velocity = {out(in(s.x) + k * flame_velocity[0]), out(in(s.y) + k * flame_velocity[1]),
                     out(in(s.z) + k * flame_velocity[2])};
    smoke.push_back(puff);
}

namespace {

// The colour byte between A (w = 0) and B (w = 1).
uint32_t dd_glow_byte(float w, float a, float b) { return saturating_cast<uint8_t>((1.0f - w) * a + w * b); }

// Two glows made from the same slot differ only through the seed. A draw added, removed or moved
// here changes this glow and every later random result of the tick.
DodirudidGlow dd_glow(const FlameSlot& slot, uint32_t& seed) {
    DodirudidGlow g;
    Ps2Vec d1{};
    ps2_rand_direction(seed, ps2::kZero, out(kDdRise), d1);
    const float u = in(ps2_rand_float(seed, ps2::kZero, out(1.0f)));
    const float v = in(ps2_rand_float(seed, ps2::kZero, out(1.0f)));
    g.life_a = saturating_cast<int32_t>(in(ps2_rand_float(seed, out(10.0f), out(20.0f))));
    g.life_b = saturating_cast<int32_t>(in(ps2_rand_float(seed, out(10.0f), out(20.0f))));
    Ps2Vec d2{};
    ps2_rand_direction(seed, ps2::kZero, out(in(slot.size) / kDdFullSize), d2);
    // The seed is stored before one more draw whose result is dropped. That draw still moves the
    // seed on, so whatever comes next does not start from the stored word.
    g.seed_word = seed;
    (void)ps2_rand_float(seed, ps2::kZero, out(255.0f));
    g.position = {out(in(slot.position[0]) + in(d2.x)), out(in(slot.position[1]) + in(d2.y)),
                  out(in(slot.position[2]) + in(d2.z))};
    g.velocity = slot.velocity;
    g.drift = {d1.x, d1.y};
    // Only the second byte varies, from 32 to 64: u = 0.5 gives 0x30003040. The end colour below
    // is built alike from v, with 16 in place of 48 in the top byte.
    g.colour_a = dd_glow_byte(u, 64, 64) | dd_glow_byte(u, 32, 64) << 8 | dd_glow_byte(u, 0, 0) << 16 |
                 dd_glow_byte(u, 48, 48) << 24;
    g.colour_b = dd_glow_byte(v, 64, 64) | dd_glow_byte(v, 32, 64) << 8 | dd_glow_byte(v, 0, 0) << 16 |
                 dd_glow_byte(v, 16, 16) << 24;
    return g;
}

}  // namespace

// A slot throws off two glows when its life is exactly 10 and is freed when its life is below 2.
// It has to run after dodirudid_slot_damage, or a slot in its last tick would be freed before it
// could do its damage.
void dodirudid_slot_glows(std::array<FlameSlot, kFlameSlots>& slots, uint32_t& seed,
                          std::vector<DodirudidGlow>& glows) {
    for (FlameSlot& slot : slots) {
        if (slot.state == 2) continue;
        if (slot.life == 10) {
            glows.push_back(dd_glow(slot, seed));
            glows.push_back(dd_glow(slot, seed));
        } else if (slot.life < 2) {
            slot.state = 2;
        }
    }
}

namespace {

// A point as the queries take it: no infinities, no denormals.
Ps2Vec dd_query_point(const std::array<float, 3>& p) {
    const auto sane = [](float v) { return out(in(out(v))); };
    return {sane(p[0]), sane(p[1]), sane(p[2]), ps2::kZero};
}

// Divides by the full length with z included, so a steep direction gives a pair shorter than 1:
// (3, 0, 4) becomes (0.6, 0). A zero vector gives zeros and no division.
std::array<float, 2> dd_unit_xy(const std::array<float, 3>& v) {
    const float l = host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l == 0.0f) return {0.0f, 0.0f};
    return {v[0] / l, v[1] / l};
}

}  // namespace

// Both kinds of damage share this record. The strength is 1 plus gold, and only hit_value and
// byte_b tell a slot's hit from one at the muzzle.
HitTemplate dodirudid_hit(uint64_t hero_row, float dx, float dy, uint8_t gold, bool from_slot) {
    HitTemplate h;
    h.source_kind = 1;
    h.source = hero_row;
    h.direction = {out(dx), out(dy), out(1.0f), Ps2Float::from_bits(0x45afdf66u)};
    h.hit_kind = 0x10000;
    h.strength = out(1.0f + static_cast<float>(gold));
    h.direction_present = 1;
    h.hit_value = from_slot ? 176 : 0;
    h.byte_a = 5;
    h.byte_b = from_slot ? 1 : 0;
    return h;
}

// Two queries behind the muzzle, 0.3 and 0.8 back along the aim, reach objects too close for the
// flames ahead to touch. The points follow the aim row while the hit direction follows `along`,
// which in the first-person view can be the camera's.
void dodirudid_muzzle_damage(MobyArray& mobys, GameServices& game, uint64_t hero_row, const std::array<float, 3>& muzzle,
                             const std::array<float, 3>& aim_row, const std::array<float, 3>& along, uint8_t gold) {
    const std::array<float, 2> d = dd_unit_xy(along);
    const HitParameters hit{0, dodirudid_hit(hero_row, d[0], d[1], gold, false)};
    for (const float back : {0.3f, 0.8f}) {
        const std::array<float, 3> at = {muzzle[0] - back * aim_row[0], muzzle[1] - back * aim_row[1],
                                         muzzle[2] - back * aim_row[2]};
        game.query_objects(mobys, out(0.42f), dd_query_point(at), 5, 1, hero_row, &hit);
    }
}

void dodirudid_slot_damage(const std::array<FlameSlot, kFlameSlots>& slots, MobyArray& mobys, GameServices& game,
                           uint64_t hero_row, uint8_t gold) {
    for (const FlameSlot& slot : slots) {
        if (slot.state == 2) continue;
        const std::array<float, 2> d =
            dd_unit_xy({in(slot.velocity[0]), in(slot.velocity[1]), in(slot.velocity[2])});
        const HitParameters hit{0, dodirudid_hit(hero_row, d[0], d[1], gold, true)};
        // The distance is half the slot's scale, so it grows with the flame: 0.125 for a new slot
        // of size 52500. Slots filled in this same tick take part as well.
        game.query_objects(mobys, out(in(slot.size) / kDdFullSize * 0.5f),
                           dd_query_point({in(slot.position[0]), in(slot.position[1]), in(slot.position[2])}), 0, 1,
                           hero_row, &hit);
    }
}

}  // namespace qz::game

// ---- The handler -----------------------------------------------------------------------

namespace qz::game {

namespace {

using DdPoint = std::array<float, 3>;

DdPoint dd_point(const Ps2Vec& v) { return {in(v.x), in(v.y), in(v.z)}; }
DdPoint dd_point(const std::array<Ps2Float, 3>& v) { return {in(v[0]), in(v[1]), in(v[2])}; }
// The vector at the given length; zero when it has none.
DdPoint dd_with_length(const DdPoint& a, float length) {
    const float l = hv::length(a);
    return l == 0.0f ? DdPoint{} : hv::scale(a, length / l);
}

// Bytes 8 to 11 are written by dd_follow and a float goes in at 12, so the block needs at least
// 16. A larger block is left as it is.
void dd_grow_block(MobyRecord& m) {
    if (m.pvars.size() < 16) m.pvars.resize(16, 0);
}

// Ready: the flame moby is taken, the light fades, and a held button starts
// the firing unless the weapon is empty (then a fresh press clicks).
void dd_ready(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game, const Ps2Vec& muzzle,
              bool button, bool pressed) {
    HeroEquipment& e = hero.equipment;
    DodirudidState& s = e.dodirudid;
    HeldItem& held = *hero.held_item;
    if (s.flame_moby_present == 0) {
        // Tried again on every ready tick until a moby is found. Firing does not depend on it:
        // without one, dd_follow does nothing.
        const SpawnedMoby spawned =
            game.spawn_class_moby(mobys, kDodirudidFlameClass, narrow<uint64_t>(std::max(tick.frame, 0)));
        if (spawned.found != 0) {
            MobyRecord& m = mobys[spawned.row];
            pyro_flame_init(m, held.held_item_rows, muzzle);
            // Must come after pyro_flame_init, which makes the block long enough to hold this
            // float.
            pvar_write_f32(mobys, spawned.row, 12, out(0.5f));
            s.flame_moby_present = 1;
            s.flame_moby = spawned.row;
        }
    }
    dodirudid_fade_light(s.light_slot, game);
    const bool empty = dodirudid_empty(hero, hero.held_item_id);
    if (button && e.aim.board_lock == 0) {
        if (!empty) {
            // Only the mode changes here; the first flames come on the next tick, when the handler
            // reaches the firing case.
            held.held_item_mode = 3;
            e.dodirudid_use.hold_pose_request = 1;
            s.fire_hold = 10;
            dodirudid_take_light(s.light_slot, held.held_item_position, game);
        } else if (pressed) {
            e.trigger_sounds.push_back(0);
        }
    } else if (empty && pressed) {
        // Reached as well when the button is held but board_lock is set, so an empty weapon still
        // clicks then, while a loaded one does nothing.
        e.trigger_sounds.push_back(0);
    }
}

// Firing: the loop sound, the light's glow, the flames along the aim (the
// camera's in the first-person view, when the tick has it), the muzzle's burn, the smoke, the
// ammunition, and whether the firing goes on.
void dd_firing(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game, uint32_t& seed,
               const DdPoint& muzzle, bool button, uint8_t gold, DodirudidEffects& effects) {
    HeroEquipment& e = hero.equipment;
    DodirudidState& s = e.dodirudid;
    e.gadget_sound_queue.push_back(GadgetSoundCommand{5, 0, 1, 4, 0, 0, 0});
    const DdPoint a0 = dd_point(e.aim.aim_rows[0]);
    const DdPoint a2 = dd_point(e.aim.aim_rows[2]);
    dodirudid_glow_light(s.light_slot, tick.frame,
                         hv::add(hv::add(dd_point(hero.position), hv::scale(a0, 2.0f)), hv::scale(a2, 2.0f)), game);
    const float range = 12.0f + 4.0f * static_cast<float>(gold);
    const bool first_person = hero.state == 1 && e.aim.cinematic_aim != 0;
    DdPoint start = muzzle;
    // The extra 0.75 is the margin dodirudid_flame_reach takes off a hit again.
    DdPoint along = dd_with_length(a0, range + 0.75f);
    // A first-person flame leaves from just before the camera along its first
    // row when the tick has the camera and its third row; otherwise, as in
    // the third-person view, from the muzzle along the aim.
    if (first_person && tick.env.camera_present && tick.env.camera_row_c_present) {
        const DdPoint row_c = dd_point(tick.env.camera_rows[2]);
        start = hv::add(dd_point(tick.env.camera_eye), hv::scale(dd_with_length(row_c, 1.0f), -1.0f));
        along = dd_with_length(dd_point(tick.env.camera_rows[0]), range + 0.75f);
    }
    const FlameProbe probe = [&](const DdPoint& from, const DdPoint& to) { return pyro_probe(game, mobys, from, to); };
    const FlameReach reach = dodirudid_flame_reach(probe, dd_point(hero.head_point), start, along, range);
    // The flames' velocity V, worked as the flames work it.
    const float length = hv::length(along);
    DdPoint velocity{};
    if (length != 0.0f)
        for (size_t k = 0; k < 3; ++k) velocity[k] = along[k] / length * reach.speed;
    dodirudid_send_flames(s.flame_slots, seed, narrow<uint64_t>(std::max(tick.frame, 0)), start, along, reach, range,
                          first_person, gold, effects.flames);
    dodirudid_muzzle_damage(mobys, game, tick.env.hero_row, muzzle, a0, along, gold);
    dodirudid_smoke(s, seed, start, velocity, gold, effects.smoke);
    // Ammunition is spent after the flames are sent, so the tick that uses the last unit still
    // fires.
    const bool empty = dodirudid_spend_ammo(hero, hero.held_item_id, narrow<uint64_t>(std::max(tick.frame, 0)));
    const bool burning = s.fire_hold > 1;
    if (s.fire_hold > 0) --s.fire_hold;
    // fire_hold starts at 10 and is read before it is lowered, so firing lasts at least ten ticks
    // even if the button is let go or the ammunition ends. After that it needs the button, no
    // board_lock and a loaded weapon on every tick.
    if (burning || (button && e.aim.board_lock == 0 && !empty)) return;
    hero.held_item->held_item_mode = 2;
    e.dodirudid_use.hold_pose_request = 0;
    item_use_finish(hero);
    e.gadget_sound_queue.push_back(GadgetSoundCommand{6, 0, 0, 0, 0, 0, 0});
    if (empty) e.trigger_sounds.push_back(0);
}

// The flame moby keeps to the muzzle, turned by its own angles within the
// held model's rows, and carries the use mode, the view and the held ticks.
void dd_follow(HeroRecord& hero, MobyArray& mobys, const Ps2Vec& muzzle) {
    const HeroEquipment& e = hero.equipment;
    const DodirudidState& s = e.dodirudid;
    if (s.flame_moby_present == 0 || s.flame_moby >= mobys.size()) return;
    MobyRecord& m = mobys[s.flame_moby];
    const Ps2Mat4 r = matrix_from_euler_ps2({m.rotation.x, m.rotation.y, m.rotation.z});
    const Ps2Mat34& h = hero.held_item->held_item_rows;
    for (size_t i = 0; i < 3; ++i) {
        const DdPoint ei = dd_point(r[i]);
        // Each row of the moby's own turn is a mix of the held model's three rows. With a rotation
        // of zero this gives the held rows unchanged, as pyro_flame_init sets them.
        const DdPoint row = hv::add(hv::add(hv::scale(dd_point(h[0]), ei[0]), hv::scale(dd_point(h[1]), ei[1])),
                                   hv::scale(dd_point(h[2]), ei[2]));
        for (size_t k = 0; k < 3; ++k) qz::at(m.matrix, 4 * i + k) = out(row[k]);
        qz::at(m.matrix, 4 * i + 3) = ps2::kZero;
    }
    m.position = muzzle;
    dd_grow_block(m);
    m.pvars[8] = hero.held_item->held_item_mode;
    m.pvars[9] = e.aim.cinematic_aim != 0 ? 1 : 0;
    // The cap keeps the count positive if read as a signed 16-bit number. It is stored low byte
    // first: 300 becomes 0x2c, 0x01.
    const uint16_t frames = narrow<uint16_t>(std::min<uint32_t>(e.held_frames, 0x7fff));
    m.pvars[10] = static_cast<uint8_t>(frames & 0xff);
    m.pvars[11] = static_cast<uint8_t>(frames >> 8);
}

}  // namespace

// Gives the point where the segment is hit, or nothing when the way is clear. dd_firing wraps it
// as the probe for dodirudid_flame_reach, which therefore needs no knowledge of the mobys.
std::optional<std::array<float, 3>> pyro_probe(GameServices& game, MobyArray& mobys, const std::array<float, 3>& from,
                                               const std::array<float, 3>& to) {
    const auto [hit, point] = game.query_segment(mobys, dd_query_point(from), dd_query_point(to), 2, 0, 0);
    if (!hit) return std::nullopt;
    return dd_point(point);
}

void pyro_flame_init(MobyRecord& moby, const Ps2Mat34& rows, const Ps2Vec& point) {
    moby.rotation = {};
    moby.state = 0;
    for (size_t i = 0; i < 3; ++i) {
        const Ps2Vec& r = rows[i];
        qz::at(moby.matrix, 4 * i) = r.x;
        qz::at(moby.matrix, 4 * i + 1) = r.y;
        qz::at(moby.matrix, 4 * i + 2) = r.z;
        qz::at(moby.matrix, 4 * i + 3) = ps2::kZero;
    }
    moby.position = {point.x, point.y, point.z, ps2::kZero};
    moby.spawn_mark = 0x00ff;
    moby.flags = 0x0304;
    moby.alpha = 0x50;
    moby.activation_distance = 0xff;
    moby.always_active = 1;
    dd_grow_block(moby);
}

float dodirudid_play_position(const formats::MobyAnimState& player) {
    const float t = in(player.phase);
    const float c = static_cast<float>(player.current_frame);
    const float s = static_cast<float>(player.next_frame);
    if (t == 0.0f) return c;
    // While another sequence is the target, or when the next frame lies behind the current one as
    // at a loop's end, blending the two numbers would run backwards. Frame 20 going to 0 with a
    // phase of 0.25 gives 20.25 here, not 15.
    if (player.target_sequence != player.current_sequence || c > s) return c + t;
    return c * (1.0f - t) + t * s;
}

// Does nothing at all, not even step the slots, without a held item, a model or a class record.
// The mode is 0 on a new draw, 1 while drawing, 2 ready, 3 firing and 4 when put away. One case
// runs per tick, so a change of mode takes effect on the next.
void dodirudid_handler(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                       uint32_t& seed, DodirudidEffects& effects) {
    // 1.
    if (!hero.held_item || !tick.env.model) return;
    const ItemClassRecord* found = tick.env.model->class_record(hero.held_item->held_item_class);
    if (!found) return;
    const ItemClassRecord cls = item_class_clone(*found);
    HeroEquipment& e = hero.equipment;
    DodirudidState& s = e.dodirudid;
    HeldItem& held = *hero.held_item;
    formats::MobyAnimState& player = held.layer.anim;
    // The use state lives in the held model: every draw starts it at 0.
    uint8_t& mode = held.held_item_mode;
    const uint8_t gold = qz::at(e.aim.item_upgrade, kDodirudidItem);
    // The lists may already hold entries from before, so their lengths are noted and only what
    // this tick adds is passed on at the end.
    const size_t flames_before = effects.flames.size(), smoke_before = effects.smoke.size(),
                 glows_before = effects.glows.size();
    // 2.
    dodirudid_step_slots(s.flame_slots, gold);
    // 3.
    if (player.target_sequence == 2) {
        // No case handles mode 4, so neither ready nor firing code can run and take back what
        // dodirudid_stop has just released.
        mode = 4;
        dodirudid_stop(s, hero, mobys, tick, game);
    } else if (e.dodirudid_use.request_gate_a == 0 && e.dodirudid_use.request_gate_b == 0) {
        // While either gate is set the tally stands still: a use that ends meanwhile keeps its
        // count and is judged once both are clear.
        dodirudid_tally_use(s, mode == 3 ? 3 : 0, e.dodirudid_use.bursts, e.hero_requests);
    }
    // 4.
    const Ps2Vec muzzle = gun_muzzle_point(hero, tick, 0);
    const PadState* pad = tick.env.pad;
    // Without a pad both are false, so firing ends by itself once fire_hold has run out.
    const bool button = pad && (pad->buttons & hero.attack_button_mask) != 0;
    const bool pressed = pad && (pad->pressed & hero.attack_button_mask) != 0;
    // 5.
    switch (mode) {
        case 0:
            s.light_slot = kDdNoLight;
            e.gadget_loops[0].active = 0;
            mode = 1;
            break;
        case 1:
            if (player.current_sequence == 1) {
                mode = 2;
            } else if (player.current_sequence == 0 && button && dodirudid_play_position(player) > 10.0f &&
                       player.target_sequence != 1) {
                // Holding the button past frame 10 of the draw starts sequence 1 early. The test
                // on the target sequence keeps this from being started anew on every tick until it
                // takes over.
                formats::anim_play(player, cls.pose, 1, 0, 5, &held.layer.snapshot);
            }
            break;
        case 2: dd_ready(hero, mobys, tick, game, muzzle, button, pressed); break;
        case 3: dd_firing(hero, mobys, tick, game, seed, dd_point(muzzle), button, gold, effects); break;
        default: break;
    }
    // 8.
    dd_follow(hero, mobys, muzzle);
    // 9.
    dodirudid_slot_damage(s.flame_slots, mobys, game, tick.env.hero_row, gold);
    dodirudid_slot_glows(s.flame_slots, seed, effects.glows);
    // The tick's flames, smoke and glows go to the particles in the order
    // they were made.
    for (size_t i = flames_before; i < effects.flames.size(); ++i) hero.effect_requests.emplace_back(effects.flames[i]);
    for (size_t i = smoke_before; i < effects.smoke.size(); ++i) hero.effect_requests.emplace_back(effects.smoke[i]);
    for (size_t i = glows_before; i < effects.glows.size(); ++i) hero.effect_requests.emplace_back(effects.glows[i]);
}

}  // namespace qz::game
