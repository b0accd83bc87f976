/*
 * Drives a held whistle as a small state machine. zazaroz_handler moves held_item_mode from 0
 * through 1 to 2, and in mode 2 zz_ready turns the button, the loop sound's playing flag and two
 * tick counters into starts, stops and lure calls. The sound itself is only queued here, and later
 * ticks read gadget_loop_playing to learn whether it runs. After that zz_ring_frame ages the rings
 * and places them at the mouth, so rings_off and rings_reset must be settled before it.
 */
#include "qz-game/src/hero/gadgets/zazaroz.hpp"

#include <vector>

#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/hero/engine_services.hpp"
#include "qz-game/src/hero/items/item_closures.hpp"

namespace qz::game {

namespace {

constexpr size_t kZzLoopSlot = 4;
constexpr uint32_t kZzRingGap = 10;
constexpr uint32_t kZzRingLife = 30;
constexpr uint16_t kZzRingWord = 20;
constexpr float kZzRingRate = 0.033333335f;
constexpr float kZzRingGrowth = 0.33333334f;
constexpr float kZzReach = 30.0f;

float zz_load(Ps2Float x) { return camera_load(x).to_host(); }

void zz_play(HeldItem& held, const ItemClassRecord& cls, uint8_t sequence, int32_t blend) {
    formats::anim_play(held.layer.anim, cls.pose, sequence, 0, blend, &held.layer.snapshot);
}

void zz_loop_stop(HeroRecord& hero) {
    hero.equipment.gadget_sound_queue.push_back(GadgetSoundCommand{6, 0, 0, kZzLoopSlot, 0, 0, 0});
}

// The whistle starts: sequence 3, the loop sound, the next sound index, a lure.
void zz_start(HeroRecord& hero, const ItemClassRecord& cls, const ItemTickInfo& tick, GameServices& game) {
    HeldItem& held = *hero.held_item;
    ZazarozState& z = hero.equipment.zazaroz;
    if (held.layer.anim.target_sequence != 3) zz_play(held, cls, 3, 3);
    // The command takes the present index before it is moved on below, so the order of these steps
    // decides which sound is heard.
    hero.equipment.gadget_sound_queue.push_back(GadgetSoundCommand{5, 0, hero.taunt_index, 1, kZzLoopSlot, 0, 0});
    z.taunt_playing = 1;
    const uint32_t next = strict_add(hero.taunt_index, 1u);
    // The index wraps to 0 at the end of the mask or at the first entry that is 0, so entries
    // behind a gap are not reached by stepping.
    hero.taunt_index = next < hero.taunt_mask.size() && hero.taunt_mask[next] != 0 ? next : 0;
    zazaroz_lure_call(hero, tick, game);
    z.taunt_hold_ticks = 0;
}

// Not whistling: the hold count starts again and the model rests in its
// sequence 1.
void zz_released(HeroRecord& hero, const ItemClassRecord& cls) {
    ZazarozState& z = hero.equipment.zazaroz;
    // A whistle still marked as playing needs the full stop, which also queues the loop's end;
    // otherwise only the count and the pose are put back.
    if (z.taunt_playing != 0) {
        zazaroz_stop(hero, cls);
        return;
    }
    z.taunt_hold_ticks = 0;
    if (hero.held_item->layer.anim.target_sequence != 1) zz_play(*hero.held_item, cls, 1, 5);
}

void zz_ready(HeroRecord& hero, const ItemClassRecord& cls, const ItemTickInfo& tick, GameServices& game,
              uint32_t& seed) {
    HeroEquipment& e = hero.equipment;
    ZazarozState& z = e.zazaroz;
    HeldItem& held = *hero.held_item;
    // Taken before any start below, so on the tick that starts the whistle the rings still stay
    // off; they begin on the next one.
    const uint8_t s = held.layer.anim.target_sequence;
    const bool free = e.aim.board_lock == 0;
    bool long_hold = false;
    if (s == 3 && free) {
        // Compared before the count goes up: the first tick in sequence 3 sees 0, and the 31st
        // sees 30 and is the first long hold.
        long_hold = z.taunt_long_hold >= 30;
        z.taunt_long_hold = strict_add(z.taunt_long_hold, 1);
        z.rings_off = 0;
    } else {
        z.taunt_long_hold = 0;
    }
    const PadState* pad = tick.env.pad;
    const uint32_t mask = hero.attack_button_mask;
    const bool held_down = pad && (pad->buttons & mask) != 0;
    const bool pressed = pad && (pad->pressed & mask) != 0;
    if (qz::at(e.gadget_loop_playing, kZzLoopSlot) != 0) {
        // The hold count also runs while the loop plays. If the sound ends by itself after more
        // than 16 ticks with the button still down, the code below goes straight on to the next
        // sound.
        z.taunt_hold_ticks = strict_add(z.taunt_hold_ticks, 1);
        // Letting go early does not cut the whistle off; it plays on until the long hold is
        // reached. A board lock stops it at once.
        if ((long_hold && !held_down) || !free)
            zazaroz_stop(hero, cls);
        else if (tick.frame % 4 == 0)
            zazaroz_lure_call(hero, tick, game);
        return;
    }
    if (pressed && free) {
        // Gives 15 to 45 ticks: a random value of 100 leaves 7 after % 31, so the delay is 22. It
        // is set before zz_start because the lure call in there may replace it with the scan's own
        // timer.
        z.taunt_delay = narrow<int32_t>(rand_field15(rand_next(seed)) % 31 + 15);
        zz_start(hero, cls, tick, game);
        return;
    }
    if (!held_down) {
        zz_released(hero, cls);
        return;
    }
    // A button held without a fresh press has to count up first: from 0, seventeen calls bring the
    // count to 17 and the eighteenth starts the whistle.
    if (z.taunt_hold_ticks <= 16) {
        // Marked as playing while the loop is silent and the count is low: the whistle is stopped.
        // The playing flag must therefore be up by the call after a start, or that whistle ends
        // here.
        if (z.taunt_playing != 0) {
            zazaroz_stop(hero, cls);
        } else {
            z.taunt_hold_ticks = free ? strict_add(z.taunt_hold_ticks, 1) : 0;
            if (s != 1) zz_play(held, cls, 1, 5);
        }
    } else if (free) {
        zz_start(hero, cls, tick, game);
    } else {
        zz_released(hero, cls);
    }
}

// The ring block's frame: the mouth, the axis out of it and the hero's up.
void zz_ring_frame(HeroRecord& hero, const ItemTickInfo& tick) {
    ZazarozState& z = hero.equipment.zazaroz;
    const Ps2Vec mouth = gun_muzzle_point(hero, tick, 0);
    z.ring_center = {zz_load(mouth.x), zz_load(mouth.y), zz_load(mouth.z)};
    // This runs even when no whistle sounds, so rings already sent out go on ageing while
    // rings_off keeps new ones back.
    zazaroz_rings_step(z);
    if (hero.held_item) {
        const Ps2Vec& r = hero.held_item->held_item_rows[1];
        const float x = zz_load(r.x), y = zz_load(r.y), w = zz_load(r.z);
        const float l = host::sqrt_f32(x * x + y * y + w * w);
        // The axis is the model's row 1 reversed and brought to length 1; a zero row gives a zero
        // axis instead of a division by zero. Without a held item the last axis stays.
        z.ring_axis = l == 0.0f ? std::array<float, 3>{} : std::array<float, 3>{-x / l, -y / l, -w / l};
    }
    const Ps2Vec& g = hero.gravity_direction;
    z.ring_back = {-zz_load(g.x), -zz_load(g.y), -zz_load(g.z)};
    z.taunt_rings_on = 1;
    z.taunt_rings_tick = tick.frame;
}

}  // namespace

void zazaroz_rings_step(ZazarozState& z) {
    if (z.rings_reset != 0) {
        for (TauntRing& r : z.taunt_rings) r.active = 0;
        z.rings_reset = 0;
        // A wait of 0 lets the first ring out as soon as rings are allowed.
        z.ring_wait = 0;
        z.ring_life = kZzRingLife;
        z.ring_rate = kZzRingRate;
    }
    if (z.rings_off == 0) {
        // A new ring sets the wait to 10; nine calls bring it down to 1 and the tenth sends the
        // next ring. If no record is free the wait stays low, so each following call tries again.
        if (z.ring_wait <= 1) {
            for (TauntRing& r : z.taunt_rings) {
                if (r.active != 0) continue;
                z.ring_wait = kZzRingGap;
                r = {0.0f, narrow<uint16_t>(z.ring_life), kZzRingWord, 1};
                break;
            }
        } else {
            --z.ring_wait;
        }
    }
    for (TauntRing& r : z.taunt_rings) {
        if (r.active == 0) continue;
        // A new ring is aged in the same call. With a life of 30 it leaves that call at 29 with
        // radius 1/3, reaches about 9.67 after 29 calls and is freed in the 30th.
        if (r.life <= 1) {
            r.active = 0;
            r.life = 0;
        } else {
            --r.life;
            r.radius += kZzRingGrowth;
        }
    }
}

// Also works without a held item, when only the sound and the counters are dealt with. The stop
// command is queued on each call, even if nothing is playing.
void zazaroz_stop(HeroRecord& hero, const ItemClassRecord& cls) {
    if (hero.held_item && hero.held_item->layer.anim.target_sequence != 1) zz_play(*hero.held_item, cls, 1, 5);
    zz_loop_stop(hero);
    hero.equipment.zazaroz.taunt_hold_ticks = 0;
    hero.equipment.zazaroz.taunt_playing = 0;
}

void zazaroz_lure_call(HeroRecord& hero, const ItemTickInfo& tick, GameServices& game) {
    ZazarozState& z = hero.equipment.zazaroz;
    const Ps2Vec origin =
        hero.held_item ? Ps2Vec{hero.held_item->held_item_position[0], hero.held_item->held_item_position[1],
                                hero.held_item->held_item_position[2], ps2::kZero}
                       : hero.position;
    const std::vector<uint64_t> none;
    // A missing target list becomes an empty one, so the scan still runs and the results below are
    // still written.
    const std::vector<uint64_t>& targets = tick.env.target_rows ? *tick.env.target_rows : none;
    uint32_t count = z.taunt_count;
    TauntResult r;
    game.run_with_services([&](ServicesContext& ctx) {
        r = taunt_scan(ctx, targets, origin, z.taunt_radius, count, narrow<uint32_t>(tick.env.hero_row), 1);
    });
    // The delay changes only when the scan raises its flag; the count and the taunted rows are
    // replaced each time.
    if (r.flag != 0) z.taunt_delay = r.timer;
    z.taunt_count = count;
    z.taunt_calls = strict_add(z.taunt_calls, 1u);
    z.taunted = r.rows;
}

void zazaroz_handler(HeroRecord& hero, MobyArray&, const ItemTickInfo& tick, GameServices& game, uint32_t& seed) {
    ZazarozState& z = hero.equipment.zazaroz;
    // 1.
    z.rings_off = 1;
    // 2.
    const ItemClassRecord* found =
        hero.held_item && tick.env.model ? tick.env.model->class_record(hero.held_item->held_item_class) : nullptr;
    if (found) {
        const ItemClassRecord cls = item_class_clone(*found);
        HeldItem& held = *hero.held_item;
        uint8_t& mode = held.held_item_mode;
        if (z.taunt_radius == 0.0f) z.taunt_radius = kZzReach;
        if (held.layer.anim.target_sequence == 2) {
            mode = 3;
        } else {
            // Mode 0 falls into the test for mode 1 within the same call, but zz_ready runs at the
            // earliest on the call after mode 2 is set.
            if (mode == 0) {
                zz_loop_stop(hero);
                mode = 1;
                z.taunt_playing = 0;
                z.rings_reset = 1;
            }
            if (mode == 1 && (held.layer.anim.advance_flags & 2) != 0) {
                mode = 2;
                z.taunt_hold_ticks = 0;
            } else if (mode == 2) {
                zz_ready(hero, cls, tick, game, seed);
            }
        }
    }
    // 3. Not while the model is being put away.
    if (hero.held_item_tag != 3) zz_ring_frame(hero, tick);
}

}  // namespace qz::game
