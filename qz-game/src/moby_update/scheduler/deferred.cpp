/*
 * Queues calls that class code asks for and carries them out at the start of the following moby
 * run. The push functions and the three callback makers fill the block in the game state; the
 * drain swaps that block for a fresh one before it runs anything, then picks an effect by the
 * call's kind. Kinds 9, 18 and 19, which are queued here, have no case in the drain and pass
 * through it without effect. Several effects draw from the shared random seed, so the order of the
 * calls also decides the numbers they get.
 */
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"

#include <utility>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/unit_registry.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

bool deferred_push(DeferredBlock& block, const DeferredCall& call) {
    if (block.calls.size() >= kDeferredQueueLimit) return false;
    block.calls.push_back(call);
    return true;
}

bool deferred_push_second(DeferredBlock& block, const DeferredCall& call) {
    if (block.second.size() >= kDeferredQueueLimit) return false;
    block.second.push_back(call);
    return true;
}

void push_deferred_raw(DeferredBlock& block, uint32_t code, uint64_t argument, const MobyTransform& transform) {
    // The call goes in first, so a refused call leaves no transform behind. As an example of the
    // packing, code 0x00050103 gives kind 3, byte 1 and value 5.
    if (!deferred_push(block, deferred_call_of(code, argument))) return;
    block.transforms[argument] = transform;
}

std::optional<uint16_t> unit_record_at(uint32_t level, uint32_t address) {
    const auto rows = unit_registry();
    // The first matching row wins. The index is narrowed to 16 bits because a call's value field
    // carries it.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].level == level && rows[i].address == address) return narrow<uint16_t>(i);
    return std::nullopt;
}

void push_deferred_unit_call(ServicesContext& ctx, uint64_t argument) {
    std::array<int16_t, 10>& counters = ctx.game.beast_effects.brightness;
    if (counters[0] <= 0) return;
    // A first counter of 100 becomes 60, then falls by 4 a call and reaches 0 on the sixteenth
    // call, after which the test above stops the effect. The other counters are not tested and may
    // drop below 0.
    for (int16_t& c : counters) c = strict_sub(std::min<int16_t>(c, 64), 4);
    // The counters have already stepped by now, so the fade goes on even when the record is not
    // found.
    const std::optional<uint16_t> tongue = unit_record_at(7, 0x317910);
    if (!tongue) return;
    deferred_push(ctx.game.deferred, {deferred_kind::kBatches, 0, *tongue, 0, argument});
}

DeferredMobyCall queue_moby_call(const uint64_t& moby) {
    // Holds a reference, so the slot is the one stored at the time of the call, not when the
    // callback was made. The variable must outlive the callback.
    return [&moby](ServicesContext& ctx) {
        deferred_push(ctx.game.deferred, deferred_call_of(deferred_kind::kMobyCall, moby));
    };
}

DeferredValueCall queue_value_call(uint64_t argument, uint32_t word, const std::array<uint32_t, 9>& record) {
    // Copies of the arguments are captured, so the callback does not depend on the caller's
    // variables.
    return [argument, word, record](ServicesContext& ctx) {
        DeferredBlock& block = ctx.game.deferred;
        deferred_push(block, deferred_call_of(deferred_kind::kValueCall, argument));
        block.pending = 1;
        // A later value call before the next drain overwrites the record and the word, even though
        // both calls may be queued.
        block.pending_record = record;
        block.pending_word = word;
        return DeferredValueResult{word, record.back()};
    };
}

DeferredJointCall queue_joint_call(std::optional<std::array<float, 4>>& out, uint64_t moby, uint32_t joint) {
    // The position is written through a reference, so the caller's optional must still exist when
    // the callback runs.
    return [&out, moby, joint](ServicesContext& ctx) {
        out = moby_joint_world(ctx, moby, joint);
        deferred_push(ctx.game.deferred, deferred_call_of(deferred_kind::kMobyCall, moby));
    };
}

