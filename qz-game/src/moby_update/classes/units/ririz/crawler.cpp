// The crawler's update (see crawler.hpp).
#include "qz-game/src/moby_update/classes/units/ririz/crawler.hpp"

#include <array>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/crawler_locomotion.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_pvars.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_reads.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/shuttle.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/meteors.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace ch = creature_host;
namespace crp = crawler_pvar;
namespace crs = crawler_state;
using ch::Vec4;
using host_words::f;
using host_words::h;

// Runs a creature that can start in a shell, dormant, wandering or waiting by an entrance path,
// and that chases and strikes what it targets. Each tick ririz_crawler_update settles damage first
// and stops if the moby was despawned; then the alert timer sets the range, targeting uses that
// range to write the link and status, and the state step reads both. All of this is shared through
// the private block. A death with respawns left keeps the same moby, sent home hidden and dormant.
constexpr uint16_t kCrawlHiddenFlags = 0x41, kCrawlRespawnClear = 0x1041;
constexpr uint16_t kCrawlFreeShooterClass = 175;
constexpr float kCrawlNoCost = 1000000.0f;
constexpr int32_t kCrawlDeathSound = 3;
constexpr uint8_t kCrawlHeroStruck = 81;
const BurstSpread kCrawlDebris{0.25f, 0.25f, 0.125f, 0.0f};

Vec4 crawl_pos(const MobyArray& t, uint64_t row) { return ch::vec(t[row].position); }
Ps2Vec crawl_toward(const Vec4& to, const Vec4& from) {
    return ch::point(to[0] - from[0], to[1] - from[1], to[2] - from[2], to[3] - from[3]);
}
// The row is signed so that an empty link, 0 less 1, fails here instead of wrapping into a huge
// index.
bool crawl_valid_row(const MobyArray& t, int64_t row) { return row >= 0 && uint64_t(row) < t.size(); }

// The moby the target link names; the origin without one.
Vec4 crawl_linked(const MobyArray& t, uint64_t row) {
    // Links hold the row plus one. Without a valid link the callers measure and aim at the world
    // origin, which is why ririz_crawler_update falls back to the hero before the states run.
    const uint32_t link = pvar_read_u32(t, row, crp::kTarget);
    return gadgetbot_reads::names_moby(t, link) ? crawl_pos(t, link - 1) : Vec4{};
}

void crawl_hide(MobyRecord& m) {
    m.kept_in_grid = 0;
    // Clears 0x1000 and leaves both hidden bits set, whatever they were: 0x1100 becomes 0x0141.
    m.flags = static_cast<uint16_t>((m.flags & ~kCrawlRespawnClear) | kCrawlHiddenFlags);
}

// ---- The death -------------------------------------------------------------------

void crawl_sparks(ServicesContext& ctx, uint64_t row) {
    // All draws come from the one shared seed, so their number and order must stay as they are, or
    // later random results shift. Each spark lasts 20 to 35 frames before scaling.
    for (int k = 0; k < 20; ++k) {
        const float a1 = h(ps2_rand_angle(ctx.seed));
        const float a2 = h(ps2_rand_angle(ctx.seed));
        Ps2Vec offset{};
        ps2_rand_direction(ctx.seed, f(0.0f), f(0.5f), offset);
        const uint32_t r1 = rand_next(ctx.seed);
        const int32_t life = ch::scaled_frames(ctx, 20 + int32_t((r1 >> 16) & 15u));
        const uint32_t r2 = rand_next(ctx.seed);
        const Vec4 p = crawl_pos(ctx.table, row);
        const float ca2 = host::cos_f32(a2);
        Type04Params q;
        q.position = ch::point(p[0] + h(offset.x), p[1] + h(offset.y), p[2] + h(offset.z) + 0.5f, p[3]);
        // A speed of 0.03 along a random heading a1 and elevation a2, with 0.015 added upwards, so
        // the cloud drifts up on the whole.
        q.velocity = ch::point(host::cos_f32(a1) * 0.03f * ca2, host::sin_f32(a1) * 0.03f * ca2,
                               host::sin_f32(a2) * 0.03f + 0.015f, 0.0f);
        q.colour_a = 0x7000a0ffu;
        q.colour_b = 0x000000ffu;
        q.frames = life;
        q.start_size = 30;
        // The remainder by 21 is 0 to 20, so the growth lies between 40 and 60.
        q.growth = static_cast<int16_t>(40 + rand_field15(r2) % 21u);
        q.blend_index = 1;
        spawn_particle_type04(ctx, q);
    }
}

