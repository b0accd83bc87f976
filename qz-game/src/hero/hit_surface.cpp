/*
 * Turns a pending hit, the surface under the hero and the water level into forced state changes.
 * The hit reaction picks a state from the body and the current state kind, then adds the push. The
 * surface reaction rebuilds the floor and water fields from `ground_surface`, which it uses up;
 * the water entry check and the wading effects read those fields, and the entry check's probe can
 * store a new surface number for the next reaction. A forced state ends the routine that entered
 * it, so the order of the tests is their priority.
 */
#include "qz-game/src/hero/hit_surface.hpp"

#include <algorithm>

#include "core/src/checked.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/collision_query/shape_query.hpp"
#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/hero/step_helpers.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::game {

using formats::ps2_abs;

// Example: 0x7B15 has bits 0, 2, 4, 8, 9 and 11 to 14 set, so on such a level surfaces 1, 3, 5, 6
// and 7 have no effect of their own.
const std::array<uint32_t, 19> HERO_SURFACE_FLAGS = {
    0x1017B9F, 0x7B15,  0x13B0C,   0x7B15, 0x1017B9F, 0x7B7F,  0x1003306, 0x1017B9F, 0x17B15,  0x1017B9F,
    0x1017B9F, 0x7B05, 0x17385, 0x1017B9F, 0x13B84,   0x5B1D, 0x17B75,   0x1017B9F, 0x15B1D};

// Accepts any level number: the two range tests keep the index inside the 19 entries, and a
// negative level (none set) gets the narrower mask.
uint32_t hero_surface_mask(int64_t level) {
    if (level < 0) return 0x7B15;
    if (level > 18) return 0x1017B9F;
    return HERO_SURFACE_FLAGS[static_cast<size_t>(level)];
}

namespace {

using host_words::f;

using step_helpers::enter;

// The knockback of a body: an explicit vector scaled by (h, h, v) (2 v in z
// with strength 4 on the hero), else the direction with its horizontal part
// at length h and its z at v.
Ps2Vec knockback(const PendingHit& hit, const Ps2Vec& direction, Ps2Float h, Ps2Float v, bool strength_rule) {
    // The explicit vector is not normalised, so its own length scales the push: z 1 with v 0.04
    // gives 0.04, or 0.08 at strength 4 under the strength rule.
    if ((hit.explicit_flag & 1u) != 0) {
        const Ps2Float vz = strength_rule && hit.strength == 4 ? v + v : v;
        return {direction.x * h, direction.y * h, direction.z * vz, direction.w};
    }
    // The z of the direction is dropped, so a source high above or far below the hero gives the
    // same lift as one beside him.
    Ps2Vec k = vec2_set_length(direction, h);
    k.z = v;
    return k;
}

// 0xFFFFFFFF stands for no level. Widened as it is, it would pass the "above 18" test of
// hero_surface_mask and pick the wrong mask, hence the -1.
int64_t level_of(const HeroRecord& hero) {
    return hero.level == 0xFFFFFFFFu ? -1 : int64_t{hero.level};
}

// The surface number of a query's hit; -1 for none.
int32_t hit_surface(const CollisionResult& r) {
    // No hit, a word with its top bit set and the id 31 all become -1. Otherwise the low five bits
    // are the surface: 0x2B gives 11.
    if (r.kind == kHitNone) return -1;
    const int32_t word = static_cast<int32_t>(r.surface_word);
    if (word < 0) return -1;
    const int32_t id = word & 0x1F;
    return id == 31 ? -1 : id;
}

// Leaves a command record whether or not there is a sound object: kind 3 when the sound was played
// here, kind 2 when it was not.
void play_sound_3(HeroRecord& hero, const HeroFrameArgs& args) {
    CommandRecord r;
    r.sound = 3;
    if (args.sound) {
        args.sound->play(3, 0, args.rng());
        r.kind = 3;
    } else {
        r.kind = 2;
    }
    hero.command_records.push_back(r);
}

}  // namespace

