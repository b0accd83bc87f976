/*
 * Runs the water pump while it is the held item, as a state machine over the held model's mode: 0
 * and 1 draw it, 2 waits for a press, 3 plays the lead-in, 4 moves the water and 5 waits out a use
 * without cuboids; 4 and 5 lead back to 2. The stage and blend of a water move live in the hero's
 * pump state, its flag and level in the game state, from where they are copied out, stepped and
 * stored back. Changes of hero state and animation are queued on the hero as deferred actions, the
 * state ahead of its sequence.
 */
#include "qz-game/src/hero/dadudedurerevu/dadudedurerevu.hpp"

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_anim_state.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/hero/engine_services.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using native::in;
using native::out;

// The generator's 15-bit field of a word, modulo m, plus a.
int32_t pump_pick(uint32_t word, uint32_t m, int32_t a) {
    // Bits 16 to 30 are used. For the word 0x00280000 the field is 40, so m = 31 and a = 90 give
    // 40 % 31 + 90 = 99.
    return narrow<int32_t>(((word >> 16) & 0x7fffu) % m) + a;
}

// The position and angle words of a cuboid (bytes 48, 52, 56 and 112, 116,
// 120 of its record), read as floats; zeros past the list.
std::array<float, 6> pump_cuboid_words(const ServicesContext& ctx, int32_t index) {
    const formats::LevelShape* r = formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, index);
    if (r == nullptr) return {};
    std::array<float, 6> w{};
    const std::array<size_t, 6> at{48, 52, 56, 112, 116, 120};
    for (size_t k = 0; k < 6; ++k) w[k] = in(Ps2Float::from_bits(r->u32(at[k])));
    return w;
}

// A 16-byte scene record: the word 1, then three floats.
std::array<uint8_t, 16> pump_record(float a, float b, float c) {
    // Bytes 1 to 3 stay zero, and the floats follow in little-endian order at bytes 4, 8 and 12.
    std::array<uint8_t, 16> r{};
    r[0] = 1;
    const std::array<uint32_t, 3> words{out(a).bits, out(b).bits, out(c).bits};
    for (size_t k = 0; k < 3; ++k)
        for (size_t j = 0; j < 4; ++j) qz::at(r, 4 + 4 * k + j) = wrapping_cast<uint8_t>(words[k] >> (8 * j));
    return r;
}

// The level one rate toward 0 or 1, there once within the rate.
float pump_toward(float level, float target, float rate) {
    // Landing exactly on the target matters, because `hydro_move` compares the level with 0 and 1
    // by equality. At 0.95 with a rate of 0.0667 the remaining 0.05 is within the rate, so the
    // result is 1 and not 1.0167.
    if (level < target) return target - level <= rate ? target : level + rate;
    return level - target <= rate ? target : level - rate;
}

constexpr uint8_t kPumpPoseKind = 19;
constexpr uint32_t kPumpIn = 56, kPumpUse = 57, kPumpOut = 58;
constexpr float kPumpRate = 0.06666667f;

// The panel under the hero: the ground moby of the panel class with its
// three words (the control moby, the two cuboids).
struct PumpPanel {
    uint32_t control = 0;
    int32_t first = -1, second = -1;
};

std::optional<PumpPanel> pump_panel(const HeroRecord& hero, const MobyArray& mobys) {
    if (hero.ground_hit_kind != 1 || hero.ground_hit_moby >= mobys.size()) return std::nullopt;
    const uint64_t g = hero.ground_hit_moby;
    const MobyRecord& m = mobys[g];
    // Three words of 4 bytes are read below, so a panel with fewer than 12 private bytes counts as
    // none.
    if (m.class_id != kPumpPanelClass || m.pvars.size() < 12) return std::nullopt;
    return PumpPanel{pvar_read_u32(mobys, g, 0), wrapping_cast<int32_t>(pvar_read_u32(mobys, g, 4)),
                     wrapping_cast<int32_t>(pvar_read_u32(mobys, g, 8))};
}

