// The hazard beam of level 9 ("U313 1206", class 1206): a row of n damage
// spheres of radius r along the moby's third matrix axis, over the length L
// less a radius at each end, that hits every moby inside them on every tick
// with the beam's hit value and flags, while a looping hum plays.
//
// Plain single precision with the host maths.
#pragma once

#include <cstdint>
#include <string_view>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kZaduvoHazardBeamClass = 1206;

// The block the level gives: at least 24 bytes, else the beam does nothing.
namespace zaduvo_hazard_beam_pvar {
inline constexpr uint64_t kRadius = 0;     // f32 sphere radius
inline constexpr uint64_t kLength = 4;     // f32 beam length
inline constexpr uint64_t kCount = 8;      // i32 number of spheres
inline constexpr uint64_t kHitValue = 12;  // f32 carried by the hits
inline constexpr uint64_t kHitFlags = 16;  // u32 carried by the hits
inline constexpr uint64_t kHum = 20;       // i32 voice, -1 none
inline constexpr uint64_t kBlock = 24;
}  // namespace zaduvo_hazard_beam_pvar

// A damaged level count would make the beam query without end: at most this
// many spheres a tick, each cut counted under the named counter below.
inline constexpr int32_t kZaduvoHazardBeamMaxSpheres = 4096;
inline constexpr std::string_view kZaduvoHazardBeamCountCut = "hazard beam: sphere count cut to 4096";

// "U313 1206".
void zaduvo_hazard_beam_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
