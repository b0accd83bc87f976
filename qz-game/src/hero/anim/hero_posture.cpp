/*
 * Turns the tick's side ground probes, look candidates and rotation matrix into targets for
 * springs 1 to 7 and 11 to 14, and queues dust puffs. The HeroPostureRoutines members unpack the
 * frame arguments and hand them to the free functions, which do the work. hero_pose_step calls
 * them in the order feet, look-at, lean, so the lean overwrites the head pitch set by the look-at
 * but leaves its turn on axis 2. joint_spring_step clears the targets after every step, so a
 * target must be written again each tick to hold. The chosen look target, the landing dust and the
 * random seed carry over between ticks.
 */
#include "qz-game/src/hero/anim/hero_posture.hpp"

#include <algorithm>

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/hero/anim/spring_targets.hpp"
#include "qz-game/src/hero/fx/joint_points.hpp"
#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/hero/tick_view.hpp"

namespace qz::game {

namespace {

constexpr float kPosturePi = 3.1415927f;
constexpr float kPostureTwoPi = 6.2831855f;

// Reads the value as it is; posture_finite below is for inputs whose exponent 255 would otherwise
// become infinity or NaN in host arithmetic.
float posture_in(Ps2Float v) { return v.to_host(); }
// The exponent 255 as the largest finite value of its sign.
float posture_finite(Ps2Float v) { return formats::ps2_to_ieee(v).to_host(); }
Ps2Float posture_out(float v) { return Ps2Float::from_host(v); }

float posture_abs(float x) { return x < 0.0f ? -x : x; }

// fmod by 2 pi, then 2 pi added or taken away once to land in [-pi, pi].
float posture_wrap(float v) {
    // fmod keeps the sign of v and stays within one turn, so a single correction is enough: 4.0
    // becomes 4.0 - 6.283 = -2.283.
    float u = host::fmod_f32(v, kPostureTwoPi);
    if (u > kPosturePi)
        u -= kPostureTwoPi;
    else if (u < -kPosturePi)
        u += kPostureTwoPi;
    return u;
}

struct PostureV3 {
    float x, y, z;
};
PostureV3 posture_row(const HeroRecord& hero, size_t i) {
    const Ps2Vec& r = hero.rotation_matrix[i];
    return {posture_in(r.x), posture_in(r.y), posture_in(r.z)};
}

// One dust puff per record: the size drawn about the base, the seed after
// the draw, then the seed advanced by the burst's step count.
void posture_dust_burst(HeroRecord& hero, HeroAnimServices* anim, uint32_t& seed, bool coloured) {
    const LandingDust& dust = hero.landing_dust;
    const uint32_t steps = coloured ? 7 : 9;
    const float base = posture_in(dust.size), spread = posture_in(dust.size_spread);
    // Read as a signed 16-bit count, so zero or a negative value spawns nothing and leaves the
    // seed untouched.
    const int32_t count = static_cast<int16_t>(dust.puffs);
    for (size_t joint : {size_t{22}, size_t{23}}) {
        const Ps2Vec point = hero_joint_point(hero, anim, hero.moby_snapshot, joint);
        for (int32_t i = 0; i < count; ++i) {
            DustPuffRequest r;
            r.size = posture_out(base + ps2_rand_float(seed, posture_out(-spread), posture_out(spread)).to_host());
            r.seed = seed;
            // Later draws depend on how far the seed moves here, so the step count is part of the
            // result: two plain puffs at two joints advance it by 4 x 9 steps besides the four
            // size draws.
            seed = rand_steps(seed, static_cast<int>(steps));
            r.point = point;
            r.coloured = coloured ? 1 : 0;
            if (coloured) {
                r.colour_a = dust.colour_a;
                r.colour_b = dust.colour_b;
                r.last = dust.last;
            }
            hero.effect_requests.push_back(EffectRequest(r));
        }
    }
}

bool posture_standing_on_moby(const HeroRecord& hero) { return hero.ground_hit_kind == kHitMoby; }

}  // namespace

void hero_foot_ground_update(HeroRecord& hero, HeroAnimServices* anim, uint32_t& seed) {
    const uint32_t phase = hero.state_kind;
    // These early returns also skip the dust, so a pending ticks_left waits unchanged until the
    // hero leaves the state.
    if (phase == 17 || phase == 18) return;
    if (hero.state == 106 || hero.state == 117 || hero.state == 118 || hero.state == 130) return;

    const float off0 = posture_in(hero.side_ground_dz[0]), off1 = posture_in(hero.side_ground_dz[1]);
    const float slope[4] = {posture_in(hero.side_ground_pitch[0]), posture_in(hero.side_ground_pitch[1]),
                            posture_in(hero.side_ground_roll[0]), posture_in(hero.side_ground_roll[1])};
    const float angle_tolerance = 0.06981317f;
    // One reading past its tolerance, 0.03 units or 4 degrees, is enough to write the targets for
    // both sides; below that the springs get none and ease back to rest.
    bool uneven = posture_abs(off0) > 0.03f || posture_abs(off1) > 0.03f;
    for (float s : slope) uneven = uneven || posture_abs(s) > angle_tolerance;
    if (uneven && hero.gravity_mode != 1) {
        std::array<JointSpring, 17>& j = hero.spring_bank;
        j[4].angle_impulse[1] = posture_out(-slope[0]);
        j[5].angle_impulse[1] = posture_out(-slope[1]);
        // The height difference over a 0.2 base becomes an angle: off0 = 0.1 gives atan2(0.1, 0.2)
        // * 1.2 = 0.556. The other side uses the opposite sign and mirrored limits, so equal
        // offsets give opposite angles.
        const float o1 = spring_targets::clampf(host::atan2_f32(off0, 0.2f) * 1.2f, -0.17453292f, 0.7853982f);
        j[6].angle_impulse[0] = posture_out(o1);
        const float o2 = spring_targets::clampf(host::atan2_f32(off1, 0.2f) * -1.2f, -0.7853982f, 0.17453292f);
        j[7].angle_impulse[0] = posture_out(o2);
        // Springs 4 and 5 take back the angle given to 6 and 7 and add the ground roll; on level
        // ground with o1 = 0.556 the target is -0.556.
        j[4].angle_impulse[0] = posture_out(-posture_wrap(slope[2] + o1));
        j[5].angle_impulse[0] = posture_out(-posture_wrap(slope[3] + o2));
    }
    // Softened legs: the knee springs turn at most 0.01 a step.
    if (hero.leg_soften != 0) {
        hero.spring_bank[4].rate3 = posture_out(0.01f);
        hero.spring_bank[5].rate3 = posture_out(0.01f);
    }

    LandingDust& dust = hero.landing_dust;
    // Bit 0x80 cancels the dust for good, because the remaining ticks are dropped rather than
    // paused.
    if ((dust.flags & 0x80) != 0) {
        dust.ticks_left = 0;
        return;
    }
    // State 3 arms one coloured burst again on each tick, and the last branch below spends it in
    // the same tick.
    if (hero.state == 3) {
        dust.ticks_left = 1;
        dust.puffs = 2;
        dust.flags |= 0x01;
        dust.size = posture_out(0.021f);
        dust.size_spread = posture_out(0.002f);
    }
    // This window emits a plain burst every tick by itself; ticks_left is zeroed so that nothing
    // armed earlier runs on after it.
    if (phase == 4 && hero.state_frames >= 1 && hero.state_frames <= 11) {
        dust.puffs = 2;
        dust.flags &= static_cast<uint8_t>(~0x01);
        dust.size = posture_out(0.016f);
        dust.size_spread = posture_out(0.002f);
        dust.ticks_left = 0;
        posture_dust_burst(hero, anim, seed, false);
    } else if (dust.ticks_left > 0 && dust.puffs != 0) {
        posture_dust_burst(hero, anim, seed, (dust.flags & 0x01) != 0);
        dust.ticks_left -= 1;
    }
}

void hero_look_at_update(HeroRecord& hero, const HeroLookServices& services, uint8_t sequence, int32_t frame) {
    // Leaves look_at_active as it is, unlike the state kinds rejected below, which drop the
    // target.
    if (sequence == 84) return;
    const uint32_t phase = hero.state_kind;
    if (!(phase == 0 || phase == 1 || phase == 2 || phase == 4 || phase == 7)) {
        hero.look_at_active = 0;
        return;
    }
    const std::span<const HeroLookCandidate> list = services.candidates;
    const float hx = posture_finite(hero.position.x), hy = posture_finite(hero.position.y);
    const float hz = posture_finite(hero.position.z);
    const float yaw = posture_finite(hero.rotation.z);
    uint32_t target = static_cast<uint32_t>(hero.look_at_active);

    // Between choices the stored key is kept, which saves the search and stops the head from
    // flickering between candidates. An empty list on a choosing frame clears it.
    if (frame % 7 == 0) {
        float best = 100000000.0f;
        uint8_t top_priority = 0;
        uint32_t choice = 0;
        for (const HeroLookCandidate& c : list) {
            const float dx = c.x - hx, dy = c.y - hy;
            const float d = host::sqrt_f32(dx * dx + dy * dy);
            // Range is measured in the ground plane only; height is limited separately by the 60
            // degree elevation test.
            if (static_cast<float>(c.range) < d) continue;
            float a = posture_abs(host::atan2_f32(dy, dx) - yaw);
            // Takes the shorter way round: a raw difference of 6.0 becomes 0.283. Beyond 110
            // degrees to either side the candidate is dropped.
            if (a >= kPosturePi) a = kPostureTwoPi - a;
            if (a > 1.9197792f) continue;
            if (posture_abs(host::atan2_f32(hz - c.z, d)) > 1.0471976f) continue;
            // The id is shifted by one so that 0 can mean no target.
            const uint32_t key = static_cast<uint32_t>(c.id) + 1u;
            float score = a * d + d;
            // The score grows with distance and with the angle off the hero's facing. The current
            // target gets 1.5 off, so a rival must be clearly better: d = 10 and a = 0.5 score 15,
            // or 13.5 when already looked at.
            if (key == target) score = std::max(score - 1.5f, 0.0f);
            if (score < best || c.priority > top_priority) {
                choice = key;
                best = score;
            }
            top_priority = std::max(top_priority, c.priority);
        }
        target = choice;
        hero.look_at_active = static_cast<int32_t>(target);
    }
    if (target == 0 || list.empty()) return;
    const HeroLookCandidate* chosen = nullptr;
    for (const HeroLookCandidate& c : list) {
        if (static_cast<uint32_t>(c.id) + 1u == target) {
            chosen = &c;
            break;
        }
    }
    // The target may have left the list since it was chosen; the key then stays until the next
    // choosing frame.
    if (chosen == nullptr) return;

    const PostureV3 r0 = posture_row(hero, 0), r2 = posture_row(hero, 2);
    if (services.level != nullptr) {
        const Ps2Vec eye{
            posture_out(hx + 1.2f * r2.x), posture_out(hy + 1.2f * r2.y), posture_out(hz + 1.2f * r2.z), {}};
        const Ps2Vec to{posture_out(chosen->x), posture_out(chosen->y), posture_out(chosen->z + 0.5f), {}};
        const CollisionResult hit = collision_query_segment(*services.level, services.mobys, eye, to, 0x2, 0, 0);
        if (hit.kind != kHitNone) {
            // A blocked line drops the target at once, and no other is tried before the next
            // choosing frame. The head springs get no target from here in the meantime.
            hero.look_at_active = 0;
            return;
        }
    }

    const float nx = (hx + 0.3f * r0.x) + 0.85f * r2.x;
    const float ny = (hy + 0.3f * r0.y) + 0.85f * r2.y;
    const float nz = (hz + 0.3f * r0.z) + 0.85f * r2.z;
    const float x = chosen->x - nx, y = chosen->y - ny;
    // Wrapped before the clamp, otherwise a target slightly to one side could read as almost a
    // full turn and push the head to the wrong limit.
    float u = host::fmod_f32(host::atan2_f32(y, x) - yaw, kPostureTwoPi);
    if (u > kPosturePi)
        u -= kPostureTwoPi;
    else if (u < -kPosturePi)
        u += kPostureTwoPi;
    const float height = chosen->z + static_cast<float>(chosen->height_offset) * 0.125f;
    // Positive pitch looks down, since it grows as the target falls below the eye point. The
    // limits below allow 35 degrees down and 25 up.
    float pitch = host::atan2_f32(nz - height, host::sqrt_f32(x * x + y * y));
    u = spring_targets::clampf(u, -1.029739f, 1.029739f);
    if (hero.hurt_countdown < 28) {
        pitch = spring_targets::clampf(pitch, -0.43633232f, 0.61086524f);
    } else {
        // Early in the hurt countdown the head stays level and turns at most 17 degrees.
        pitch = 0.0f;
        u = spring_targets::clampf(u, -0.29670596f, 0.29670596f);
    }
    JointSpring& head = hero.spring_bank[3];
    spring_targets::set_rates(head, 0.021f, 0.27f);
    head.angle_impulse[1] = posture_out(pitch);
    // The head takes 0.7 of the turn and the neck 0.55 of that: u = 1.0 gives 0.7 and 0.385.
    const float turn = 0.7f * u;
    head.angle_impulse[2] = posture_out(turn);
    JointSpring& neck = hero.spring_bank[2];
    spring_targets::set_rates(neck, 0.014f, 0.3f);
    neck.angle_impulse[2] = posture_out(turn * 0.55f);
}

void hero_lean_update(HeroRecord& hero) {
    if (hero.gravity_mode == 0) return;
    float limit = 0.43633232f;
    if (hero.state == 4 || hero.state == 113)
        limit = 0.19198622f;
    else if (hero.state == 63)
        limit = 0.29670596f;
    else if (hero.state == 112)
        limit = 0.08726646f;
    // On a moby the lean is held to 9 degrees unless the state's limit is already smaller.
    if (posture_standing_on_moby(hero)) limit = std::min(limit, 0.15707964f);

    // The z parts of the three rows tell how far each body axis tilts from level; on flat ground b
    // and c are 0 and dz is 1.
    const float b = posture_row(hero, 0).z, c = posture_row(hero, 1).z, dz = posture_row(hero, 2).z;
    std::array<JointSpring, 17>& j = hero.spring_bank;
    spring_targets::set_rates(j[1], 0.013f, 0.3f);
    const float lean1 = spring_targets::clampf(-0.6981317f * b, -limit, limit);
    const float lean0 = spring_targets::clampf(0.6981317f * c, -limit, limit);
    j[1].angle_impulse[1] = posture_out(lean1);
    j[1].angle_impulse[0] = posture_out(lean0);
    // Spring 3 turns partly back against spring 1 so the head stays nearer upright: b = 0.5 gives
    // lean1 = -0.349 and +0.175 here.
    j[3].angle_impulse[1] = posture_out(-0.5f * lean1);
    j[3].angle_impulse[0] = posture_out(-0.25f * lean0);

    float l = spring_targets::clampf(1.2217305f * b, -0.12217305f, 0.99483764f);
    // As the up row points further down, the bend gets a floor of 70 and then 80 degrees whatever
    // b is; the steeper case must be tested first.
    if (dz < -0.85f)
        l = std::max(l, 1.3962634f);
    else if (dz < -0.5f)
        l = std::max(l, 1.2217305f);
    const float k = spring_targets::clampf(-1.2217305f * c, -1.2217305f, 1.2217305f);
    const float bend[4] = {0.57f, 0.5f, 0.5f, 0.35f};
    const float twist[4] = {0.7f, 0.7f, 0.7f, 1.0f};
    for (size_t i = 0; i < 4; ++i) {
        j[11 + i].angle_impulse[1] = posture_out(bend[i] * l);
        j[11 + i].angle_impulse[0] = posture_out(i == 3 ? k : twist[i] * k);
    }
}

std::vector<HeroLookCandidate> hero_look_candidates(const HeroTickContext& ctx) {
    std::vector<HeroLookCandidate> out;
    // Without a view the list is empty, which the look-at treats as nothing to see.
    if (ctx.view == nullptr) return out;
    for (const TargetRecord& t : ctx.view->targets()) {
        HeroLookCandidate c;
        c.id = static_cast<int32_t>(t.word);
        c.x = t.position[0].to_host();
        c.y = t.position[1].to_host();
        c.z = t.position[2].to_host();
        // One word carries both values: 0x0214 gives range 20 and priority 2.
        c.range = static_cast<uint8_t>(t.pair & 0xFFu);
        c.priority = static_cast<uint8_t>(t.pair >> 8);
        c.height_offset = t.byte58;
        out.push_back(c);
    }
    return out;
}

void HeroPostureRoutines::hero_foot_ground_update(HeroRecord& hero, const HeroFrameArgs& args) {
    // The namespace is spelled out because the member of the same name hides the free function.
    qz::game::hero_foot_ground_update(hero, args.animation, args.rng());
}

void HeroPostureRoutines::hero_look_at_update(HeroRecord& hero, const HeroFrameArgs& args, uint8_t sequence,
                                              int32_t step) {
    const HeroTickContext& ctx = args.ctx();
    // Built every tick, not only on choosing frames, because a kept target is looked up again for
    // its current position. The span in services points into this vector, so it must outlive the
    // call.
    const std::vector<HeroLookCandidate> candidates = hero_look_candidates(ctx);
    HeroLookServices services;
    services.level = ctx.world != nullptr ? &ctx.world->level : nullptr;
    services.mobys = ctx.query;
    services.candidates = candidates;
    qz::game::hero_look_at_update(hero, services, sequence, step);
}

void HeroPostureRoutines::hero_lean_update(HeroRecord& hero, const HeroFrameArgs&) { qz::game::hero_lean_update(hero); }

}  // namespace qz::game
