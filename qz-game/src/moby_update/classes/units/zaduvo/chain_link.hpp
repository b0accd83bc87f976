// The chains of level 9: an anchor (class 1172) at the top, a run of links
// (class 1181) and the hung object (class 1184) at the bottom. A link finds
// its two neighbours once, keeps 1.3 from them while it hangs and sags a
// little. Shooting the anchor to pieces, or anything that raises a piece's
// alert byte, releases the chain: each released piece waits 10 ticks,
// falls, passes the release on to its neighbours and explodes. The anchor
// hums while it hangs. Console floats throughout; tick counts frame-scaled.
#pragma once

#include <cstdint>
#include <string_view>

#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kZaduvoChainAnchorClass = 1172;
inline constexpr uint16_t kZaduvoChainLinkClass = 1181;
inline constexpr uint16_t kZaduvoChainHungClass = 1184;
inline constexpr std::string_view kZaduvoChainNoPrevious = "1181 chain link: no previous link (the game's debug print)";
inline constexpr std::string_view kZaduvoChainNoNext = "1181 chain link: no next link (the game's debug print)";

namespace zaduvo_chain_link_pvar {
inline constexpr uint64_t kPrevious = 96;  // i32 upper neighbour; -1: found at placement
inline constexpr uint64_t kNext = 100;     // i32 lower neighbour; -1: found at placement
inline constexpr uint64_t kEnd = 104;      // byte: 1 while the link does not pull
inline constexpr uint64_t kRemoval = 105;  // i8 progress byte index - 57; -1 none
inline constexpr uint64_t kFall = 106;     // u16
inline constexpr uint64_t kPasses = 108;   // i32 moby this link's release reaches
inline constexpr uint64_t kBlock = 112;
}  // namespace zaduvo_chain_link_pvar

namespace zaduvo_chain_anchor_pvar {
inline constexpr uint64_t kHit = 32;       // the hit record; its first word the health
inline constexpr uint64_t kHealth = 32;    // f32
inline constexpr uint64_t kStagger = 38;   // u16
inline constexpr uint64_t kFlash = 96;     // colour-flash record
inline constexpr uint64_t kFlashRed = 103; // byte
inline constexpr uint64_t kFirstLink = 112;  // i32
inline constexpr uint64_t kFall = 116;     // u16
inline constexpr uint64_t kRemoval = 118;  // i16
inline constexpr uint64_t kPasses = 120;   // i32
inline constexpr uint64_t kVoice = 124;    // i32 hum, -1 none
inline constexpr uint64_t kBlock = 128;
}  // namespace zaduvo_chain_anchor_pvar

struct ZaduvoChainFound {
    bool found = false;
    uint64_t index = 0;
    friend bool operator==(const ZaduvoChainFound&, const ZaduvoChainFound&) = default;
};

// The nearest live chain piece other than `self`, measured from the point to
// its position, or to its joint `joint` when `by_joint`: found within 0.5,
// or within 10 when it is the hung object.
ZaduvoChainFound zaduvo_chain_link_find(const ServicesContext& ctx, uint64_t self, const formats::Ps2Vec& point,
                                        bool by_joint, uint32_t joint);
// Turns the moby's pitch and heading the fraction `factor` of the way toward
// the point, both wrapped.
void zaduvo_chain_link_aim(MobyArray& table, uint64_t row, const formats::Ps2Vec& point, formats::Ps2Float factor);

void zaduvo_chain_anchor_damage(ServicesContext& ctx, uint64_t row);
void zaduvo_chain_link_update(ServicesContext& ctx, uint64_t row);
void zaduvo_chain_anchor_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
