/*
 * Turns queued 80-byte effect requests into particles. The kind byte selects one function, which
 * decodes the payload at that kind's own offsets and calls the matching type's spawn, or claims a
 * slot and fills the record itself. Some kinds then patch the new particle, which is done only
 * after the spawn has reported success. Seeds are local copies, so a request never advances a
 * shared random sequence, and a spawn that fails is dropped without a report to the caller.
 */
#include "qz-game/src/particles/fx_requests.hpp"

#include <bit>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type02.hpp"
#include "qz-game/src/particles/type04.hpp"
#include "qz-game/src/particles/type12.hpp"
#include "qz-game/src/particles/type19.hpp"
#include "qz-game/src/particles/type21.hpp"
#include "qz-game/src/particles/type23.hpp"
#include "qz-game/src/particles/type25.hpp"
#include "qz-game/src/particles/type26.hpp"
#include "qz-game/src/particles/type27.hpp"
#include "qz-game/src/particles/type28.hpp"
#include "qz-game/src/particles/type34.hpp"
#include "qz-game/src/particles/type35.hpp"
#include "qz-game/src/particles/type44.hpp"
#include "qz-game/src/particles/type45.hpp"
#include "qz-game/src/particles/type46.hpp"
#include "qz-game/src/particles/type47.hpp"
#include "qz-game/src/particles/type53.hpp"
#include "qz-game/src/particles/type70.hpp"
#include "qz-game/src/particles/type72.hpp"
#include "qz-game/src/particles/type78.hpp"