// The death of step 7: false when the crawler is gone for good.
bool crawl_die(ServicesContext& ctx, uint64_t row, const HitReaction& r) {
    MobyArray& t = ctx.table;
    moby_on_destroyed(ctx, row, 0, -1);
    const CreatureKnock k = creature_knock_of(r);
    moby_emit_particle_burst(ctx, row, {k.x, k.y, k.z}, kCrawlDebris);
    if (ch::pvar_u8(t, row, crp::kSparks) == 1) {
        crawl_sparks(ctx, row);
        // Cleared so that a crawler which respawns does not throw sparks again at its next death.
        pvar_write_u8(t, row, crp::kSparks, 0);
    }
    push_moby_event(ctx, kCrawlDeathSound, 0, row);
    zaduvo_meteors_shatter(ctx, row);
    const int16_t left = ch::pvar_i16(t, row, crp::kRespawns);
    // Only 0 ends the crawler. A negative count respawns too and moves further from 0, -1 becoming
    // -2.
    if (left == 0) {
        despawn_moby(ctx, row);
        return false;
    }
    pvar_write_u16(t, row, crp::kRespawns, static_cast<uint16_t>(left - 1));
    ch::set_pvar_f32(t, row, crp::kHealth, float(ch::pvar_i16(t, row, crp::kFullHealth)));
    // Home is the starting place until crawl_leap_to moves it to the landing point, so a crawler
    // that has entered comes back there and not at the start of its path.
    t[row].position = pvar_read_vec4(t, row, crp::kHome);
    // crawl_run_state has no case for kDormant, so the rest of this tick and the following ones
    // leave the crawler where it is.
    t[row].state = crs::kDormant;
    crawl_hide(t[row]);
    return true;
}

// Step 6: a hit on the shell breaks it with the crawler inside. True when
// the crawler went with it.
bool crawl_shell_hit(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int64_t s = int64_t(ch::pvar_i32(t, row, crp::kShell)) - 1;
    if (!crawl_valid_row(t, s)) return false;
    const std::optional<uint8_t> e = damage_current_entry(t, ctx.game.damage_table, uint64_t(s));
    if (!e) return false;
    const DamageRecord& rec = at(ctx.game.damage_table.records, *e);
    // A hit without any of the 0x330000 bits is used up by resetting the shell's slot to 255, so
    // it is not looked at again next tick.
    if ((wrapping_cast<uint32_t>(rec.hit_kind) & 0x330000u) == 0) {
        t[uint64_t(s)].damage_slot = 255;
        return false;
    }
    // The source is tested against the table size before it is used as an index. A source kind of
    // 0 breaks the shell whatever the class of the source; kind 2, or a nonzero kind from class
    // 175, does not.
    const bool shooter = rec.source < t.size() && t[rec.source].class_id == kCrawlFreeShooterClass;
    if (rec.source_kind != 0 && (rec.source_kind == 2 || shooter)) return false;
    moby_emit_particle_burst(ctx, row, {0.0f, 0.0f, 0.0f}, kCrawlDebris);
    zaduvo_meteors_shatter(ctx, row);
    moby_on_destroyed(ctx, row, 0, -1);
    // This end ignores kRespawns, unlike crawl_die. The despawn comes last because the burst, the
    // shatter and the event before it still work on the row.
    despawn_moby(ctx, row);
    return true;
}

// Step 7: false when the crawler is gone.
bool crawl_hits(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    HitReaction r;
    creature_hit_react(r, ctx, row, creature_hit_record(ctx, row), crp::kHealth, 0, 4);
    // A response of 1 or a held crawler skips the health change and the death test, though the
    // reaction itself has already run.
    if (r.response == 1 || t[row].state == crs::kHeld) return true;
    const float health = ch::pvar_f32(t, row, crp::kHealth) - ch::f(r.damage);
    ch::set_pvar_f32(t, row, crp::kHealth, health);
    // Steps 1 and 2 kill whatever health is left.
    if (health <= 0.0f || r.step == 1 || r.step == 2) return crawl_die(ctx, row, r);
    return true;
}