// Adds the push to the velocity and to this frame's displacement alike, so tests that read
// `frame_displacement` see it at once. hero_hit_reaction calls it after the state change, so the
// push comes on top of the velocity the enter action leaves.
void hero_apply_knockback(HeroRecord& hero, const Ps2Vec& v) {
    auto add = [](Ps2Float a, Ps2Float b) { return formats::ps2_flush_zero(a + b); };
    hero.velocity.x = add(hero.velocity.x, v.x);
    hero.velocity.y = add(hero.velocity.y, v.y);
    hero.velocity.z = add(hero.velocity.z, v.z);
    hero.frame_displacement.x = add(hero.frame_displacement.x, v.x);
    hero.frame_displacement.y = add(hero.frame_displacement.y, v.y);
    hero.frame_displacement.z = add(hero.frame_displacement.z, v.z);
}

void hero_queue_beam_stop(HeroRecord& hero) {
    hero.giant_requests.push_back(GiantBeamStopRequest{});
}

// Filters the pending hit, records it, works out a push direction, then lets the active body
// choose state and push. True means the hit was dealt with, which does not imply a new state: body
// 2 can just lose energy.
bool hero_hit_reaction(HeroRecord& hero, const HeroFrameArgs& args) {
    // While one of these holds, the hit is ignored entirely and `last_hit` keeps its old contents.
    if (hero.state == 50 || hero.state_kind == hero_kind::kHurt || hero.state_kind == hero_kind::kDeath ||
        hero.hurt_countdown != 0)
        return false;
    // Body 2 answers to mask bit 1, every other body to bit 0; a hit with mask 1 therefore passes
    // body 2 by.
    const uint32_t body_bit = hero.active_body == 2 ? 2u : 1u;
    if (!hero.pending_hit || hero.pending_hit->tag == 2 || (hero.pending_hit->mask & body_bit) == 0) {
        if (hero.last_hit) hero.last_hit->tag = 0;
        return false;
    }
    // A copy, so the values used below stay the same whatever the state change does to the hero.
    const PendingHit hit = *hero.pending_hit;
    hero.last_hit = HitRecord{hit.tag, hit.source_moby, hit.source_position, hit.source_class, hit.source_byte};
    hero.hero_events.push_back({2, hit.source_class, static_cast<uint8_t>(hit.tag & 1u), hit.source_byte});
    // A grinding hero is not thrown into a hurt state here. The hit is only flagged in
    // `grind_hit`, after the record and the event above have been written.
    if (hero.state_kind == hero_kind::kGrind) {
        hero.grind_hit = 1;
        return false;
    }
    if (hero.active_body == 2) {
        // The damage in whole points, read as an IEEE float: a NaN is no
        // damage, a value past the int32 range counts as that end.
        const int32_t points = saturating_cast<int32_t>(hit.damage.to_host());
        // Stops at 0: energy 3 less 5 points gives 0, not -2. The result decides below whether
        // body 2 leaves its state.
        hero.giant_energy = std::max(saturating_sub(hero.giant_energy, points), 0);
    }
    // The direction of the push.
    Ps2Vec direction{};
    const bool from_source = (hit.tag & 1u) != 0;
    if ((hit.explicit_flag & 1u) != 0) {
        // A w of 5627.9248 marks a special vector; it stays with the pending hit.
        direction = hit.knock_vector;
    } else if (from_source) {
        // Points from the source to the hero, so the push leads away from it.
        direction = {hero.position.x - hit.source_position[0], hero.position.y - hit.source_position[1],
                     hero.position.z - hit.source_position[2], {}};
    } else {
        // Without a source or a vector the hero is pushed backwards: heading 0 turns to pi and
        // gives (-1, 0).
        const Ps2Float a = formats::angle_add_wrap(hero.rotation.z, ps2::kPi);
        const formats::Ps2SinCos sc = formats::ps2_sincos(a);
        direction = {sc.cos, sc.sin, ps2::kZero, {}};
    }
    switch (hero.active_body) {
        case 0: {
            const uint16_t cls = hit.source_class;
            // These two source classes override the state kind and give no push.
            if (from_source && (cls == 1259 || cls == 1368)) {
                enter(hero, args, 128);
                return true;
            }
            switch (hero.state_kind) {
                case hero_kind::kHoverboard:
                    enter(hero, args, 109);
                    // The hoverboard gets a fixed z speed instead of the common push, hence the
                    // early return.
                    hero.effective_velocity_z.z = f(0.11666667f);
                    return true;
                case hero_kind::kLedge: enter(hero, args, from_source && cls == 655 ? 130 : 22); break;
                case hero_kind::kUnderwater:
                    if (from_source && cls == 655) {
                        enter(hero, args, 130);
                    } else {
                        if ((hero.level == 15 || hero.level == 17) && from_source &&
                            (cls == 123 || cls == 655 || cls == 669))
                            hero.voice_requests.push_back({28, 0});
                        enter(hero, args, 118);
                    }
                    break;
                case hero_kind::kSurfaceSwim: enter(hero, args, from_source && cls == 655 ? 130 : 117); break;
                default: enter(hero, args, 22); break;
            }
            // On magnetic ground h is 0, which also cancels the x and y of an explicit vector;
            // only a smaller push in z is left.
            const bool magnet = hero.magnet_ground != 0;
            const Ps2Float h = magnet ? ps2::kZero : f(0.095f);
            const Ps2Float v = magnet ? f(0.028333334f) : f(0.04f);
            hero_apply_knockback(hero, knockback(hit, direction, h, v, true));
            return true;
        }
        case 1:
            enter(hero, args, 70);
            hero_apply_knockback(hero, knockback(hit, direction, f(0.083333336f), f(0.05f), false));
            return true;
        case 2:
            // With energy left, body 2 absorbs the hit: 10 less 3 leaves 7 and the state stays.
            // Mask bit 2 (value 4) forces state 93 whatever the energy.
            if ((hit.mask & 4u) == 0 && hero.giant_energy > 0) return true;
            enter(hero, args, 93);
            hero_queue_beam_stop(hero);
            if (hero.airborne_frames == 0)
                hero_apply_knockback(hero, knockback(hit, direction, f(0.11666667f), f(0.058333337f), false));
            return true;
        case 3:
            enter(hero, args, 86);
            hero_apply_knockback(hero, knockback(hit, direction, f(0.083333336f), f(0.04f), false));
            return true;
        default: return true;
    }
}

