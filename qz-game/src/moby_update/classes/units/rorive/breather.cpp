// The breather's tick and states (see breather.hpp; its movement and attack
// are in breather_moves.cpp).
#include "qz-game/src/moby_update/classes/units/rorive/breather.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace brb_ch = creature_host;
namespace brb_pv = breather_pvar;
namespace brb_st = breather_state;
using BrbVec = std::array<float, 4>;

constexpr uint16_t kBrbHidden = 0x41, kBrbAimTarget = 0x1000, kBrbMirrored = 0x8000;
constexpr uint8_t kBrbHeroSourceClass = 71, kBrbAlwaysPassClass = 186;
constexpr uint32_t kBrbTemplateKindFive = 5;
// This is 1/180, used as the flight gravity of both the knock-back and the death throw.
constexpr float kBrbGravity = 0.0055555562f;
constexpr float kBrbRadius = 0.6f;

BrbVec brb_pos(const MobyArray& t, uint64_t row) { return brb_ch::vec(t[row].position); }
// Links are stored as row + 1, so 0 can mean none and link 1 is row 0. The subtraction is safe
// from wrapping only because 0 is ruled out first.
bool brb_row_valid(const MobyArray& t, uint32_t link) { return link != 0 && uint64_t(link) - 1 < t.size(); }
bool brb_cycle_done(const MobyArray& t, uint64_t row) { return moby_anim_flag1(t, row) != 0; }
bool brb_alerted(const MobyArray& t, uint64_t row) { return pvar_read_u32(t, row, brb_pv::kAlert) != 0; }
uint32_t brb_sight(const MobyArray& t, uint64_t row) { return pvar_read_u32(t, row, brb_pv::kSight); }
// A negative index is read as 0, so a creature with no territory or graph set uses the first one.
uint64_t brb_index_or_zero(const MobyArray& t, uint64_t row, uint64_t at) {
    const int32_t n = brb_ch::pvar_i32(t, row, at);
    return n < 0 ? 0 : uint64_t(n);
}
// The way from the creature to `to` by the territory's waypoint graph.
std::optional<RegionPoint> brb_way(ServicesContext& ctx, uint64_t row, const BrbVec& to) {
    // The territory is the single region handed over. An empty result means no way was found, and
    // the callers then give up the chase or the walk home.
    const uint64_t obstacles[] = {brb_index_or_zero(ctx.table, row, brb_pv::kTerritory)};
    return region_clip_move(ctx, kBrbRadius, obstacles, brb_index_or_zero(ctx.table, row, brb_pv::kGraph),
                            brb_pos(ctx.table, row), to);
}
bool brb_template_kind_five(const ServicesContext& ctx, uint16_t class_id) {
    // Only the low byte of the kind word counts, and a class without a template is never kind
    // five.
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(class_id);
    return tpl && (tpl->kind_word & 0xffu) == kBrbTemplateKindFive;
}

// ---- Hits ------------------------------------------------------------------------

// Step 6: the tick's hit, after the line-of-sight filter (no hit: kind 2).
DamageRecord brb_hit(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    DamageRecord none;
    none.source_kind = kNoHitKind;
    // A slot number beyond the ring holds no record, and the kind-2 record made above is returned.
    if (t[row].damage_slot >= kDamageRingSize) return none;
    const DamageRecord rec = creature_hit_record(ctx, row);
    if (rec.source_kind == kNoHitKind) return rec;
    BrbVec from = brb_pos(t, row);
    // The line of sight starts half a unit above the creature's position.
    from[2] += 0.5f;
    BrbVec to = from;
    // Bit 0 of the source kind says that a moby dealt the hit. Its class then decides the far end
    // of the sight line: the hero's head, the creature's own point, or the source's position.
    if ((rec.source_kind & 1u) != 0) {
        // A moby source that is not in the table is read as the origin.
        const uint16_t c = rec.source < t.size() ? t[rec.source].class_id : uint16_t{0};
        if (c == kBrbHeroSourceClass) to = brb_ch::vec(ctx.hero.head_point);
        else if (c == kBrbAlwaysPassClass || brb_template_kind_five(ctx, c)) to = from;
        else to = rec.source < t.size() ? brb_pos(t, rec.source) : BrbVec{};
    } else {
        // Without a moby source, a clear marker bit 0 selects the hit point and a set one the
        // hero's head.
        to = (rec.marker & 1u) == 0 ? brb_ch::vec(rec.hit_point) : brb_ch::vec(ctx.hero.head_point);
    }
    // The collision test is made only for a gap under 24, and something in between cancels the
    // hit. From 24 on, the hit counts without a test.
    if (creature_host::gap3(from, to) < 24.0f &&
        collision_segment_hit(ctx, brb_ch::words(from), brb_ch::words(to), 2, 1, row).has_value())
        return none;
    return rec;
}

