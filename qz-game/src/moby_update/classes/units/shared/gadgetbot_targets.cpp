// The gadgetbot's shared routines (see gadgetbot_targets.hpp).
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_targets.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_pvars.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_reads.hpp"
#include "qz-game/src/moby_update/classes/units/shared/group_stamp.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/particles/colour_blend.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;
namespace pv = gadgetbot_pvar;

constexpr uint16_t kCandidateFlag = 0x1000;
constexpr uint8_t kTargetKind = 5;
constexpr uint32_t kRegionLevel = 6;  // the level that keeps the wake-up region
// The first reach applies until a bot has once been offered a target, the second from then on.
constexpr float kNearReach = 12.0f, kOfferedReach = 5.0f;
constexpr float kReachHeight = 1.0f;
constexpr float kSightLift = 0.25f;
// The first two weights multiply angles in radians, the third is a flat addition. One radian off
// the bot's own heading costs as much as 10 units of distance.
constexpr float kViewWeight = 3.0f, kHeadingWeight = 10.0f, kUnshadowedCost = 10.0f;
constexpr float kCrewStep = 0.5235988f;   // 30 degrees
constexpr float kCrewSpan = 1.7453293f;   // 100 degrees at most
// A full pulse takes 2 pi / 0.04945, about 127 ticks.
constexpr float kGlowPhaseStep = 0.049450997f;
constexpr uint32_t kSparks = 9;

using gadgetbot_reads::flat_distance;
using gadgetbot_reads::names_moby;
using gadgetbot_reads::pvar_i32;

// |a - b| folded into [0, pi].
float angle_apart(float a, float b) {
    // Holds for angles at most one turn apart. For 3.0 and -3.0 the plain difference is 6.0, and
    // the fold gives 0.283, the short way round.
    const float d = std::fabs(a - b);
    return d > host::kPi ? host::kTwoPi - d : d;
}

// A bot is free only in state 5, with a full block and no live target. A link to a removed moby
// counts as none, so a bot whose target is gone can be assigned again, while one with a living
// target keeps it.
bool is_free_bot(const MobyArray& t, uint64_t row) {
    const MobyRecord& m = t[row];
    if (m.class_id != kGadgetbotClass || m.state != 5 || m.scene_state == 2) return false;
    if (m.pvars.size() < pv::kBlock) return false;
    const uint32_t link = pvar_read_u32(t, row, pv::kTargetLink);
    if (!names_moby(t, link)) return true;
    const uint8_t state = t[link - 1].state;
    return moby_state::is_removed(state);
}

// A lower score is better. The link is already index + 1, the form stored in the bot's block.
struct Scored {
    uint32_t link = 0;
    float score = 0;
};

// The eight lowest scores of the bot among the targets, ascending (a new
// score after the equal ones).
std::vector<Scored> score_targets(ServicesContext& ctx, uint64_t bot, std::span<const uint64_t> targets) {
    MobyArray& t = ctx.table;
    const float reach = pvar_read_u16(t, bot, pv::kOffered) == 0 ? kNearReach : kOfferedReach;
    std::vector<Scored> kept;
    for (const uint64_t target : targets) {
        const Ps2Vec from = t[bot].position, to = t[target].position;
        const float distance = flat_distance(from, to);
        // The cheap distance and height tests come before the collision query, so only targets
        // within reach cost a sight line.
        if (distance > reach || std::fabs(h(to.z) - h(from.z)) > kReachHeight) continue;
        const Ps2Vec a{from.x, from.y, f(h(from.z) + kSightLift), from.w};
        const Ps2Vec b{to.x, to.y, f(h(to.z) + kSightLift), to.w};
        const CollisionResult hit = collision_segment_query(ctx, a, b, 2, 1, bot);
        // Level geometry or another moby in between blocks the sight line; hitting the target
        // itself, or nothing, counts as seeing it.
        if (hit.kind == kHitLevel || (hit.kind == kHitMoby && hit.moby_index != target)) continue;
        const float heading = host::angle_of(h(to.y) - h(from.y), h(to.x) - h(from.x));
        // A target 4 units away, straight ahead of the bot and 0.5 radians off the camera's yaw,
        // scores 3 * 0.5 + 0 + 4 = 5.5. If it is not drawn, the next line makes that 15.5.
        float score = kViewWeight * angle_apart(h(ctx.camera_yaw), heading) +
                      kHeadingWeight * angle_apart(h(t[bot].rotation.z), heading) + distance;
        if (t[target].always_active == 0) score += kUnshadowedCost;
        // Finds the first strictly greater score, which keeps the list ascending and puts equals
        // in order of arrival. If eight scores are already no worse, the target is dropped;
        // otherwise it goes in and a ninth entry falls off the end.
        const auto at = std::find_if(kept.begin(), kept.end(), [&](const Scored& s) { return s.score > score; });
        if (at - kept.begin() >= static_cast<std::ptrdiff_t>(kGadgetbotScoredMax)) continue;
        kept.insert(at, Scored{narrow<uint32_t>(target + 1), score});
        if (kept.size() > kGadgetbotScoredMax) kept.pop_back();
    }
    return kept;
}

