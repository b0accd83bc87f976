// The zurorad particle emitter (class 648): a fixed source placed by the
// level that every few ticks sends one smoke particle (type 2) the way its
// rotation points, with speeds, spread, colours and lifetimes from the
// emitter record of its private block, or from the built-in record when its
// flag asks for it. A block shorter than 64 bytes leaves it idle. The axes
// in plain single precision.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace zurorad_emitter_pvar {
inline constexpr uint64_t kRecord = 0;      // the 56-byte emitter record
inline constexpr uint64_t kBuiltIn = 56;    // byte: not 0, the built-in record instead
inline constexpr uint64_t kCountdown = 60;  // i32: ticks to the next particle
inline constexpr uint64_t kBlock = 64;      // below it the emitter does nothing
}  // namespace zurorad_emitter_pvar

// The emitter record as the block holds it.
struct ZuroradEmitterRecord {
    uint32_t colour1 = 0, colour2 = 0;
    int32_t time1 = 0, time2 = 0, time3 = 0;  // frames
    int32_t interval = 0;                     // ticks between particles
    float forward1 = 0, up1 = 0, forward2 = 0, up2 = 0;
    float lane1 = 0, lane2 = 0;  // the fourth lanes of the two vectors
    float side1 = 0, side2 = 0;  // sideways spread
    bool built_in = false;       // the record is the built-in one
    friend bool operator==(const ZuroradEmitterRecord&, const ZuroradEmitterRecord&) = default;
};

inline constexpr uint16_t kZuroradEmitterClass = 648;

// The record a tick uses: the built-in one when the flag byte is set, else
// the block's bytes 0..55.
ZuroradEmitterRecord zurorad_emitter_record(const ServicesContext& ctx, uint64_t slot);
// Draws and spawns one particle of the record from the moby in `row`.
void zurorad_emitter_emit(ServicesContext& ctx, uint64_t row, const ZuroradEmitterRecord& record);

// "U281".
void zurorad_emitter_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