// The control moby's byte after a use: 4 empty, 8 full.
void pump_tell_control(MobyArray& mobys, uint64_t control, uint8_t full) {
    // Neither 4 nor 8 contains bit 1 or bit 2, which mode 2 of the handler tests, so the next use
    // has to wait until the control moby's state changes again. `full` must be 0 or 1 for these
    // two values to come out.
    if (control < mobys.size()) mobys[control].state = narrow<uint8_t>(4 + 4 * full);
}

void pump_set_state(HeroRecord& hero, uint32_t state, bool forced) {
    // This only queues the request: `hero.state` still reads as before when the function returns.
    DeferredAction a;
    a.kind = 0;
    a.arg = forced ? 1 : 0;
    a.value = narrow<int32_t>(state);
    hero.deferred_actions.push_back(a);
}

// A pose sequence at speed 6, mode 0.
void pump_start_anim(HeroRecord& hero, uint8_t sequence) {
    DeferredAction a;
    a.kind = 1;
    a.arg = sequence;
    a.value = 6;
    hero.deferred_actions.push_back(a);
}

// Out of the pump's poses, forced to standing.
void pump_pose_exit(HeroRecord& hero) {
    // A hero who has already left the pump's poses some other way is not forced to standing.
    if (hero.state_kind == kPumpPoseKind) pump_set_state(hero, 0, true);
}

void pump_cancel(GameServices& game) {
    // `hydro_cancel` clears a copy of the words; the store is what carries that into the game
    // state.
    game.run_with_services([](ServicesContext& ctx) {
        WaterMoveWords water = water_move_words(ctx.game);
        hydro_cancel(ctx, water);
        water_move_store(ctx.game, water);
    });
}

uint8_t pump_other(uint8_t full) { return full != 0 ? 0 : 1; }

// A hose slot on the joint: state 0, the spring pair (0.02, 0.3).
JointSpring& pump_hose(HeroRecord& hero, size_t slot, uint32_t joint) {
    JointSpring& s = qz::at(hero.item_spring_bank, slot);
    // Bits 16 to 23 are kept, the rest is replaced: 0x01230005 with joint 2 becomes 0x00230002.
    s.code = (s.code & 0x00FF0000u) | joint;
    s.stiffness = out(0.02f);
    s.damping = out(0.3f);
    return s;
}

// What a full pump does each tick: the drip (not in the "in" and "use"
// poses) and the hose: slot 0 stretched to 2.3, slots 1 and 2 pushed out by
// a fifth of a unit of the model's scale.
void pump_full_effects(HeroRecord& hero, const ItemTickInfo& tick, uint32_t& seed) {
    const bool posed = hero.state == kPumpIn || hero.state == kPumpUse;
    if (!posed) {
        const Ps2Vec nozzle = gun_muzzle_point(hero, tick, 0);
        // The handler returns early when no item is held, so the held item is read here without a
        // test.
        const Ps2Vec& axis = hero.held_item->held_item_rows[1];
        const Ps2Vec& carried = hero.ride_carry;
        const std::optional<PumpDrip> d =
            dadudedurerevu_drip(hero.equipment.pump.drip_wait, {nozzle.x, nozzle.y, nozzle.z}, {axis.x, axis.y, axis.z},
                                {carried.x, carried.y, carried.z}, seed);
        if (d) {
            WakeDropRequest drop;
            drop.variant = d->sub_kind;
            drop.life = narrow<uint32_t>(d->lifetime);
            drop.word = d->seed_word;
            drop.start = {d->point[0], d->point[1], d->point[2], ps2::kZero};
            drop.velocity = {d->velocity[0], d->velocity[1], d->velocity[2], ps2::kZero};
            hero.effect_requests.push_back(drop);
        }
    }
    // The stretch is asked for during the two poses as well, unlike the push below.
    pump_hose(hero, 0, 1).scale_request = out(2.3f);
    if (posed) return;
    const ItemClassRecord* cls = tick.env.model ? tick.env.model->class_record(hero.held_item->held_item_class) : nullptr;
    const float scale = cls ? in(cls->scale) : 1.0f;
    // A scale of 1 gives -204.8 and a scale of 2 gives -102.4; a missing class record counts as
    // scale 1.
    const Ps2Float push = out(1024.0f / scale * -0.2f);
    pump_hose(hero, 1, 2).offset_impulse[0] = push;
    pump_hose(hero, 2, 3).offset_impulse[0] = push;
}

}  // namespace