namespace {

using HostVec3 = std::array<float, 3>;

HostVec3 sub(const HostVec3& a, const HostVec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

HostVec3 cross(const HostVec3& a, const HostVec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The vector scaled to length 1, or zero when its length is zero.
HostVec3 normalised(const HostVec3& v) {
    const float length = host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Parallel vectors have a zero cross product, so this zero result is also how streak_build
    // notices that its first choice of axis fails.
    if (length == 0.0f) return {0.0f, 0.0f, 0.0f};
    return {v[0] / length, v[1] / length, v[2] / length};
}

}  // namespace

void weapon_attach_align(ServicesContext& ctx, uint64_t slot) {
    if (pvar_read_u32(ctx.table, slot, 8) == 0) return;
    // The attachment test stands first because the class test reads through held_item.
    if (!hero_held_model_attached(ctx.hero) || ctx.hero.held_item->held_item_class != 608) return;
    MobyRunNeighbours& neighbours = *moby_routines(ctx).neighbours;
    // A nonzero word at offset 4 selects joints 0 and 1, zero selects joints 2 and 3.
    const bool near_pair = pvar_read_u32(ctx.table, slot, 4) != 0;
    const auto first = neighbours.hero_weapon_joint(ctx.hero, ctx.item_model, near_pair ? 0 : 2);
    const auto second = neighbours.hero_weapon_joint(ctx.hero, ctx.item_model, near_pair ? 1 : 3);
    if (!first || !second) return;
    const HostVec3 f = normalised(sub(*first, *second));
    const HostVec3 x = normalised(cross(f, {0.0f, 1.0f, 0.0f}));
    // Needs no scaling, since x and f are already unit vectors at right angles.
    const HostVec3 y = cross(x, f);
    MobyRecord& m = ctx.table[slot];
    const HostVec3* rows[3] = {&x, &y, &f};
    // The rows x, y and f fill entries 0 to 11 with a zero closing each row; the z part of f, for
    // example, lands in entry 10.
    for (size_t r = 0; r < 3; ++r) {
        for (size_t c = 0; c < 3; ++c) m.matrix[4 * r + c] = host_words::f((*rows[r])[c]);
        m.matrix[4 * r + 3] = ps2::kZero;
    }
    m.position = {host_words::f((*second)[0]), host_words::f((*second)[1]), host_words::f((*second)[2]), ps2::kOne};
    const Ps2Float tenth = Ps2Float::from_host(0.1f);
    // Four separate draws with the bounds 0 and 0.1, each advancing the seed.
    for (uint64_t offset : {64, 68, 72, 76})
        pvar_write_f32(ctx.table, slot, offset, ps2_rand_float(ctx.seed, ps2::kZero, tenth));
}

void screen_static_build(ServicesContext& ctx, uint64_t slot) {
    const int32_t countdown = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, slot, 320));
    const float frames = static_cast<float>(formats::ps2_scale_frames(ctx.game.frame_time_factor, 90));
    // The opacity falls in step with the countdown. With 36 frames left of 90 it is 36 * 127.5 /
    // 90 = 51, which makes the colour 0x33ff7f7f.
    const int32_t alpha = saturating_cast<int32_t>(static_cast<float>(countdown) * 127.5f / frames);
    const uint32_t colour = 0x00ff7f7fu | (wrapping_cast<uint32_t>(alpha) & 0xffu) << 24;
    std::vector<StaticQuad> quads;
    quads.reserve(17 * 14);
    // The tiles lie 32 apart, from -16 to 496 across and from -16 to 400 down, 238 in all. Each
    // takes two random draws, u before v, so changing the loops shifts the random sequence for
    // whatever runs later.
    for (int32_t i = 0; i < 17; ++i) {
        for (int32_t j = 0; j < 14; ++j) {
            StaticQuad q;
            q.x = 32 * i - 16;
            q.y = 32 * j - 16;
            q.u = (rand_next(ctx.seed) >> 16) & 31;
            q.v = (rand_next(ctx.seed) >> 16) & 31;
            q.colour = colour;
            quads.push_back(q);
        }
    }
    ctx.game.static_quads = std::move(quads);
    ctx.game.static_shown = 1;
    ctx.game.static_frame = ctx.frame;
}

