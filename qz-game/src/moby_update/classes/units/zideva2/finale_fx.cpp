// The level-18 finale's effect unit: its scene timeline (see finale_fx.hpp).
#include "qz-game/src/moby_update/classes/units/zideva2/finale_fx.hpp"

#include <algorithm>

#include "qz-game/src/cameras/camera_host_vec.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;
using FinaleV3 = camhv::V3;

// Scene frame numbers and effect lifetimes pass through here, so a threshold and a frame compared
// for equality must both be in scaled frames.
int32_t finale_scaled(const GameState& game, int32_t frames) {
    return formats::ps2_scale_frames(game.frame_time_factor, frames);
}

Ps2Vec finale_word_point(const std::array<float, 4>& p) { return {f(p[0]), f(p[1]), f(p[2]), f(p[3])}; }

// The rotation is nine words, row after row, so r must be 0 to 2; row 2 starts at word 6.
FinaleV3 finale_row(const ServicesContext& ctx, size_t r) {
    return {h(ctx.camera_rotation[3 * r]), h(ctx.camera_rotation[3 * r + 1]), h(ctx.camera_rotation[3 * r + 2])};
}

// The context's camera position, an all-ones exponent read as the largest
// finite float of its sign.
FinaleV3 finale_camera(const ServicesContext& ctx) { return camhv::in(to_ieee_lanes(ctx.view_position)); }

void finale_seat_request(GameState& game, uint64_t argument) {
    const std::optional<uint16_t> record = unit_record_at(kVuduzaFinaleLevel, kVuduzaFinaleSeatAddress);
    // Without a record nothing is queued, though the glow list may already be filled.
    if (!record) return;
    deferred_push(game.deferred, deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kBillboards, argument));
}

// Scene 3's last frame: 32 sparkles on a ring ten units along the view,
// drifting outward.
void finale_sparkle_ring(ServicesContext& ctx) {
    const FinaleV3 c = finale_camera(ctx), r0 = finale_row(ctx, 0), r1 = finale_row(ctx, 1), r2 = finale_row(ctx, 2);
    // All 32 sparkles start at this one point; the ring opens only because their velocities fan
    // out around the view axis.
    const FinaleV3 centre = camhv::add(camhv::add(c, camhv::scale(r0, 10.0f)), camhv::scale(r2, 0.6f));
    const FinaleV3 axis = camhv::unit(r0);
    const FxShape shape{f(0.0f), f(1.0f), f(1.01f), f(20000.0f)};
    const Ps2Vec at = camhv::out(centre);
    const int32_t life = finale_scaled(ctx.game, 60);
    for (int32_t i = 0; i < 32; ++i) {
        // The step is a 32nd of a full turn, so i = 8 gives 1.5708, a quarter turn, and i = 31
        // stops one step short of the start.
        const float t = static_cast<float>(i) * 0.19634955f;
        // Only i = 0 falls under the limit and takes the row unrotated.
        const FinaleV3 d = t < 0.00001f ? r1 : camhv::rotate(r1, axis, t);
        // Normalising first gives the sparkles equal speed, which keeps the ring round.
        const Ps2Vec v = camhv::out(camhv::scale(camhv::unit(d), 0.0025f));
        const int32_t spin = creature_spread_draw(ctx.seed);
        creature_fx_emit(ctx, shape, at, spin, v, 0x7f7f7f7fu, life, false, 127);
    }
}

// Scene 5: smoke and flashes joining both hands of actor 2 to where they
// were the tick before, 12 steps each.
void finale_trail(ServicesContext& ctx, int32_t frame, const std::vector<SceneActor>& actors) {
    const GameState& g = ctx.game;
    // Outside the window the stored points are left alone, and actor 2 must exist before it is
    // indexed.
    if (frame < finale_scaled(g, 138) || frame > finale_scaled(g, 264) || actors.size() < 3) return;
    const std::array<std::array<float, 4>, 2> now{vuduza_finale_joint(actors[2], 0),
                                                  vuduza_finale_joint(actors[2], 2)};
    // The first frames, 138 to 140, only store the joints. Without them the first streak would
    // start from whatever trail_points held before.
    if (frame > finale_scaled(g, 140)) {
        // Copied before the last line of the function replaces the points with this tick's.
        const std::array<std::array<float, 4>, 2> before = ctx.game.finale_effects.trail_points;
        const FxShape smoke{f(0.0f), f(1.0f), f(0.9f), f(15000.0f)};
        const FxShape flash{f(0.0f), f(1.0f), f(0.97f), f(6000.0f)};
        const int32_t smoke_life = finale_scaled(g, 15), flash_life = finale_scaled(g, 4);
        for (int32_t m = 0; m < 12; ++m) {
            // Runs from 0 to 11/12, so the old point itself is left out; the tick before already
            // drew there at k = 0.
            const float k = static_cast<float>(m) / 12.0f;
            for (size_t i = 0; i < 2; ++i) {
                std::array<float, 4> p{};
                // Steps from the current point back to the old one: m = 3 gives k = 0.25, a
                // quarter of the way back.
                for (size_t l = 0; l < 4; ++l) p[l] = now[i][l] + (before[i][l] - now[i][l]) * k;
                const Ps2Vec at = finale_word_point(p);
                for (int n = 0; n < 2; ++n) {
                    const int32_t spin = creature_spread_draw(ctx.seed);
                    creature_fx_emit(ctx, smoke, at, spin, Ps2Vec{}, 0x7f204080u, smoke_life, false, 127);
                }
                // The flashes use fixed spins and take no draw from the seed, unlike the smoke. A
                // tick emits 48 puffs and 72 flashes.
                for (int32_t spin : {16, -16, 16})
                    creature_fx_emit(ctx, flash, at, spin, Ps2Vec{}, 0x7fffffffu, flash_life, true, 127);
            }
        }
    }
    // Stored on the recording frames as well as the drawing ones, so the next tick has a start for
    // its streak.
    ctx.game.finale_effects.trail_points = now;
}