WaterMoveWords water_move_words(const GameState& game) { return {game.water_move_flag, game.water_move_level}; }

void water_move_store(GameState& game, const WaterMoveWords& water) {
    game.water_move_flag = water.flag;
    game.water_move_level = water.level;
}

void dadudedurerevu_handler(HeroRecord& hero, MobyArray& mobys, HeroAnimServices& anim, const ItemTickInfo& tick,
                            GameServices& game, uint32_t& seed) {
    if (!hero.held_item) return;
    // This is a reference into the held item, so assigning to `mode` below changes the model's
    // mode at once.
    uint8_t& mode = hero.held_item->held_item_mode;
    PumpState& p = hero.equipment.pump;
    // 1. Being put away.
    if (hero.held_item_tag == 3) {
        // Only mode 4 has a water move under way, so the other modes leave the water words alone.
        if (mode == 4) pump_cancel(game);
        pump_pose_exit(hero);
        return;
    }
    // 2.
    if (hero.hydro_full != 0) pump_full_effects(hero, tick, seed);
    // 3.
    const std::optional<PumpPanel> panel = pump_panel(hero, mobys);
    // Every case returns, so the pump changes mode at most once per tick.
    switch (mode) {
        case 0:
            hero.equipment.trigger_sounds.push_back(0);
            mode = 1;
            return;
        case 1:
            if ((hero.held_item->layer.anim.advance_flags & 2) != 0) mode = 2;
            return;
        case 2: {
            const PadState* pad = tick.env.pad;
            if (!pad || !pad_history_any(*pad, hero.attack_button_mask, 8)) return;
            if ((pad->buttons & hero.attack_button_mask) == 0 || !panel || hero.item_switch_lockout != 0) return;
            if (panel->control >= mobys.size()) return;
            // A full pump needs bit 1 of the control's state and an empty one bit 2. A control in
            // state 2 therefore lets an empty pump start but refuses a full one.
            const uint8_t allow = hero.hydro_full != 0 ? 1 : 2;
            if ((mobys[panel->control].state & allow) == 0 || hero.state_kind >= 2) return;
            mode = 3;
            pump_set_state(hero, kPumpIn, false);
            pump_start_anim(hero, hero.hydro_full != 0 ? 131 : 70);
            return;
        }
        case 3: {
            if (!panel) {
                pump_pose_exit(hero);
                return;
            }
            if ((anim.anim_query().flags & anim_flag::kEnded) == 0) return;
            pump_set_state(hero, kPumpUse, false);
            pump_start_anim(hero, hero.hydro_full != 0 ? 132 : 71);
            HeroSoundCommand c;
            c.kind = sound_command::kPlayOnce;
            // The flag is read before the use flips it, so 20 goes with an empty pump and 21 with
            // a full one.
            c.sound = 20u + hero.hydro_full;
            hero.sound_commands.push_back(c);
            if (panel->first != -1 && panel->second != -1) {
                p.move.stage = 0;
                mode = 4;
                // Stage 1 takes a blend of exactly 0 as the sign that the level must fall first; a
                // value left over from the last use would skip that fall.
                p.move.blend = ps2::kZero;
                const bool full = hero.hydro_full != 0;
                // A full pump moves the water from the first cuboid to the second, an empty one
                // the opposite way.
                p.move.from = full ? panel->first : panel->second;
                p.move.to = full ? panel->second : panel->first;
                const std::array<Ps2Float, 3> target{hero.look_point.x, hero.look_point.y, hero.look_point.z};
                game.run_with_services([&](ServicesContext& ctx) { hydro_start(ctx, target); });
            } else {
                mode = 5;
                p.hydro_wait = 100;
                // The control is told the new fill while the flag still holds the old one.
                // Flipping the flag first would make `pump_other` report the old fill.
                pump_tell_control(mobys, panel->control, pump_other(hero.hydro_full));
                hero.hydro_full = pump_other(hero.hydro_full);
            }
            return;
        }
        case 4:
            if (panel) {
                hydro_pump_step(hero, mobys, game, panel->control);
            } else {
                pump_cancel(game);
                pump_pose_exit(hero);
            }
            return;
        case 5:
            // Off the panel the wait stands still, and it goes on once a panel is underfoot again.
            if (!panel) return;
            // Set to 100, the count falls on 99 ticks and the wait ends on the hundredth.
            if (p.hydro_wait > 1) {
                --p.hydro_wait;
                return;
            }
            p.hydro_wait = 0;
            pump_pose_exit(hero);
            mode = 2;
            return;
        default:
            return;
    }
}