// Steps 7 and 8: the reaction to the hit.
void brb_take_hit(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const DamageRecord hit = brb_hit(ctx, row);
    HitReaction r;
    creature_hit_react(r, ctx, row, hit, brb_pv::kHealth, 0, 4);
    // The reaction has been worked out by now, but a creature already in its death throw ignores
    // it, so its death can't start twice.
    if (r.response == 1 || t[row].state == brb_st::kDeathThrow) return;
    const float health = brb_ch::pvar_f32(t, row, brb_pv::kHealth) - brb_ch::f(r.damage);
    brb_ch::set_pvar_f32(t, row, brb_pv::kHealth, health);
    // Health that runs out forces reaction 1 whatever step was returned. From the starting 2, a
    // damage of 1 leaves 1 and keeps the step; a second one gives 0 and kills.
    const uint32_t reaction = health <= 0.0f ? 1u : r.step;
    pvar_write_u32(t, row, 0x90, 614);
    pvar_write_u32(t, row, 0x94, 9);
    pvar_write_u8(t, row, 0xad, 0);
    brb_ch::set_pvar_f32(t, row, brb_pv::kFlightGravity, kBrbGravity);
    brb_ch::set_pvar_f32(t, row, 0x98, 0.6f);
    const CreatureKnock k = creature_knock_of(r);
    const float heading = creature_angle_of(k.x, k.y);
    const float flat = host::sqrt_f32(k.x * k.x + k.y * k.y);
    // Reaction 2 kills as well, even with health left. Clearing the aim flag also takes the
    // creature out of the rival search in brb_targeting, which skips mobys without it.
    if (reaction == 1 || reaction == 2) {
        t[row].flags = static_cast<uint16_t>(t[row].flags & ~kBrbAimTarget);
        brb_ch::set_pvar_f32(t, row, brb_pv::kFlightGravity, kBrbGravity);
        brb_ch::set_pvar_f32(t, row, brb_pv::kApexFrame, 5.5f);
        brb_ch::set_pvar_f32(t, row, brb_pv::kLandingFrame, 11.0f);
        // A marked knock sets the speeds from its own size, an unmarked one uses the bare factors.
        // A marked flat length of 3 launches at about 1, an unmarked knock at a third.
        brb_ch::set_pvar_f32(t, row, brb_pv::kLaunchSpeed, k.marked ? flat * 0.33333334f : 0.33333334f);
        brb_ch::set_pvar_f32(t, row, brb_pv::kLaunchRise, k.marked ? k.z * 0.10000001f : 0.10000001f);
        creature_jump_start(ctx, row, brb_pv::kFlight, heading, 6, 1, 0);
        t[row].state = brb_st::kDeathThrow;
        pvar_write_u8(t, row, brb_pv::kFlash + 7, 240);
        // The source row is checked before its class is read. A source of template kind five
        // passes 2048 to the destruction, all others 0.
        const bool from_moby = (hit.source_kind & 1u) != 0 && hit.source < t.size();
        moby_on_destroyed(ctx, row, from_moby && brb_template_kind_five(ctx, t[hit.source].class_id) ? 2048 : 0, -1);
    } else if (reaction == 9 || reaction == 10) {
        // Reactions 9 and 10 only flash; the creature carries on with its current state.
        pvar_write_u8(t, row, brb_pv::kFlash + 7, 250);
    } else if (reaction >= 3 && reaction <= 8) {
        brb_ch::set_pvar_f32(t, row, brb_pv::kApexFrame, 5.0f);
        brb_ch::set_pvar_f32(t, row, brb_pv::kLandingFrame, 10.0f);
        // The same scheme as the death throw but weaker, with 1/4 along the ground and 1/12 upward
        // in place of 1/3 and 1/10.
        brb_ch::set_pvar_f32(t, row, brb_pv::kLaunchSpeed, k.marked ? flat * 0.25f : 0.25f);
        brb_ch::set_pvar_f32(t, row, brb_pv::kLaunchRise, k.marked ? k.z * 0.083333336f : 0.083333336f);
        creature_jump_start(ctx, row, brb_pv::kFlight, heading, 5, 1, 0);
        t[row].state = brb_st::kKnockedBack;
        pvar_write_u8(t, row, brb_pv::kFlash + 7, 120);
    }
    // The flash starts after its byte at +7 has been chosen above. A reaction outside 1 to 10 also
    // gets here, with that byte left as it was.
    creature_flash_start(ctx, row, brb_pv::kFlash);
}

