#include "qz-game/src/hero/aim_frame.hpp"

namespace qz::game {

namespace {

constexpr uint32_t kAimGrindKind = 15;

// Into [−π, π): the sum of two angles of that range needs one turn at most.
float aim_wrap(float a) {
    constexpr float kPi = 3.14159265f;
    if (a >= kPi) a -= 2.0f * kPi;
    if (a < -kPi) a += 2.0f * kPi;
    return a;
}

// An angle as a host float: a console value of exponent 255 reads as the
// largest finite float of its sign.
float aim_angle(Ps2Float a) { return formats::ps2_to_ieee(a).to_host(); }

}  // namespace

std::array<Ps2Vec, 3> hero_default_aim_rows(const HeroRecord& hero) {
    const Ps2Mat4& r = hero.rotation_matrix;
    return {r[0], r[1], r[2]};
}

void hero_aim_vector_keep(HeroRecord& hero) {
    const Ps2Vec a0 = hero.rotation_matrix[0];
    hero.equipment.aim.aim_vector = {a0.x, a0.y, a0.z};
}

std::array<Ps2Vec, 3> hero_grind_aim_rows(const HeroRecord& hero) {
    const float lean = -aim_angle(hero.boots.lean_angle);
    const float heading = aim_wrap(aim_angle(hero.boots.grind_yaw) + aim_angle(hero.grind_angle_offset));
    return formats::euler_to_matrix(formats::ps2_to_ieee(hero.rotation.x), Ps2Float::from_host(lean),
                                    Ps2Float::from_host(heading));
}

void upper_body_aim_frame(HeroRecord& hero) {
    hero.equipment.aim.aim_rows =
        hero.state_kind == kAimGrindKind ? hero_grind_aim_rows(hero) : hero_default_aim_rows(hero);
}

}  // namespace qz::game
