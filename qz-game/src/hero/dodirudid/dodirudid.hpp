// The Dodirudid (item 16), the flame thrower: its block of long-lived flame
// slots and the tick of one slot. A slot drifts along its velocity, slows
// to cover the distance it still has to travel, rises, grows from its first
// size toward its last over its life and dies when it leaves the level's
// box or its life runs out. Host single precision with sanitised reads and
// flushed stores.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/items/item_spine.hpp"
#include "qz-game/src/moby_runtime/particle_requests.hpp"
#include "qz-game/src/game_state/damage.hpp"

namespace qz::game {

inline constexpr uint32_t kDodirudidItem = 16;
inline constexpr uint16_t kDodirudidFlameClass = 179;  // the flame moby at the muzzle

// How far the flame reaches this tick and how fast its flames leave: the
// reach H (0 when the way from the body centre to the start point J is
// blocked, else up to 0.75 short of the first hit along D, at most R) and
// the speed G (0 without reach, else min(H, sqrt(0.02666667 H), 0.26666668)).
struct FlameReach {
    float reach = 0, speed = 0;
};
// `probe` answers the first hit point between two points, when any.
using FlameProbe = std::function<std::optional<std::array<float, 3>>(const std::array<float, 3>& from,
                                                                    const std::array<float, 3>& to)>;
FlameReach dodirudid_flame_reach(const FlameProbe& probe, const std::array<float, 3>& body_centre,
                                 const std::array<float, 3>& start, const std::array<float, 3>& along, float range);

// On a tick whose frame is a multiple of 4, the first free slot (state 2)
// takes a flame: its place and velocity, `reach` as its travel, its first
// size by flags bit 0, the flame size's whole part as its life (half as
// long again for the gold weapon) and the life's low byte as its longest;
// new (state 1). False when no slot was filled.
bool dodirudid_fill_slot(std::array<FlameSlot, kFlameSlots>& slots, uint64_t frame,
                         const std::array<Ps2Float, 3>& position, const std::array<Ps2Float, 3>& velocity,
                         float reach, uint8_t flags, Ps2Float flame_size, uint8_t gold);

// One tick of a flame slot; `gold` is 1 for the gold weapon. False when the
// flame has died.
bool flame_slot_step(FlameSlot& slot, uint8_t gold);

// The slots' tick at the start of the handler: burning ones step and are
// freed when they die, new ones start burning, free ones stay free.
void dodirudid_step_slots(std::array<FlameSlot, kFlameSlots>& slots, uint8_t gold);

// The tally of a use once it ends (the use mode is not 3, firing): a use
// over 120 ticks asks the hero core for {1, -, 10}, one under 30 ticks
// counts as a burst; from the third burst on every ended use also asks for
// {0, 20004, 78}. While firing the use's ticks are counted.
void dodirudid_tally_use(DodirudidState& state, uint8_t item_mode, uint8_t& bursts,
                         std::vector<HeroRequest>& requests);

// One flame sent out this tick: flags 5 for the first ones, else 4; the
// reach it was sent with, its drawn parameters, its start and velocity.
using DodirudidFlame = FlameJetRequest;

// The flames of a firing tick from start point J along D (its length only
// gives the direction): four in the open, three when the view is first
// person or the reach is under 4; each with a jitter that shrinks as the
// reach grows, a start drawn along the flame's velocity and its own
// parameters. The third fills a slot on ticks that are multiples of 4.
void dodirudid_send_flames(std::array<FlameSlot, kFlameSlots>& slots, uint32_t& seed, uint64_t frame,
                           const std::array<float, 3>& start, const std::array<float, 3>& along,
                           const FlameReach& reach, float range, bool first_person, uint8_t gold,
                           std::vector<DodirudidFlame>& flames);

// Whether the item is out of ammunition: limited, with none left.
bool dodirudid_empty(const HeroRecord& hero, uint32_t item);

// On ticks that are multiples of 10 a limited item with ammunition left
// spends one unit and counts a shot. The answer is whether it is empty
// afterwards.
bool dodirudid_spend_ammo(HeroRecord& hero, uint32_t item, uint64_t frame);

// Puts the flame thrower out: the flame moby at the muzzle goes (when its
// row still holds a live class-179 moby), the point light is freed, the
// loop sound of slot 0 is stopped while it plays and every slot is freed.
void dodirudid_stop(DodirudidState& state, HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick,
                    GameServices& game);

// The point light of the muzzle. While ready it fades 10% toward black a
// tick and is freed once its colour is below 0.001 long, or forgotten when
// its slot is no longer in use. Firing starts it black at the held model
// with radius 7.5 (none when no slot is free); while firing its colour
// moves 10% a tick toward an orange that flickers with the tick counter
// over 120 ticks, at `at` with radius 7.5.
void dodirudid_fade_light(uint32_t& light_slot, GameServices& game);
void dodirudid_take_light(uint32_t& light_slot, const std::array<Ps2Float, 3>& at, GameServices& game);
void dodirudid_glow_light(uint32_t light_slot, int32_t frame, const std::array<float, 3>& at, GameServices& game);

// A puff of smoke at the start of the flame: the gold weapon's flag, its
// place, velocity and size.
using DodirudidSmoke = FlameSmokeRequest;

// The smoke countdown of a firing tick: when it runs out (or was out) a
// puff leaves the start point J, carried by a fraction of the flame's
// velocity V plus a small drift, and the next comes in 10 to 29 ticks.
void dodirudid_smoke(DodirudidState& state, uint32_t& seed, const std::array<float, 3>& start,
                     const std::array<float, 3>& flame_velocity, uint8_t gold, std::vector<DodirudidSmoke>& smoke);

// A glow of a flame slot about to die: the seed word it was given, its
// place and velocity, its drift, its two colours (0xAABBGGRR) and lives.
using DodirudidGlow = FlameGlowRequest;

// The slots' effects after the flames: a slot with 10 ticks of life left
// leaves two glows about it; otherwise one with less than 2 is freed.
void dodirudid_slot_glows(std::array<FlameSlot, kFlameSlots>& slots, uint32_t& seed,
                          std::vector<DodirudidGlow>& glows);

// The hit the flame deals (the source the hero's moby): direction x and y
// as given, damage 1, 2 for the gold weapon; a slot's hit carries the class
// value 176 and last byte 1, the muzzle's 0 and 0.
HitTemplate dodirudid_hit(uint64_t hero_row, float dx, float dy, uint8_t gold, bool from_slot);

// The muzzle's burn: two spheres of radius 0.42 behind the muzzle M along
// the aim row a0 (0.3 and 0.8 back), hitting along D.
void dodirudid_muzzle_damage(MobyArray& mobys, GameServices& game, uint64_t hero_row, const std::array<float, 3>& muzzle,
                             const std::array<float, 3>& aim_row, const std::array<float, 3>& along, uint8_t gold);

// Every slot not free burns what it touches: a sphere of half its size's
// share of 210000 about it, hitting along its velocity.
void dodirudid_slot_damage(const std::array<FlameSlot, kFlameSlots>& slots, MobyArray& mobys, GameServices& game,
                           uint64_t hero_row, uint8_t gold);

// What a tick of the handler sends out: its flames, smoke and glows, in the
// order they were made. The handler also queues them, in that order, on the
// hero's effect requests, which the particles carry out the same tick.
struct DodirudidEffects {
    std::vector<DodirudidFlame> flames;
    std::vector<DodirudidSmoke> smoke;
    std::vector<DodirudidGlow> glows;
};

// The first hit point of the segment from `from` to `to` (the ends made
// finite and free of denormals first), when the segment hits.
std::optional<std::array<float, 3>> pyro_probe(GameServices& game, MobyArray& mobys, const std::array<float, 3>& from,
                                               const std::array<float, 3>& to);

// Sets up the flame moby at the muzzle: no rotation, live, the given world
// rows and position, its draw flags and fields, a private block of at least
// 16 bytes.
void pyro_flame_init(MobyRecord& moby, const Ps2Mat34& rows, const Ps2Vec& point);

// Where the held model's player stands in its sequence, in frames: the
// frame it leaves, plus the blend toward the next when one is requested or
// the frames run backwards, else between the two frames.
float dodirudid_play_position(const formats::MobyAnimState& player);

// The flame thrower's tick while it is held: the slots step, the use is
// tallied (put away, it goes out), the draw and fire-pose sequences run,
// the flame moby is taken and follows the muzzle, firing sends the flames,
// the smoke and the muzzle's burn, spends ammunition and keeps the light
// and the loop sound, and every slot burns what it touches.
void dodirudid_handler(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                       uint32_t& seed, DodirudidEffects& effects);

}  // namespace qz::game