// ---- Sensing -------------------------------------------------------------------

void crawl_alert(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // A request restarts the timer at a random 180 to 240 frames, scaled, and is then cleared. The
    // countdown below runs on the same tick, so a drawn 200 is stored as 199.
    if (pvar_read_u32(t, row, crp::kAlertRequest) != 0) {
        const Ps2Float d = ps2_rand_float(ctx.seed, f(180.0f), f(240.0f));
        const float ticks = h(formats::ps2_mul(d, ctx.game.frame_time_factor));
        pvar_write_u16(t, row, crp::kAlert, static_cast<uint16_t>(saturating_cast<int16_t>(ticks)));
        pvar_write_u32(t, row, crp::kAlertRequest, 0);
    }
    const int16_t timer = ch::pvar_i16(t, row, crp::kAlert);
    pvar_write_u16(t, row, crp::kAlert, timer <= 1 ? 0 : static_cast<uint16_t>(timer - 1));
    // Worked out from the base each tick, so the 6 units granted while alerted do not pile up and
    // vanish with the timer.
    ch::set_pvar_f32(t, row, crp::kRange, ch::pvar_f32(t, row, crp::kRangeBase) + (crawler_alerted(t, row) ? 6.0f : 0.0f));
}

void crawl_set_target(MobyArray& t, uint64_t row, uint32_t link, uint32_t status) {
    pvar_write_u32(t, row, crp::kTarget, link);
    pvar_write_u32(t, row, crp::kTargetState, status);
}

// The scan while the hero plays as the robot body: the nearest bot (or the
// hero moby) in range, cheaper straight ahead and for the one it had.
void crawl_scan_bots(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Each crawler scans on one tick in eight, the one crawl_start gave it, which spreads the
    // cost. On the other ticks the result of the last scan stands.
    if ((ctx.frame & 7u) != pvar_read_u16(t, row, crp::kScanPhase)) return;
    std::vector<uint64_t> candidates = crawler_bot_candidates(ctx, 0, t.size());
    if (ctx.hero_found && ctx.hero_slot < t.size()) candidates.push_back(ctx.hero_slot);
    const int64_t had = int64_t(pvar_read_u32(t, row, crp::kTarget)) - 1;
    const Vec4 me = crawl_pos(t, row);
    const float heading = ch::f(t[row].rotation.z), range = ch::pvar_f32(t, row, crp::kRange);
    float best = kCrawlNoCost;
    std::optional<uint64_t> winner;
    for (const uint64_t c : candidates) {
        const Vec4 p = crawl_pos(t, c);
        const float d = creature_host::flat_gap(me, p);
        if (!(d <= range)) continue;
        const float off = ch::abs_by_compare(host::one_turn_wrap(host::angle_of(p[1] - me[1], p[0] - me[0]) - heading));
        // A turn of 1 radian costs as much as 5 units of distance. A bot 6 units straight ahead
        // costs 6 and beats one 4 units away but 1 radian to the side, which costs 9.
        float cost = d + 5.0f * off;
        // The 2 units taken off favour the target already linked, so two candidates at nearly the
        // same cost do not make the crawler switch back and forth.
        if (crawl_valid_row(t, had) && c == uint64_t(had)) cost -= 2.0f;
        if (cost < best) best = cost, winner = c;
    }
    if (!winner) {
        crawl_set_target(t, row, 0, kNoTarget);
        return;
    }
    pvar_write_u32(t, row, crp::kTarget, static_cast<uint32_t>(*winner + 1));
    const Vec4 w = crawl_pos(t, *winner);
    const int32_t region = ch::pvar_i32(t, row, crp::kTargetRegion);
    const bool inside = region >= 0 && region_contains(ctx, uint64_t(region), w[0], w[1]);
    // A bot must be within 2 units as well as in the region; the hero moby only needs the region.
    // A negative region counts as outside here, and the winner is then dropped with its link.
    const bool usable = t[*winner].class_id == kGadgetbotClass ? inside && creature_host::flat_gap(me, w) <= 2.0f : inside;
    if (usable) pvar_write_u32(t, row, crp::kTargetState, 0);
    else crawl_set_target(t, row, 0, kNoTarget);
}