// Clears the floor fields, sets those of the current surface again, then tries the forced states
// in order. Returns the state the hero ends in, changed or not.
uint32_t hero_surface_reaction_state(HeroRecord& hero, const HeroFrameArgs& args) {
    const uint32_t mask = hero_surface_mask(level_of(hero));
    const int32_t surface = hero.ground_surface;
    // Each surface number acts once: unless it is written again before the next call, that call
    // sees -1 and only clears the fields.
    hero.ground_surface = -1;
    hero.on_slippery_floor = 0;
    hero.in_water = 0;
    hero.magnet_ground = 0;
    hero.pit_floor = 0;
    hero.in_shallow_water = 0;
    hero.gravity_mode_request = 0;
    hero.surface_flags = {};
    if (surface == -1) return hero.state;
    // A surface acts only when its number matches and the level enables it; the -1 case has
    // returned above, so the shift is not reached with it.
    const auto on = [&](int32_t n) { return surface == n && (mask & (1u << n)) != 0; };
    if (on(0)) {
        hero.water_depth = hero.water_level - hero.ground_height;
        const Ps2Float d = ps2_abs(hero.water_depth);
        // Example: water at 10 over ground at 9.5 is 0.5 deep and shallow; at 0.9 deep `in_water`
        // is still set but the shallow flag is not.
        hero.in_shallow_water = d > f(0.25f) && d < f(0.85f) ? 1 : 0;
        hero.in_water = 1;
    }
    if (on(2) && (hero.contact_frames == 0 || hero.ground_distance < f(0.3f))) hero.magnet_ground = 1;
    if (on(3)) hero.surface_flags[surface_flag::kLiquid] = 1;
    if (on(14)) {
        hero.in_water = 1;
        // Surface 14 brings its own water level, 0.2 above the ground. That depth is too small for
        // the shallow flag, but hero_wading_fx accepts it through its own depth test.
        hero.water_level = hero.ground_height + f(0.2f);
        hero.water_depth = f(0.2f);
    }
    // Level 13 looks for surface 11 with a separate query, since the ground surface may carry
    // another number. A find ends the reaction before the flags below are set.
    if (hero.level == 13 && hero.state != 123 && args.ctx().world) {
        const CollisionResult r =
            collision_query_sphere(args.ctx().world->level, args.ctx().query, hero.position,
                                   hero.liquid_surface_height + f(0.03f), 0, 0, 0);
        if (hit_surface(r) == 11) {
            enter(hero, args, 123);
            return hero.state;
        }
    }
    if (on(11)) {
        hero.surface_flags[surface_flag::kSurface11] = 1;
    } else if (surface == 2 && (mask & (1u << 16)) != 0) {
        hero.magnet_ground = 1;
    } else {
        if (on(1)) hero.surface_flags[surface_flag::kBurn] = 1;
        if (on(4)) hero.surface_flags[surface_flag::kSink] = 1;
        if (on(5)) hero.surface_flags[surface_flag::kSurface5] = 1;
        if (on(6)) hero.surface_flags[surface_flag::kSurface6] = 1;
        if (on(7)) hero.on_slippery_floor = 1;
        if (on(8) || on(12)) hero.pit_floor = 1;
        if (on(9)) hero.surface_flags[surface_flag::kSurface9] = 1;
        if (on(13)) hero.surface_flags[surface_flag::kDeadlyLiquid] = 1;
    }
    // The forced states.
    const bool grounded = hero.grounded_frames != 0;
    const Ps2Float z = hero.position.z;
    const Ps2Float dz = hero.frame_displacement.z;
    // True when the hero is less than 1.25 below the height and not above it: for height 10, z 9
    // passes and z 8.5 does not.
    const auto near = [&](Ps2Float height) { return z < height && ps2_abs(height - (z + f(0.25f))) < ps2::kOne; };
    const uint32_t kind = hero.state_kind;
    if (hero.surface_flags[surface_flag::kSink] != 0 && grounded && kind != hero_kind::kHurt &&
        kind != hero_kind::kSinkingFloor && kind != hero_kind::kDeath) {
        enter(hero, args, 49);
        return hero.state;
    }
    if (hero.surface_flags[surface_flag::kBurn] != 0) {
        if (hero.active_body == 1 && hero.state != 125 && (mask & (1u << 24)) != 0 && grounded) {
            enter(hero, args, 125);
            return hero.state;
        }
        // A bounce in progress (state 60) is not restarted until `jump_capsule_hold` is set;
        // without that, the ground contact at its start would enter it again.
        if (grounded && !(hero.state == 60 && hero.jump_capsule_hold == 0)) {
            enter(hero, args, hero.health != 0 ? 60 : 124);
            return hero.state;
        }
    }
    if (hero.surface_flags[surface_flag::kDeadlyLiquid] != 0 && hero.state != 127 && dz < ps2::kZero &&
        near(hero.water_level)) {
        enter(hero, args, 127);
        return hero.state;
    }
    // The jump out of the liquid (105) is spared until it comes down again
    // (`jump_capsule_hold` set at the top, as for the burn bounce above): its
    // crouch before the launch sinks the hero a little, and catching him
    // there would undo every escape on the next tick.
    if (hero.surface_flags[surface_flag::kLiquid] != 0 && hero.state != 104 && hero.state != 123 &&
        !(hero.state == 105 && hero.jump_capsule_hold == 0) && dz < ps2::kZero && near(hero.liquid_surface_height)) {
        enter(hero, args, hero.health != 0 ? 104 : 123);
        return hero.state;
    }
    // Needs bit 3 as well as bit 11: under mask 0x7B15 the surface 11 flag is set but this state
    // is not forced.
    if (hero.surface_flags[surface_flag::kSurface11] != 0 && (mask & (1u << 3)) != 0 && hero.state != 123 &&
        dz < ps2::kZero && near(hero.liquid_surface_height))
        enter(hero, args, 123);
    return hero.state;
}