// ---- Sensing --------------------------------------------------------------------

void brb_alert(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // A request is used up once and restarts the alert at 180 to 240 frames, scaled by the frame
    // time factor.
    if (pvar_read_u32(t, row, brb_pv::kAlertRequest) != 0) {
        const Ps2Float d = ps2_rand_float(ctx.seed, brb_ch::w(180.0f), brb_ch::w(240.0f));
        const int32_t n = saturating_cast<int32_t>(formats::ps2_mul(d, ctx.game.frame_time_factor).to_host());
        pvar_write_u32(t, row, brb_pv::kAlert, static_cast<uint32_t>(n));
        pvar_write_u32(t, row, brb_pv::kAlertRequest, 0);
    }
    const uint32_t a = pvar_read_u32(t, row, brb_pv::kAlert);
    // Values 0 and 1 both end at 0, so the unsigned count can't wrap. A fresh alert of 200 already
    // stands at 199 after this tick.
    pvar_write_u32(t, row, brb_pv::kAlert, a < 2 ? 0 : a - 1);
    // The range is rebuilt from its base every tick, so the 20 units of an alert never pile up.
    // brb_targeting reads it next.
    brb_ch::set_pvar_f32(t, row, brb_pv::kRange,
                         brb_ch::pvar_f32(t, row, brb_pv::kRangeBase) + (brb_alerted(t, row) ? 20.0f : 0.0f));
}

// Steps 12 to 15: the target and its sight.
void brb_targeting(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float range = brb_ch::pvar_f32(t, row, brb_pv::kRange);
    const int32_t region = brb_ch::pvar_i32(t, row, brb_pv::kSearchRegion);
    TargetPick pick;
    creature_find_target(pick, ctx, row, range, {}, region >= 0 ? 1u : 0u, region);
    pvar_write_vec4(t, row, brb_pv::kTargetAt, pick.position);
    // The index is stored plus one, matching brb_row_valid, which leaves 0 free for no target.
    pvar_write_u32(t, row, brb_pv::kTarget, pick.found != 0 ? static_cast<uint32_t>(pick.index + 1) : 0u);
    const BrbVec at = brb_ch::vec(pick.position);
    const BrbVec me = brb_pos(t, row);
    uint32_t sight = pick.mode;
    if (pick.mode == target_mode::kNone) sight = kNoTarget;
    else if (creature_host::flat_gap(brb_ch::pvar_vec(t, row, brb_pv::kHome), at) > range ||
             brb_ch::abs_by_compare(me[2] - at[2]) > 3.0f)
        sight = kNoTarget;
    pvar_write_u32(t, row, brb_pv::kSight, sight);
    const int32_t group = brb_ch::pvar_i32(t, row, brb_pv::kRivals);
    if (group >= 0) {
        std::optional<uint64_t> rival;
        float best = 0.0f;
        // Group numbers above 127 are looked up as 255. The nearest member within 120 wins; at
        // equal distance the earlier one stays.
        for (const uint64_t m : group_members(ctx, group <= 127 ? group : 255)) {
            // The bounds test comes first, as the other two read the member's row.
            if (m >= t.size() || (t[m].flags & kBrbAimTarget) == 0 || t[m].state >= 127) continue;
            const float d = creature_host::gap3(me, brb_pos(t, m));
            if (!(d < 120.0f)) continue;
            if (!rival || d < best) rival = m, best = d;
        }
        if (rival) {
            // A rival is taken when nothing is in sight, or when it is strictly nearer on the
            // ground than the present target.
            if (sight == kNoTarget) {
                pvar_write_u32(t, row, brb_pv::kTarget, static_cast<uint32_t>(*rival + 1));
                pvar_write_u32(t, row, brb_pv::kSight, 1);
            } else if (creature_host::flat_gap(me, brb_pos(t, *rival)) < creature_host::flat_gap(me, breather_target(t, row))) {
                pvar_write_u32(t, row, brb_pv::kTarget, static_cast<uint32_t>(*rival + 1));
                pvar_write_u32(t, row, brb_pv::kSight, 1);
            }
        }
    }
    // With no target at all the link falls back to the hero, but the sight word is left alone, so
    // this by itself does not start a chase.
    if (pvar_read_u32(t, row, brb_pv::kTarget) == 0 && ctx.hero_found)
        pvar_write_u32(t, row, brb_pv::kTarget, static_cast<uint32_t>(ctx.hero_slot + 1));
}

