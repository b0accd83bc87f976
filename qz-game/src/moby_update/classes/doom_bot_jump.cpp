// The doom bot's jump machinery.
#include "qz-game/src/moby_update/classes/doom_bot_jump.hpp"

#include <cmath>
#include <limits>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/bot_dispenser.hpp"
#include "qz-game/src/moby_update/classes/doom_canister.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"

namespace qz::game {

namespace {

namespace dbf = doom_bot_field;
namespace dbh = creature_host;
using DbV3 = std::array<float, 3>;

constexpr uint32_t kDbDeadlyKinds = 0x390B;  // surface kinds 0, 1, 3, 8, 11, 12, 13
constexpr size_t kDbLevelItem = 20;

// Moves the raw 32 bits, so the same helper serves floats and integers without any conversion.
void db_copy32(MobyArray& t, uint64_t row, uint64_t from, uint64_t to) {
    pvar_write_u32(t, row, to, pvar_read_u32(t, row, from));
}

DbV3 db_position(const MobyRecord& m) { return {dbh::f(m.position.x), dbh::f(m.position.y), dbh::f(m.position.z)}; }

CollisionResult db_segment(ServicesContext& ctx, uint64_t row, const DbV3& a, const DbV3& b) {
    return collision_segment_query(ctx, dbh::point(a[0], a[1], a[2]), dbh::point(b[0], b[1], b[2]), 6, 1, row);
}

// The word holds the table index plus one, which leaves 0 free to mean no target: a stored 5 is
// row 4.
std::optional<uint64_t> db_target(const MobyArray& t, uint64_t row) {
    const uint32_t word = pvar_read_u32(t, row, dbf::kTarget);
    if (word == 0) return std::nullopt;
    return uint64_t{word - 1};
}

// A segment of the arc passes when clear or when what it meets is the
// bot's target (level geometry counting as none, like no target).
bool db_arc_passes(const MobyArray& t, uint64_t row, const CollisionResult& r) {
    if (r.kind == kHitNone) return true;
    // Two empty optionals compare equal. A bot without a target therefore passes segments that
    // meet level geometry, but not ones that meet a moby; with a target, only that moby lets a
    // blocked segment pass.
    const std::optional<uint64_t> met = r.kind == kHitMoby ? std::optional<uint64_t>{r.moby_index} : std::nullopt;
    return met == db_target(t, row);
}

}  // namespace

float doom_bot_gold(const ServicesContext& ctx) {
    return static_cast<float>(qz::at(ctx.hero.equipment.aim.item_upgrade, kDbLevelItem));
}

// Upgrade level 0 gives 1.0, level 1 gives 1.5 and level 2 gives 2.0. The body probe scales both
// its lift and its radius by this.
float doom_bot_size(const ServicesContext& ctx) { return 1.0f + doom_bot_gold(ctx) / 2.0f; }

// A class without a spawn template counts as not attack-class.
bool doom_bot_attack_class(const ServicesContext& ctx, uint16_t class_id) {
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(class_id);
    return tpl && tpl->kind_word == 5;
}

bool doom_bot_deadly_surface(uint32_t surface_word) {
    const int32_t code = wrapping_cast<int32_t>(surface_word);
    // Only the low five bits pick the kind, so words 3 and 35 both test bit 3 and are deadly,
    // while 5 is not. A negative word or a kind of 31 is refused before the shift.
    return code >= 0 && (code & 31) != 31 && ((kDbDeadlyKinds >> (code & 31)) & 1u) != 0;
}

// Copies the working words (80, 84, 88, 68 and byte 104) into the plan fields, and the destination
// vector with them. The restore goes the other way but leaves the vector alone.
void doom_bot_save_jump(MobyArray& t, uint64_t row) {
    db_copy32(t, row, 80, dbf::kJumpRise);
    db_copy32(t, row, 84, dbf::kJumpSpeed);
    db_copy32(t, row, 88, dbf::kJumpHeading);
    db_copy32(t, row, 68, dbf::kJumpTurn);
    pvar_write_u8(t, row, dbf::kJumpPhase, dbh::pvar_u8(t, row, 104));
    for (uint64_t k = 0; k < 16; k += 4) db_copy32(t, row, dbf::kDestination + k, dbf::kJumpTarget + k);
}

void doom_bot_restore_jump(MobyArray& t, uint64_t row) {
    db_copy32(t, row, dbf::kJumpRise, 80);
    db_copy32(t, row, dbf::kJumpSpeed, 84);
    db_copy32(t, row, dbf::kJumpHeading, 88);
    db_copy32(t, row, dbf::kJumpTurn, 68);
    pvar_write_u8(t, row, 104, dbh::pvar_u8(t, row, dbf::kJumpPhase));
}

// Fills the plan fields only; the working words change once doom_bot_restore_jump runs. Gravity
// and the speed limit must already be in the block.
void doom_bot_solve_jump(MobyArray& t, uint64_t row, const std::array<float, 4>& x) {
    dbh::set_pvar_f32(t, row, dbf::kJumpTurn, 0.0f);
    dbh::set_pvar_vec(t, row, dbf::kJumpTarget, x);
    const DbV3 p = db_position(t[row]);
    const float dx = x[0] - p[0], dy = x[1] - p[1], dz = x[2] - p[2];
    const float dd = dx * dx + dy * dy;
    const float d = host::sqrt_f32(dd);
    const float gravity = dbh::pvar_f32(t, row, dbf::kJumpGravity);
    const float vmax = dbh::pvar_f32(t, row, dbf::kJumpMaxSpeed);
    // The 0.25 keeps the speed above zero when the landing point is right under the bot (given
    // positive gravity and limit), so the time below comes out as 0 and not as 0/0.
    const float wanted = (dd + 0.25f) * 35.0f * gravity * vmax / (dbh::abs_f(dz) + 1.0f);
    float vh = vmax < wanted ? vmax : wanted;
    dbh::set_pvar_f32(t, row, dbf::kJumpHeading, hv::heading(dy, dx));
    const float time = d / vh;
    // The rise that covers dz in the flight time under gravity. With d 4, speed 0.1, gravity 0.005
    // and dz 0, the time is 40 ticks and the rise 0.1.
    const float vz = time == 0.0f ? 0.0f : (dz + 0.5f * gravity * (time * time)) / time;
    const float rise = std::min(vz, 0.116666675f);
    dbh::set_pvar_f32(t, row, dbf::kJumpRise, rise);
    pvar_write_u8(t, row, dbf::kJumpPhase, 0);
    // When the rise was capped, the level speed grows by the same ratio: a wanted rise of 0.2 cut
    // to 0.1167 turns speed 0.1 into about 0.171, which may exceed the limit. An uncapped rise
    // leaves the speed as it was.
    if (rise != 0.0f) vh = vh * vz / rise;
    dbh::set_pvar_f32(t, row, dbf::kJumpSpeed, vh);
}

DoomBotGround doom_bot_landing_ground(ServicesContext& ctx, uint64_t row, const DbV3& x) {
    // The search normally runs from 1 above the point to 5 below it: 11 down to 5 for a height of
    // 10. The floor of 0.1 keeps a found height away from 0, which the planner reads as no ground.
    const float z0 = std::max(x[2] - 5.0f, 0.1f);
    const CollisionResult r = db_segment(ctx, row, {x[0], x[1], z0 + 6.0f}, {x[0], x[1], z0});
    if (r.kind == kHitNone) return {};
    const DoomBotGround ground{dbh::f(r.point.z), {dbh::f(r.normal.x), dbh::f(r.normal.y), dbh::f(r.normal.z)}};
    // An attack-class moby is accepted as ground before its surface is looked at; other mobys and
    // the level must pass the deadly-surface test.
    if (r.kind == kHitMoby && r.moby_index < ctx.table.size() &&
        doom_bot_attack_class(ctx, ctx.table[r.moby_index].class_id))
        return ground;
    return doom_bot_deadly_surface(r.surface_word) ? DoomBotGround{} : ground;
}

CollisionResult doom_bot_body_probe(ServicesContext& ctx, uint64_t row, uint32_t flags,
                                    const std::optional<DbV3>& hint) {
    const float s = doom_bot_size(ctx);
    const DbV3 at = hint ? *hint : db_position(ctx.table[row]);
    const Ps2Vec centre = dbh::point(at[0], at[1], at[2] + 0.2f * s);
    // Slightly less than the 0.2 lift, so the probe's lowest point stays just above the feet and
    // level ground under the bot does not count as a hit.
    const float radius = dbh::flushed(0.1999f * s);
    CollisionResult r = collision_probe_ctx(ctx, centre, dbh::w(radius), flags, 1, row);
    if (r.kind == kHitNone) return r;
    // On a hit the caller always gets a usable foot position: the resolved centre, or the probed
    // centre if there was no push, lowered again by the lift. A miss returns earlier with the
    // result untouched.
    const Ps2Vec resolved = (r.has_push_out & 1u) != 0 ? r.push_out : centre;
    r.push_out = dbh::point(dbh::f(resolved.x), dbh::f(resolved.y), dbh::f(resolved.z) - 0.2f * s,
                            dbh::f(resolved.w));
    r.has_push_out |= 1u;
    return r;
}

// Tries a landing point within reach and, if any test fails, tries again at half the distance.
// True means that the plan is in the working words and the jumping flags are set; after false
// those words may still hold a rejected plan.
bool doom_bot_plan_jump(ServicesContext& ctx, uint64_t row, const DbV3& q_in, bool line_test) {
    MobyArray& t = ctx.table;
    DbV3 q = q_in;
    // A target that is not finite never brings the halves down to 0.5: the
    // retries end once a half is no shorter than the one before.
    float last_half = std::numeric_limits<float>::infinity();
    for (;;) {
        const DbV3 p = db_position(t[row]);
        // 1.
        const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(kDoomBotClass);
        const float f = dbh::f(t[row].scale) / (tpl ? dbh::f(tpl->scale) : 0.0f);
        DbV3 w{q[0] - p[0], q[1] - p[1], q[2] - p[2]};
        const float reach = 5.2f * f;
        const float flat = host::sqrt_f32(w[0] * w[0] + w[1] * w[1]);
        // Only the level part is shortened. At scale ratio 1 a target 10.4 away is pulled in to
        // 5.2, while the full height difference stays.
        if (flat > reach) {
            w[0] = w[0] * (reach / flat);
            w[1] = w[1] * (reach / flat);
        }
        const DbV3 l{p[0] + w[0], p[1] + w[1], p[2] + w[2]};
        const DbV3 m{p[0] + w[0] / 2.0f, p[1] + w[1] / 2.0f, p[2] + w[2] / 2.0f};
        // 2.
        const DoomBotGround g = doom_bot_landing_ground(ctx, row, l);
        DbV3 n = g.normal;
        const float nl = host::sqrt_f32(dbh::dot3(n, n));
        if (nl != 0.0f) n = {n[0] / nl, n[1] / nl, n[2] / nl};
        // Ground may lie at most 3 (scaled) above the bot. The normal test allows slopes up to 45
        // degrees along an axis and about 35 on the diagonal.
        const bool ground_ok = g.height != 0.0f && g.height - p[2] <= 3.0f * f &&
                               dbh::abs_f(n[2]) >= dbh::abs_f(n[0]) + dbh::abs_f(n[1]);
        // 3.
        if (ground_ok && doom_bot_body_probe(ctx, row, 6, DbV3{l[0], l[1], g.height + 0.025f * f}).kind == kHitNone) {
            // 4.
            const DbV3 c1{p[0], p[1], p[2] + 0.2f * f}, c2{l[0], l[1], g.height + 0.2f * f};
            // With the line test on, a clear straight line to the landing point rules this jump
            // out; a blocked one lets it go on.
            if (!(line_test && db_segment(ctx, row, c1, c2).kind == kHitNone)) {
                // 5.
                doom_bot_save_jump(t, row);
                // The solver writes the plan fields, and the restore after it carries them to the
                // working words.
                doom_bot_solve_jump(t, row, {l[0], l[1], g.height, 0.0f});
                doom_bot_restore_jump(t, row);
                const float vz = dbh::pvar_f32(t, row, dbf::kJumpRise);
                const float gravity = dbh::pvar_f32(t, row, dbf::kJumpGravity);
                // The whole ticks until the rise is used up. With rise 0.1 and gravity 0.03, k is
                // 3 and the apex lies 0.3 - 6 * 0.03 = 0.12 above the bot. The 64-bit type keeps k
                // * (k + 1) from overflowing.
                const int64_t k = saturating_cast<int32_t>(vz / gravity);
                const float apex = static_cast<float>(k) * vz + p[2] -
                                   static_cast<float>(k * (k + 1) / 2) * gravity;
                // 6.
                const DbV3 top{m[0], m[1], apex};
                // Two straight segments, up to the apex over the midpoint and down to the landing
                // point, stand in for the curve.
                if (db_arc_passes(t, row, db_segment(ctx, row, c1, top)) &&
                    db_arc_passes(t, row, db_segment(ctx, row, top, c2))) {
                    t[row].scene_state = kDoomBotJumpingFlags;
                    return true;
                }
            }
        }
        // 7.
        const float half = host::sqrt_f32((w[0] / 2.0f) * (w[0] / 2.0f) + (w[1] / 2.0f) * (w[1] / 2.0f));
        // From 5.2 the tries run at 5.2, 2.6, 1.3 and 0.65, then stop because the next half is
        // 0.325. The negated comparisons also end the loop on NaN.
        if (!(half > 0.5f) || !(half < last_half)) return false;
        last_half = half;
        q = m;
        line_test = true;
    }
}

// Runs one tick of the jump and returns the phase: 0 crouch, 1 take-off, 2 flight, 3 landed, 4
// finished. Phases 0 and 1 hand over to creature_hop_step; no case here moves 1 on to 2.
uint8_t doom_bot_jump_step(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint8_t phase = dbh::pvar_u8(t, row, dbf::kJumpPhase);
    // Read once, before case 0 can start another animation, so it refers to the one that was
    // playing when the tick began.
    const bool ended = (t[row].anim.advance_flags & 0x2u) != 0;
    switch (phase) {
        case 0: {
            const formats::MobyBindPose* cls = ctx.classes.class_data(t[row].class_id);
            const float frame = cls != nullptr ? anim_frame_of(*cls, t[row].anim) : 0.0f;
            if (t[row].anim.current_sequence != dbh::pvar_u8(t, row, dbf::kCrouchSequence) ||
                !(frame > dbh::pvar_f32(t, row, dbf::kTakeOffFrame)))
                return 0;
            if (ended) {
                moby_play_anim(ctx, row, dbh::pvar_u8(t, row, dbf::kTakeOffSequence), 0, 10);
                pvar_write_u8(t, row, dbf::kJumpPhase, 1);
            }
            return creature_hop_step(ctx, row);
        }
        case 1:
            return creature_hop_step(ctx, row);
        case 2: {
            MobyRecord& m = t[row];
            const float rise = dbh::pvar_f32(t, row, dbf::kJumpRise);
            const float z = dbh::f(m.position.z) + rise;
            m.position.z = dbh::w(z);
            // Gravity comes off after the move, so this tick climbs by the old rise and the next
            // by the reduced one.
            dbh::set_pvar_f32(t, row, dbf::kJumpRise, rise - dbh::pvar_f32(t, row, dbf::kJumpGravity));
            const DbV3 p = db_position(m);
            // Starts 0.5 above the new height so that ground the bot has just sunk into is still
            // found. No hit counts as ground at height 0.
            const CollisionResult g = collision_segment_query(ctx, dbh::point(p[0], p[1], p[2] + 0.5f),
                                                              dbh::point(p[0], p[1], 0.01f), 2, 0, 0);
            const float ground = g.kind != kHitNone ? dbh::f(g.point.z) : 0.0f;
            uint8_t next = 2;
            // On touching down the bot is set on the ground and makes no level step this tick.
            if (ground >= z) {
                t[row].position.z = dbh::w(ground);
                next = 3;
            } else {
                const float h = dbh::pvar_f32(t, row, dbf::kJumpHeading);
                const float v = dbh::pvar_f32(t, row, dbf::kJumpSpeed);
                t[row].position.x = dbh::w(p[0] + host::cos_f32(h) * v);
                t[row].position.y = dbh::w(p[1] + host::sin_f32(h) * v);
            }
            // The end of the animation wins over both flight and landing, even in mid-air.
            if (ended) next = 4;
            pvar_write_u8(t, row, dbf::kJumpPhase, next);
            return next;
        }
        case 3:
            if (ended) pvar_write_u8(t, row, dbf::kJumpPhase, 4);
            return dbh::pvar_u8(t, row, dbf::kJumpPhase);
        default:
            return phase;
    }
}

}  // namespace qz::game
