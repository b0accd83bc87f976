// The teleport pads of level 10 ("U347 351", classes 351 and 1301), used by
// the hero in body 1 only. A pad pulses between two greys over 150 ticks and,
// every 60 (scaled) ticks, sprinkles a column of sixteen particles above
// itself. When the hero in body 1 comes within 0.5 of a pad (across the
// ground), the pad throws a burst at him, plays its sound, hands him a
// teleport to its partner pad (position and heading) with the forced state
// 67, asks the scene for effect 20, throws a burst at the destination and
// starts the 120-tick screen effect that the pads feed every tick while it
// runs (scene requests 16 to 19).
//
// Block: 0 = i32 the partner pad's moby index (out of range: no teleport and
// no sprinkle). The screen-effect countdown is shared by all pads under
// key 0x1618A8 of the game state's keyed counters. Plain single precision,
// with the console's random angles and colour blend.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

namespace dodiv_pads_pvar {
inline constexpr uint64_t kPartner = 0;
inline constexpr uint64_t kBlock = 4;
}  // namespace dodiv_pads_pvar

inline constexpr uint32_t kDodivPadsEffectKey = 0x1618A8;
inline constexpr uint8_t kDodivPadsBody = 1;
inline constexpr uint32_t kDodivPadsArrivalState = 67;
// Scene request kinds: the teleport's flash and the screen effect's four.
inline constexpr uint16_t kDodivPadsFlashRequest = 20;
inline constexpr uint16_t kDodivPadsEffectRequests[4] = {16, 17, 18, 19};

void dodiv_pads_update(ServicesContext& ctx, uint64_t row);

// Ten type-53 particles around the centre; `still` leaves out their sideways
// drift (and its two draws).
void dodiv_pads_burst(ServicesContext& ctx, const Ps2Vec& centre, bool still);

}  // namespace qz::game