namespace qz::game {

uint8_t FxRequest::u8(uint32_t offset) const { return at(bytes, offset); }
// The low byte comes first, so bytes 0x34, 0x12 read as 0x1234. The wider reads are built from
// this one, so no offset needs alignment and each byte passes the bounds check in u8.
uint16_t FxRequest::u16(uint32_t offset) const {
    return static_cast<uint16_t>(u8(offset) | static_cast<uint32_t>(u8(strict_add(offset, 1u))) << 8);
}
uint32_t FxRequest::u32(uint32_t offset) const {
    return u16(offset) | static_cast<uint32_t>(u16(strict_add(offset, 2u))) << 16;
}
uint64_t FxRequest::u64(uint32_t offset) const {
    return u32(offset) | static_cast<uint64_t>(u32(strict_add(offset, 4u))) << 32;
}
void FxRequest::set_u8(uint32_t offset, uint8_t v) { at(bytes, offset) = v; }
void FxRequest::set_u16(uint32_t offset, uint16_t v) {
    set_u8(offset, static_cast<uint8_t>(v & 0xFFu));
    set_u8(strict_add(offset, 1u), static_cast<uint8_t>(v >> 8));
}
// The low half is stored before the high half, so a write at offset 78 has already changed bytes
// 78 and 79 when the check meets offset 80.
void FxRequest::set_u32(uint32_t offset, uint32_t v) {
    set_u16(offset, static_cast<uint16_t>(v & 0xFFFFu));
    set_u16(strict_add(offset, 2u), static_cast<uint16_t>(v >> 16));
}
void FxRequest::set_u64(uint32_t offset, uint64_t v) {
    set_u32(offset, static_cast<uint32_t>(v & 0xFFFFFFFFu));
    set_u32(strict_add(offset, 4u), static_cast<uint32_t>(v >> 32));
}

namespace {

// The water word of the ripple rings (kind 6) and splash waves (kind 7).
constexpr uint32_t kFxWaterWord = 1308224;
// Minus infinity: the splash wave's surface word.
constexpr uint32_t kFxNoSurface = 0xFF800000u;

// Kinds 4 and 16 fill parameter records that hold host floats; the other kinds hand the console
// floats on unchanged.
float fx_host(const FxRequest& r, uint32_t offset) { return r.f32(offset).to_host(); }

void fx_kind0_drip(ParticleSystem& ps, const FxRequest& r) {
    particle_type25_spawn(ps, r.vec4(4), r.vec4(20), r.u8(1), r.f32(36));
}

// Bytes +1 and +2 are separate single-byte arguments here, whereas kinds 14 and 16 read a
// half-word at +2.
void fx_kind1_puff(ParticleSystem& ps, const FxRequest& r) {
    particle_type47_spawn(ps, r.f32(4), r.vec4(8), r.vec4(24), r.u8(1), r.u8(2));
}

void fx_kind2_rising(ParticleSystem& ps, const FxRequest& r) {
    Type34Params params;
    params.size_cap = r.f32(24);
    params.angle = r.u8(28);
    // Only the low half of the word at +32 is used, read as signed: 0xFFFF gives -1.
    params.frames = std::bit_cast<int16_t>(r.u16(32));
    params.phase = r.f32(36);
    params.phase_step = r.f32(40);
    params.amplitude = r.f32(44);
    particle_type34_spawn(ps, r.f32(4), r.f32(8), r.vec4(48), r.vec3(12), params);
}

void fx_kind3_puff53(ParticleSystem& ps, const FxRequest& r) {
    const std::optional<uint32_t> slot = particle_spawn_slot(ps, 53);
    // With no slot there is no record to fill, so the request ends before anything is written.
    if (!slot) return;
    PuffRecordInit init;
    init.texture = particle_texture_slot(ps, 53);
    init.size_a = r.f32(4);
    init.size_b = r.f32(8);
    init.value = r.u32(12);
    init.position = r.vec4(36);
    // The frame count is a full word in the request but 16 bits in the record, so 70000 would be
    // stored as 4464.
    init.frames = wrapping_cast<uint16_t>(r.u32(16));
    init.colour = r.u32(20);
    init.angle = r.u8(1);
    init.extra = r.u8(2);
    init.block = {r.u32(24), r.u32(28), r.u32(32)};
    particle_record_init(at(ps.particles, *slot), init);
}

void fx_kind4_flame(ParticleSystem& ps, const FxRequest& r, uint8_t flag) {
    Type12Params params;
    params.frames = fx_host(r, 8);
    params.t1 = fx_host(r, 12);
    params.t2 = fx_host(r, 16);
    params.texture_offset = std::bit_cast<int32_t>(r.u32(20));
    params.spin_speed = fx_host(r, 24);
    params.start_angle = r.u8(28);
    // The spawn reports through this object, which is discarded: nothing later in the request
    // depends on whether a flame was made.
    Type12Result result;
    particle_type12_spawn(result, ps, fx_host(r, 4), r.vec4(32), r.vec4(48), r.u8(1), flag, params);
}

void fx_kind5_glow(ParticleSystem& ps, const FxRequest& r) {
    // The spawn advances this copy and the new value is lost on return, so two requests with equal
    // bytes start from the same seed.
    uint32_t seed = r.u32(4);
    Type02Params params;
    params.position = r.vec4(8);
    params.velocity = r.vec3(24);
    params.start_size = r.f32(36);
    params.end_velocity = r.vec3(40);
    params.end_size = r.f32(52);
    params.start_colour = r.u32(56);
    params.end_colour = r.u32(60);
    params.time_a = std::bit_cast<int32_t>(r.u32(64));
    params.time_b = std::bit_cast<int32_t>(r.u32(68));
    params.time_c = std::bit_cast<int32_t>(r.u32(72));
    params.options = std::bit_cast<int32_t>(r.u32(76));
    particle_type02_spawn(ps, seed, params);
}

void fx_kind6_ring(ParticleSystem& ps, const FxRequest& r) {
    uint32_t seed = r.u32(12);
    particle_type45_spawn(ps, seed, r.f32(4), r.f32(8), r.vec4(16), kFxWaterWord, kParticleRandomGrey);
}

void fx_kind7_wave(ParticleSystem& ps, const FxRequest& r) {
    // Kinds 6 and 7 share the layout up to +31: two floats at +4 and +8, the seed at +12 and a
    // vector at +16. Kind 7 adds a second vector at +32.
    uint32_t seed = r.u32(12);
    const auto [ok, slot] = particle_type46_spawn(ps, seed, r.f32(4), r.f32(8), r.vec4(16), r.vec4(32), kFxNoSurface);
    // The water word is not an argument of this spawn, unlike that of the rings, so it is written
    // to the finished particle. Here 56 is an offset in the particle record, not in the request.
    if (ok) at(ps.particles, slot).set_u32(56, kFxWaterWord);
}

void fx_kind8_drop(ParticleSystem& ps, const FxRequest& r) {
    uint32_t seed = r.u32(12);
    // The two vectors go to the spawn ahead of the integers at +4 and +8, so the argument order
    // does not follow the payload order.
    particle_type35_spawn(ps, seed, r.vec4(16), r.vec4(32), std::bit_cast<int32_t>(r.u32(4)),
                          std::bit_cast<int32_t>(r.u32(8)));
}

void fx_kind9_spark(ParticleSystem& ps, const FxRequest& r) {
    // The fill works on a slot that is already claimed, so the type number passed here must stay
    // the one whose fill is called below.
    const std::optional<uint32_t> slot = particle_spawn_slot(ps, 27);
    if (!slot) return;
    particle_type27_fill(ps, *slot, r.f32(4), r.vec4(16), r.vec4(32), r.u32(8), std::bit_cast<int32_t>(r.u32(12)),
                         r.u8(1));
}

void fx_kind10_glow(ParticleSystem& ps, const FxRequest& r) {
    const std::optional<uint32_t> slot = particle_spawn_slot(ps, 26);
    if (!slot) return;
    Particle& p = at(ps.particles, *slot);
    const uint32_t frames = r.u32(12);
    const uint32_t colour = r.u32(8);
    // The reference is stored as the low 32 bits of the request's value plus one: 5 is stored as
    // 6, and a value with all 64 bits set wraps to 0.
    p.set_u32(glow26::kReference, wrapping_cast<uint32_t>(wrapping_add(r.u64(32), uint64_t{1})));
    p.set_u16(glow26::kLeft, wrapping_cast<uint16_t>(frames));
    p.set_u16(glow26::kJoint, glow26::kOnPosition);
    // The total keeps the full word while the remaining count above keeps its low 16 bits, so the
    // two start equal only for counts up to 65535.
    p.set_u32(glow26::kTotal, frames);
    // The shift is signed, so a top byte of 0x40 gives 64 and one of 0x80 gives -128.
    p.set_i32(glow26::kStartAlpha, std::bit_cast<int32_t>(colour) >> 24);
    p.set_u32(16, r.u32(16));
    p.set_u32(20, r.u32(20));
    p.set_u32(24, r.u32(24));
    p.set_u32(4, colour);
    // The word at +28 follows the x, y and z just copied but is not their fourth lane; it is
    // scrambled into a byte. An input of 1 gives 166, and 2 gives 275, which wraps to 19. Because
    // 109 is odd, inputs 0 to 255 all give different bytes.
    p.set_u8(8, wrapping_cast<uint8_t>(wrapping_add(wrapping_mul(r.u32(28), 109u), 57u)));
    p.set_u8(9, 116);
    p.set_u8(3, 72);
    p.set_f32(12, r.f32(4));
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, 26));
}

