/*
 * Plays the hero's footstep sounds and queues his footprints. Once a tick the animation's time is
 * compared with the marks of the walk or run sequence, and each mark just passed makes one step: a
 * sound, then a print if the ground takes one. The print's position comes from the foot joint and
 * a ray down to the ground, and the idle states reach the same print code through
 * footprint_effect.
 */
#include "qz-game/src/hero/items/footsteps.hpp"

#include <array>

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/fx/joint_points.hpp"
#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/items/item_table.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {

namespace {

constexpr std::array<FootstepMark, 2> kWalkMarks{FootstepMark{49.5f, 0}, FootstepMark{17.0f, 1}};
constexpr std::array<FootstepMark, 2> kRunMarks{FootstepMark{12.5f, 0}, FootstepMark{1.0f, 1}};
constexpr uint32_t kFootprintSurface = 12;
constexpr int32_t kFootstepsSilentTicks = 14;
constexpr int32_t kFootstepsFirstStepTick = 22;

void fs_step(HeroRecord& hero, const MobyRecord& hero_moby, HeroAnimServices& anim, const CollisionWorld* world,
             TickSoundServices& sound, uint32_t& seed, uint32_t foot) {
    const bool magnetic = hero.boots_channel_state != 0 && hero.boots_item == item_id::kReradazozi;
    // The footstep sounds are chosen by the level (as the landing's two steps
    // are, through the same operation), the ground's sound class and the
    // foot: by now the surface reaction has taken `ground_surface` (it reads
    // -1 on every tick but the deep-water probe's), which would silence them.
    sound.sound_play_level_class(hero_moby, hero.level, hero.ground_sound_class, narrow<uint8_t>(foot), magnetic,
                                 seed);
    const EffectRequest print = footprint_for(hero, &anim, world, foot);
    if (print.kind != 255) hero.effect_requests.push_back(print);
}

}  // namespace

// A sequence other than 3 or 4 gives an empty span, so it makes no steps. The spans point at
// constants and stay valid after the call.
std::span<const FootstepMark> footstep_marks(uint8_t sequence) {
    if (sequence == 3) return kWalkMarks;
    if (sequence == 4) return kRunMarks;
    return {};
}

void footsteps_step(HeroRecord& hero, const MobyRecord& hero_moby, HeroAnimServices& anim,
                    const CollisionWorld* world, TickSoundServices& sound, uint32_t& seed) {
    if (hero.active_body != 0) return;
    // State 2 is silent through tick 14. Tick 22 then makes one step with foot 0 whatever the
    // animation shows, in addition to the marks.
    if (hero.state == 2 && hero.state_frames <= kFootstepsSilentTicks) return;
    // 1.
    const HeroAnimQuery q = anim.anim_query();
    // 2.
    if (hero.state == 2 && hero.state_frames == kFootstepsFirstStepTick)
        fs_step(hero, hero_moby, anim, world, sound, seed, 0);
    // 3. A foot comes down when the last advance passed its mark.
    if (q.active_seq != q.target_seq) return;
    const float frame = ps2_to_ieee(q.time).to_host();
    const float step = ps2_to_ieee(q.time_delta).to_host();
    // A mark counts when it lies from the previous time up to, but not including, the present one.
    // With mark 17 and a step of 0.5, time 17.4 fires (0.4 is within 0.5) and 17.9 does not. A
    // time of exactly 17 waits for the next tick, so the mark is not counted twice.
    for (const FootstepMark& m : footstep_marks(q.active_seq))
        if (frame > m.frame && step >= frame - m.frame) fs_step(hero, hero_moby, anim, world, sound, seed, m.foot);
}

EffectRequest footprint_for(const HeroRecord& hero, HeroAnimServices* anim, const CollisionWorld* world,
                            uint32_t foot) {
    if (hero.active_body != 0 || hero.ground_surface != static_cast<int16_t>(kFootprintSurface) ||
        hero.ground_sound_class != 0 || hero.riding != 0 || foot > 1)
        return EffectRequest{};
    // The feet are joints 22 and 23, which is why a foot above 1 was turned away above.
    const Ps2Vec joint = hero_joint_point(hero, anim, hero.moby_snapshot, 22 + size_t{foot});
    const formats::Ps2SinCos sc = formats::ps2_sincos(hero.rotation.z);
    const Ps2Float reach = Ps2Float::from_host(0.15f);
    const Ps2Float x = formats::ps2_add(joint.x, formats::ps2_mul(reach, sc.cos));
    const Ps2Float y = formats::ps2_add(joint.y, formats::ps2_mul(reach, sc.sin));
    // Stays 0 without a world or when the ray hits nothing, so the print then lies at height 0.04.
    Ps2Float ground = ps2::kZero;
    if (world) {
        // Starting 0.5 above the joint lets the ray find ground that the foot has sunk slightly
        // into.
        const HeroVec3 from{x, y, formats::ps2_add(joint.z, Ps2Float::from_host(0.5f))};
        const HeroVec3 to{x, y, Ps2Float::from_host(0.01f)};
        const CollisionResult hit = hero_ray_query(*world, from, to, 2);
        if (hit.kind != kHitNone) ground = hit.point.z;
    }
    FootprintRequest r;
    r.yaw = ps2_to_ieee(hero.rotation.z);
    r.other_foot = foot ^ 1u;
    r.point = {ps2_to_ieee(x), ps2_to_ieee(y), ps2_to_ieee(formats::ps2_add(ground, Ps2Float::from_host(0.04f)))};
    return EffectRequest{r};
}

// The hero core's footprints (its idle states) are the same prints.
EffectRequest footprint_effect(const HeroRecord& hero, const HeroFrameArgs& args, uint32_t foot) {
    // Without a context there is no world to query, and the print falls back to ground height 0.
    return footprint_for(hero, args.animation, args.context ? args.ctx().world : nullptr, foot);
}

}  // namespace qz::game