void crawl_targeting(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The forced word is a plain row, so 0 is a real moby and none has to be negative. It is
    // stored in the link as row plus one, and it skips the range, region and height tests.
    const int32_t forced = ch::pvar_i32(t, row, crp::kForced);
    if (crawl_valid_row(t, forced)) {
        crawl_set_target(t, row, static_cast<uint32_t>(forced + 1), 1);
        pvar_write_vec4(t, row, crp::kTargetAt, t[uint64_t(forced)].position);
        return;
    }
    hero_snapshot_refresh(ctx);
    if (hero_body_override(ctx) == 1) {
        crawl_scan_bots(ctx, row);
        return;
    }
    const float range = ch::pvar_f32(t, row, crp::kRange);
    const int32_t region = ch::pvar_i32(t, row, crp::kTargetRegion);
    TargetPick pick;
    creature_find_target(pick, ctx, row, range, {}, region >= 0 ? 1u : 0u, region);
    pvar_write_vec4(t, row, crp::kTargetAt, pick.position);
    pvar_write_u32(t, row, crp::kTarget, pick.found != 0 ? static_cast<uint32_t>(pick.index + 1) : 0u);
    const Vec4 at = ch::vec(pick.position);
    // The range is measured from home and not from where the crawler stands, which keeps it from
    // being drawn ever further away. A target more than 3 units higher or lower is refused too.
    // Only the status says so: the link still names the moby that was found.
    const bool far = creature_host::flat_gap(ch::pvar_vec(t, row, crp::kHome), at) > range;
    const bool steep = ch::abs_by_compare(ch::f(t[row].position.z) - at[2]) > 3.0f;
    pvar_write_u32(t, row, crp::kTargetState, pick.mode == target_mode::kNone || far || steep ? kNoTarget : pick.mode);
}

// ---- The states ----------------------------------------------------------------

// Sequence 4 from a random frame, no blend. Without class data or frames the
// draw is made and the sequence starts at frame 0.
void crawl_idle_random(ServicesContext& ctx, uint64_t row) {
    const formats::MobyBindPose* cls = ctx.classes.class_data(ctx.table[row].class_id);
    const formats::MobySequence* s = cls ? cls->sequence(4) : nullptr;
    const int32_t n = s ? s->frame_count() : 0;
    int32_t start = 0;
    if (n == 0) rand_next(ctx.seed);
    else start = ps2_randi(ctx.seed, n);
    moby_play_anim(ctx, row, 4, start, 0);
}

