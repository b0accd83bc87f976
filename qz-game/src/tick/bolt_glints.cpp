/*
 * Advances sixteen independent glint records in place; one with no ticks left is skipped, so a
 * spent entry costs nothing further.
 */
#include "qz-game/src/tick/bolt_glints.hpp"

#include "qz-game/src/core/ints.hpp"

namespace qz::game {

namespace {
constexpr Ps2Float kTurn = Ps2Float::from_bits(0x3db2b8c7);  // 0.0872665
constexpr Ps2Float kMinusPi = Ps2Float::from_bits(0xc0490fda);
}  // namespace

void bolt_glints_step(std::array<BoltGlint, 16>& glints) {
    for (BoltGlint& g : glints) {
        if (g.ticks <= 0) continue;
        Ps2Float angle = formats::ps2_add(g.angle, kTurn);
        if (angle > ps2::kPiReduce) {
            angle = formats::ps2_sub(angle, ps2::kPiReduce);
            angle = formats::ps2_sub(angle, ps2::kPiReduce);
        } else if (angle < kMinusPi) {
            angle = formats::ps2_add(angle, ps2::kPiReduce);
            angle = formats::ps2_add(angle, ps2::kPiReduce);
        }
        g.angle = angle;
        // The count is read before this tick is spent: at 13 the intensity still gains 5, and the
        // twelve steps from 12 down to 1 take off 60 in all.
        g.intensity = strict_add(g.intensity, static_cast<int16_t>(g.ticks < 13 ? -5 : 5));
        const int16_t was = g.ticks;
        g.ticks = static_cast<int16_t>(was - 1);
        if (was == 1) {
            const uint16_t tail = g.tail;
            g = BoltGlint{};
            g.tail = tail;
        }
    }
}

}  // namespace qz::game