struct Vote {
    uint64_t target = 0;
    int8_t tally = 0;
};

// The target's crew size: 1, or the signed 16-bit word its header names.
int32_t target_capacity(const MobyArray& t, uint64_t target) {
    const MobyRecord& m = t[target];
    if ((m.flags & 0x20) == 0 || m.pvars.size() < 4) return 1;
    const int32_t o = pvar_i32(t, target, 0);
    // The block's first word is the offset of the header, which needs 32 bytes inside the block:
    // an offset of 16 needs at least 48 and puts the capacity at byte 20. The negative test must
    // come first, since the cast would turn such an offset into a huge one.
    if (o < 0 || m.pvars.size() < static_cast<uint64_t>(o) + 32) return 1;
    // The word is signed, so a capacity of 0 or less is possible; the target then gets no seats.
    return wrapping_cast<int16_t>(pvar_read_u16(t, target, static_cast<uint64_t>(o) + 4));
}

// The bot's score for the target, none when it did not score it.
std::optional<float> score_for(const MobyArray& t, uint64_t bot, uint32_t link) {
    const uint16_t n = pvar_read_u16(t, bot, pv::kScoredCount);
    // The stored count is capped at eight, so a larger value cannot run the reads past the score
    // arrays.
    for (uint16_t k = 0; k < n && k < kGadgetbotScoredMax; ++k)
        if (pvar_read_u32(t, bot, pv::kScoredLinks + 4u * k) == link)
            return h(pvar_read_word(t, bot, pv::kScores + 4u * k));
    return std::nullopt;
}

Ps2Vec host_point(const RegionPoint& p) { return {f(p[0]), f(p[1]), f(p[2]), f(p[3])}; }
RegionPoint region_point(const Ps2Vec& v) { return {h(v.x), h(v.y), h(v.z), h(v.w)}; }

}  // namespace

std::vector<uint64_t> gadgetbot_candidate_list(const ServicesContext& ctx) {
    return moby_update_order(ctx.table, ctx.view_position, ctx.game.groups).flagged;
}

std::vector<uint64_t> gadgetbot_target_filter(const ServicesContext& ctx, std::span<const uint64_t> candidates) {
    std::vector<uint64_t> targets;
    for (const uint64_t c : candidates) {
        const MobyRecord& m = ctx.table[c];
        // Mobys with a zero template byte are skipped before the class lookup, and a class without
        // a spawn template is no target either. Only the low byte of the kind word is compared.
        if (m.template_byte == 0) continue;
        const std::optional<MobySpawnTemplate> record = ctx.classes.class_spawn_template(m.class_id);
        if (record && (record->kind_word & 0xffu) == kTargetKind) targets.push_back(c);
    }
    return targets;
}