constexpr ExplosionRecord kVuduzaFinaleActorBlast{0.0f, 0.0f, 8.0f, 4.0f, 9.0f, 1.0f, 30.0f, 50, 25, 25, 0, -1, 0};
constexpr ExplosionRecord kVuduzaFinalePointBlast{0.0f, 0.0f, 12.0f, 6.0f, 9.0f, 1.0f, 60.0f, 300, 200, 200, 0, -1, 0};

// Scene 4: the target search on frame 1, splashes on actors 3 to 7 over
// frames 500 to 860, four actors and a fixed point blown up.
void finale_scene_4(ServicesContext& ctx, uint64_t row, int32_t frame, const std::vector<SceneActor>& actors) {
    const GameState& g = ctx.game;
    auto s = [&](int32_t n) { return finale_scaled(g, n); };
    // Frame 1 is compared unscaled, so the search runs at the scene's first frame whatever the
    // time factor.
    if (frame == 1) vuduza_finale_find_target(ctx);
    if (s(500) <= frame && frame <= s(860)) {
        constexpr std::array<float, 5> kSizes{1200000.0f, 500000.0f, 800000.0f, 400000.0f, 200000.0f};
        // Actor i takes size i - 3, so actor 3 has 1200000 and actor 7 has 200000; a shorter cast
        // just ends the loop early.
        for (size_t i = 3; i <= 7 && i < actors.size(); ++i) {
            // Actor 3 pauses over frames 645 to 736 and resumes until 860.
            if (i == 3 && s(645) <= frame && frame <= s(736)) continue;
            float size = kSizes[i - 3];
            // Actor 5 drops from 800000 to 300000 over this stretch, then returns to its full
            // size.
            if (i == 5 && s(645) <= frame && frame <= s(730)) size = 300000.0f;
            const Ps2Vec p = finale_word_point(vuduza_finale_joint(actors[i], 0));
            // The second size is 0.4 of the first, so 500000 goes with 200000.
            creature_splash_fx(ctx, f(size), f(0.4f * size), p, p, Ps2Vec{});
        }
    }
    // Pairs of unscaled frame and actor index.
    constexpr std::array<std::pair<int32_t, size_t>, 4> kBlasts{{{706, 7}, {710, 4}, {720, 6}, {730, 5}}};
    for (const auto& [when, i] : kBlasts) {
        // Equality makes each blast a single event; a range here would explode the actor on
        // several ticks.
        if (frame != s(when) || i >= actors.size()) continue;
        const SceneActor& a = actors[i];
        explode_at(ctx, kVuduzaFinaleActorBlast, a.moby, finale_word_point(vuduza_finale_joint(a, 0)), 0);
    }
    if (frame == s(748))
        explode_at(ctx, kVuduzaFinalePointBlast, row, Ps2Vec{f(634.556f), f(454.163f), f(102.999f), f(0.0f)}, 0);
}

}  // namespace

std::array<float, 4> vuduza_finale_joint(const SceneActor& actor, uint32_t n) {
    return scene_joint_position(actor, n);
}

// Takes the first match in table order. When none is found, target_present and target_row keep
// their earlier values.
void vuduza_finale_find_target(ServicesContext& ctx) {
    for (uint64_t i = 0; i < ctx.table.size(); ++i) {
        const MobyRecord& m = ctx.table[i];
        if (m.class_id != kVuduzaFinaleTargetClass || m.state >= 128) continue;
        ctx.game.finale_effects.target_present = 1;
        ctx.game.finale_effects.target_row = i;
        return;
    }
}