void crawl_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // A count shared by all crawlers hands out scan phases 0 to 7 in turn; the ninth gets 0 again.
    const auto found = ctx.game.console_globals.find(kCrawlerCountWord);
    const uint32_t n = found == ctx.game.console_globals.end() ? 0 : found->second;
    pvar_write_u16(t, row, crp::kScanPhase, static_cast<uint16_t>(n & 7u));
    ctx.game.console_globals[kCrawlerCountWord] = n + 1;
    const int16_t respawns = ch::pvar_i16(t, row, crp::kRespawns);
    // -32768 over -1 has no 16-bit quotient: the amount stays.
    if (respawns != 0 && !(respawns == -1 && t[row].base_reward == INT16_MIN))
        t[row].base_reward = static_cast<int16_t>(t[row].base_reward / respawns);
    t[row].flags |= 0x100;
    pvar_write_u8(t, row, 0x58, 8);
    pvar_write_u8(t, row, 0x5a, 3);
    pvar_write_vec4(t, row, crp::kHome, t[row].position);
    // Goal and home start out equal, so the first tick of crawl_idle that may wander finds itself
    // at its goal and draws a new one.
    pvar_write_vec4(t, row, crp::kWanderGoal, t[row].position);
    pvar_write_vec4(t, row, crp::kStartRotation, t[row].rotation);
    pvar_write_u16(t, row, crp::kEntryPoint, 0);
    pvar_write_f32(t, row, crawler_pvar::kLeapRange, ps2_rand_float(ctx.seed, f(0.5f), f(3.0f)));
    pvar_write_u32(t, row, 0x148, 0);
    ch::set_pvar_f32(t, row, 0x134, 0.0f);
    pvar_write_u32(t, row, 0x140, 512);
    ch::set_pvar_f32(t, row, crp::kLeapGravity, 0.0055555557f);
    pvar_write_f32(t, row, crp::kPulse, ps2_rand_angle(ctx.seed));
    pvar_write_u8(t, row, 0x29, 1);
    // The starting conditions are ranked: the shell comes before dormancy, and the entrance path
    // is looked at only when neither is set.
    if (ch::pvar_i16(t, row, crp::kInShell) != 0) {
        t[row].state = crs::kInShell;
        const SlotSpawn shell = spawn_moby(ctx, kCrawlerShellClass);
        // Without a free slot for the shell the crawler removes itself, since it would otherwise
        // stay hidden in a shell that does not exist.
        if (!shell.taken) {
            despawn_moby(ctx, row);
            return;
        }
        pvar_write_u32(t, row, crp::kShell, static_cast<uint32_t>(shell.slot + 1));
        MobyRecord& s = t[shell.slot];
        s.colour = t[row].colour;
        s.colour_override = t[row].colour_override;
        s.position = t[row].position;
        s.rotation = t[row].rotation;
        s.flags |= 0x4002;
        s.spawn_mark = 64;
        s.always_active = 1;
        moby_refresh_grid(ctx.game, t, ctx.classes, shell.slot);
        t[row].flags |= kCrawlHiddenFlags;
    } else if (ch::pvar_i16(t, row, crp::kDormant) != 0) {
        t[row].state = crs::kDormant;
        crawl_hide(t[row]);
    } else if (ch::pvar_i32(t, row, crp::kEntryPath) < 0) {
        t[row].state = crs::kIdle;
        if (t[row].anim.target_sequence != 4) crawl_idle_random(ctx, row);
    } else {
        t[row].state = crs::kWaiting;
        if (t[row].anim.target_sequence != 0) moby_play_anim(ctx, row, 0, 0, 0);
    }
}

void crawl_in_shell(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The linked moby has to come within 4 units in plan. The hidden flags set at start-up are
    // lifted before the crawler goes idle.
    if (!(creature_host::flat_gap(crawl_pos(t, row), crawl_linked(t, row)) < 4.0f)) return;
    t[row].flags = static_cast<uint16_t>(t[row].flags & ~kCrawlHiddenFlags);
    zaduvo_meteors_shatter(ctx, row);
    t[row].state = crs::kIdle;
    play_anim_if_new_scaled(ctx, row, 4, 5);
}

void crawl_wait(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const Ps2Vec up = crawler_surface_normal(ctx, row);
    crawler_align(t, row, up, crawl_toward(ch::pvar_vec(t, row, crp::kTargetAt), crawl_pos(t, row)));
    // The crawler faces the target position, but it is the hero's own distance that wakes it, so
    // another target coming near does not start the entrance.
    if (creature_host::flat_gap(crawl_pos(t, row), ch::vec(ctx.hero.position)) < ch::pvar_f32(t, row, crp::kWake)) {
        t[row].state = crs::kEntering;
        play_anim_if_new_scaled(ctx, row, 4, 5);
    }
}

// The leap to the entrance path's last point: a ballistic flight of 30
// scaled frames.
void crawl_leap_to(ServicesContext& ctx, uint64_t row, const Vec4& to) {
    MobyArray& t = ctx.table;
    // Home and goal move to the landing point, so wandering, returning and respawning are all
    // centred there from now on.
    ch::set_pvar_vec(t, row, crp::kHome, to);
    ch::set_pvar_vec(t, row, crp::kWanderGoal, to);
    const Vec4 p = crawl_pos(t, row);
    const float n = float(ch::scaled_frames(ctx, 30));
    const float d = creature_host::flat_gap(p, to);
    const float speed = d / n;
    ch::set_pvar_f32(t, row, crp::kLeapSpeed, speed);
    // No way to go: no flight time (0 / 0 otherwise).
    const float time = d == 0.0f ? 0.0f : d / speed;
    const float g = ch::pvar_f32(t, row, crp::kLeapGravity);
    // Solves the flight for the upward speed that brings the crawler to the goal height after
    // `time` ticks. With gravity 0.0055555557 and 30 ticks, equal heights need about 0.083
    // upwards; a goal 3 units lower needs about -0.017.
    ch::set_pvar_f32(t, row, crp::kLeapRise, time == 0.0f ? 0.0f : -(g * time * time * -0.5f + (p[2] - to[2])) / time);
    pvar_write_u8(t, row, 0x15d, 3);
    pvar_write_u32(t, row, 0x144, 5);
    creature_jump_start(ctx, row, crp::kRig, creature_angle_to(p[0], p[1], to[0], to[1]), 2, 1, 0);
    t[row].state = crs::kLeaping;
}