// Works in passes over the same bots: each scores the targets, the scores become votes that rank
// the targets, the targets then fill their crews in that order, and the offers become the bots'
// targets. Each pass reads from the blocks what the one before wrote, so their order matters.
void gadgetbot_assign_targets(ServicesContext& ctx) {
    MobyArray& t = ctx.table;
    const std::vector<uint64_t> candidates = gadgetbot_candidate_list(ctx);
    std::vector<uint64_t> bots;
    for (const uint64_t c : candidates) {
        // Free bots past the cap are left untouched this time, and the candidate order decides who
        // gets in.
        if (bots.size() == kGadgetbotAssignMax) break;
        if (is_free_bot(t, c)) bots.push_back(c);
    }
    const std::vector<uint64_t> targets = gadgetbot_target_filter(ctx, candidates);

    for (const uint64_t bot : bots) {
        const std::vector<Scored> kept = score_targets(ctx, bot, targets);
        for (size_t k = 0; k < kept.size(); ++k) {
            pvar_write_u32(t, bot, pv::kScoredLinks + 4 * k, kept[k].link);
            pvar_write_f32(t, bot, pv::kScores + 4 * k, f(kept[k].score));
        }
        // Entries beyond this count are left over from earlier assignments, so readers must go by
        // the count.
        pvar_write_u16(t, bot, pv::kScoredCount, narrow<uint16_t>(kept.size()));
    }

    std::vector<Vote> votes;
    for (const uint64_t bot : bots) {
        const uint16_t n = pvar_read_u16(t, bot, pv::kScoredCount);
        // A bot's first choice gives 8 votes, its eighth gives 1. If one bot ranks A then B and
        // another ranks only B, A has 8 and B has 7 + 8 = 15, so B is served first. Once the vote
        // list is full, later choices add nothing, even to targets already listed.
        for (uint16_t k = 0; k < n && k < kGadgetbotScoredMax && votes.size() < kGadgetbotAssignMax; ++k) {
            const uint32_t link = pvar_read_u32(t, bot, pv::kScoredLinks + 4u * k);
            if (!names_moby(t, link)) continue;
            const auto weight = static_cast<int8_t>(kGadgetbotScoredMax - k);
            const auto it = std::find_if(votes.begin(), votes.end(), [&](const Vote& v) { return v.target == link - 1; });
            if (it == votes.end()) votes.push_back({link - 1, weight});
            else it->tally = wrapping_cast<int8_t>(it->tally + weight);
        }
    }

    // The offers must be cleared before the rounds, because a set offer is what marks a bot as
    // taken there.
    for (const uint64_t bot : bots) pvar_write_u32(t, bot, pv::kOfferedLink, 0);
    for (size_t round = 0; round < votes.size(); ++round) {
        // The search below replaces best only for a strictly higher tally, so equal targets are
        // served in the order they were first voted for.
        Vote* best = &votes[0];
        for (Vote& v : votes)
            if (v.tally > best->tally) best = &v;
        // The taken entry's tally: 255 in a signed byte.
        best->tally = -1;
        const uint64_t target = best->target;
        const uint32_t link = narrow<uint32_t>(target + 1);
        const int32_t capacity = target_capacity(t, target);
        std::vector<uint64_t> crew;
        // Each seat goes to the unoffered bot with the lowest score for this target, the earlier
        // bot on a tie. The crew stays short when no bot that scored the target is left.
        for (int32_t seat = 0; seat < capacity; ++seat) {
            std::optional<uint64_t> chosen;
            float lowest = 0;
            for (const uint64_t bot : bots) {
                if (names_moby(t, pvar_read_u32(t, bot, pv::kOfferedLink))) continue;
                const std::optional<float> s = score_for(t, bot, link);
                if (s && (!chosen || *s < lowest)) chosen = bot, lowest = *s;
            }
            if (!chosen) break;
            pvar_write_u32(t, *chosen, pv::kOfferedLink, link);
            crew.push_back(*chosen);
        }
        const float n = static_cast<float>(crew.size());
        // Spreads the crew evenly around angle 0. Three bots get -30, 0 and 30 degrees; five would
        // need 120, so the span is cut to 100 and they stand 25 apart from -50 to 50.
        const float span = std::min((n - 1.0f) * kCrewStep, kCrewSpan);
        // A crew of one would divide 0 by 0, so its step is set to 0 and its angle comes out as 0.
        // An empty crew skips the loop below.
        const float step = crew.size() == 1 ? 0.0f : span / (n - 1.0f);
        for (size_t j = 0; j < crew.size(); ++j)
            pvar_write_f32(t, crew[j], pv::kApproachAngle, f(wrap_angle(static_cast<float>(j) * step - span / 2.0f)));
    }

    for (const uint64_t bot : bots) {
        pvar_write_u32(t, bot, pv::kAssignFrame, static_cast<uint32_t>(ctx.frame));
        const uint32_t offered = pvar_read_u32(t, bot, pv::kOfferedLink);
        // Written even when the offer is 0, so a bot that got nothing also loses its link to a
        // removed target.
        pvar_write_u32(t, bot, pv::kTargetLink, offered);
        pvar_write_u16(t, bot, pv::kPending, 1);
        // This mark is set and not cleared here; it is what shortens the bot's reach in
        // score_targets from then on.
        if (offered != 0) pvar_write_u16(t, bot, pv::kOffered, 1);
    }
}