void fx_kind11_owned(ParticleSystem& ps, const FxRequest& r) {
    Type72Params params;
    params.size = r.f32(40);
    params.step = r.u32(44);
    params.word = r.u32(48);
    params.rotation = r.u8(52);
    const auto [ok, slot] = particle_type72_spawn(ps, r.vec4(24), params);
    // Returning here also leaves ps.owned as it was, so a failed spawn never registers a slot.
    if (!ok) return;
    Particle& p = at(ps.particles, slot);
    // These two words replace whatever the spawn put at +12 and +4, so they have to be written
    // after it.
    p.set_u32(12, r.u32(4));
    p.set_u32(4, r.u32(8));
    // The key pairs the 64-bit value at +16 with byte +1, so one owner can hold several entries. A
    // request that repeats a key takes over the existing entry.
    ps.owned[{r.u64(16), r.u8(1)}] = slot;
}

void fx_kind12_puff(ParticleSystem& ps, const FxRequest& r) {
    uint32_t seed = r.u32(64);
    const auto [ok, slot] = particle_type23_spawn(ps, seed, r.f32(4), r.f32(8), r.f32(12), r.f32(16), r.vec4(20),
                                                  std::bit_cast<int32_t>(r.u32(36)), r.vec4(40), r.u32(56));
    if (!ok) return;
    Particle& p = at(ps.particles, slot);
    // One word supplies two fields of different widths: 300 stores 300 at +10 but 44 as the fade
    // frames, as only the low byte fits there.
    const uint32_t timing = r.u32(60);
    p.set_u16(10, wrapping_cast<uint16_t>(timing));
    p.set_puff_phase(2);
    p.set_puff_peak_alpha(r.u8(1));
    p.set_puff_fade_frames(wrapping_cast<uint8_t>(timing));
    // A zero byte keeps the blend the spawn chose.
    if (r.u8(2) != 0) p.set_blend(68);
}

void fx_kind13_smoke(ParticleSystem& ps, const FxRequest& r) {
    Type44Params params;
    params.size = r.f32(4);
    params.growth = r.f32(8);
    params.drag = r.f32(12);
    params.drift = r.f32(16);
    params.fourth = r.f32(20);
    params.position = r.vec3(24);
    params.velocity = r.vec3(36);
    // This is a half-word, and the colour starts at the next word boundary, so bytes +50 and +51
    // are not read.
    params.frames = std::bit_cast<int16_t>(r.u16(48));
    params.colour = r.u32(52);
    params.spin = std::bit_cast<int32_t>(r.u32(56));
    params.alpha = std::bit_cast<int32_t>(r.u32(60));
    particle_type44_spawn(ps, params, r.u8(1));
}

