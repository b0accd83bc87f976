// The gadgetbot's state machine (see gadgetbot.hpp).
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/core/trace_switches.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_companions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_pvars.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_reads.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_targets.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/creature/wander.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/shot_spawners.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {
// The machine's own names, apart from those of the other bot sources.
namespace bot_machine {

using host_words::f;
using host_words::h;
namespace pv = gadgetbot_pvar;
namespace st = gadgetbot_state;

constexpr uint16_t kDockClassA = 351, kDockClassB = 945, kDockClassC = 1301;
constexpr uint16_t kPadClassA = 1024, kPadClassB = 1302;
constexpr uint16_t kGateClass = 1015;
constexpr float kCommandReach = 16.0f, kCommandHeight = 1.5f;
// The gap between stopping at 0.8 and resuming at 1.8 keeps a bot beside the hero from switching
// between walking and standing on small movements.
constexpr float kFollowStop = 0.8f, kFollowHeight = 1.75f, kResume = 1.8f;
constexpr float kLargeScale = 2.3f, kScaleStep = 0.1f;
// Both are per tick: 7/3600 is added to the falling speed until it reaches 8/60, which takes about
// 69 ticks from rest.
constexpr float kGravity = 0.0019444447f, kFallMax = 0.13333334f;
constexpr float kBoxLow = 2.0f, kBoxHigh = 1021.0f, kHomeDrop = 5.0f;
// Eight and twenty degrees, the bounds of the random sidewise angle a bot adds to its heading in
// follow and work.
constexpr float kAngleJitterLow = 0.13962634f, kAngleJitterHigh = 0.34906584f;
constexpr float kDockStep = 1.0471976f;  // 60 degrees
constexpr uint32_t kHitBits = 0x330001u;
constexpr float kWholeHit = 5627.925f;

struct V3 {
    float x = 0, y = 0, z = 0;
};

V3 pos3(const MobyRecord& m) { return {h(m.position.x), h(m.position.y), h(m.position.z)}; }
void put3(MobyRecord& m, const V3& p) { m.position = {f(p.x), f(p.y), f(p.z), m.position.w}; }
// Height is left out, so callers that care about it test it separately. The using declaration
// below adds the overload for console vectors, and both are called by the same name.
float flat_distance(const V3& a, const V3& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    return host::sqrt_f32(dx * dx + dy * dy);
}
using gadgetbot_reads::flat_distance;
using gadgetbot_reads::names_moby;
using gadgetbot_reads::pvar_i32;
float f32_of(const MobyArray& t, uint64_t row, uint64_t offset) { return h(pvar_read_word(t, row, offset)); }
void put_f(MobyArray& t, uint64_t row, uint64_t offset, float v) { pvar_write_f32(t, row, offset, f(v)); }
int32_t scaled(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// The moby's scene_state holds the step within follow, work and go-to. The three states share the
// byte, so whoever enters one of them from another has to set it to 0 or the new state starts in
// the middle.
uint8_t sub_state(const MobyArray& t, uint64_t row) { return t[row].scene_state; }
void set_sub(MobyArray& t, uint64_t row, uint8_t s) { t[row].scene_state = s; }

// Speed and limits come from the private block that setup fills, not from arguments; settle relies
// on this when it sets the speed word to 0 and walks on the spot. The movement made is dropped, as
// callers read the new position and the returned bits instead.
uint32_t walk_toward(ServicesContext& ctx, uint64_t row, const Ps2Vec& goal) {
    std::array<float, 4> made{};
    return creature_walk_step(ctx, row, pv::kWalk, 1.0f, {h(goal.x), h(goal.y), h(goal.z), h(goal.w)}, made);
}
void fast_turn(ServicesContext& ctx, uint64_t row, float angle) {
    // The fast and the slow turn keep their rate in the same word, so a change from one to the
    // other goes on from the turning speed already reached.
    moby_turn_damped(ctx, row, angle, 0.07f, 0.3f, 0.08726647f, pv::kTurnRate);
}
void slow_turn_to_hero(ServicesContext& ctx, uint64_t row) {
    const Ps2Vec p = ctx.table[row].position, hero = ctx.hero.position;
    const float a = host::angle_of(h(hero.y) - h(p.y), h(hero.x) - h(p.x));
    moby_turn_damped(ctx, row, a, 0.05f, 0.3f, 0.058177646f, pv::kTurnRate);
}
void play_if_new(ServicesContext& ctx, uint64_t row, uint8_t sequence, int32_t start = 0) {
    moby_play_anim_if_new(ctx, row, sequence, start, scaled(ctx, 7));
}

// A segment query that excludes the bot.
CollisionResult segment(ServicesContext& ctx, uint64_t row, const V3& a, const V3& b, uint32_t flags) {
    // Both ends take the bot's own fourth lane, since V3 carries just three.
    const Ps2Float w = ctx.table[row].position.w;
    return collision_segment_query(ctx, {f(a.x), f(a.y), f(a.z), w}, {f(b.x), f(b.y), f(b.z), w}, flags, 1, row);
}
bool hits_class(const ServicesContext& ctx, const CollisionResult& r, uint16_t lo, uint16_t hi) {
    // The row is looked at only after the kind says a moby was hit and the bound holds. The class
    // range includes both ends; a single class is asked for by passing it twice.
    if (r.kind != kHitMoby || r.moby_index >= ctx.table.size()) return false;
    const uint16_t c = ctx.table[r.moby_index].class_id;
    return c >= lo && c <= hi;
}

// The ground below the bot: the hit height, 0 without a hit.
float ground_below(ServicesContext& ctx, uint64_t row, float lift, CollisionResult* hit = nullptr) {
    // The line starts `lift` above the bot, so ground slightly above its feet is found too: at
    // height 10 with lift 0.5 it runs from 10.5 down to 0.01. A returned 0 may mean no hit; a
    // caller that must tell passes `hit` and reads its kind.
    const V3 p = pos3(ctx.table[row]);
    const CollisionResult r = segment(ctx, row, {p.x, p.y, p.z + lift}, {p.x, p.y, 0.01f}, 2);
    if (hit != nullptr) *hit = r;
    return r.kind == kHitNone ? 0.0f : h(r.point.z);
}
void ground_snap(ServicesContext& ctx, uint64_t row) {
    V3 p = pos3(ctx.table[row]);
    // Without ground below, the height becomes 0.
    p.z = ground_below(ctx, row, 0.5f);
    put3(ctx.table[row], p);
}

// The moby of a link, none when the link names no moby of the table.
std::optional<uint64_t> linked(const MobyArray& t, uint64_t row, uint64_t offset) {
    // Links are stored as row + 1, so a cleared word means no link. Going through this function
    // keeps a stale or cleared link from being used as a row.
    const uint32_t link = pvar_read_u32(t, row, offset);
    if (!names_moby(t, link)) return std::nullopt;
    return uint64_t{link - 1};
}

// The candidates of the bot: its group's live members, or the update
// order's candidate list. A group outside the table's 128 is none.
std::vector<uint64_t> bot_candidates(ServicesContext& ctx, uint64_t row) {
    const int32_t g = pvar_i32(ctx.table, row, pv::kCandidateGroup);
    if (g == -1) return gadgetbot_candidate_list(ctx);
    if (g < 0 || g > 127) return {};
    return group_members_filtered(ctx, g, group_filter::kAlive);
}

bool is_dock(uint16_t c) { return c == kDockClassA || c == kDockClassB || c == kDockClassC; }
bool is_pad(uint16_t c) { return c == kPadClassA || c == kPadClassB; }
// Docks 351 and 1301 are met at their centre, the others one unit in front.
V3 reference_point(const MobyRecord& m) {
    V3 p = pos3(m);
    if (m.class_id == kDockClassA || m.class_id == kDockClassC) return p;
    return {p.x + h(m.matrix[0]), p.y + h(m.matrix[1]), p.z + h(m.matrix[2])};
}

// The region slot whose region sees the bot, the last such slot; marking the
// regions' points first when asked.
void derive_region_slot(ServicesContext& ctx, uint64_t row, bool mark) {
    // When no region sees the bot the slot word keeps its former value, which after setup is
    // 0xffffffff. Later slots overwrite earlier ones: if slots 0 and 2 both see the bot, 2
    // remains. The opening of the bubble asks for marking; a docked bot, whose points were marked
    // then, does not.
    MobyArray& t = ctx.table;
    for (uint32_t n = 0; n < kGadgetbotRegionSlots; ++n) {
        const int32_t region = pvar_i32(t, row, pv::kRegionIds + 4u * n);
        if (region < 0) continue;
        const int32_t points = pvar_i32(t, row, pv::kRegionPoints + 4u * n);
        // A negative points word becomes the all-ones index, passed on in place of a path.
        const uint64_t waypoints = points < 0 ? ~uint64_t{0} : static_cast<uint64_t>(points);
        const std::array<uint64_t, 1> obstacles{static_cast<uint64_t>(region)};
        if (mark) region_mark_points(ctx, obstacles, waypoints);
        const Ps2Vec p = t[row].position;
        if (region_visible_points(ctx, 0.0f, obstacles, waypoints, {h(p.x), h(p.y), h(p.z), h(p.w)}) != 0)
            pvar_write_u32(t, row, pv::kRegionSlot, n);
    }
}

// ---- Damage, commands and size ------------------------------------------------

void damage_intake(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const MobyRecord& m = t[row];
    // A bot that is striking (sequence 2, current or being blended to) or already knocked takes no
    // new hit. This must come before the entry is read, since everything after it restarts the
    // jump.
    if (m.anim.current_sequence == 2 || m.anim.target_sequence == 2 || m.state == st::kKnocked) return;
    const std::optional<uint8_t> entry = damage_current_entry(t, ctx.game.damage_table, row);
    if (!entry) return;
    const DamageRecord r = at(ctx.game.damage_table.records, *entry);
    if ((wrapping_cast<uint32_t>(r.hit_kind) & kHitBits) == 0 || r.source_kind == 2) return;
    // An odd source_kind has a moby row in `source`; hits from the bot's own class and from the
    // hero are dropped, so bots working side by side do not knock each other down. Other kinds
    // count only while there is a hero.
    if ((r.source_kind & 1) != 0) {
        if (r.source < t.size() && t[r.source].class_id == m.class_id) return;
        if (ctx.hero_found && r.source == ctx.hero_slot) return;
    } else if (!ctx.hero_found) {
        return;
    }
    const float n = static_cast<float>(scaled(ctx, 80));
    pvar_write_u8(t, row, pv::kKnock + 0x3d, 0);
    pvar_write_u32(t, row, pv::kKnock + 0x24, 9);
    // Dividing by the square of the frame count fits the rate to the length of the flight: 80
    // frames give 0.000625, 40 would give 0.0025.
    put_f(t, row, pv::kKnock + 0x10, 4.0f / (n * n));
    pvar_jump_velocity(ctx, row, 2.0f, 0.5f, pv::kKnock);
    const float dx = h(r.direction.x), dy = h(r.direction.y);
    const float heading = host::angle_of(dy, dx);
    // With the marker in the fourth lane the direction's length is a strength as well. A direction
    // of (3, 4, 2) multiplies the word at 0x18 by 5 and the one at 0x1c by 2. The scaling has to
    // stand between pvar_jump_velocity and creature_jump_start, so that the start sees the scaled
    // words.
    if (r.direction.w.bits == f(kWholeHit).bits) {
        put_f(t, row, pv::kKnock + 0x18, f32_of(t, row, pv::kKnock + 0x18) * host::sqrt_f32(dx * dx + dy * dy));
        put_f(t, row, pv::kKnock + 0x1c, f32_of(t, row, pv::kKnock + 0x1c) * h(r.direction.z));
    }
    creature_jump_start(ctx, row, pv::kKnock, heading, 4, 5, 2);
    put_f(t, row, pv::kKnock + 0x50, 10.0f);
    put_f(t, row, pv::kKnock + 0x54, 20.0f);
    put_f(t, row, pv::kKnock + 0x4c, 0.033333335f);
    push_moby_event(ctx, 2, 0, row);
    t[row].state = st::kKnocked;
}

void apply_command(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    // The command stays in the shared game state and is applied on each tick the bot is in reach.
    // Commands 1 and 3 therefore reset the step only on a real change of state; otherwise a
    // standing command would restart follow or work every tick. Command 4 resets the step each
    // time, so the goal is searched for again, and command 2 leaves the step alone.
    switch (ctx.game.bots.command) {
        case 1:
            if (m.state != st::kFollow) m.state = st::kFollow, m.scene_state = 0;
            break;
        case 2: m.state = st::kWait; break;
        case 3:
            if (m.state != st::kWork) m.state = st::kWork, m.scene_state = 0;
            break;
        case 4:
            m.scene_state = 0;
            m.state = st::kGoTo;
            break;
        default: break;
    }
}

void body_scale(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (ctx.game.bots.large_bots == 0) {
        // The byte at kManip + 1 tells whether the manipulator is installed, so install and remove
        // each run once per change. The stored scale is not reset here; switching large bots on
        // again continues from it.
        if (at(t[row].pvars, pv::kManip + 1) != 0) joint_manip_remove(ctx, row, row, pv::kManip);
        return;
    }
    if (at(t[row].pvars, pv::kManip + 1) == 0) joint_manip_install(ctx, row, 0, row, pv::kManip);
    const float goal = t[row].state == st::kSealed ? 1.0f : kLargeScale;
    const float s = f32_of(t, row, pv::kBodyScale);
    // The scale moves by at most 0.1 a tick, so growing from 1.0 to 2.3 takes about 13 ticks. A
    // sealed bot aims for 1.0 and thus stays small inside its bubble.
    const float next = s + std::clamp(goal - s, -kScaleStep, kScaleStep);
    put_f(t, row, pv::kBodyScale, next);
    for (uint64_t lane = 0; lane < 3; ++lane) put_f(t, row, pv::kManip + 0x20 + 4 * lane, next);
    // The installed copy of the manipulator is found by its key, the row in the upper half and the
    // block offset in the lower: row 5 gives 0x50000 with kManip in the low bits. Writing the
    // private block alone would leave that copy with the old scale, so it is rebuilt from the
    // block.
    const uint32_t key = wrapping_cast<uint32_t>(row << 16 | pv::kManip);
    const std::vector<uint32_t>& keys = t[row].manipulator_keys;
    const auto found = std::find(keys.begin(), keys.end(), key);
    if (found == keys.end()) return;
    const auto k = static_cast<size_t>(found - keys.begin());
    const JointManipulator record = joint_manip_record(ctx, row, pv::kManip);
    at(t[row].manipulators, k) = record;
}

// ---- The states ---------------------------------------------------------------

// The flags of a sealed bot and its bubble: shown to the robot body only.
void seal_flags(MobyRecord& m, uint16_t bits) { m.flags = static_cast<uint16_t>((m.flags & ~0x1041u) | bits); }

// Runs once, grounds the bot, makes its marker and bubble and fills the walking parameters. It
// returns false when the bot was despawned, and the caller must then leave the row alone for the
// rest of the tick.
bool setup(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    put_f(t, row, pv::kBodyScale, 1.0f);
    ground_snap(ctx, row);
    gadgetbot_spawn_companion(ctx, row, kGadgetbotMarkerClass);
    pvar_write_vec4(t, row, pv::kLastPosition, t[row].position);
    pvar_write_vec4(t, row, pv::kEndPosition, t[row].position);
    // A group state of 255 removes the bot before the bubble is made, so no bubble is left without
    // its bot.
    if (group_state_lookup(ctx, ctx.game.current_level, t[row].respawn_group) == 255) {
        despawn_moby(ctx, row);
        return false;
    }
    const std::optional<uint64_t> bubble = gadgetbot_spawn_companion(ctx, row, kGadgetbotBubbleClass);
    pvar_write_u32(t, row, pv::kBubbleLink, bubble ? narrow<uint32_t>(*bubble + 1) : 0);
    ground_snap(ctx, row);
    // Taken after the snap to the ground, since home is where a knocked, fallen or strayed bot is
    // put back and its height is the base of the test for having fallen too far.
    pvar_write_vec4(t, row, pv::kStopPoint, t[row].position);
    pvar_write_vec4(t, row, pv::kHome, t[row].position);
    put_f(t, row, pv::kWanderA, 0.033333335f);
    put_f(t, row, pv::kWanderB, 0.043633234f);
    pvar_write_u32(t, row, pv::kProbeRadius, 300);
    put_f(t, row, pv::kProbeLift, 0.51f);
    // The height step comes from the bot's own data and serves twice: in the walk block, and as
    // the limit by which settle undoes a move to ground that is too high or too low.
    const Ps2Float step = pvar_read_word(t, row, pv::kHeightStep);
    pvar_write_f32(t, row, pv::kWalk + 0x08, step);
    pvar_write_f32(t, row, pv::kStepLimit, step);
    put_f(t, row, pv::kWalk + 0x1c, 0.02f);
    put_f(t, row, pv::kWalk + 0x20, 0.3f);
    put_f(t, row, pv::kWalkSpeed, 0.05166667f);
    put_f(t, row, pv::kWalk + 0x28, 0.6981317f);
    put_f(t, row, pv::kWalk + 0x2c, 0.2f);
    // Only the lowest bit is set; the others keep what the bot's data holds.
    pvar_write_u32(t, row, pv::kWalk + 0x38, pvar_read_u32(t, row, pv::kWalk + 0x38) | 1u);
    put_f(t, row, pv::kWalk + 0x3c, 0.03f);
    put_f(t, row, pv::kWalk + 0x40, 0.3f);
    put_f(t, row, pv::kWalk + 0x44, 0.052359883f);
    pvar_write_u32(t, row, pv::kWalk + 0x48, wrapping_cast<uint32_t>(scaled(ctx, 4)));
    // The used region slots are added to what the count word already holds. Sealed derives a slot
    // when the count is above 0, docking when it is above 1.
    int32_t regions = pvar_i32(t, row, pv::kRegionCount);
    for (uint32_t n = 0; n < kGadgetbotRegionSlots; ++n)
        if (pvar_i32(t, row, pv::kRegionIds + 4u * n) >= 0) regions = wrapping_add(regions, 1);
    pvar_write_u32(t, row, pv::kRegionCount, wrapping_cast<uint32_t>(regions));
    // A random starting phase keeps several bots from glowing in step.
    pvar_write_f32(t, row, pv::kGlowPhase, ps2_rand_angle(ctx.seed));
    // Read as a signed number this is -1, no region yet; work tests for it before using the slot
    // as an index.
    pvar_write_u32(t, row, pv::kRegionSlot, 0xffffffffu);
    t[row].state = st::kSealed;
    t[row].kept_in_grid = 0;
    return true;
}

bool sealed(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> bubble = linked(t, row, pv::kBubbleLink);
    const std::optional<MobySpawnTemplate> own = ctx.classes.class_spawn_template(t[row].class_id);
    // The bot stays shut in while its bubble exists in a state below 2. A bubble that is gone or
    // further on lets it out, so a failed bubble spawn does not lock the bot up. Returning false
    // skips the end of the tick, which leaves a shut-in bot unmoved.
    if (bubble && t[*bubble].state < 2) {
        const std::optional<MobySpawnTemplate> record = ctx.classes.class_spawn_template(t[*bubble].class_id);
        const bool body = hero_body_override(ctx) != 0;
        const uint16_t bits = body ? 0x1000 : 0x41;
        seal_flags(t[row], bits);
        seal_flags(t[*bubble], bits);
        // The bubble is in the grid only while the hero's body override is on, matching the flags
        // just set, so other things do not meet a bubble that is not shown.
        t[*bubble].kept_in_grid = body && record ? record->kept_in_grid : 0;
        if (t[row].always_active != 0) gadgetbot_glow_update(ctx, row);
        return false;
    }
    if (pvar_i32(t, row, pv::kRegionCount) > 0) derive_region_slot(ctx, row, true);
    // The radius is in 1/1024 units, as settle divides it: 300 is about 0.29 and the large bot's
    // 375 about 0.37. The size is chosen here, at the opening, and not changed later in this state
    // machine.
    pvar_write_u32(t, row, pv::kProbeRadius, ctx.game.bots.large_bots != 0 ? 375 : 300);
    seal_flags(t[row], 0x1000);
    t[row].kept_in_grid = own ? own->kept_in_grid : 0;
    // Follow begins on the next tick; returning true lets this one finish with the normal
    // settling.
    t[row].state = st::kFollow;
    return true;
}

// Whether a gate stops the bot: the hero inside a gate's cuboid the bot is
// not in.
bool gate_holds(ServicesContext& ctx, uint64_t row) {
    if (!ctx.hero_found || ctx.hero_slot >= ctx.table.size()) return false;
    MobyArray& t = ctx.table;
    const Ps2Vec hp = t[ctx.hero_slot].position, bp = t[row].position;
    for (uint32_t k = 0; k < 8; ++k) {
        // Gate k is paired with cuboid k. The moby must still be of the gate class, since its row
        // could hold something else, and a gate in state 4 stops nobody.
        const int32_t m = pvar_i32(t, row, pv::kGateMobys + 4u * k);
        const int32_t c = pvar_i32(t, row, pv::kGateCuboids + 4u * k);
        if (m == -1 || c == -1 || m < 0 || static_cast<uint64_t>(m) >= t.size()) continue;
        const MobyRecord& gate = t[static_cast<uint64_t>(m)];
        if (gate.class_id != kGateClass || gate.state == 4) continue;
        if (point_in_level_cuboid(ctx, c, {h(hp.x), h(hp.y), h(hp.z)}) &&
            !point_in_level_cuboid(ctx, c, {h(bp.x), h(bp.y), h(bp.z)}))
            return true;
    }
    return false;
}

float follow_speed(float d, float current) {
    // The goal speed rises with the distance, and the current speed moves toward it by a small
    // step. At distance 3 a bot going 0.0517 needs about 57 ticks to reach 0.0675. Below 1.2 the
    // step is doubled, so it slows faster near the hero. The outer minimum matters after work,
    // which leaves 0.075 in the same word: the first follow tick cuts it to 0.0675.
    const float goal = d > 2.3f ? 0.06750001f : d >= 1.2f ? 0.047500003f : 0.038500004f;
    const float rate = d < 1.2f ? 0.0005555556f : 0.0002777778f;
    return std::min(current + std::clamp(goal - current, -rate, rate), 0.06750001f);
}

// Step 0 prepares and falls through to step 1 in the same tick; step 1 walks after the hero, step
// 2 stands and waits for the hero to move off. d and p0 are from the start of the tick, before any
// movement, and hg is the height of the ground last under the hero.
void follow(ServicesContext& ctx, uint64_t row, float d, float hg, const Ps2Vec& p0) {
    MobyArray& t = ctx.table;
    gadgetbot_track_region(ctx, row);
    if (gate_holds(ctx, row)) {
        // The bot waits until a command sends it on; nothing here returns it to follow when the
        // gate opens.
        t[row].state = st::kWait;
        return;
    }
    const Ps2Vec hero = ctx.hero.position;
    if (sub_state(t, row) == 0) {
        set_sub(t, row, 1);
        pvar_write_u32(t, row, pv::kFollowTicks, 0);
        pvar_write_vec4(t, row, pv::kProgress, t[row].position);
        // A random angle to one side for each start lets several bots approach spread out and not
        // in single file.
        pvar_write_f32(t, row, pv::kApproachAngle,
                       ps2_rand_signed(ctx.seed, f(kAngleJitterLow), f(kAngleJitterHigh)));
    }
    if (sub_state(t, row) == 1) {
        play_if_new(ctx, row, 1);
        // Kept so that this tick's walk can be undone when it is refused or ends over a dock of
        // class 945.
        const Ps2Vec b = t[row].position;
        const Ps2Vec goal = gadgetbot_steer_point(ctx, row, hero);
        const Ps2Vec p = t[row].position;
        const float a = wrap_angle(host::angle_of(h(goal.y) - h(p.y), h(goal.x) - h(p.x)) +
                                   f32_of(t, row, pv::kApproachAngle));
        fast_turn(ctx, row, a);
        put_f(t, row, pv::kWalkSpeed, follow_speed(d, f32_of(t, row, pv::kWalkSpeed)));
        const uint32_t r = d > kFollowStop ? walk_toward(ctx, row, hero) : 0;
        // The object query runs on one tick in eight, shifted by row so that neighbouring bots do
        // not all pay for it at once: row 1 runs it on frames 0, 8 and 16, row 3 on 2, 10 and 18.
        if ((((row - 1) ^ ctx.frame) & 7) == 0)
            collision_query_objects_ctx(ctx, f(0.4f), f(1.0f), 1.0f, row, t[row].position, 0x1000000, 0, 1, 0);
        CollisionResult under;
        ground_below(ctx, row, 0.5f, &under);
        if (hits_class(ctx, under, kDockClassB, kDockClassB)) t[row].position = b;
        bool stuck = false;
        // Progress is judged when the follow counter is a multiple of 14 and the walk was
        // corrected. The bot is stuck if it has come less than kStuckDistance from the place
        // stored at the last such check; the place is renewed only here, not on other ticks.
        if ((r & walk_bits::kCorrected) != 0 && pvar_read_u32(t, row, pv::kFollowTicks) % 14 == 0) {
            stuck = f32_of(t, row, pv::kStuckDistance) >
                    flat_distance(pvar_read_vec4(t, row, pv::kProgress), t[row].position);
            pvar_write_vec4(t, row, pv::kProgress, t[row].position);
        }
        if ((r & walk_bits::kRefusedOrUndone) != 0) {
            t[row].state = st::kWait;
            t[row].position = b;
        }
        const float z = h(t[row].position.z);
        // A bot that stops as stuck while the hero is far away is back at step 0 one tick later
        // and draws a new angle, which gives it another way round the obstacle.
        if (std::fabs(z - hg) > kFollowHeight || flat_distance(t[row].position, hero) < kFollowStop || stuck) {
            pvar_write_vec4(t, row, pv::kStopPoint, t[row].position);
            set_sub(t, row, 2);
        }
    } else if (sub_state(t, row) == 2) {
        // The distance is taken from the stored stopping place, not from the bot, so being pushed
        // about while standing does not set it walking again.
        if (std::fabs(h(p0.z) - hg) < kFollowHeight &&
            flat_distance(pvar_read_vec4(t, row, pv::kStopPoint), hero) > kResume)
            set_sub(t, row, 0);
        play_if_new(ctx, row, 0);
        slow_turn_to_hero(ctx, row);
    }
    pvar_write_u32(t, row, pv::kFollowTicks, pvar_read_u32(t, row, pv::kFollowTicks) + 1);
}

void idle_restart(MobyArray& t, uint64_t row, const ServicesContext& ctx) {
    // Clears the pending mark so that step 4 waits for a fresh answer; an old mark could end the
    // idle time at once.
    pvar_write_u16(t, row, pv::kPending, 0);
    pvar_write_u32(t, row, pv::kWait, wrapping_cast<uint32_t>(scaled(ctx, 60)));
    set_sub(t, row, 4);
}

// Step 1 goes to the target, 2 strikes, 3 pauses, 4 idles without a target. The target link is
// filled by gadgetbot_assign_targets; pending set while the link is empty means there is nothing
// to do, and leads to step 4.
void work(ServicesContext& ctx, uint64_t row, const Ps2Vec& p0) {
    MobyArray& t = ctx.table;
    gadgetbot_track_region(ctx, row);
    if (sub_state(t, row) == 0) {
        set_sub(t, row, 1);
        pvar_write_u32(t, row, pv::kTargetLink, 0);
        pvar_write_u16(t, row, pv::kOffered, 0);
        pvar_write_u16(t, row, pv::kPending, 0);
        pvar_write_f32(t, row, pv::kApproachAngle,
                       ps2_rand_signed(ctx.seed, f(kAngleJitterLow), f(kAngleJitterHigh)));
        // Because due() asks for a later frame, a bot that just began work does not ask for
        // targets until the next frame at the earliest.
        pvar_write_u32(t, row, pv::kAssignFrame, static_cast<uint32_t>(ctx.frame));
    }
    const auto due = [&] { return pvar_i32(t, row, pv::kAssignFrame) < wrapping_cast<int32_t>(ctx.frame); };
    switch (sub_state(t, row)) {
        case 1: {
            if (due()) gadgetbot_assign_targets(ctx);
            const std::optional<uint64_t> target = linked(t, row, pv::kTargetLink);
            if (!target) {
                if (pvar_read_u16(t, row, pv::kPending) != 0) idle_restart(t, row, ctx);
                break;
            }
            play_if_new(ctx, row, 5);
            const Ps2Vec goal = gadgetbot_steer_point(ctx, row, t[*target].position);
            const Ps2Vec p = t[row].position;
            const float a = wrap_angle(host::angle_of(h(goal.y) - h(p.y), h(goal.x) - h(p.x)) +
                                       f32_of(t, row, pv::kApproachAngle));
            const int32_t slot = pvar_i32(t, row, pv::kRegionSlot);
            if (slot >= 0 && slot < static_cast<int32_t>(kGadgetbotRegionSlots)) {
                const int32_t region = pvar_i32(t, row, pv::kRegionIds + 4u * static_cast<uint32_t>(slot));
                // Looks 3 units along the wanted heading. If the region's edge is in the way, the
                // sidewise angle shrinks toward 0 by 1.5 degrees a tick, so even 20 degrees are
                // gone after 14 ticks. The heading `a` is already computed, so the change shows
                // from the next tick on.
                const std::array<float, 2> ahead{h(p.x) + host::cos_f32(a) * 3.0f, h(p.y) + host::sin_f32(a) * 3.0f};
                if (region >= 0 &&
                    region_segment_blocked(ctx, static_cast<uint64_t>(region), {h(p.x), h(p.y)}, ahead)) {
                    float angle = f32_of(t, row, pv::kApproachAngle);
                    angle_step_toward(0.0f, 0.026179941f, angle);
                    put_f(t, row, pv::kApproachAngle, angle);
                }
            }
            fast_turn(ctx, row, a);
            put_f(t, row, pv::kWalkSpeed, 0.075f);
            const uint32_t r = walk_toward(ctx, row, t[*target].position);
            if ((r & walk_bits::kRefusedOrUndone) != 0) {
                t[row].state = st::kWait;
                t[row].position = p0;
            }
            // Being near is not enough to strike. A short line at height 0.4, from 0.7 in front of
            // the bot back to 0.4, must hit the target itself, so the bot has to face it with
            // nothing else between.
            if (flat_distance(t[row].position, t[*target].position) < 1.5f) {
                const V3 b = pos3(t[row]);
                const float hd = h(t[row].rotation.z);
                const float c = host::cos_f32(hd), s = host::sin_f32(hd);
                const CollisionResult hit =
                    segment(ctx, row, {b.x + c * 0.7f, b.y + s * 0.7f, b.z + 0.4f},
                            {b.x + c * 0.4f, b.y + s * 0.4f, b.z + 0.4f}, 0);
                if (hit.kind == kHitMoby && hit.moby_index == *target) set_sub(t, row, 2);
            }
            break;
        }
        case 2: {
            // The swing starts at frame 8, close before the window in which it hits.
            play_if_new(ctx, row, 2, 8);
            const std::optional<uint64_t> target = linked(t, row, pv::kTargetLink);
            const float frame = moby_anim_frame(ctx, row);
            // The hit is submitted on each tick whose frame lies within 12 to 15, so one swing can
            // submit several. It names the bot as its source with kind 1, which is what lets
            // damage_intake of other bots drop it.
            if (target && frame >= 12.0f && frame <= 15.0f) {
                const float hd = h(t[row].rotation.z);
                HitTemplate hit;
                hit.source_kind = 1;
                hit.source = row;
                hit.direction = {f(host::cos_f32(hd)), f(host::sin_f32(hd)), f(0.0f), f(0.0f)};
                hit.hit_kind = 0x10000;
                hit.strength = f(2.0f);
                hit.direction_present = 1;
                damage_submit(t, ctx.game.damage_table, *target, hit);
            }
            // The end of the swing, hit or not, leads to a pause of 30 scaled frames.
            if ((t[row].anim.advance_flags & 2) != 0) {
                pvar_write_u16(t, row, pv::kPending, 0);
                pvar_write_u32(t, row, pv::kWait, wrapping_cast<uint32_t>(scaled(ctx, 30)));
                set_sub(t, row, 3);
            }
            break;
        }
        case 3: {
            play_if_new(ctx, row, 0);
            if (!linked(t, row, pv::kTargetLink) && pvar_read_u16(t, row, pv::kPending) != 0) idle_restart(t, row, ctx);
            // The countdown runs whether or not there is a target; a nonzero result is the tick it
            // runs out, and only then does the bot set off for its next target.
            const uint32_t out = pvar_countdown_u32(t, row, pv::kWait);
            if (out != 0 && linked(t, row, pv::kTargetLink)) set_sub(t, row, 1);
            break;
        }
        case 4: {
            if (due()) gadgetbot_assign_targets(ctx);
            play_if_new(ctx, row, 0);
            const uint32_t out = pvar_countdown_u32(t, row, pv::kWait);
            // A new target ends the idle time at once. While the countdown still runs, pending is
            // cleared on each tick, so an early answer of nothing to do is ignored; only one that
            // stands when the time is up sends the bot back to follow.
            if (linked(t, row, pv::kTargetLink)) {
                set_sub(t, row, 1);
            } else if (out == 0) {
                pvar_write_u16(t, row, pv::kPending, 0);
            } else if (pvar_read_u16(t, row, pv::kPending) != 0) {
                t[row].state = st::kFollow;
                set_sub(t, row, 0);
            }
            break;
        }
        default: break;
    }
}

bool takes_as_goal(const MobyRecord& m) {
    // Class 351 is a dock for scan_docks but no goal here: a bot can be taken by it when it comes
    // near, but is not sent to it.
    if (m.class_id == kDockClassB) return true;
    if (m.class_id == kPadClassA || m.class_id == kPadClassB) return m.state != 2;
    if (m.class_id == kDockClassC) {
        // The first word is the row of the dock at the other end, as scan_docks reads it; all ones
        // means it leads nowhere. The length is tested first because the bytes are read directly.
        if (m.pvars.size() < 4) return false;
        const uint32_t w = uint32_t{m.pvars[0]} | uint32_t{m.pvars[1]} << 8 | uint32_t{m.pvars[2]} << 16 |
                           uint32_t{m.pvars[3]} << 24;
        return w != 0xffffffffu;
    }
    return false;
}

void go_to(ServicesContext& ctx, uint64_t row, const Ps2Vec& p0) {
    MobyArray& t = ctx.table;
    if (sub_state(t, row) == 0) {
        set_sub(t, row, 1);
        pvar_write_u32(t, row, pv::kTargetLink, 0);
        // The starting value is the reach of the search, 12 units, and shrinks to the nearest goal
        // found so far. Only strictly farther candidates are skipped, so of two at the same
        // distance the later one is taken. A goal must also lie within 0.2 of the bot's height.
        float best = 12.0f;
        const V3 b = pos3(t[row]);
        for (const uint64_t c : bot_candidates(ctx, row)) {
            const V3 q = pos3(t[c]);
            const float e = flat_distance(b, q);
            if (e > best || std::fabs(q.z - b.z) > 0.2f || !takes_as_goal(t[c])) continue;
            pvar_write_u32(t, row, pv::kTargetLink, narrow<uint32_t>(c + 1));
            best = e;
        }
        // Marks the search as done. Without it the next tick could not tell an empty link from a
        // search that has not run, and would not return the bot to follow.
        pvar_write_u16(t, row, pv::kPending, 1);
        return;
    }
    if (sub_state(t, row) != 1) return;
    const std::optional<uint64_t> target = linked(t, row, pv::kTargetLink);
    if (!target) {
        if (pvar_read_u16(t, row, pv::kPending) != 0) {
            set_sub(t, row, 0);
            t[row].state = st::kFollow;
        }
        return;
    }
    play_if_new(ctx, row, 1);
    // Arrival is not tested here: scan_docks at the end of the tick notices a dock or pad within
    // one unit of the bot.
    const V3 g = reference_point(t[*target]);
    const V3 p = pos3(t[row]);
    fast_turn(ctx, row, host::angle_of(g.y - p.y, g.x - p.x));
    const uint32_t r = walk_toward(ctx, row, {f(g.x), f(g.y), f(g.z), t[*target].position.w});
    if ((r & walk_bits::kRefusedOrUndone) != 0) {
        t[row].state = st::kWait;
        t[row].position = p0;
    }
}

void merge_trace(const ServicesContext& ctx, uint64_t row, uint64_t pad, uint32_t left) {
    if (!trace_bots()) return;
    const std::string line = gadgetbot_merge_line(ctx.frame, row, pad, left);
    std::fwrite(line.data(), 1, line.size(), stdout);
}

// Draws the bot into its pad on a shrinking spiral, then lowers the pad's count and removes the
// bot. The caller ends the tick afterwards, so neither settling nor the dock scan pulls the bot
// off its way.
void merge(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> pad = linked(t, row, pv::kPadLink);
    if (!pad) {
        despawn_moby(ctx, row);
        return;
    }
    const V3 c = pos3(t[*pad]), b = pos3(t[row]);
    // The bot's place is taken as angle and radius around the pad. Each tick turns the angle up to
    // 6 degrees toward the pad's heading and takes 1/15 off the radius, so the last unit takes
    // about 15 ticks. The bot keeps its own height.
    float u = host::angle_of(b.y - c.y, b.x - c.x);
    angle_step_toward(h(t[*pad].rotation.z), 0.104719765f, u);
    const float r = flat_distance(c, b) - 0.06666667f;
    if (r > 0.0f) {
        put3(t[row], {c.x + host::cos_f32(u) * r, c.y + host::sin_f32(u) * r, b.z});
        if (r < 1.0f) {
            const std::optional<MobySpawnTemplate> record = ctx.classes.class_spawn_template(t[row].class_id);
            // Within the last unit the size follows the radius: at r = 0.5 the bot has half its
            // class scale, and the particle's value is 0.5 x 0.5 x 210000 = 52500.
            t[row].scale = f(record ? h(record->scale) * r : 0.0f);
            spawn_particle_type26_at(ctx, (1.0f - r) * 0.5f * 210000.0f, row, 0x3000407fu, scaled(ctx, 2), 3);
        }
        if (t[row].always_active != 0) gadgetbot_glow_update(ctx, row);
        t[row].kept_in_grid = 0;
        t[row].flags = static_cast<uint16_t>(t[row].flags & ~0x1000u);
        return;
    }
    // The count is the word at byte 20, hence at least 24 bytes. It stops at 0 and does not wrap.
    if (t[*pad].pvars.size() >= 24) {
        const uint32_t count = pvar_read_u32(t, *pad, 0x14);
        if (count > 0) pvar_write_u32(t, *pad, 0x14, count - 1);
        merge_trace(ctx, row, *pad, count == 0 ? 0 : count - 1);
        // The word is read again after the decrement, so the last bot raises event 1 and earlier
        // ones event 0: a count of 3 becomes 2 and sends 0, a count of 1 becomes 0 and sends 1.
        push_moby_event_ex(ctx, pvar_read_u32(t, *pad, 0x14) == 0 ? 1 : 0, 0, *pad, kPadClassB);
    }
    despawn_moby(ctx, row);
}

bool knocked(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint32_t r = creature_jump_step(ctx, row, pv::kKnock);
    // While the jump lasts, true lets the rest of the tick run; settle leaves out the fall and the
    // wall probes for a knocked bot, because the jump step moves it.
    if ((r & (jump_bits::kLanded | jump_bits::kAnimEnded)) == 0) return true;
    // The explosion and the trace line use the landing point, so both come before the bot is put
    // back home. The spark burst after the move marks the home position.
    spawn_explosion_fx(ctx, explosion_records::kFxStandard, 0.5f, 13.0f, row, t[row].position, -1);
    if (trace_bots()) {
        const std::string line = gadgetbot_landing_line(ctx.frame, row, {h(t[row].position.x), h(t[row].position.y),
                                                                         h(t[row].position.z)});
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    t[row].position = pvar_read_vec4(t, row, pv::kHome);
    t[row].state = st::kWait;
    gadgetbot_spark_burst(ctx, t[row].position, {});
    return false;
}

// ---- The end of the tick ------------------------------------------------------

// The docking angle: the n-th place of a dock, 60 degrees apart, in
// console arithmetic.
Ps2Float dock_angle(Ps2Float heading, int32_t n) {
    const Ps2Float pi = f(host::kPi), turn = f(host::kTwoPi);
    Ps2Float k = formats::ps2_mul(formats::ps2_int_to_float(n), f(kDockStep));
    // Brings the place's angle below half a turn before it is added: n = 4 gives 240 degrees,
    // which becomes -120. The inner test ends the loop for a huge n, where subtracting a turn no
    // longer changes the number and the loop would not finish.
    while (!(k < pi)) {
        const Ps2Float less = formats::ps2_sub(k, turn);
        if (!(less < k)) break;  // too large for a turn to tell
        k = less;
    }
    const float a = wrap_angle(h(formats::ps2_add(heading, k)));
    return f(a);
}

// The dock and pad scan: whether the bot docked, or was sent to a pad.
enum class Scan { kNone, kDocked, kPad };
Scan scan_docks(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    Scan out = Scan::kNone;
    for (const uint64_t c : bot_candidates(ctx, row)) {
        const MobyRecord& m = t[c];
        const float e = flat_distance(pos3(t[row]), reference_point(m));
        if (is_dock(m.class_id)) {
            // Two words are read from the dock: word 0 is the row of the dock to come out at, word
            // 4 the number of bots sent so far.
            if (e >= 1.0f || m.pvars.size() < 8) continue;
            const int32_t d = pvar_i32(t, c, 0);
            if (d < 0 || static_cast<uint64_t>(d) >= t.size()) continue;
            const int32_t n = pvar_i32(t, c, 4);
            // The old count picks this bot's place and the new one is stored, so the next bot
            // comes out 60 degrees further round. The seventh shares the direction of the first.
            pvar_write_u32(t, c, 4, wrapping_cast<uint32_t>(wrapping_add(n, 1)));
            if (m.class_id == kDockClassC) push_moby_event_ex(ctx, 0, 0, c, kDockClassC);
            gadgetbot_spark_burst(ctx, t[row].position, {});
            const MobyRecord& dock = t[static_cast<uint64_t>(d)];
            const float a = h(dock_angle(dock.rotation.z, n));
            const V3 dp = pos3(dock);
            // One unit from the middle of the other dock, at that dock's height.
            put3(t[row], {dp.x + host::cos_f32(a), dp.y + host::sin_f32(a), dp.z});
            // Both stored positions are set to the new place, so the jump does not look like a
            // movement between last and end position.
            pvar_write_vec4(t, row, pv::kLastPosition, t[row].position);
            pvar_write_vec4(t, row, pv::kEndPosition, t[row].position);
            gadgetbot_spark_burst(ctx, t[row].position, {});
            t[row].state = st::kWait;
            if (pvar_i32(t, row, pv::kRegionCount) > 1) derive_region_slot(ctx, row, false);
            return Scan::kDocked;
        }
        // Only a bot on its way by go-to is taken by a pad. The state changes at once, so a second
        // pad in the list cannot take it too, but the scan goes on and a dock further down the
        // list can still claim it.
        if (is_pad(m.class_id) && t[row].state == st::kGoTo && m.state != 2 && e < 1.0f) {
            t[row].state = st::kMerge;
            pvar_write_u32(t, row, pv::kPadLink, narrow<uint32_t>(c + 1));
            out = Scan::kPad;
        }
    }
    return out;
}

// The settle step; false when the bot was sent home and the tick ends.
bool settle(ServicesContext& ctx, uint64_t row, const Ps2Vec& p0, bool docked, uint32_t& standing) {
    // Turns the push of nearby things into a smoothed movement, then keeps the bot out of walls,
    // on the ground and inside the level. p0 is the position at the start of the tick, to which a
    // bad move is undone.
    MobyArray& t = ctx.table;
    const Ps2Float keep_stuck = pvar_read_word(t, row, pv::kStuckDistance);
    const Ps2Float keep_speed = pvar_read_word(t, row, pv::kWalkSpeed);
    // With speed 0 the walk step moves the bot only as far as obstacles push it, which is what
    // gets measured. Both words belong to follow and work as well, so they are put back straight
    // after; the height is restored too, as the fall below deals with it.
    put_f(t, row, pv::kStuckDistance, 0.0f);
    put_f(t, row, pv::kWalkSpeed, 0.0f);
    const Ps2Vec q = t[row].position;
    walk_toward(ctx, row, q);
    pvar_write_f32(t, row, pv::kStuckDistance, keep_stuck);
    pvar_write_f32(t, row, pv::kWalkSpeed, keep_speed);
    t[row].position.z = q.z;
    const V3 qn = pos3(t[row]), qq{h(q.x), h(q.y), h(q.z)};
    const V3 d{qn.x - qq.x, qn.y - qq.y, qn.z - qq.z};
    const float moved = host::sqrt_f32(d.x * d.x + d.y * d.y + d.z * d.z);
    if (moved > 0.005f) {
        V3 push = d;
        // A shove is stretched to at least 0.25 and then cut to the push speed, which builds up
        // over ticks, so the bot slides aside and does not jump. A shove of 0.1 with the speed at
        // 0.02 moves it 0.02. Shoves up to 0.005 are dropped, which keeps a standing bot still.
        if (moved < 0.25f) {
            const float k = 0.25f / moved;
            push = {d.x * k, d.y * k, d.z * k};
        }
        t[row].position = q;
        float value = -moved, speed = f32_of(t, row, pv::kPushSpeed);
        seek_with_braking(0.0f, 0.025f, 0.3f, 0.050000004f, value, speed);
        const float length = std::max(moved, 0.25f);
        if (length > speed) {
            const float k = speed / length;
            push = {push.x * k, push.y * k, push.z * k};
        }
        put_f(t, row, pv::kPushSpeed, speed);
        put3(t[row], {qq.x + push.x, qq.y + push.y, qq.z + push.z});
    } else {
        put_f(t, row, pv::kPushSpeed, 0.0f);
        t[row].position = q;
    }

    const uint8_t state = t[row].state;
    // A docked bot has just been moved far from p0. The test against p0's height at the end of
    // this block would carry it straight back to the first dock.
    if (state != st::kKnocked && !docked) {
        const float z_before = h(t[row].position.z);
        const float lift = f32_of(t, row, pv::kProbeLift);
        const float radius = static_cast<float>(pvar_read_u32(t, row, pv::kProbeRadius)) / 1024.0f;
        // Each round can push the bot out of one surface and into another, so up to six are made,
        // ending early when nothing is touched.
        for (int probe = 0; probe < 6; ++probe) {
            const V3 p = pos3(t[row]);
            const CollisionResult r = collision_probe_ctx(ctx, {f(p.x), f(p.y), f(p.z + lift), t[row].position.w},
                                                          f(radius), 6, 1, row);
            if (r.kind == kHitNone) break;
            const float nx = h(r.normal.x), ny = h(r.normal.y), nz = h(r.normal.z);
            const float tilt = host::angle_of(host::sqrt_f32(nx * nx + ny * ny), nz);
            // The tilt is the angle between the normal and straight up: 0 on a level floor, 90
            // degrees at a wall. Only surfaces steeper than 30 degrees push the bot out; gentler
            // ones are left to the ground step.
            if (tilt > 0.5235988f && (r.has_push_out & 1) != 0)
                put3(t[row], {h(r.push_out.x), h(r.push_out.y), h(r.push_out.z) - lift});
        }
        // The pushes may change the place but not the height, which the rise and fall below
        // control.
        t[row].position.z = f(z_before);
        const float ground = ground_below(ctx, row, 0.5f);
        if (f32_of(t, row, pv::kStepLimit) <= std::fabs(h(p0.z) - ground)) {
            t[row].position = p0;
            put_f(t, row, pv::kPushSpeed, 0.0f);
        }
    }
    if (state != st::kKnocked) {
        put_f(t, row, pv::kFallSpeed, std::max(f32_of(t, row, pv::kFallSpeed) - kGravity, -kFallMax));
        CollisionResult under;
        const float g = ground_below(ctx, row, 0.75f, &under);
        if (under.kind == kHitMoby && under.moby_index < t.size()) standing = narrow<uint32_t>(under.moby_index + 1);
        V3 p = pos3(t[row]);
        // Below the ground the bot rises with braking and loses its falling speed. Above it, it
        // falls but is stopped at the ground: 0.05 above with a speed of 0.13 it lands exactly on
        // it.
        if (p.z < g) {
            float speed = f32_of(t, row, pv::kRiseSpeed);
            seek_with_braking(g, 0.04f, 0.3f, 0.025000002f, p.z, speed);
            put_f(t, row, pv::kRiseSpeed, speed);
            put_f(t, row, pv::kFallSpeed, 0.0f);
        } else if (p.z > g) {
            p.z = std::max(p.z + f32_of(t, row, pv::kFallSpeed), g);
        }
        put3(t[row], p);
    }
    const V3 p = pos3(t[row]);
    const float home_z = f32_of(t, row, pv::kHome + 8);
    // Written as not inside, so a coordinate that is not a number also counts as outside and sends
    // the bot home.
    const auto outside = [](float v) { return !(v >= kBoxLow && v <= kBoxHigh); };
    if (p.z < home_z - kHomeDrop || outside(p.x) || outside(p.y) || outside(p.z)) {
        t[row].position = pvar_read_vec4(t, row, pv::kHome);
        t[row].state = st::kWait;
        return false;
    }
    return true;
}

void end_of_tick(ServicesContext& ctx, uint64_t row, const Ps2Vec& p0) {
    MobyArray& t = ctx.table;
    // The scan comes first because it can move the bot or hand it to a pad. A bot sent to a pad
    // skips the rest, as merge moves it from the next tick on.
    const Scan scan = scan_docks(ctx, row);
    if (scan == Scan::kPad) return;
    const bool docked = scan == Scan::kDocked;
    uint32_t standing = 0;
    if (t[row].state != st::kSealed && !settle(ctx, row, p0, docked, standing)) return;
    pvar_write_u32(t, row, pv::kStandingOn, standing);
    const V3 p = pos3(t[row]);
    // Runs from 1 above the bot to 2 below it, but not lower than height 0.5. A bot over a moby of
    // class 500 to 540, over class 1033 or over another gadgetbot goes back to where the tick
    // began, so bots do not climb onto these.
    const CollisionResult below = segment(ctx, row, {p.x, p.y, p.z + 1.0f}, {p.x, p.y, std::max(p.z - 2.0f, 0.5f)}, 0);
    if (hits_class(ctx, below, 500, 540) || hits_class(ctx, below, kGadgetbotClass, kGadgetbotClass) ||
        hits_class(ctx, below, 1033, 1033))
        t[row].position = p0;
    if (t[row].always_active != 0) {
        const V3 q = pos3(t[row]);
        const Ps2Vec eye = ctx.view_position;
        const float dx = q.x - h(eye.x), dy = q.y - h(eye.y), dz = q.z - h(eye.z);
        if (host::sqrt_f32(dx * dx + dy * dy + dz * dz) < 17.0f) {
            moby_ground_band(ctx, row);
            t[row].shadow_byte = 13;
        }
        gadgetbot_glow_update(ctx, row);
    }
    // The former end position must be moved on before the new one is written; in the other order
    // both would hold the present place.
    pvar_write_vec4(t, row, pv::kLastPosition, pvar_read_vec4(t, row, pv::kEndPosition));
    pvar_write_vec4(t, row, pv::kEndPosition, t[row].position);
}

void append_number(std::string& s, uint64_t v) { s += std::to_string(v); }
void append_number(std::string& s, float v) {
    char buf[32];
    // Without a format or precision this writes the shortest text that reads back as the same
    // float, independent of the locale, so 0.1f becomes 0.1 and 2.0f becomes 2. That fits well
    // within 32 characters.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

std::string merge_line_text(uint64_t frame, uint64_t bot, uint64_t pad, uint32_t count_left) {
    std::string s = "bots: tick ";
    append_number(s, frame);
    s += ": bot ";
    append_number(s, bot);
    s += " merged into pad ";
    append_number(s, pad);
    s += ": count left ";
    // The cast is needed: a 32-bit count converts equally well to either overload, and the call
    // would be ambiguous.
    append_number(s, uint64_t{count_left});
    s += "\n";
    return s;
}

// Gives, for example, "bots: tick 120: bot 7 knocked down at [1.5, 2, 3]: back home to wait".
std::string landing_line_text(uint64_t frame, uint64_t bot, const std::array<float, 3>& point) {
    std::string s = "bots: tick ";
    append_number(s, frame);
    s += ": bot ";
    append_number(s, bot);
    s += " knocked down at [";
    for (size_t k = 0; k < 3; ++k) {
        if (k != 0) s += ", ";
        append_number(s, point[k]);
    }
    s += "]: back home to wait\n";
    return s;
}

void update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Comes first, because the reads and writes that follow assume a private block of full size.
    pvar_extend(t, row, pv::kBlock);
    // Taken before anything moves the bot; the states and the end of the tick return to this place
    // when a move is refused.
    const Ps2Vec p0 = t[row].position;
    const Ps2Vec hero = ctx.hero.position;
    const float d = flat_distance(p0, hero);
    const float hg = h(ctx.hero.last_ground_point.z);
    if (t[row].state != st::kSealed) {
        damage_intake(ctx, row);
        // The slot is cleared whether or not the hit was accepted, so a hit that was ignored now
        // is not looked at again next tick.
        t[row].damage_slot = 255;
        const uint8_t s = t[row].state;
        // Commands reach bots in states 2 to 7 within 16 units on the flat and 1.5 in height. The
        // state is read after the damage intake, so the test sees a state that a hit has just
        // changed. Each bot in reach adds one to the shared count of nearby bots.
        if (d < kCommandReach && std::fabs(h(p0.z) - h(hero.z)) < kCommandHeight && s >= 2 && s <= 7) {
            ctx.game.bots.nearby_bots = wrapping_add(ctx.game.bots.nearby_bots, 1);
            apply_command(ctx, row);
        }
    }
    body_scale(ctx, row);
    // The early returns leave out end_of_tick on purpose of their state: a despawned bot has no
    // row to work on, a shut-in one must not move, a merging one is placed by its spiral, and one
    // just knocked down already stands at home.
    switch (t[row].state) {
        case st::kSetup:
            if (!setup(ctx, row)) return;
            break;
        case st::kSealed:
            if (!sealed(ctx, row)) return;
            break;
        case st::kWander:
            play_if_new(ctx, row, 1);
            creature_wander_step(ctx, row, 0.35f, 0.25f, 0);
            break;
        case st::kFollow: follow(ctx, row, d, hg, p0); break;
        case st::kWait:
            play_if_new(ctx, row, 0);
            slow_turn_to_hero(ctx, row);
            break;
        case st::kWork: work(ctx, row, p0); break;
        case st::kGoTo: go_to(ctx, row, p0); break;
        case st::kMerge: merge(ctx, row); return;
        case st::kKnocked:
            if (!knocked(ctx, row)) return;
            break;
        default: break;
    }
    end_of_tick(ctx, row, p0);
}

}  // namespace bot_machine
}  // namespace

std::string gadgetbot_merge_line(uint64_t frame, uint64_t bot, uint64_t pad, uint32_t count_left) {
    return bot_machine::merge_line_text(frame, bot, pad, count_left);
}

std::string gadgetbot_landing_line(uint64_t frame, uint64_t bot, const std::array<float, 3>& point) {
    return bot_machine::landing_line_text(frame, bot, point);
}

void ririz_gadgetbot_update(ServicesContext& ctx, uint64_t row) { bot_machine::update(ctx, row); }

}  // namespace qz::game
