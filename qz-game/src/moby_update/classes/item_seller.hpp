// Item sellers (update kind 5): a talking object of class 304 offers one of
// ten hero items through its interaction script and, when the hero accepts,
// gives the item, takes its price in bolts and tells the engine. The other
// classes of the kind wait until the item is owned and then disappear.
//
// Private variables:
//   4  i16  the interaction script's answer (2 = accepted)
//   12 f32  1.9, written every tick while offering
//   64 u32  offer index 0..9, 0xffffffff none
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace qz::game {

struct ServicesContext;

namespace seller_pvar {
inline constexpr uint64_t kAnswer = 4, kReach = 12, kOffer = 64, kSize = 68;
}  // namespace seller_pvar

namespace seller_state {
inline constexpr uint8_t kChoose = 0, kOffering = 1, kWaitOwned = 2, kDone = 3, kSold = 4;
}  // namespace seller_state

inline constexpr uint16_t kSellerClass = 304;
inline constexpr int16_t kSellerAccepted = 2;
inline constexpr std::array<uint8_t, 10> kSellerItems = {19, 10, 11, 16, 17, 15, 21, 20, 25, 9};

// The hero item of offer index 0..9; none for any other index.
std::optional<uint8_t> item_seller_offer_item(uint32_t offer);

void item_seller_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
