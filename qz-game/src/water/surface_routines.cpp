/*
 * Works out the frame-by-frame numbers of animated water strips in console floats. The scroll step
 * moves a strip's texture offsets and its counter; a counter value then gives an angle for the
 * colour ring or a point on a 64-step sine for the pulse. The strip reshaping uses no counter and
 * rewrites its points in place, so a second call on the same strips lowers and tilts them again.
 */
#include "qz-game/src/water/surface_routines.hpp"

#include "core/src/checked.hpp"

namespace qz::game {

namespace {

constexpr Ps2Float kWaterOne = Ps2Float::from_bits(0x3F800000u);
constexpr Ps2Float kWaterMinusOne = Ps2Float::from_bits(0xBF800000u);
constexpr Ps2Float kWaterPi = Ps2Float::from_bits(0x40490FDBu);
// Taking 11 from the exponent field divides pi by 2048 exactly, so 4096 of these steps make one
// full turn.
constexpr Ps2Float kPiOver2048 = Ps2Float::from_bits(0x40490FDBu - (11u << 23));
constexpr Ps2Float kPiOver32 = Ps2Float::from_bits(0x40490FDBu - (5u << 23));
constexpr Ps2Float kThirtyTwo = Ps2Float::from_bits(0x42000000u);
constexpr Ps2Float kWaveDrop = Ps2Float::from_bits(0x3EE66666u);  // 0.45
constexpr Ps2Float kTiltDown = Ps2Float::from_bits(0xBD4CCCCDu);  // -0.05
constexpr Ps2Float kTiltUp = Ps2Float::from_bits(0x3D4CCCCDu);    // 0.05

Ps2Float water_scroll_wrap(Ps2Float x) {
    // Takes off a single 1.0, so 1.25 becomes 0.25, while exactly 1.0 stays as it is.
    if (x > kWaterOne) return ps2_sub(x, kWaterOne);
    if (x < kWaterMinusOne) return ps2_add(x, kWaterOne);
    return x;
}

Ps2Float water_clean_add(Ps2Float a, Ps2Float b) {
    return water_saturate(ps2_add(ps2_flush_zero(a), b));
}

}  // namespace

void water_strip_scroll_step(WaterScrollState& s, const WaterScrollDef& d) {
    s.offset_a_u = water_scroll_wrap(ps2_add(s.offset_a_u, ps2_mul(d.speed_a_u, d.scale_a)));
    s.offset_a_v = water_scroll_wrap(ps2_add(s.offset_a_v, ps2_mul(d.speed_a_v, d.scale_a)));
    s.offset_b_u = water_scroll_wrap(ps2_add(s.offset_b_u, ps2_mul(d.speed_b_u, d.scale_b)));
    s.offset_b_v = water_scroll_wrap(ps2_add(s.offset_b_v, ps2_mul(d.speed_b_v, d.scale_b)));
    s.counter = (s.counter + d.counter_step) & 0xFFFFFFu;  // wraps: only the low 24 bits are kept
}

std::array<Ps2Float, 2> water_ring_point(uint32_t k, uint32_t a, Ps2Float r) {
    // Neighbouring points lie 512 steps apart and each count of a adds 8, so the ring repeats
    // every 512 counts. For k = 2 and a = 0, c is 1024, the angle is -pi/2 and the point lies near
    // (-r, 0).
    const uint32_t c = ((k & 7u) * 512u + a * 8u) & 0xFFFu;  // wraps by design: kept to 12 bits
    const Ps2Float angle = ps2_sub(ps2_mul(ps2_int_to_float(static_cast<int32_t>(c)), kPiOver2048), kWaterPi);
    const formats::Ps2SinCos sc = ps2_sincos(angle);
    return {ps2_mul(r, sc.sin), ps2_mul(r, sc.cos)};
}

std::array<std::array<Ps2Float, 2>, 8> water_strip_colours(uint32_t a, Ps2Float r) {
    std::array<std::array<Ps2Float, 2>, 8> ring{};
    for (uint32_t k = 0; k < ring.size(); ++k) {
        const std::array<Ps2Float, 2> p = water_ring_point(k, a, r);
        qz::at(ring, k) = {water_saturate(p[0]), water_saturate(p[1])};
    }
    return ring;
}

Ps2Float water_level_value(uint32_t a) {
    const Ps2Float v = ps2_sub(ps2_int_to_float(static_cast<int32_t>(a & 63u)), kThirtyTwo);
    const Ps2Float s = ps2_sincos(ps2_mul(v, kPiOver32)).sin;
    // Halves the sine by lowering its exponent by one. An exponent below 2 would leave no normal
    // number, so it gives a zero of the same sign instead.
    const Ps2Float h = s.exponent() < 2 ? Ps2Float::from_bits(s.bits & ps2::kSign)
                                         : Ps2Float::from_bits(s.bits - (1u << 23));
    return ps2_add(h, ps2::kHalf);
}

void shape_wave_strips(std::vector<WaterStripPoints>& strips) {
    for (WaterStripPoints& strip : strips)
        for (std::array<Ps2Float, 4>& p : strip) {
            const Ps2Float t = water_saturate(ps2_sub(ps2_flush_zero(p[2]), kWaveDrop));
            p[2] = t;
            p[3] = t;
        }
    bool phase = true;
    for (WaterStripPoints& strip : strips) {
        if (strip.empty()) {
            phase = !phase;
            continue;
        }
        bool pair_phase = phase;
        for (size_t i = 0; i < strip.size(); i += 2) {
            const Ps2Float p = pair_phase ? kTiltDown : kTiltUp;
            const Ps2Float q = pair_phase ? kTiltUp : kTiltDown;
            std::array<Ps2Float, 4>& first = qz::at(strip, i);
            first[2] = water_clean_add(first[2], p);
            first[3] = water_clean_add(first[3], q);
            if (i + 1 < strip.size()) {
                std::array<Ps2Float, 4>& second = qz::at(strip, i + 1);
                second[2] = water_clean_add(second[2], q);
                second[3] = water_clean_add(second[3], p);
            }
            // The next strip opens with the phase this strip's last pair used: four points
            // starting at true end on false, and the next strip starts at false. The flip for an
            // empty strip follows the same parity, counting zero pairs as even.
            phase = pair_phase;
            pair_phase = !pair_phase;
        }
    }
}

}  // namespace qz::game