// Step 17: the head and upper body look at the hero while he is the target.
void brb_head_aim(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint8_t s = t[row].state;
    // The test relies on the numeric order of the state constants: a state added between these two
    // will aim the head as well.
    if (s < brb_st::kChase || s > brb_st::kRecover) return;
    const uint32_t link = pvar_read_u32(t, row, brb_pv::kTarget);
    if (!brb_row_valid(t, link) || !ctx.hero_found || uint64_t(link) - 1 != ctx.hero_slot) return;
    const BrbVec me = brb_pos(t, row), hero = brb_pos(t, uint64_t(link) - 1);
    const float dx = hero[0] - me[0], dy = hero[1] - me[1], dz = hero[2] - me[2];
    // The angle is taken relative to the creature's own heading and wrapped, so it turns the short
    // way round.
    float yaw = wrap_angle(creature_angle_of(dx, dy) - brb_ch::f(t[row].rotation.z));
    const float flat = host::sqrt_f32(dx * dx + dy * dy);
    const float pitch = dz == 0.0f && flat == 0.0f ? 0.0f : host::atan2_f32(dz, flat);
    // A mirrored creature needs the opposite side.
    if ((t[row].flags & kBrbMirrored) != 0) yaw = -yaw;
    const float half = creature_pi() * 0.5f;
    // Pitch is limited to 30 degrees and yaw to 90. Head and body share the limited yaw 0.7 to
    // 0.3, so a target at 120 degrees turns them by 63 and 27.
    brb_ch::set_pvar_f32(t, row, brb_pv::kHeadPitch, limited_clamp(-pitch, 0.5235988f));
    brb_ch::set_pvar_f32(t, row, brb_pv::kHeadYaw, 0.7f * limited_clamp(yaw, half));
    brb_ch::set_pvar_f32(t, row, brb_pv::kBodyYaw, 0.3f * limited_clamp(yaw, half));
}

// ---- The states -------------------------------------------------------------------

void brb_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    m.flags |= kBrbAimTarget;
    // Home is taken before a dormant creature is lowered by 20, so it remains the placed height.
    pvar_write_vec4(t, row, brb_pv::kHome, m.position);
    brb_ch::set_pvar_f32(t, row, brb_pv::kHealth, 2.0f);
    pvar_write_u8(t, row, 0x29, 0);
    pvar_write_u32(t, row, brb_pv::kAlert, 0);
    pvar_write_u16(t, row, 0x24, 2);
    brb_ch::set_pvar_f32(t, row, 0x30, 1.0f);
    pvar_write_u8(t, row, 0x28, 1);
    pvar_write_u8(t, row, 0x58, 14);
    pvar_write_u8(t, row, 0x5a, 11);
    // Defaults first, then the creature's own values, which would otherwise be overwritten.
    pvar_init_motion_params(m.pvars, brb_pv::kWalk);
    brb_ch::set_pvar_f32(t, row, brb_pv::kWalk + 0x08, 2.0f);
    brb_ch::set_pvar_f32(t, row, brb_pv::kWalk + 0x0c, 2.0f);
    pvar_write_u32(t, row, brb_pv::kWalk, 614);
    brb_ch::set_pvar_f32(t, row, brb_pv::kTopSpeed, kBreatherFullSpeed);
    // A random starting phase keeps several creatures from pulsing in step.
    pvar_write_f32(t, row, brb_pv::kPulse, ps2_rand_angle(ctx.seed));
    // Bit 16 of the draw is a coin toss for the mirrored pose.
    if ((rand_next(ctx.seed) & 0x10000u) != 0) m.flags |= kBrbMirrored;
    else m.flags = static_cast<uint16_t>(m.flags & ~kBrbMirrored);
    if (pvar_read_u32(t, row, brb_pv::kStartDormant) != 0) {
        // brb_run_state has no case for this state, so the creature stays sunk and inactive until
        // its state is set from elsewhere.
        m.state = brb_st::kDormant;
        m.spawn_mark = 0;
        m.flags = static_cast<uint16_t>(m.flags & ~kBrbAimTarget);
        m.position.z = brb_ch::w(brb_ch::f(m.position.z) - 20.0f);
        m.always_active = 0;
        m.kept_in_grid = 0;
    } else {
        if (brb_ch::pvar_i32(t, row, brb_pv::kTriggerRow) == -1) {
            m.state = brb_st::kIdle;
        } else {
            m.state = brb_st::kWaitTrigger;
            // A creature waiting for its trigger can't be aimed at; brb_wait_trigger gives the
            // flag back.
            m.flags = static_cast<uint16_t>(m.flags & ~kBrbAimTarget);
        }
        moby_play_anim_if_new(ctx, row, 0, 0, 0);
    }
    const uint64_t graph = brb_index_or_zero(t, row, brb_pv::kGraph);
    // A graph outside the path table is passed over, and no points are marked.
    if (graph < ctx.game.path_table.size()) {
        const uint64_t obstacles[] = {brb_index_or_zero(t, row, brb_pv::kTerritory)};
        region_mark_points(ctx, obstacles, graph);
    }
}