void vuduza_finale_seat_glow(GameState& game, uint64_t frame, uint64_t own_row, const SceneActor& actor) {
    // At least 1, because the period divides the frame just below.
    const int32_t period = std::max(1, formats::ps2_scale_frames(game.frame_time_factor, 60));
    const uint64_t p = static_cast<uint64_t>(period);
    const float phase = static_cast<float>(frame % p) / static_cast<float>(p);
    // Turns the phase into a smooth weight between 0 and 1: it starts at 0.5, is near 0 a quarter
    // of the way through and near 1 at three quarters.
    const float e = host::sin_f32(phase * 6.18318f - 3.14159f) * 0.5f + 0.5f;
    const float rest = 1.0f - e;
    // Red and green blend equal ends and so stay at 128 and 64; only blue and alpha pulse. At e =
    // 0 they are 64 and 128, at e = 1 they are 0 and 32.
    const uint32_t r = saturating_cast<uint8_t>(e * 128.0f + rest * 128.0f);
    const uint32_t gr = saturating_cast<uint8_t>(e * 64.0f + rest * 64.0f);
    const uint32_t b = saturating_cast<uint8_t>(rest * 64.0f);
    const uint32_t a = saturating_cast<uint8_t>(e * 32.0f + rest * 128.0f);
    const uint32_t colour = r | gr << 8 | b << 16 | a << 24;
    for (uint32_t k : {1u, 2u}) {
        // If joint k has no list, its glow falls back to the actor's own position, lowered by
        // 0.125.
        const bool has_list = actor.joint_lists && k < actor.joint_lists->size() && !(*actor.joint_lists)[k].empty();
        std::array<float, 3> spot{actor.position[0], actor.position[1], actor.position[2] - 0.125f};
        if (has_list) {
            const Ps2Mat4 pose = joint_pose_matrix(actor, k);
            const std::array<float, 4> joint = vuduza_finale_joint(actor, k);
            // Moves the spot 0.125 back along the pose's third row, so the offset turns with the
            // joint instead of pointing straight down.
            spot = {joint[0] - 0.125f * h(pose[2].x), joint[1] - 0.125f * h(pose[2].y),
                  joint[2] - 0.125f * h(pose[2].z)};
        }
        game.finale_effects.glow_list.push_back(FxBillboard{0.25f, -0.15f, spot, colour});
    }
    // One request serves both billboards, since the hook returns the whole list.
    finale_seat_request(game, actor.moby ? *actor.moby : own_row);
}

// Returns a copy; the list itself stays until vuduza_finale_fx_frame clears it on a later tick.
std::vector<FxBillboard> vuduza_finale_seat_hook(const GameState& game) { return game.finale_effects.glow_list; }

void vuduza_finale_fx_frame(ServicesContext& ctx, uint64_t row, MorphRayNeighbours& beam) {
    MobyRecord& m = ctx.table[row];
    FinaleEffects& fx = ctx.game.finale_effects;
    // The first tick only sets up. State 1 is never left here, so these timings are written once.
    if (m.state == 0) {
        m.state = 1;
        m.activation_distance = 255;
        fx.timing = {355, 365, 60, 200, 190, 365};
        return;
    }
    if (m.state != 1) return;
    // Cleared before the scene test below, so the lists are empty on the first tick after a scene
    // ends instead of repeating its last glow.
    fx.batch_lists.clear();
    fx.glow_list.clear();
    if (ctx.game.flow_mode != 2 || !ctx.game.pending_scene) return;
    // A copy for the tick: the effects may not change the scene's list.
    const PendingScene scene = *ctx.game.pending_scene;
    const std::vector<SceneActor>& a = scene.actors;
    const int32_t frame = scene.frame;
    const int32_t s586 = finale_scaled(ctx.game, 586);
    switch (scene.scene) {
        case 0:
        case 2:
            if (a.size() > 2) vuduza_finale_seat_glow(ctx.game, ctx.frame, row, a[2]);
            break;
        case 1:
            if (a.size() > 3) vuduza_finale_seat_glow(ctx.game, ctx.frame, row, a[3]);
            // Frame 446 is in and 502 is out, and the beam also needs actor 4 in the cast.
            if (finale_scaled(ctx.game, 446) <= frame && frame < finale_scaled(ctx.game, 502) && a.size() > 4)
                vuduza_finale_morph_beam(ctx, row, a[4], beam);
            break;
        case 3:
            // The glow lasts up to frame 586, that one frame throws the ring, and later frames add
            // nothing.
            if (frame < s586) {
                if (a.size() > 2) vuduza_finale_seat_glow(ctx.game, ctx.frame, row, a[2]);
            } else if (frame == s586) {
                finale_sparkle_ring(ctx);
            }
            break;
        case 4:
            finale_scene_4(ctx, row, frame, a);
            vuduza_finale_stages(ctx, row, scene, true);
            break;
        case 5: finale_trail(ctx, frame, a); break;
        case 7:
            // Must precede the stages call, which runs on this same frame. The new timings replace
            // those from set-up and stay in place afterwards.
            if (frame == 1) {
                fx.timing = {80, 90, 10, 100, 70, 100};
                vuduza_finale_find_target(ctx);
            }
            vuduza_finale_stages(ctx, row, scene, false);
            break;
        default: break;
    }
}

// Runs the frame with a NoMorphBeamStep; a caller with its own neighbour step calls
// vuduza_finale_fx_frame directly.
void vuduza_finale_fx_update(ServicesContext& ctx, uint64_t row) {
    NoMorphBeamStep beam;
    vuduza_finale_fx_frame(ctx, row, beam);
}

}  // namespace qz::game
