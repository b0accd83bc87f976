// Three level-14 units the hero meets on foot: the PDA giver "U464 851"
// (after a conversation with result 3 or 4 it hands over the PDA, sends its
// linked cart back to its first path and leaves for good), the cinema
// talker "U469 924" (after result 4 it starts cinematic 15, posts a long
// message and leaves for good) and the item pickup "U474 1354" (the item 21
// lying in the level: it glows, spins round its rest point and is picked up
// when the hero comes within reach). The talkers' talk cuboid widens their
// reach, completes their respawn group and stores the hero's checkpoint.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

// The talkers' interaction block (pvars 0..63, the interaction services'),
// the talk cuboid after it.
namespace voruziz_talker_pvar {
inline constexpr uint64_t kResult = 4;    // i16: the talk's result
inline constexpr uint64_t kEnabled = 8;   // u8: 1 once the script is fetched
inline constexpr uint64_t kRange = 12;    // f32: talks start within twice this
inline constexpr uint64_t kTalkCuboid = 64;  // i32
}  // namespace voruziz_talker_pvar

namespace voruziz_pda_giver_pvar {
inline constexpr uint64_t kCart = 68;        // i32: row of the linked cart, -1 none
inline constexpr uint64_t kCheckpoint = 72;  // i32: checkpoint cuboid, -1 none
inline constexpr uint64_t kLook = 128;       // the head and body records and their glance words
inline constexpr uint64_t kBlock = 416;
}  // namespace voruziz_pda_giver_pvar

namespace voruziz_cinema_talker_pvar {
inline constexpr uint64_t kCheckpoint = 68;  // i32: checkpoint cuboid, -1 none
inline constexpr uint64_t kPlacement = 72;   // i32: cuboid where the hero stands to talk, -1 none
inline constexpr uint64_t kLook = 80;
inline constexpr uint64_t kBlock = 368;
}  // namespace voruziz_cinema_talker_pvar

namespace voruziz_pickup_pvar {
inline constexpr uint64_t kRest = 0;       // vec4: 0.8 above the ground
inline constexpr uint64_t kHadItem = 24;   // u32: the hero's owned byte before the pickup
inline constexpr uint64_t kPulse = 32;     // the four-lane pulse record
inline constexpr uint64_t kBlock = 96;
}  // namespace voruziz_pickup_pvar

inline constexpr uint16_t kVoruzizPdaGiverClass = 851, kVoruzizCinemaTalkerClass = 924, kVoruzizPickupClass = 1354;

namespace voruziz_talker_state {
inline constexpr uint8_t kStart = 0, kIdle = 1, kTalking = 2, kLeave = 3;
}
namespace voruziz_pickup_state {
inline constexpr uint8_t kStart = 0, kLying = 1, kPicked = 2, kShrinking = 3;
}

// What the PDA giver asks of other units: the cart it sends back is
// recorded as finished.
class TalkerNeighbours {
public:
    virtual ~TalkerNeighbours() = default;
    virtual void moby_mark_destroyed(ServicesContext& ctx, uint64_t row) = 0;
};

// The game's own: the cart enters the destroyed sets.
class GameTalkerNeighbours final : public TalkerNeighbours {
public:
    void moby_mark_destroyed(ServicesContext& ctx, uint64_t row) override;
};

void voruziz_pda_giver_update(ServicesContext& ctx, uint64_t row);
void voruziz_pda_giver_update_with(ServicesContext& ctx, uint64_t row, TalkerNeighbours& neighbours);
void voruziz_cinema_talker_update(ServicesContext& ctx, uint64_t row);
void voruziz_item_pickup_update(ServicesContext& ctx, uint64_t row);

// Whether the hero stands in the talker's talk cuboid (its script fetched);
// the first such tick also completes its respawn group and stores the
// checkpoint at the cuboid named at `checkpoint` (when there is one).
bool hero_in_pvar_volume(ServicesContext& ctx, uint64_t row, uint64_t checkpoint);

}  // namespace qz::game