void brb_idle(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The draw is made only with a target in sight, and one time in nine on average leads on. This
    // spreads out the moment at which creatures set off.
    if (brb_sight(t, row) != kNoTarget && rand_field15(rand_next(ctx.seed)) % 9u == 0) {
        if (brb_way(ctx, row, breather_target(t, row))) {
            // A second coin toss swaps the side of the detour. The degrees are kept with their new
            // sign and turned into radians below, so 30 becomes about 0.52.
            if ((rand_next(ctx.seed) & 0x10000u) != 0)
                brb_ch::set_pvar_f32(t, row, brb_pv::kDetourDegrees, -brb_ch::pvar_f32(t, row, brb_pv::kDetourDegrees));
            brb_ch::set_pvar_f32(t, row, brb_pv::kDetour,
                                 brb_ch::pvar_f32(t, row, brb_pv::kDetourDegrees) * 0.017453292f);
            const float delay = ps2_rand_float(ctx.seed, brb_ch::w(30.0f), brb_ch::w(90.0f)).to_host();
            pvar_write_u32(t, row, brb_pv::kChaseDelay,
                           static_cast<uint32_t>(brb_ch::scaled_frames(ctx, saturating_cast<int32_t>(delay))));
            t[row].state = brb_st::kChase;
            moby_play_anim_if_new(ctx, row, 1, 0, brb_ch::scaled_frames(ctx, 10));
        } else {
            // With no way to the target, its sight is dropped. The test just below then sees none,
            // and an alerted creature goes to the edge of its territory in the same tick.
            pvar_write_u32(t, row, brb_pv::kSight, kNoTarget);
        }
    }
    if (brb_sight(t, row) == kNoTarget && brb_alerted(t, row)) {
        t[row].state = brb_st::kFollowToEdge;
        moby_play_anim_if_new(ctx, row, 1, 0, brb_ch::scaled_frames(ctx, 10));
        return;
    }
    if (brb_cycle_done(t, row)) breather_maybe_stroll(ctx, row, 0, true);
}

void brb_stroll(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const BrbVec goal = brb_ch::pvar_vec(t, row, brb_pv::kWalkGoal);
    breather_stroll_walk(ctx, row, goal);
    // The counter is raised on every strolling tick and compared as a signed 16-bit number.
    const int16_t n = static_cast<int16_t>(pvar_read_u16(t, row, brb_pv::kStroll) + 1);
    pvar_write_u16(t, row, brb_pv::kStroll, static_cast<uint16_t>(n));
    // Being close counts as arrival only after 60 scaled frames, so a goal next to the creature
    // doesn't end the stroll at once. After 180 the stroll ends wherever it is.
    const bool arrived = creature_host::flat_gap(brb_pos(t, row), goal) < 1.0f && n > brb_ch::scaled_frames(ctx, 60);
    if (!arrived && !(n > brb_ch::scaled_frames(ctx, 180))) return;
    // The state to go back to was kept in scene_state, so a stroll can return to more than one
    // state.
    t[row].state = t[row].scene_state;
    if (t[row].anim.target_sequence != 0) moby_play_anim(ctx, row, 0, 0, brb_ch::scaled_frames(ctx, 20));
}