void gadgetbot_track_region(ServicesContext& ctx, uint64_t row) {
    if (ctx.game.current_level == kRegionLevel) return;
    MobyArray& t = ctx.table;
    // The slot is reset first, so each way out below without a match leaves the bot with no
    // region.
    pvar_write_u32(t, row, pv::kRegionSlot, 0xffffffffu);
    if (pvar_i32(t, row, pv::kRegionCount) < 2) return;
    const Ps2Vec hero = ctx.hero.position, bot = t[row].position;
    for (uint32_t n = 0; n < kGadgetbotRegionSlots; ++n) {
        const int32_t region = pvar_i32(t, row, pv::kRegionIds + 4u * n);
        if (region < 0) continue;
        const auto r = static_cast<uint64_t>(region);
        // Both the hero and the bot must stand in the region. The loop does not stop at a match,
        // so where regions overlap the highest slot wins.
        if (region_contains(ctx, r, h(hero.x), h(hero.y)) && region_contains(ctx, r, h(bot.x), h(bot.y)))
            pvar_write_u32(t, row, pv::kRegionSlot, n);
    }
}

// Returns the point to head for and may also move the bot itself. Without a valid slot or region
// the goal comes back unchanged and the bot stays where it is.
Ps2Vec gadgetbot_steer_point(ServicesContext& ctx, uint64_t row, const Ps2Vec& goal) {
    MobyArray& t = ctx.table;
    const int32_t slot = pvar_i32(t, row, pv::kRegionSlot);
    if (slot < 0 || slot >= static_cast<int32_t>(kGadgetbotRegionSlots)) return goal;
    const int32_t region = pvar_i32(t, row, pv::kRegionIds + 4u * static_cast<uint32_t>(slot));
    if (region < 0) return goal;
    const int32_t points = pvar_i32(t, row, pv::kRegionPoints + 4u * static_cast<uint32_t>(slot));
    const std::array<uint64_t, 1> obstacles{static_cast<uint64_t>(region)};
    // A negative point list is none: no waypoint is found and the goal holds.
    const uint64_t waypoints = points < 0 ? ~uint64_t{0} : static_cast<uint64_t>(points);
    // The move is clipped from the position the bot has now; the correction further down changes
    // that position, so it has to come after.
    const std::optional<RegionPoint> clipped =
        region_clip_move(ctx, 0.1f, obstacles, waypoints, region_point(t[row].position), region_point(goal));
    const Ps2Vec result = clipped ? host_point(*clipped) : goal;
    RegionPoint p = region_point(t[row].position);
    const RegionPush push = region_nearest_edge_point(ctx, 0.17f, obstacles[0], p);
    if (push.pushed) p = push.point;
    // The corrected position is stored only if it lies inside the region, so the push cannot carry
    // the bot out of it.
    if (region_contains(ctx, obstacles[0], p[0], p[1])) t[row].position = host_point(p);
    return result;
}

// Throws nine sparks around the point and returns where the last one started. The velocity is
// carried from spark to spark: each rescales what the one before left, so the sparks are not
// independent of each other.
Ps2Vec gadgetbot_spark_burst(ServicesContext& ctx, const Ps2Vec& point, const Ps2Vec& velocity) {
    std::array<float, 3> v{h(velocity.x), h(velocity.y), h(velocity.z)};
    Ps2Vec last = point;
    for (uint32_t spark = 0; spark < kSparks; ++spark) {
        const float g = rand_float_host(ctx.seed, 0.1f, 1.0f);
        const uint32_t s1 = rand_step(ctx.seed), s2 = rand_step(s1), s3 = rand_step(s2);
        // The angle draw advances its argument, so it works on a copy: s3 is still needed for the
        // third colour channel, and the seed moves on to the advanced copy.
        uint32_t jump = s3;
        const float a = h(ps2_rand_angle(jump));
        ctx.seed = jump;
        // Each channel is 64 plus 0 to 191, so it stays between 64 and 255 and no spark comes out
        // dark.
        const uint32_t colour = (rand_field15(s1) % 192 + 64) | (rand_field15(s2) % 192 + 64) << 8 |
                                (rand_field15(s3) % 192 + 64) << 16 | 0x7fu << 24;
        const float spread_x = rand_float_host(ctx.seed, 0.0f, 0.25f);
        const float b = h(ps2_rand_angle(ctx.seed));
        const float spread_y = rand_float_host(ctx.seed, 0.0f, 0.25f);
        const float rise = rand_float_host(ctx.seed, 0.0f, 0.5f);
        const float speed = rand_float_host(ctx.seed, 0.0f, 0.016666668f);
        // x and y use different angles, so the sparks fill a box of 0.25 to each side rather than
        // a circle.
        last = {f(h(point.x) + host::cos_f32(a) * spread_x), f(h(point.y) + host::sin_f32(b) * spread_y),
                f(h(point.z) + rise), point.w};
        const float length = host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // A zero velocity has no direction to scale and stays as it is.
        if (length != 0.0f) {
            const float k = speed / length;
            v = {v[0] * k, v[1] * k, v[2] * k};
        }
        // The rise replaces z after the scaling, so it does not depend on the drawn speed. It does
        // count in the next spark's length and so takes a share of that spark's speed.
        v[2] = rand_float_host(ctx.seed, 0.041666668f, 0.083333336f);
        // 15 plus 0 to 15 gives a life of 15 to 30 frames before the scaling.
        const int32_t life = formats::ps2_scale_frames(
            ctx.game.frame_time_factor, 15 + static_cast<int32_t>((rand_next(ctx.seed) >> 16) & 0xfu));
        const uint32_t sign = rand_bit16(rand_next(ctx.seed)) ? 255 : 1;
        spawn_particle_type53(ctx, f(g * 0.07f), f(g * 0.7f), f(0.0041666673f), last, formats::ps2_int_to_float(life),
                              colour, 0, sign, {f(v[0]), f(v[1]), f(v[2])});
    }
    return last;
}