void hero_surface_reaction(HeroRecord& hero, const HeroFrameArgs& args) { hero_surface_reaction_state(hero, args); }

// Three tests in turn: whether the hero is low enough to dive, whether there is deep water around
// him, and the entry itself. True when a state was entered.
bool hero_water_entry_check(HeroRecord& hero, const HeroFrameArgs& args) {
    const uint32_t kind = hero.state_kind;
    const uint32_t st = hero.state;
    if (st == 106 || kind == hero_kind::kLevel16 || kind == hero_kind::kHoverboard || (st >= 109 && st <= 111))
        return false;
    const Ps2Float w = formats::ps2_to_ieee(hero.water_level);
    const Ps2Float z = hero.position.z;
    const Ps2Float dz = hero.frame_displacement.z;
    // 1. The dive test.
    bool dive = false;
    if (hero.in_water != 0 && kind != hero_kind::kLedge && kind != hero_kind::kSurfaceSwim) {
        if (kind == hero_kind::kUnderwater) {
            // Already under water, the hero passes to state 55 when he rises to within 0.4 of the
            // surface.
            dive = z > w - f(0.4f) && hero.state_phase != 1 && dz > ps2::kZero;
        } else {
            const bool may = kind != 4 || hero.jump_capsule_hold != 0;
            if (may && z < w - f(0.8f)) dive = true;
            // The reach grows with the vertical speed so that a fast fall does not skip the
            // surface between two frames. With the level at 10 and a speed of 0.5 it is 0.57,
            // which accepts z from about 8.98 to 10.12.
            const Ps2Float reach = std::max(ps2_abs(hero.velocity.z) + f(0.07f), f(0.2f));
            if (may && reach > ps2_abs(w - (f(0.45f) + z)) && hero.water_depth > f(0.8f) && dz < ps2::kZero)
                dive = true;
        }
    }
    // 2. The deep-water probe, every 16th frame.
    const bool probe_kind = kind != hero_kind::kDeath && kind != hero_kind::kHurt &&
                            kind != hero_kind::kUnderwater && kind != hero_kind::kSurfaceSwim && st != 18;
    const uint32_t frame = wrapping_cast<uint32_t>(hero.step_count - 1);
    if (probe_kind && (frame & 0xFu) == 0 && args.ctx().world) {
        Ps2Float top = z + f(1.3f);
        if (top < ps2::kZero) top = ps2::kZero;
        // The ray ends 4 above the water level, and 16 above it on every 64th frame: frames 16, 32
        // and 48 use the short one, frame 64 the long one.
        const Ps2Float bottom = w + ((frame & 0x30u) == 0 ? f(16.0f) : f(4.0f));
        const HeroVec3 from{hero.position.x, hero.position.y, top};
        const HeroVec3 to{hero.position.x, hero.position.y, bottom};
        const CollisionResult r = hero_ray_query(*args.ctx().world, from, to, 2);
        const int32_t s = hit_surface(r);
        // Stored even when it is -1 or not water, so the next surface reaction works from this
        // probe unless the number is replaced first.
        hero.ground_surface = static_cast<int16_t>(s);
        if (s == 0) {
            const HeroVec3 below{hero.position.x, hero.position.y, r.point.z - f(0.01f)};
            if (hero_ray_query(*args.ctx().world, below, to, 2).kind == kHitNone) {
                enter(hero, args, 52);
                return true;
            }
        }
    }
    // 3. Into the water.
    if (dive || (st == 18 && hero.jump_capsule_hold != 0 && z < w - f(0.7f))) {
        enter(hero, args, 55);
        play_sound_3(hero, args);
        return true;
    }
    return false;
}

