// The Dodovovi (item 18), the electric fist: a press sends the hero into
// the lunge (state 32), whose steps drop strike points along the fist's
// path; every tick those points are drained and hit the mobys near them.
// While the fist is active it glows and ten lightning arcs crackle about
// it, each living two ticks and born again. Host single precision with
// sanitised reads and flushed stores; the generator is the console's.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/items/item_spine.hpp"
#include "qz-game/src/hero_state/tesla_mesh.hpp"
#include "qz-game/src/game_state/damage.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint32_t kDodovoviItem = 18;
inline constexpr uint32_t kDodovoviLunge = 32;

// The press: in a state of kind 0 or 1 (not state 1), or of kind 4 while
// the hero core allows item use there, a press of the fire button among
// the last min(held frames, 10) pad frames starts the lunge (forced) and
// queues the held model's sound 0.
void dodovovi_input(HeroRecord& hero, const HeroFrameArgs& args);

// The lunge's own end: with a held model, once the hero's animation has no
// blend pending and has passed frame 20, back to state 0.
void dodovovi_state_step(HeroRecord& hero, const HeroFrameArgs& args);

// The hit a strike point deals: from the hero's moby along the point's
// direction (denormals flushed), damage 3, the held model's class.
HitTemplate dodovovi_hit(uint64_t hero_row, Ps2Float dir_x, Ps2Float dir_y, uint16_t held_class);

// A moby a strike point found: its row, whether its class is known and the
// class's category byte, and its position.
struct DodovoviQueryHit {
    uint64_t moby = 0;
    bool class_known = false;
    uint8_t category = 0;
    std::array<Ps2Float, 3> position{};
    friend bool operator==(const DodovoviQueryHit&, const DodovoviQueryHit&) = default;
};

// For each point in order the mobys within 0.8 of it (the hero's own moby
// skipped when the point says so), each hit with the point's record.
std::vector<std::vector<DodovoviQueryHit>> dodovovi_query(ServicesContext& ctx, std::span<const StrikePoint> points,
                                                          uint64_t hero_row, uint16_t held_class);

// The drain before the item dispatch: the strike points are taken; without
// a held model they are dropped, else they are queried and every hit is
// counted and listed, the first hit while the swing has none queues the hit
// sound, and a moby of category 5 or 9 throws four sparks.
void dodovovi_strikes(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                      uint32_t& seed);

// The handler: the first tick arms the glow; in the lunge the fist is
// active from the held model's frame 6, its glow ramps up over 5 ticks,
// holds to frame 12 and fades over 20; out of the lunge the model plays its
// rest sequence. While any arc lives or the fist is active the arcs age,
// jitter and are born again, the drawing is marked for the renderer and the
// flicker of the glow square is asked for.
void dodovovi_handler(HeroRecord& hero, const ItemTickInfo& tick, GameServices& game, uint32_t& seed);

// One tick of the arcs about the fist centre `centre`, seen from `eye`.
void dodovovi_arcs_step(std::array<WallArc, kDodovoviArcs>& arcs, bool active, const std::array<float, 3>& centre,
                        const std::array<float, 3>& eye, uint32_t& seed);

// The fist's quads for the renderer the tick after it was drawn: a
// camera-facing strip for each living arc, its alpha the low byte of its
// brightness times the glow, then the glow square (texture 8) in front of
// the fist centre, turned to the eye about the down direction, its alpha
// the glow's share of 48 when dimmed, else of 127.
void build_dodovovi_mesh(std::vector<FxKeyedQuad>& out, const DodovoviBlock& block, const TeslaVec& eye,
                         const TeslaVec& down, bool dim);

}  // namespace qz::game