// Every colour has 0x32 in its top byte, the same value gadgetbot_glow_update puts back after
// pulsing the other three.
uint32_t gadgetbot_glow_colour(uint8_t state) {
    switch (state) {
        case 3:
        case 6: return 0x3228aa28u;
        case 5:
        case 9: return 0x322828aau;
        case 7: return 0x32aa2828u;
        default: return 0x3228aaaau;
    }
}

void gadgetbot_glow_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].group == 255) return;
    const uint32_t base = gadgetbot_glow_colour(t[row].state);
    const float phase = wrap_angle(h(pvar_read_word(t, row, pv::kGlowPhase)) + kGlowPhaseStep);
    pvar_write_f32(t, row, pv::kGlowPhase, f(phase));
    // k swings between 0.5 and 1.5, so a 0xaa channel runs from 85 to 255 and a 0x28 channel from
    // 20 to 60. The saturating cast below keeps a rounding excess from wrapping.
    const float k = host::sin_f32(phase) * 0.5f + 1.0f;
    uint32_t pulsed = 0x32u << 24;
    for (uint32_t channel = 0; channel < 3; ++channel) {
        const float c = static_cast<float>(base >> (8 * channel) & 0xffu) * k;
        pulsed |= static_cast<uint32_t>(saturating_cast<uint8_t>(c)) << (8 * channel);
    }
    // Only a tenth of the way per tick, so a change of state blends into the new colour.
    t[row].colour_override = rgba_lerp_ps2(f(0.1f), t[row].colour_override, pulsed);
    const std::array<uint32_t, 3> joints{1, 2, 3};
    const std::vector<HostVec4> points = moby_joints_world(ctx, row, joints);
    // These are the points gadgetbot_glow_items reads back for its three sprites.
    for (size_t j = 0; j < points.size(); ++j) {
        const HostVec4& p = points[j];
        pvar_write_vec4(t, row, pv::kGlowPoints + 16 * j, {f(p[0]), f(p[1]), f(p[2]), f(p[3])});
    }
    // Stored after the blend, so the sprites take the same colour as the body.
    pvar_write_u32(t, row, pv::kGlowColour, t[row].colour_override);

    const auto stamp = static_cast<uint32_t>(ctx.frame);
    if (stamp == 0) return;
    // One request serves the whole group, because gadgetbot_glow_items walks all its members. The
    // points and colour are stored before this return, so bots that ask for nothing still supply
    // fresh data.
    if (group_stamped_this_tick(ctx.game, pvar_i32(t, row, pv::kGroupStamp), stamp)) return;
    const std::optional<uint16_t> record = unit_record_at(kRegionLevel, kGadgetbotGlowAddress);
    if (record) deferred_push(ctx.game.deferred, {deferred_kind::kBillboards, 0, *record, 0, row});
}

void angle_step_toward(float target, float step, float& angle) {
    // Wrapping the difference picks the shorter way round: from -3.0 to 3.0 it is -0.283, not 6.0,
    // so a step of 0.1 gives -3.1. Within one step the angle lands on the target without
    // overshooting. step must not be negative, since the clamp needs its lower bound first.
    const float d = host::one_turn_wrap(target - angle);
    angle = host::one_turn_wrap(angle + std::clamp(d, -step, step));
}

}  // namespace qz::game