bool hero_swim_check(HeroRecord& hero, const HeroFrameArgs& args) {
    const Ps2Float w = formats::ps2_to_ieee(hero.water_level);
    const Ps2Float z = hero.position.z;
    if (hero.state_kind == hero_kind::kUnderwater) {
        // Air falls by 11 a call unless the mask is owned; a full 10000 reaches 0 on the 910th
        // call.
        if (hero.has_o2_mask == 0) hero.air_timer = std::max(saturating_sub(hero.air_timer, 11), 0);
        bool surfacing_rule = hero.air_timer > 0;
        if (!surfacing_rule) {
            const bool nose_up = formats::ps2_to_ieee(hero.rotation.y) < f(-0.8726646f);
            const bool rising = formats::ps2_to_ieee(hero.frame_displacement.z) > f(0.016666668f);
            // With the air gone, a hero within 2 of the surface (or above it), pitched up by more
            // than 50 degrees and rising may still get out instead of entering state 106.
            surfacing_rule = z > w - f(2.0f) && nose_up && rising;
        }
        if (surfacing_rule) {
            if (z > w + f(0.4f)) {
                CommandRecord r;
                r.kind = 6;
                hero.command_records.push_back(r);
                enter(hero, args, 6);
                return true;
            }
            return false;
        }
        enter(hero, args, 106);
        return true;
    }
    // State 118 follows a hit under water; a refill there would let a hit restore the air.
    if (hero.state != 106 && hero.state != 118) hero.air_timer = 10000;
    if (hero.state_kind == hero_kind::kSurfaceSwim && args.ctx().world) {
        const Ps2Vec from = hero.position;
        const Ps2Vec shallow{hero.position.x, hero.position.y, w + f(0.01f), {}};
        const Ps2Vec deep{hero.position.x, hero.position.y, w + f(0.31f), {}};
        // Both segments, to just above the level and to 0.31 above it, must find nothing before
        // the hero leaves the surface swim; one hit keeps him in it.
        if (hero_segment_query(args.ctx(), from, shallow, 2).kind == kHitNone &&
            hero_segment_query(args.ctx(), from, deep, 2).kind == kHitNone) {
            const bool jet = hero.has_hydro_pack != 0 && args.ctx().pad && (args.ctx().pad->buttons & 0xAu) != 0;
            enter(hero, args, jet ? 53 : 51);
            return true;
        }
    }
    return false;
}