void crawl_enter(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::vector<Ps2Vec> path = path_points_clone(ctx.game, ch::pvar_i32(t, row, crp::kEntryPath));
    const int16_t i = static_cast<int16_t>(pvar_read_u16(t, row, crp::kEntryPoint));
    // An empty path or an index past its end leaves the crawler standing in this state.
    if (i < 0 || size_t(i) >= path.size()) return;
    const Vec4 goal = ch::vec(path[size_t(i)]);
    crawler_walk(ctx, row, crawl_toward(goal, crawl_pos(t, row)), false);
    // The position is read again because crawler_walk may have moved the crawler, and the reach
    // test should use the new place.
    const Vec4 p = crawl_pos(t, row);
    const std::array<float, 3> v{goal[0] - p[0], goal[1] - p[1], goal[2] - p[2]};
    const auto& m = t[row].matrix;
    const float lx = (v[0] * h(m[0]) + v[1] * h(m[4])) + v[2] * h(m[8]);
    const float ly = (v[0] * h(m[1]) + v[1] * h(m[5])) + v[2] * h(m[9]);
    if (host::sqrt_f32(lx * lx + ly * ly) >= 0.5f) return;
    // The last point is leapt to and not walked to. With five points the leap starts on reaching
    // point 3. The signed 64-bit comparison also covers a path of one point, where size - 2 is -1.
    if (int64_t(i) >= int64_t(path.size()) - 2) crawl_leap_to(ctx, row, ch::vec(path.back()));
    else pvar_write_u16(t, row, crp::kEntryPoint, static_cast<uint16_t>(i + 1));
}

void crawl_idle(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].always_active != 0) {
        const Vec4 home = ch::pvar_vec(t, row, crp::kHome);
        Vec4 goal = ch::pvar_vec(t, row, crp::kWanderGoal);
        const int32_t timer = ch::pvar_i32(t, row, crp::kWander);
        // A new goal is drawn when the old one is reached to within 0.05 or its time is up, so a
        // goal that cannot be reached does not hold the crawler for ever.
        if (creature_host::gap3(crawl_pos(t, row), goal) >= 0.05f && timer > 1) {
            pvar_write_u32(t, row, crp::kWander, static_cast<uint32_t>(timer - 1));
        } else {
            pvar_write_u32(t, row, crp::kWander, 0);
            const float a = h(ps2_rand_angle(ctx.seed));
            const float radius = h(ps2_rand_float(ctx.seed, f(0.5f), f(2.0f)));
            // Goals lie 0.5 to 2 units around home and not around the present place, so repeated
            // wandering does not drift away.
            goal = {home[0] + host::cos_f32(a) * radius, home[1] + host::sin_f32(a) * radius, home[2], home[3]};
            ch::set_pvar_vec(t, row, crp::kWanderGoal, goal);
            const float frames = h(ps2_rand_float(ctx.seed, f(45.0f), f(75.0f)));
            pvar_write_u32(t, row, crp::kWander,
                           static_cast<uint32_t>(ch::scaled_frames(ctx, saturating_cast<int32_t>(frames))));
        }
        crawler_walk(ctx, row, crawl_toward(goal, crawl_pos(t, row)), true);
    }
    uint8_t next = crs::kChase;
    const bool none = pvar_read_u32(t, row, crp::kTargetState) == kNoTarget;
    // With a target there is a 1 in 9 chance per tick of starting the chase, so a group does not
    // set off all at once. Failing that, an alerted crawler hunts and a calm one stays idle. The
    // draw is made only when there is a target.
    if (none || rand_field15(rand_next(ctx.seed)) % 9u != 0) {
        if (!crawler_alerted(t, row)) return;
        next = crs::kHunt;
    }
    const float spread = ch::pvar_f32(t, row, crp::kChaseSpread);
    // The spread is in degrees: a value of 30 gives an offset between about -0.52 and 0.52
    // radians.
    const float offset = h(ps2_rand_float(ctx.seed, f(-spread), f(spread))) * host::kPi180;
    ch::set_pvar_f32(t, row, crawler_pvar::kChaseOffset, offset);
    t[row].state = next;
    if (t[row].anim.target_sequence != 4) moby_play_anim(ctx, row, 4, 0, 0);
}