void hydro_pump_step(HeroRecord& hero, MobyArray& mobys, GameServices& game, uint64_t control) {
    HydroMove& move = hero.equipment.pump.move;
    HydroMoveReport report;
    // The move works on the copied water words and hands back a report; the hero and the control
    // moby are changed only after the services call.
    game.run_with_services([&](ServicesContext& ctx) {
        WaterMoveWords water = water_move_words(ctx.game);
        report = hydro_move(ctx, water, move, kPumpRate);
        water_move_store(ctx.game, water);
    });
    if (report.toggle) {
        hero.hydro_full = pump_other(hero.hydro_full);
        pump_tell_control(mobys, control, hero.hydro_full);
    }
    if (report.end) {
        if (hero.held_item) hero.held_item->held_item_mode = 2;
        pump_set_state(hero, kPumpOut, false);
        // The toggle came earlier in the move, so the flag now tells the new fill: a pump that
        // began empty with 70 and 71 ends with 72, and one that began full with 131 and 132 ends
        // with 133.
        pump_start_anim(hero, hero.hydro_full != 0 ? 72 : 133);
    }
}

std::optional<PumpDrip> dadudedurerevu_drip(int32_t& drip_wait, const std::array<Ps2Float, 3>& nozzle,
                                            const std::array<Ps2Float, 3>& axis,
                                            const std::array<Ps2Float, 3>& carried, uint32_t& seed) {
    // A wait of 5 is counted down on four ticks to 1, and the drip leaves on the fifth.
    if (drip_wait > 1) {
        --drip_wait;
        return std::nullopt;
    }
    // The draws share one generator and their order is part of the result: speed, rise, the three
    // steps, then the next wait. Swapping them changes this drip and all later draws.
    const float b = in(ps2_rand_float(seed, out(0.016666668f), out(0.05f)));
    const float nx = in(axis[0]), ny = in(axis[1]), nz = in(axis[2]);
    const float l = host::sqrt_f32(nx * nx + ny * ny + nz * nz);
    // An axis of length zero gives no direction instead of a division by zero; the drip then moves
    // only with the ground and the rise.
    const std::array<float, 3> n = l == 0.0f ? std::array<float, 3>{0, 0, 0}
                                             : std::array<float, 3>{nx / l, ny / l, nz / l};
    const float c = in(ps2_rand_float(seed, out(-0.008333334f), out(0.033333335f)));
    PumpDrip d;
    d.point = nozzle;
    // With the axis (0, 0, 1), b = 0.05, the ground moving (0.1, 0, 0) and c = 0, the velocity is
    // (0.08, 0, -0.05). Adding 0.0f turns a negative zero into a positive one.
    d.velocity = {out((-b * n[0] + 0.8f * in(carried[0])) + 0.0f), out((-b * n[1] + 0.8f * in(carried[1])) + 0.0f),
                  out((-b * n[2] + in(carried[2])) + c)};
    // Three steps at once; the first one's word gives the lifetime.
    const uint32_t v = rand_next(seed);
    (void)rand_next(seed);
    (void)rand_next(seed);
    d.seed_word = v;
    d.lifetime = pump_pick(v, 31, 90);
    drip_wait = pump_pick(rand_next(seed), 11, 5);
    return d;
}