// Expects the fields of the surface reaction to be current. Standing states get only a ripple;
// states 2 and 115 add effects by speed.
void hero_wading_fx(HeroRecord& hero, const HeroFrameArgs& args) {
    const uint32_t st = hero.state;
    static constexpr uint32_t kStanding[] = {0, 1, 3, 4, 23, 29, 30, 31, 61, 112, 113, 114, 128};
    if (std::find(std::begin(kStanding), std::end(kStanding), st) != std::end(kStanding)) {
        if (hero.in_shallow_water != 0) hero_standing_ripple(hero, args.rng(), 15, 30);
        return;
    }
    if (st != 2 && st != 115) return;
    const bool wading = (hero.in_water != 0 && (hero.in_shallow_water != 0 || hero.water_depth < f(0.25f))) ||
                        hero.in_shallow_water != 0;
    if (!wading) return;
    const Ps2Float speed = formats::ps2_to_ieee(hero.along_speed_xy);
    // The two limits stack: a speed of 0.01 makes a wake but no splash, 0.02 makes both.
    if (speed > f(0.016666668f)) hero_moving_splash(hero, args.rng(), 0, 2);
    if (speed > f(0.008333334f)) hero_wake_ripple(hero, args.rng(), 2, 4);
    hero_standing_ripple(hero, args.rng(), 5, 2);
}

}  // namespace qz::game
