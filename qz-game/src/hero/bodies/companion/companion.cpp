/*
 * Keeps a light moby attached to a joint of the body's moby and eases its size toward a target.
 * The follow step copies the joint's place and axes into the light, refreshes its grid entry, then
 * works out the target size and moves the scale one bounded step toward it. The current size lives
 * in the light's own scale, so the easing carries on from there at the next call.
 */
#include "qz-game/src/hero/bodies/companion/companion.hpp"

#include <optional>

#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

// A class whose template kind word is 2 has no template.
constexpr uint32_t kCompanionNoTemplate = 2;

float companion_template_factor(const ServicesContext& ctx) {
    const std::optional<MobySpawnTemplate> t = ctx.classes.class_spawn_template(companion::kLightClass);
    if (!t || t->kind_word == kCompanionNoTemplate) return 1.0f;
    return t->scale.to_host();
}

}  // namespace

float body_companion_target(bool large, uint16_t command_countdown, float template_factor) {
    float target = large ? companion::kLargeSize : companion::kPlainSize;
    if (command_countdown != 0) target = target * companion::kCommandFactor;
    return target * template_factor;
}

// From size 1.7 toward 3.1 the difference 1.4 is cut to 0.02, giving 1.72; closer than 0.02, the
// step lands on the target.
float body_companion_size_step(float size, float target) {
    float d = target - size;
    // Raised first, then lowered: a NaN difference ends as the lower bound.
    if (!(d >= -companion::kLargestStep)) d = -companion::kLargestStep;
    if (d > companion::kLargestStep) d = companion::kLargestStep;
    return size + d;
}

void body_companion_follow(ServicesContext& ctx, uint64_t body_moby, uint64_t light_moby, bool large,
                           uint16_t command_countdown) {
    const Ps2Mat4 pose = moby_class_joint_pose(ctx, body_moby, companion::kJoint, nullptr);
    MobyRecord& light = ctx.table[light_moby];
    light.position.x = pose[3].x;
    light.position.y = pose[3].y;
    // With the joint upright its third axis has z 1 and the light sits 0.0257 lower; with the
    // joint on its side that z is 0 and the height is the joint's own.
    light.position.z = Ps2Float::from_host(pose[2].z.to_host() * companion::kHeightShare + pose[3].z.to_host());
    for (size_t r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) light.matrix[4 * r + static_cast<size_t>(c)] = pose[r][c];
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, light_moby);
    const float target = body_companion_target(large, command_countdown, companion_template_factor(ctx));
    MobyRecord& sized = ctx.table[light_moby];
    sized.scale = Ps2Float::from_host(body_companion_size_step(sized.scale.to_host(), target));
}

void body_companion_refresh_grid(ServicesContext& ctx, uint64_t moby) {
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, moby);
}

}  // namespace qz::game