void streak_build(ServicesContext& ctx) {
    GameState& g = ctx.game;
    // A full cycle takes 60 calls, whatever the frame time factor is.
    float phase = g.streak_phase.to_host() + 1.0f / 60.0f;
    if (phase > 1.0f) phase -= 1.0f;
    g.streak_phase = host_words::f(phase);
    // The highest phase reached so far. During the first cycle it holds back the quads further
    // along, so the streak grows out of its origin instead of appearing whole.
    const float max_phase = std::max(g.streak_max_phase.to_host(), phase);
    g.streak_max_phase = host_words::f(max_phase);
    g.streak_quads.clear();

    const HostVec3 dir = normalised({g.streak_direction[0].to_host(), g.streak_direction[1].to_host(),
                                     g.streak_direction[2].to_host()});
    // Two side axes across the direction: against the world's up axis, or
    // its y axis when the direction is vertical.
    HostVec3 l = normalised(cross(dir, {0.0f, 0.0f, 1.0f}));
    if (l[0] == 0.0f && l[1] == 0.0f && l[2] == 0.0f) l = normalised(cross(dir, {0.0f, 1.0f, 0.0f}));
    const HostVec3 w = normalised(cross(dir, l));
    const HostVec3 origin{g.streak_origin[0].to_host(), g.streak_origin[1].to_host(), g.streak_origin[2].to_host()};

    float stepped = phase;
    // Up to ten quads, 0.1 apart, going back from the phase and wrapping below 0. A phase of 0.25
    // gives 0.25, 0.15, 0.05, then 0.95 and so on; while the highest phase is still 0.25, the
    // wrapped ones are skipped.
    for (int k = 0; k < 10 && stepped > phase - 1.0f; ++k, stepped -= 0.1f) {
        const float t = stepped < 0.0f ? stepped + 1.0f : stepped;
        if (!(max_phase >= t)) continue;
        const HostVec3 centre{origin[0] - t * dir[0], origin[1] - t * dir[1], origin[2] - t * dir[2]};
        // Half the side length, growing from 0.23 at the origin to 0.73 at the far end, while the
        // alpha below falls from 255 to 0.
        const float a = 0.23f + t / 2.0f;
        Quad q;
        const float signs[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (size_t c = 0; c < 4; ++c) {
            const float sl = signs[c][0] * a, sw = signs[c][1] * a;
            q.corners[c] = {host_words::f(centre[0] + sl * l[0] + sw * w[0]),
                            host_words::f(centre[1] + sl * l[1] + sw * w[1]),
                            host_words::f(centre[2] + sl * l[2] + sw * w[2]), ps2::kZero};
        }
        const int32_t alpha = saturating_cast<int32_t>((1.0f - t) * 255.0f);
        q.colour = (g.streak_colour & 0xffffffu) | (wrapping_cast<uint32_t>(alpha) & 0xffu) << 24;
        g.streak_quads.push_back(q);
    }
}

void deferred_calls_drain(ServicesContext& ctx) {
    // Swapping first keeps the loops below safe from pushes made by the calls they run, which
    // would otherwise grow a vector during its iteration.
    DeferredBlock old = std::exchange(ctx.game.deferred, deferred_block_new());
    // The HUD quads are those of one frame's drawings (the lock's, below): the
    // last run's stay for the HUD until this run starts the next frame's.
    ctx.game.hud_quads.clear();
    const MobyRoutines& routines = moby_routines(ctx);
    for (const std::vector<DeferredCall>* queue : {&old.third, &old.calls, &old.second}) {
        for (const DeferredCall& call : *queue) {
            const uint64_t slot = call.argument;
            // An argument of -1 is the largest unsigned value and fails the size test. The state
            // is read when the call's turn comes, so a moby made dormant by an earlier call is
            // skipped.
            if (slot >= ctx.table.size() || ctx.table.records[slot].state >= moby_state::kDormant) continue;
            switch (call.kind) {
                case deferred_kind::kFireField: routines.neighbours->fire_field_deferred(ctx, slot); break;
                case deferred_kind::kWeaponAlign: weapon_attach_align(ctx, slot); break;
                case deferred_kind::kCoin:
                    // Two random bits are tested together, so the result is 0 for one of their
                    // four patterns and 1 for the other three.
                    ctx.game.deferred_coin = (rand_next(ctx.seed) & 0x30000u) != 0 ? 1 : 0;
                    break;
                case deferred_kind::kScreenStatic: screen_static_build(ctx, slot); break;
                case deferred_kind::kFrameHook: unit_frame_hooks(ctx, call.value, slot); break;
                case deferred_kind::kShip: routines.neighbours->ship_deferred(ctx, slot); break;
                // The streak takes no slot, yet its call still had to name a live moby to get this
                // far.
                case deferred_kind::kStreak: streak_build(ctx); break;
                case deferred_kind::kTrespasserLock: routines.neighbours->trespasser_lock_deferred(ctx, slot); break;
                default: break;
            }
        }
    }
}

}  // namespace qz::game