void fx_kind14_spark(ParticleSystem& ps, const FxRequest& r) {
    // The half-word at +2 and byte +1 share the first word with the kind byte, which is why the
    // payload's floats can start at +4.
    particle_type21_spawn(ps, r.f32(4), r.vec4(20), r.vec4(36), r.u32(8), r.u32(12), std::bit_cast<int32_t>(r.u32(16)),
                          r.u16(2), r.u8(1));
}

void fx_kind15_sparkle(ParticleSystem& ps, const FxRequest& r) {
    uint32_t seed = r.u32(24);
    Type28Frame frame;
    frame.flag = r.u8(28);
    // Three packed vectors of 12 bytes each, with no fourth lane between them, ending at byte +67.
    frame.a = r.vec3(32);
    frame.b = r.vec3(44);
    frame.c = r.vec3(56);
    particle_type28_spawn(ps, seed, r.f32(4), r.vec4(8), frame);
}

// The parameter record is assembled from request bytes +56 to +71, +36 to
// +51, +4 to +27, the words at +28 and +32, the half-word at +2 and byte +1.
void fx_kind16_blob(ParticleSystem& ps, const FxRequest& r) {
    // The request has no seed field for this kind, so every blob starts its draws from the same
    // constant.
    uint32_t seed = 1;
    Type78Params params;
    // Any non-zero 64-bit value counts as linked; the value itself is not passed on, and the moby
    // word comes separately from +64.
    params.linked = r.u64(56) != 0;
    params.moby = r.u32(64);
    params.position = r.vec4(36);
    params.size_a = fx_host(r, 4);
    params.size_b = fx_host(r, 8);
    params.colour = r.u32(12);
    params.rotation_kind = r.u32(16);
    params.velocity = {fx_host(r, 20), fx_host(r, 24), fx_host(r, 28)};
    params.word = r.u32(32);
    params.frames = std::bit_cast<int16_t>(r.u16(2));
    params.rotation_step = r.u8(1);
    particle_type78_spawn(ps, seed, params);
}

void fx_kind17_sprite(ParticleSystem& ps, const FxRequest& r) {
    uint32_t seed = r.u32(4);
    Type04Params params;
    params.position = r.vec4(8);
    params.velocity = r.vec4(24);
    params.colour_a = r.u32(40);
    params.colour_b = r.u32(44);
    params.frames = std::bit_cast<int32_t>(r.u32(48));
    // Start size and growth are the signed halves of one word: 0xFFFE0010 at +52 gives a start
    // size of 16 and a growth of -2.
    params.start_size = std::bit_cast<int16_t>(r.u16(52));
    params.growth = std::bit_cast<int16_t>(r.u16(54));
    params.blend_index = r.u8(56);
    particle_type04_spawn(ps, seed, params);
}

void fx_kind18_streak(ParticleSystem& ps, const FxRequest& r) {
    uint32_t seed = r.u32(4);
    particle_type19_spawn(ps, seed, r.vec3(8), r.vec4(24));
}

void fx_kind19_mark(ParticleSystem& ps, const FxRequest& r) {
    // The 64-bit value sits at +8 and the position at +16, so it is passed last although it comes
    // first in the payload.
    particle_type70_spawn(ps, r.f32(4), r.vec4(16), r.u64(8));
}

}  // namespace

// The kind comes straight from the request's byte, so values from 20 to 255 can arrive and end in
// the default case. A new kind needs its own case here as well as its function, and
// kFxRequestKinds raised to match.
void apply_fx_request(ParticleSystem& ps, const FxRequest& r, uint8_t flag) {
    switch (r.kind()) {
        case 0: return fx_kind0_drip(ps, r);
        case 1: return fx_kind1_puff(ps, r);
        case 2: return fx_kind2_rising(ps, r);
        case 3: return fx_kind3_puff53(ps, r);
        case 4: return fx_kind4_flame(ps, r, flag);
        case 5: return fx_kind5_glow(ps, r);
        case 6: return fx_kind6_ring(ps, r);
        case 7: return fx_kind7_wave(ps, r);
        case 8: return fx_kind8_drop(ps, r);
        case 9: return fx_kind9_spark(ps, r);
        case 10: return fx_kind10_glow(ps, r);
        case 11: return fx_kind11_owned(ps, r);
        case 12: return fx_kind12_puff(ps, r);
        case 13: return fx_kind13_smoke(ps, r);
        case 14: return fx_kind14_spark(ps, r);
        case 15: return fx_kind15_sparkle(ps, r);
        case 16: return fx_kind16_blob(ps, r);
        case 17: return fx_kind17_sprite(ps, r);
        case 18: return fx_kind18_streak(ps, r);
        case 19: return fx_kind19_mark(ps, r);
        default: return;  // no row: the request does nothing
    }
}

}  // namespace qz::game
