// The bodies that item handlers and the follow camera hand to
// run_with_services: the Dora Dezeri's held enemies (slot refresh, grid
// release, held count, the held matrix, the launch of a held creature, the
// shot and its target choice), the Zazaroz's lure, the Dodovovi's effect
// request, the Vazor-e-Vid's beam query, the forward to a captured provider
// and the camera's query filter. The creature side of a held enemy is its
// capture record (capture_record.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <span>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

struct GameState;

// What held_slots_refresh hands back: the status bytes and word as they were
// before it cleared them, the held count (low half) and incoming count (high
// half) as one word, and the number of slots visited (5, or 10 with the extra
// slots).
struct HeldRefreshOutput {
    uint8_t status_a = 0;
    uint8_t status_b = 0;
    uint8_t status_c = 0;
    uint32_t status_word = 0;
    uint64_t counts = 0;
    uint32_t visited = 0;
    friend bool operator==(const HeldRefreshOutput&, const HeldRefreshOutput&) = default;
};

// Takes the orientation block and the owner, clears the status, recounts:
// a slot whose creature is a usable capture creature stays when its record is
// stored (4) or drawn in (3) with a slot link; every other occupied slot is
// emptied.
HeldRefreshOutput held_slots_refresh(ServicesContext& ctx, const std::array<uint8_t, 64>& orientation,
                                     uint64_t owner);

// Every occupied slot's moby leaves the grid upkeep: kept-in-grid 0, flag
// 0x1000 cleared. Slots past the table are skipped.
void held_slots_release_grid(ServicesContext& ctx);

void held_count_set(GameState& game, uint32_t value);

// Appends the coin effect call (kind 10, the value as argument) to the
// deferred block's second queue; false, and nothing queued, when it already
// holds 64 calls.
bool dodovovi_effect_request(GameState& game, uint64_t value);

// A query result of status 2 (nothing) passes; any other result for an object
// in the exclusion set becomes status 0.
uint32_t camera_query_filter(uint32_t status, uint64_t object, const std::set<uint64_t>& excluded);

// With the orientation block's enable byte set, matrix rows 0..2 become the
// rows of the Euler rotation times the block's axes (host products); then
// flag 0x4 is set and bounds and grid cell are refreshed with flag 0x100 held
// during the refresh.
void moby_set_held_matrix(ServicesContext& ctx, uint64_t row, const formats::Ps2Vec& euler);

// The launch vector fourth value that selects the rolling launch.
inline constexpr uint32_t kRollingLaunchMark = 0x3f9e0610;  // 1.23456

// Launches a held creature along v: 0 when it is no usable capture creature
// or its record is exempt (8), else 2. target_row is used only when
// has_target is set.
uint32_t creature_rig_launch(ServicesContext& ctx, uint64_t row, formats::Ps2Float height, const formats::Ps2Vec& v,
                             bool has_target, uint64_t target_row);
// The same followed by the capture bookkeeping of the result and, for a
// rolling launch of a profile with a fire event, that event.
uint32_t creature_rig_launch_full(ServicesContext& ctx, uint64_t row, formats::Ps2Float height,
                                  const formats::Ps2Vec& v, bool has_target, uint64_t target_row);

// The target a held enemy is fired at: tag 1 and its row, tag 0 none.
struct HeldTarget {
    uint32_t tag = 0;
    uint64_t row = 0;
    friend bool operator==(const HeldTarget&, const HeldTarget&) = default;
};

// What the Dora Dezeri's shot hands in: the muzzle, the mode word (1: no
// target search), the candidates, the aim direction, the start of the line
// of sight, the hero's position and heading and the height offset of a
// target point.
struct HeldShot {
    formats::Ps2Vec muzzle{};
    uint32_t mode = 0;
    std::vector<uint64_t> candidates;
    formats::Ps2Vec aim{};
    formats::Ps2Vec sight_start{};
    formats::Ps2Vec hero_position{};
    float hero_heading = 0;
    formats::Ps2Float height{};
};

// Fires the first held enemy (slots 0..4, then 5..9 with the extra slots):
// its slot is emptied, it moves to the muzzle, a target is picked unless the
// mode word is 1 (found: target := (1, row)), its matrix turns along the
// shot and it is launched along the aim; fired := 1. Nothing without a held
// enemy.
void held_fire(ServicesContext& ctx, const HeldShot& shot, HeldTarget& target, uint32_t& fired);

struct SuckPick {
    uint32_t found = 0;
    std::optional<uint64_t> row;  // the last row chosen
    friend bool operator==(const SuckPick&, const SuckPick&) = default;
};
// The target of a shot from muzzle m along d: a creature within 2.5 of the
// muzzle, nearly level and in front of the hero (heading a, at h) is taken
// at once; otherwise the nearest candidate within 26 degrees of the aim
// (widened by its bounding radius) whose line of sight from s is clear, and
// within 10 degrees of the aim's yaw. A blocked line of sight ends the
// search with the choice made so far. Host arithmetic.
SuckPick suck_target_pick(ServicesContext& ctx, std::span<const uint64_t> candidates, uint64_t excluded,
                          const formats::Ps2Vec& m, const formats::Ps2Vec& d, const formats::Ps2Vec& s,
                          const formats::Ps2Vec& h, float a);

// The Zazaroz's lure: the rows it holds, and the attack's flag and timer.
struct TauntResult {
    std::vector<uint64_t> rows;
    uint32_t flag = 0;
    int32_t timer = 0;
    friend bool operator==(const TauntResult&, const TauntResult&) = default;
};
// With mode word 1: one draw picks which of the crates in front of the hero
// within 12 of the lure point is attacked (in the order of the previous
// scan's count of them, kept in `counter`); the candidates in front of the
// hero within radius r of the lure, and the running class-74 mobys within r
// in x and y, are lured by owner k. Any other mode: nothing, no draw.
TauntResult taunt_scan(ServicesContext& ctx, std::span<const uint64_t> candidates, const formats::Ps2Vec& lure,
                       float radius, uint32_t& counter, uint32_t owner, uint32_t mode);

// The beam's query provider: a segment query over the mobys.
class BeamQueryProvider {
public:
    virtual ~BeamQueryProvider() = default;
    virtual CollisionResult segment_query(const formats::Ps2Vec& from, const formats::Ps2Vec& to, uint32_t mask) = 0;
};
// The provider's hit, else the level's (kind 0) or nothing (kind 2); without
// a collision world in the context, nothing.
CollisionResult morph_beam_query(const ServicesContext& ctx, BeamQueryProvider& provider, const formats::Ps2Vec& from,
                                 const formats::Ps2Vec& to);

// Hands the arguments on to one operation of the captured provider and
// returns its answer.
template <class Provider, class Operation, class... Args>
decltype(auto) provider_forward(Provider& provider, Operation operation, Args&&... args) {
    return (provider.*operation)(std::forward<Args>(args)...);
}

}  // namespace qz::game
