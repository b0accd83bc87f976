// Small routines the units of dadurude and rerer share: starting a boat
// once the hero has boarded it and asking it to skip its trip, the hero's
// ground distance, the path numbers of a list that name paths, three
// private words, the four corners of the turret HUD's rotated square and a
// list of at most one index, the reset of a grind-path moby, and what the
// talking characters share (the pending dialog, the spot in front of them
// and the timed message). None keeps state of its own. Plain single
// precision with the host maths.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qz::game {

struct GameState;
struct HeroRecord;
struct MobyArray;
struct ServicesContext;

// A boat in state 1 with the hero standing on it (ground contact of kind 1
// naming it, not in the air) goes to state 2 and heads to sequence 0 with a
// blend of 20 scaled frames (unless it already does); true when started.
bool boat_start_if_boarded(ServicesContext& ctx, uint64_t boat);
// The boat's skip request: the word at 184 becomes 1 when the block holds
// at least 512 bytes.
void boat_skip_to_end(ServicesContext& ctx, uint64_t boat);
// The distance in x and y from the moby to the hero.
float moby_hero_distance_xy(uint64_t row, const MobyArray& table, const HeroRecord& hero);
// The numbers, in order, that name a path of the game state's path table.
std::vector<uint64_t> keep_valid_paths(std::vector<int32_t> numbers, const ServicesContext& ctx);
// The signed words at 128 + each offset of the moby's private block.
std::array<int32_t, 3> pvar_read_i32_triple(const std::array<uint64_t, 3>& offsets, const ServicesContext& ctx,
                                            uint64_t row);

// A point of the 512 x 416 HUD space.
struct HudQuadPoint {
    float x = 0, y = 0;
    friend bool operator==(const HudQuadPoint&, const HudQuadPoint&) = default;
};
// The corners round the HUD's centre (256, 208): corner k at the angle
// angles[k] + base, folded into -pi..pi twice, at radii rx and ry, each
// lane truncated to sixteenths.
std::array<HudQuadPoint, 4> hud_rotated_corners(const std::array<float, 4>& angles, float base, float rx, float ry);

// The list holding just the index when the flag is set, else empty.
std::vector<uint64_t> index_list_of_one(bool flag, uint64_t index);

namespace grind_path_pvar {
inline constexpr uint64_t kAttached = 48;  // the attachment entries, 48 bytes each
inline constexpr uint64_t kWordA = 816;
inline constexpr uint64_t kAttachedCount = 824;  // i32, at most 16 entries count
inline constexpr uint64_t kWordB = 836;
inline constexpr uint64_t kBlock = 848;
}  // namespace grind_path_pvar
inline constexpr uint16_t kGrindPathClass = 1381;
inline constexpr int32_t kGrindPathMostAttached = 16;

// Puts a grind-path moby back: a class-1381 moby to state 1 with its words
// at 816 and 836 cleared, and for any class its attached mobys (the count at
// 824, held to 0..16) placed again from their entries at 48. A block under
// 848 bytes is left alone.
void grind_path_reset(ServicesContext& ctx, uint64_t row);

// Whether the dialog request (its kind word 1) names the moby.
bool talker_dialog_for(const GameState& game, uint64_t row);
// A dialog request set for the moby (flag byte 1, kind 1, its row): the flag
// and the kind are cleared, the moby's flag 0x1 is cleared and the dialog of
// the interaction block at `block` moves on and shows.
void talker_show_pending_dialog(ServicesContext& ctx, uint64_t row, uint64_t block);
// The hero's spot for a talk: `gap` in front of the moby along its heading
// h, at its height, facing it (h + pi wrapped); flag 1.
void talker_spot_in_front(ServicesContext& ctx, uint64_t row, float gap);
// The HUD's timed message: text `id` for `frames` frames scaled to the
// frame time.
void talker_timed_message(GameState& game, int32_t id, int32_t frames);

}  // namespace qz::game
