// The hero snapshot as class code reads and writes it: built from the hero
// record on first use in a frame and cached in the game state with the frame
// stamp, so that every later reader of the frame sees the same copy with the
// overrides written into it meanwhile.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

struct HeroRecord;
struct ServicesContext;

namespace hero_override {
inline constexpr uint8_t kFree = 255;
inline constexpr uint8_t kPose = 1;
inline constexpr uint8_t kEnterBody = 5;
inline constexpr uint8_t kEndBody = 6;
}  // namespace hero_override

// A snapshot freshly built from the hero record (override slots free).
HeroSnapshot hero_snapshot_build(const HeroRecord& hero);

// The cached snapshot when it is stamped with the context's frame, else a
// fresh one (not stored).
HeroSnapshot hero_snapshot(const ServicesContext& ctx);
// Makes the cache current: stores hero_snapshot(ctx) with this frame's stamp
// and returns the stored copy for further edits.
HeroSnapshot& hero_snapshot_refresh(ServicesContext& ctx);

// Puts the override into the first free slot (slots tried in order); false
// when all four are taken and the override is dropped.
bool hero_snapshot_add_override(HeroSnapshot& snapshot, const HeroOverride& entry);

// A kind-5 override: the hero shows `body`, entering the moby in `slot`
// (its class id, the caller's value and the moby's animation state).
void hero_snapshot_set_slot5(ServicesContext& ctx, uint8_t body, uint32_t value, uint64_t slot);
// A kind-6 override ending the body: while the hero wears a body moby, its
// flags 0x0002 and 0x0004 are cleared first and the override says so.
void hero_snapshot_set_slot6(ServicesContext& ctx);

// The body class code must assume for the hero: the record's active body,
// changed by the current snapshot's kind-5 (its body) and kind-6 (0)
// overrides in slot order, the last one winning.
uint8_t hero_body_override(const ServicesContext& ctx);

// Whether the point lies inside the unit box of level cuboid `joint` (the
// hero-joint boxes of the level), each coordinate at most 1.0 in magnitude;
// -1 and a missing cuboid answer false.
bool point_in_hero_joint_box(const ServicesContext& ctx, const formats::Ps2Vec& point, int32_t joint);

}  // namespace qz::game