void crawl_strike(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const Vec4 me = crawl_pos(t, row), target = crawl_linked(t, row);
    const float a = creature_angle_to(me[0], me[1], target[0], target[1]);
    const auto& m = t[row].matrix;
    // The third row of its own matrix is passed as the up direction, so the crawler turns towards
    // the target without losing its tilt on the surface.
    crawler_align(t, row, {m[8], m[9], m[10], m[11]}, ch::point(host::cos_f32(a), host::sin_f32(a), 0.0f, 0.0f));
    const float frame = moby_anim_frame(ctx, row);
    const MobyRecord& c = t[row];
    // The lunge and its hit query run only in frames 10 to 15, once the strike sequence is no
    // longer being blended in, and not while the hero is in state 81.
    if (c.anim.current_sequence == c.anim.target_sequence && frame >= 10.0f && frame <= 15.0f &&
        ctx.hero.state != kCrawlHeroStruck) {
        const std::array<float, 3> fw{h(c.matrix[0]), h(c.matrix[1]), h(c.matrix[2])};
        const float l = host::sqrt_f32((fw[0] * fw[0] + fw[1] * fw[1]) + fw[2] * fw[2]);
        // A speed value of 6 gives a step of 6 * 2 / 60 = 0.2 units per tick.
        const float k = ch::pvar_f32(t, row, crawler_pvar::kSpeed) * 2.0f / 60.0f;
        const Ps2Vec v = l == 0.0f ? Ps2Vec{} : ch::point(fw[0] / l * k, fw[1] / l * k, fw[2] / l * k, 0.0f);
        crawler_step(ctx, row, v, true);
        const HostVec4 joint = moby_joint_world(ctx, row, 0);
        collision_query_objects_ctx(ctx, f(0.333f), f(1.0f), 1.0f, row,
                                    ch::point(joint[0], joint[1], joint[2], joint[3]), 1, 0, 1, 0);
    } else if (moby_anim_flag1(t, row) != 0 && creature_host::flat_gap(me, target) > 2.0f) {
        t[row].state = crs::kChase;
        if (t[row].anim.target_sequence != 4) moby_play_anim(ctx, row, 4, 0, ch::scaled_frames(ctx, 10));
    }
}

void crawl_go_home(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const Vec4 home = ch::pvar_vec(t, row, crp::kHome);
    crawler_walk(ctx, row, crawl_toward(home, crawl_pos(t, row)), true);
    // Home is tested first, so on the tick of arrival the crawler goes idle even if it has a
    // target. Further out, a target turns it back to the chase and an alert to the hunt.
    if (creature_host::flat_gap(crawl_pos(t, row), home) < 2.0f) {
        t[row].state = crs::kIdle;
        play_anim_if_new_scaled(ctx, row, 4, 10);
    } else if (pvar_read_u32(t, row, crp::kTargetState) == kNoTarget) {
        if (crawler_alerted(t, row)) t[row].state = crs::kHunt;
    } else {
        t[row].state = crs::kChase;
    }
}