void brb_chase(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The distance is taken before the step, so an attack is judged by where the creature stood at
    // the start of the tick.
    const float d = creature_host::flat_gap(brb_pos(t, row), breather_target(t, row));
    breather_approach_step(ctx, row, brb_ch::pvar_f32(t, row, brb_pv::kDetour), breather_target(t, row));
    // An attack needs the target within 3 units and within 45 degrees of the facing.
    if (d < 3.0f && breather_facing_target(t, row, 0.7853982f)) breather_begin_attack(ctx, row, 2, 10);
    // This comes last, so losing sight wins over an attack begun on the line above.
    if (brb_sight(t, row) == kNoTarget) t[row].state = brb_st::kGoHome;
}

void brb_hold_at_edge(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // While the alert lasts the creature stands at the edge and only attacks what comes into
    // reach. Afterwards it starts home from a standstill, with its top speed at 0.
    if (brb_alerted(t, row)) {
        if (breather_target_in_reach(t, row)) breather_begin_attack(ctx, row, 2, 10);
        return;
    }
    brb_ch::set_pvar_f32(t, row, brb_pv::kTopSpeed, 0.0f);
    t[row].state = brb_st::kGoHome;
    play_anim_if_new_scaled(ctx, row, 1, 20);
}

void brb_follow_to_edge(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    breather_ramp_top_speed(t, row, kBreatherFullSpeed);
    const BrbVec target = breather_target(t, row);
    breather_stroll_walk(ctx, row, target);
    // The edge is looked for between the creature and its target after the walk. Within 1.5 units
    // of it the creature stops, and this is tested before the end of the alert.
    const RegionHit wall =
        region_edge_push(ctx, brb_index_or_zero(t, row, brb_pv::kTerritory), brb_pos(t, row), target);
    if (wall.hit && creature_host::gap3(brb_pos(t, row), wall.point) < 1.5f) {
        t[row].state = brb_st::kHoldAtEdge;
        moby_play_anim_if_new(ctx, row, 4, 0, brb_ch::scaled_frames(ctx, 20));
        return;
    }
    if (!brb_alerted(t, row)) {
        t[row].state = brb_st::kGoHome;
        return;
    }
    if (breather_target_in_reach(t, row)) {
        t[row].state = brb_st::kWindUp;
        pvar_write_u16(t, row, brb_pv::kWindUp, static_cast<uint16_t>(brb_ch::scaled_frames(ctx, 35)));
        moby_play_anim_if_new(ctx, row, 2, 0, brb_ch::scaled_frames(ctx, 10));
    }
}

void brb_wind_up(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    breather_turn_toward(t, row, creature_angle_to(brb_ch::f(t[row].position.x), brb_ch::f(t[row].position.y),
                                                   breather_target(t, row)[0], breather_target(t, row)[1]),
                         kBreatherFastTurn, kBreatherFastTop);
    // When the opening animation 2 has run out, animation 7 fills the rest of the wind-up.
    if (brb_cycle_done(t, row) && t[row].anim.target_sequence == 2)
        moby_play_anim(ctx, row, 7, 0, brb_ch::scaled_frames(ctx, 5));
    const uint16_t n = pvar_read_u16(t, row, brb_pv::kWindUp);
    // A count of 35 holds the creature for 34 ticks and lets it breathe on the 35th. Counts of 0
    // and 1 go straight on, so the subtraction can't wrap.
    if (n > 1) {
        pvar_write_u16(t, row, brb_pv::kWindUp, static_cast<uint16_t>(n - 1));
        return;
    }
    pvar_write_u16(t, row, brb_pv::kWindUp, 0);
    t[row].state = brb_st::kBreathe;
    if (t[row].anim.target_sequence != 3) moby_play_anim(ctx, row, 3, 0, brb_ch::scaled_frames(ctx, 1));
    // The burst is made once, on the change of state; the strike itself runs on each tick of the
    // breathing state.
    breather_breath_burst(ctx, row);
}

