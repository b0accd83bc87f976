// The dodiv vendor "U350 1326": faces the hero and offers, in turn, two
// purchases for bolts. A confirmed purchase sets its unlock byte in the
// level's progress bytes, takes the price and starts a level-flow request;
// when that request is done the vendor thanks the hero and cools down.
// Console-float arithmetic throughout.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace dodiv_vendor_pvar {
inline constexpr uint64_t kCooldown = 4;  // i32 ticks before the next offer
inline constexpr uint64_t kBlock = 8;
}  // namespace dodiv_vendor_pvar

// One purchase: the progress byte it sets, its level-flow value, its price,
// the side word it publishes and its two texts.
struct DodivVendorOffer {
    uint64_t unlock = 0;
    uint64_t flow_value = 0;
    int32_t price = 0;
    uint32_t side_word = 0;
    int32_t offer_text = 0;
    int32_t too_poor_text = 0;
};

inline constexpr DodivVendorOffer kDodivVendorFirst{4, 0, 4000, 5, 10014, 10016};
inline constexpr DodivVendorOffer kDodivVendorSecond{5, 1, 30000, 8, 10015, 10017};

void dodiv_vendor_update(ServicesContext& ctx, uint64_t slot);

// The offer of one purchase while the hero stands in front of the vendor:
// too poor (the bolts not above the price), the offer text, and with the
// confirm button the sale itself (the vendor then waits in state 1).
void dodiv_vendor_purchase(ServicesContext& ctx, uint64_t slot, const DodivVendorOffer& offer);

}  // namespace qz::game