void crawl_run_state(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    switch (t[row].state) {
        case crs::kStartUp: crawl_start(ctx, row); break;
        case crs::kInShell: crawl_in_shell(ctx, row); break;
        case crs::kWaiting: crawl_wait(ctx, row); break;
        case crs::kEntering: crawl_enter(ctx, row); break;
        case crs::kLeaping: {
            const Ps2Vec v = pvar_read_vec4(t, row, crp::kRig);
            crawler_align(t, row, ch::point(0.0f, 0.0f, 1.0f, 0.0f), v);
            if ((creature_jump_step(ctx, row, crp::kRig) & jump_bits::kLanded) != 0) crawler_land(ctx, row);
            break;
        }
        case crs::kFalling: {
            const uint32_t r = creature_jump_step(ctx, row, crp::kRig);
            if ((r & jump_bits::kLanded) != 0) {
                crawler_land(ctx, row);
            } else if ((r & 0x120u) != 0) {
                moby_on_destroyed(ctx, row, 0, -1);
                despawn_moby(ctx, row);
            }
            break;
        }
        case crs::kLanding:
            if (moby_anim_flag1(t, row) != 0) {
                t[row].state = crs::kIdle;
                play_anim_if_new_scaled(ctx, row, 4, 5);
            }
            break;
        case crs::kIdle: crawl_idle(ctx, row); break;
        case crs::kChase: crawler_chase(ctx, row, false); break;
        case crs::kHunt: crawler_chase(ctx, row, true); break;
        case crs::kWallLeap:
            if (moby_anim_flag1(t, row) != 0) {
                t[row].state = crs::kHunt;
                play_anim_if_new_scaled(ctx, row, 4, 20);
            }
            break;
        case crs::kStrike: crawl_strike(ctx, row); break;
        case crs::kHome: crawl_go_home(ctx, row); break;
        case crs::kThrown:
            if (creature_rig_update(ctx, row, crp::kRig) != 0) {
                t[row].state = crs::kIdle;
                play_anim_if_new_scaled(ctx, row, 0, 10);
                pvar_write_u16(t, row, 0xc8, 0);
            }
            break;
        default: break;
    }
}

}  // namespace

bool crawler_alerted(const MobyArray& table, uint64_t row) { return pvar_read_u16(table, row, crawler_pvar::kAlert) != 0; }

void ririz_crawler_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < kCrawlerBlock) return;
    if (ctx.game.flow_mode == 0) {
        // Only a crawler that was hidden by the flow mode is shown again. One already hidden in
        // its shell or dormant fails the 0x01 test below, is not marked, and so stays hidden.
        if (pvar_read_u16(t, row, crp::kFlowHidden) != 0) {
            pvar_write_u16(t, row, crp::kFlowHidden, 0);
            t[row].flags = static_cast<uint16_t>(t[row].flags & ~kCrawlHiddenFlags);
        }
    } else if (ctx.game.flow_mode == 2 && (t[row].flags & 0x01u) == 0) {
        pvar_write_u16(t, row, crp::kFlowHidden, 1);
        t[row].flags |= kCrawlHiddenFlags;
    }
    // A crawler runs only while the shuttle is at the stop matching its kSide word. A thrown one
    // runs on regardless, so it is not frozen in mid-flight.
    if (t[row].state != crs::kThrown && (pvar_read_u16(t, row, crp::kSide) != 0) != shuttle_at_stop_1(ctx.game)) return;
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.1f, row, 1, row, crp::kHead);
    ch::set_pvar_f32(t, row, crp::kTilt, h(t[row].matrix[10]) * 0.25f);
    // Both damage steps must come before anything else touches the row, because either may despawn
    // it. The slot is reset to 255 only after both have read it.
    if (crawl_shell_hit(ctx, row)) return;
    if (!crawl_hits(ctx, row)) return;
    t[row].damage_slot = 255;
    // A step of 0.104719765 takes 60 ticks for a full turn, and the sine is mapped from -1..1 to a
    // blend fraction of 0..1.
    float phase = host::one_turn_wrap(ch::pvar_f32(t, row, crp::kPulse) + 0.104719765f);
    ch::set_pvar_f32(t, row, crp::kPulse, phase);
    t[row].colour_override = rgba_lerp_ps2(f((host::sin_f32(phase) + 1.0f) * 0.5f), 0x80808080u, 0x80202020u);
    crawl_alert(ctx, row);
    crawl_targeting(ctx, row);
    // The link falls back to the hero but the status is left alone, so the states have something
    // to measure against without the crawler taking him for a target.
    if (pvar_read_u32(t, row, crp::kTarget) == 0)
        pvar_write_u32(t, row, crp::kTarget, ctx.hero_found ? static_cast<uint32_t>(ctx.hero_slot + 1) : 0u);
    if (t[row].always_active != 0 && creature_host::gap3(crawl_pos(t, row), ch::vec(ctx.view_position)) < 14.0f) {
        moby_ground_band(ctx, row);
        t[row].shadow_byte = 11;
    }
    crawl_run_state(ctx, row);
}

}  // namespace qz::game