void brb_recover(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Nothing is decided until the recovery animation has finished a cycle.
    if (!brb_cycle_done(t, row)) return;
    // A repeated attack needs a tighter aim than the first, 15 degrees and not 45. Otherwise the
    // chase starts again from a standstill.
    if (breather_target_in_reach(t, row) && breather_facing_target(t, row, 0.2617994f)) {
        breather_begin_attack(ctx, row, 7, 5);
        return;
    }
    brb_ch::set_pvar_f32(t, row, brb_pv::kTopSpeed, 0.0f);
    t[row].state = brb_st::kChase;
    play_anim_if_new_scaled(ctx, row, 1, 10);
}

void brb_go_home(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const BrbVec home = brb_ch::pvar_vec(t, row, brb_pv::kHome);
    breather_approach_step(ctx, row, 0.0f, home);
    // Arriving home is tested first, so a creature that is home goes idle even with a target in
    // sight and can set off again from there.
    if (creature_host::flat_gap(brb_pos(t, row), home) < 1.0f) {
        t[row].state = brb_st::kIdle;
        play_anim_if_new_scaled(ctx, row, 0, 3);
    } else if (brb_sight(t, row) == kNoTarget) {
        if (brb_alerted(t, row)) t[row].state = brb_st::kFollowToEdge;
    } else {
        t[row].state = brb_st::kChase;
        play_anim_if_new_scaled(ctx, row, 1, 3);
    }
}

void brb_explode(ServicesContext& ctx, uint64_t row) {
    spawn_explosion_fx(ctx, explosion_records::kFxStandard, 0.5f, 13.0f, row, ctx.table[row].position, -1);
}

void brb_knocked_back(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Either of the bits 0x20 and 0x40 in the jump's result ends the flight.
    if ((creature_jump_step(ctx, row, brb_pv::kFlight) & 0x60u) != 0) {
        // A creature knocked to a place with no way home would be stranded, so it explodes and is
        // removed.
        if (brb_way(ctx, row, brb_ch::pvar_vec(t, row, brb_pv::kHome))) {
            t[row].state = brb_st::kChase;
            play_anim_if_new_scaled(ctx, row, 1, 10);
        } else {
            brb_explode(ctx, row);
            despawn_moby(ctx, row);
        }
    } else if (brb_ch::f(t[row].position.z) < 2.0f) {
        despawn_moby(ctx, row);
    }
}

void brb_death_throw(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if ((creature_jump_step(ctx, row, brb_pv::kFlight) & 0x60u) != 0) {
        // Explosion and debris use the row's position and rotation, so they come before the
        // despawn.
        brb_explode(ctx, row);
        for (const uint16_t c : kBreatherDebrisClasses)
            spawn_moby_at_spread(ctx, row, c, t[row].position, t[row].rotation, 0, 0);
        despawn_moby(ctx, row);
    } else if (brb_ch::f(t[row].position.z) < 0.0f) {
        despawn_moby(ctx, row);
    }
}

void brb_wait_trigger(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t trigger = brb_ch::pvar_i32(t, row, brb_pv::kTriggerRow);
    // The sign and the table size are tested before the trigger's row is read. If the trigger
    // doesn't wake the creature, the hero standing in the cuboid can, and a cuboid of -1 switches
    // that off.
    bool wake = trigger >= 0 && uint64_t(trigger) < t.size() && t[uint64_t(trigger)].scene_state != 0;
    if (!wake) {
        const int32_t cuboid = brb_ch::pvar_i32(t, row, brb_pv::kTriggerCuboid);
        const Ps2Vec& h = ctx.hero.position;
        wake = cuboid != -1 && point_in_level_cuboid(ctx, cuboid, {brb_ch::f(h.x), brb_ch::f(h.y), brb_ch::f(h.z)});
    }
    if (wake) {
        t[row].spawn_mark = 64;
        t[row].state = brb_st::kIdle;
        t[row].flags |= kBrbAimTarget;
        return;
    }
    if (brb_cycle_done(t, row))
        breather_maybe_stroll(ctx, row, static_cast<uint16_t>(brb_ch::scaled_frames(ctx, 90)), false);
}

