// The hero on the Dadudedurerevu's socket (a moby of class 341): the three
// pose states "in" (56), "use" (57) and "out" (58) hold him on the socket
// and turn him to its heading, at most 9 degrees a frame.
#include <algorithm>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/hero_state/hero_anim_state.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/hero/step_helpers.hpp"
#include "qz-game/src/hero/tick_view.hpp"

namespace qz::game {

namespace {

constexpr float kSocketPi = 3.14159265f;

// Into -pi .. pi the way the pose does it: at or above pi (or NaN) pi is
// taken off twice, below -pi it is added twice.
float socket_wrap(float a) {
    if (!(a < kSocketPi)) return (a - kSocketPi) - kSocketPi;
    if (a < -kSocketPi) return (a + kSocketPi) + kSocketPi;
    return a;
}

}  // namespace

void dadudedurerevu_pose_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    if (hero.state == 56 || hero.state == 57) {
        if (hero.held_item_id != 22) step_helpers::enter(hero, args, 0);
    } else if (hero.state == 58 && (args.anim().anim_query().flags & anim_flag::kEnded) != 0) {
        step_helpers::enter(hero, args, 0);
    }
}

bool dadudedurerevu_pose_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    const HeroTickContext& ctx = args.ctx();
    if (hero.ground_hit_kind != 1 || !ctx.view) return true;
    const std::optional<ReferenceView> socket = ctx.view->reference_moby(hero.ground_hit_moby);
    if (!socket || socket->class_id != 341) return true;
    // 1. Toward the socket, at most 1/30 a frame.
    const auto flushed = [](Ps2Float v) { return formats::ps2_flush_zero(v); };
    Ps2Vec v{flushed(socket->position[0]) - hero.position.x, flushed(socket->position[1]) - hero.position.y,
             flushed(socket->position[2]) - hero.position.z, ps2::kZero};
    const Ps2Float reach = kSixtiethWord + kSixtiethWord;
    if (reach < formats::vec3_length(v)) v = formats::vec3_set_length(v, reach);
    hero.velocity = v;
    // 2. Turned to the socket's heading.
    const float yaw = native::in(hero.rotation.z);
    const float d = std::clamp(socket_wrap(Ps2Float::from_bits(socket->heading).to_host() - yaw), -0.15707964f,
                               0.15707964f);
    hero.rotation.z = native::out(socket_wrap(yaw + d));
    return true;
}

}  // namespace qz::game