// Each tick takes one branch of the current stage. Over a whole move the level rises and falls
// twice, and at a rate of 1/15 each rise or fall takes about 15 ticks.
HydroMoveReport hydro_move(ServicesContext& ctx, WaterMoveWords& water, HydroMove& move, float rate) {
    HydroMoveReport report;
    float level = in(water.level);
    if (move.stage == 0) {
        level = pump_toward(level, 1.0f, rate);
        if (level == 1.0f) {
            move.stage = 1;
            const std::array<float, 6> w = pump_cuboid_words(ctx, move.from);
            scene_request_1(ctx, pump_record(w[0], w[1], w[2]), pump_record(w[3], w[4], w[5]));
            report.toggle = true;
            water.flag = 1;
        }
    } else if (move.stage == 1) {
        float blend = in(move.blend);
        // The blend tells the fall before the slide from the rise after it, since the level alone
        // looks the same in both. Once the blend has left 0 this branch is closed, so the level
        // can climb again below.
        if (level > 0.0f && blend == 0.0f) {
            level = pump_toward(level, 0.0f, rate);
        } else if (blend < 1.0f) {
            float speed = in(move.blend_speed);
            // Blend and speed are both updated in place and stored back, so the speed carries over
            // from tick to tick.
            seek_with_braking(1.0f, 0.00018500003f, 0.00018500003f, 0.008333334f, blend, speed);
            move.blend = out(blend);
            move.blend_speed = out(speed);
            const std::array<float, 6> a = pump_cuboid_words(ctx, move.from);
            const std::array<float, 6> b = pump_cuboid_words(ctx, move.to);
            std::array<float, 6> w{};
            // A word of 10 in the from-cuboid and 20 in the to-cuboid gives 12.5 at a blend of
            // 0.25.
            for (size_t k = 0; k < 6; ++k) w[k] = in(out(a[k] + (b[k] - a[k]) * blend));
            // The first angle is sent as 0 during the slide, while the request of stage 0 passes
            // the cuboid's own.
            scene_request_1(ctx, pump_record(w[0], w[1], w[2]), pump_record(0.0f, w[4], w[5]));
        } else if (level < 1.0f) {
            level = pump_toward(level, 1.0f, rate);
        } else {
            // This comes one tick after the level is back at 1, because the tick that raises it
            // takes the branch above.
            move.stage = 2;
            water.flag = 0;
            scene_request_5(ctx, 3);
        }
    } else if (move.stage == 2) {
        level = pump_toward(level, 0.0f, rate);
        // The stage stays 2, so further calls would report the end again. `hydro_pump_step` stops
        // them by setting the mode back to 2.
        report.end = level == 0.0f;
    }
    water.level = out(level);
    return report;
}

void hydro_start(ServicesContext& ctx, const std::array<Ps2Float, 3>& target) {
    const Ps2Vec& p = ctx.hero.position;
    const auto clean = [](Ps2Float v) { return formats::ps2_flush_zero(formats::ps2_to_ieee(v)); };
    const std::array<Ps2Float, 3> from{clean(p.x), clean(p.y), clean(p.z)};
    scene_request_0(ctx, from, target, 1, 0, 0);
}

void hydro_cancel(ServicesContext& ctx, WaterMoveWords& water) {
    // This sets flag and level to 0. The stage and blend of the move are not touched; the next use
    // that starts a move resets them.
    water = {};
    scene_request_5(ctx, 3);
}

}  // namespace qz::game