void brb_run_state(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    switch (t[row].state) {
        case brb_st::kStart: brb_start(ctx, row); break;
        case brb_st::kIdle: brb_idle(ctx, row); break;
        case brb_st::kStroll: brb_stroll(ctx, row); break;
        case brb_st::kChase: brb_chase(ctx, row); break;
        case brb_st::kHoldAtEdge: brb_hold_at_edge(ctx, row); break;
        case brb_st::kFollowToEdge: brb_follow_to_edge(ctx, row); break;
        case brb_st::kWindUp: brb_wind_up(ctx, row); break;
        case brb_st::kBreathe:
            // The strike is made on every tick, also on the one where the animation ends and the
            // recovery begins.
            breather_strike(ctx, row);
            if (brb_cycle_done(t, row)) {
                t[row].state = brb_st::kRecover;
                moby_play_anim_if_new(ctx, row, 4, 0, brb_ch::scaled_frames(ctx, 10));
            }
            break;
        case brb_st::kRecover: brb_recover(ctx, row); break;
        case brb_st::kGoHome: brb_go_home(ctx, row); break;
        case brb_st::kKnockedBack: brb_knocked_back(ctx, row); break;
        case brb_st::kEmerge:
            if (brb_cycle_done(t, row)) {
                t[row].state = brb_st::kIdle;
                play_anim_if_new_scaled(ctx, row, 0, 10);
            }
            break;
        case brb_st::kDeathThrow: brb_death_throw(ctx, row); break;
        case brb_st::kWaitTrigger: brb_wait_trigger(ctx, row); break;
        default: break;
    }
}

}  // namespace

void rorive_breather_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // A block that is too short stops the whole update, because the steps below read and write at
    // fixed offsets.
    if (t[row].pvars.size() < kBreatherBlock) return;
    pvar_ensure_write_f32(ctx, brb_ch::w(2.5f), row, brb_pv::kHead);
    if (ctx.game.flow_mode == 2) {
        // Only a creature that was visible is hidden and marked, so one already hidden for another
        // reason is not shown again when the flow mode returns to 0. Other modes leave it as it
        // is.
        if ((t[row].flags & 0x1u) == 0) {
            pvar_write_u32(t, row, brb_pv::kSceneHidden, 1);
            t[row].flags |= kBrbHidden;
        }
    } else if (ctx.game.flow_mode == 0 && pvar_read_u32(t, row, brb_pv::kSceneHidden) != 0) {
        pvar_write_u32(t, row, brb_pv::kSceneHidden, 0);
        t[row].flags = static_cast<uint16_t>(t[row].flags & ~kBrbHidden);
    }
    if (t[row].always_active != 0 && creature_host::gap3(brb_pos(t, row), brb_ch::vec(ctx.view_position)) < 28.0f) {
        moby_ground_band(ctx, row);
        t[row].shadow_byte = 22;
    }
    const uint32_t pause = pvar_read_u32(t, row, brb_pv::kWallPause);
    // Counts down to 0 and stays there, as 0 and 1 both give 0.
    pvar_write_u32(t, row, brb_pv::kWallPause, pause < 2 ? 0 : pause - 1);
    // The hit must be read before the slot is cleared, and the clearing keeps it from being taken
    // twice.
    brb_take_hit(ctx, row);
    t[row].damage_slot = 255;
    creature_flash_tick(ctx, row, brb_pv::kFlash);
    // The alert sets the range that the targeting uses, and the targeting sets the sight that the
    // states act on, so this order matters.
    brb_alert(ctx, row);
    brb_targeting(ctx, row);
    // The step is 9 degrees, so a full pulse takes 40 ticks. Below, the sine is moved from -1..1
    // to 0..1 to blend the two colours.
    const float phase = wrap_angle(brb_ch::pvar_f32(t, row, brb_pv::kPulse) + 0.15707964f);
    brb_ch::set_pvar_f32(t, row, brb_pv::kPulse, phase);
    t[row].colour_override =
        rgba_lerp_ps2(brb_ch::w((host::sin_f32(phase) + 1.0f) * 0.5f), 0x80004000u, 0x80008000u);
    // The angles are written before the two joint updates, so these can use this tick's aim.
    brb_head_aim(ctx, row);
    joint_manip_update(ctx, row, row, brb_pv::kHead, 1, brb_ch::w(0.04f), brb_ch::w(0.3f));
    joint_manip_update(ctx, row, row, brb_pv::kBody, 2, brb_ch::w(0.04f), brb_ch::w(0.3f));
    t[row].shadow_size = brb_ch::w(1.5f * ctx.classes.template_scale(kBreatherClass));
    // The state runs last because it may despawn the row, and nothing after it touches the
    // creature.
    brb_run_state(ctx, row);
}

}  // namespace qz::game
