/*
 * Manages the slots that hold captured creatures, fires them, and answers target, lure and beam
 * queries. A slot stores a moby row plus one, so zero means empty; the refresh empties slots whose
 * capture record is no longer stored or drawn in. Firing takes the first occupied slot, puts the
 * creature at the muzzle, picks a target and passes it to the launch, which writes velocity,
 * countdown and target into the capture record. The held state is shared through
 * ctx.game.held_enemies, and target geometry is worked out in host floats.
 */
#include "qz-game/src/hero/items/item_closures.hpp"

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/creature/capture/capture_record.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

using formats::Ps2Float;
using formats::Ps2Vec;

namespace {

// The walks over the slots take their length from here, so unless extra_slots is exactly 1 the
// entries from 5 up are neither read nor emptied.
uint32_t slot_count(const HeldEnemyState& held) { return held.extra_slots == 1 ? 10u : 5u; }

// The row of an occupied slot that lies inside the table.
std::optional<uint64_t> slot_row(const ServicesContext& ctx, int32_t slot) {
    // Slots hold row + 1, so slot value 1 is row 0; a negative value counts as empty too.
    if (slot <= 0) return std::nullopt;
    const uint64_t row = static_cast<uint64_t>(slot) - 1;
    // In a table of 11 mobys a slot value of 12 gives row 11, one past the end, and yields
    // nothing.
    if (row >= ctx.table.size()) return std::nullopt;
    return row;
}

// The flag is raised only around the refresh and is cleared afterwards whatever it was before. A
// caller that needs the earlier value must save the flags itself, as held_fire does.
void refresh_with_stored_matrix(ServicesContext& ctx, uint64_t row) {
    ctx.table[row].flags |= moby_flag::kStoredMatrix;
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, row);
    ctx.table[row].flags &= static_cast<uint16_t>(~moby_flag::kStoredMatrix);
}

using host::kPi;
using host::kTwoPi;
constexpr float kHalfPi = 1.5707964f;
constexpr float kAimCone = 0.4537856f;     // 26 degrees
constexpr float kAimYaw = 0.1745329f;      // 10 degrees
constexpr float kHeroCone = 0.9599311f;    // 55 degrees

float hv(Ps2Float v) { return v.to_host(); }

using host::angle_of;

// |a - b| wrapped onto 0..pi.
float angle_apart(float a, float b) {
    // One fold is enough while the angles are at most a full turn apart: 3.0 and -3.0 differ by
    // 6.0, which folds to about 0.283.
    float d = a - b;
    if (d < 0.0f) d = -d;
    return d >= kPi ? kTwoPi - d : d;
}

// Whether the point lies within 55 degrees of the hero's heading, seen from
// the hero.
bool in_front_of_hero(const ServicesContext& ctx, const Ps2Vec& p) {
    const Ps2Vec& h = ctx.hero.position;
    // Only x and y enter the bearing, so a point high above the hero's path still counts as in
    // front.
    const float g = angle_of(hv(p.y) - hv(h.y), hv(p.x) - hv(h.x));
    return angle_apart(hv(ctx.hero.rotation.z), g) < kHeroCone;
}

// The first occupied visited slot, emptied; its row.
std::optional<uint64_t> take_first_held(HeldEnemyState& held) {
    const uint32_t n = slot_count(held);
    for (uint32_t i = 0; i < n; ++i) {
        int32_t& slot = at(held.slots, i);
        if (slot == 0) continue;
        const int32_t taken = slot;
        // Emptying the slot here keeps the next shot from taking the same entry again.
        slot = 0;
        // Undoes the row + 1 encoding: a slot value of 3 gives row 2.
        return wrapping_cast<uint64_t>(static_cast<int64_t>(taken) - 1);
    }
    return std::nullopt;
}

}  // namespace

HeldRefreshOutput held_slots_refresh(ServicesContext& ctx, const std::array<uint8_t, 64>& orientation,
                                     uint64_t owner) {
    HeldEnemyState& held = ctx.game.held_enemies;
    held.orientation = orientation;
    held.active = 1;
    held.owner = owner;
    // The old status must be copied out before the lines below clear it; the two trailing zeros
    // are filled in after the scan.
    HeldRefreshOutput out{held.status_a, held.status_b, held.status_c, held.status_word, 0, 0};
    held.status_a = held.status_b = held.status_c = 0;
    held.status_word = 0;
    held.held_count = 0;
    held.incoming_count = 0;
    const uint32_t n = slot_count(held);
    for (uint32_t i = 0; i < n; ++i) {
        int32_t& slot = at(held.slots, i);
        if (slot == 0) continue;
        // Starting from false means that a row outside the table, a missing capture record, a link
        // of 0xFFFF and any other state all end with the slot emptied.
        bool keep = false;
        if (const auto row = slot_row(ctx, slot)) {
            if (const auto base = capture_record_offset(ctx, *row)) {
                const uint16_t state = pvar_read_u16(ctx.table, *row, *base + capture_field::kState);
                const uint16_t link = pvar_read_u16(ctx.table, *row, *base + capture_field::kSlot);
                if (link != 0xFFFF && state == capture_state_value::kStored) {
                    keep = true;
                    held.held_count += 1;
                } else if (link != 0xFFFF && state == capture_state_value::kDrawnIn) {
                    keep = true;
                    held.incoming_count += 1;
                }
            }
        }
        if (!keep) slot = 0;
    }
    // Three stored creatures and one drawn in give 0x0000000100000003.
    out.counts = static_cast<uint64_t>(held.held_count) | (static_cast<uint64_t>(held.incoming_count) << 32);
    out.visited = n;
    return out;
}

void held_slots_release_grid(ServicesContext& ctx) {
    const HeldEnemyState& held = ctx.game.held_enemies;
    const uint32_t n = slot_count(held);
    for (uint32_t i = 0; i < n; ++i) {
        const auto row = slot_row(ctx, at(held.slots, i));
        if (!row) continue;
        MobyRecord& m = ctx.table[*row];
        // The slots themselves stay filled, so the creatures are still held after the release.
        m.kept_in_grid = 0;
        // suck_target_pick asks for this flag in its candidates, so a released creature drops out
        // of the target choice until the flag is set again.
        m.flags &= static_cast<uint16_t>(~moby_flag::kCollected);
    }
}

// The value lasts at most until the next held_slots_refresh, which zeroes the count and takes it
// anew from the slots.
void held_count_set(GameState& game, uint32_t value) { game.held_enemies.held_count = value; }

bool dodovovi_effect_request(GameState& game, uint64_t value) {
    auto& queue = game.deferred.second;
    if (queue.size() >= kDeferredQueueLimit) return false;
    DeferredCall call;
    call.kind = deferred_kind::kCoin;
    call.argument = value;
    queue.push_back(call);
    return true;
}

uint32_t camera_query_filter(uint32_t status, uint64_t object, const std::set<uint64_t>& excluded) {
    // Settled first, so the object is not looked up for a query that hit nothing.
    if (status == 2) return status;
    return excluded.contains(object) ? 0u : status;
}

void moby_set_held_matrix(ServicesContext& ctx, uint64_t row, const Ps2Vec& euler) {
    const HeldEnemyState& held = ctx.game.held_enemies;
    MobyRecord& m = ctx.table[row];
    // With the enable byte at 0 the matrix keeps its contents, but the flag and the refresh at the
    // end still happen.
    if (held.orientation[0] != 0) {
        const auto o = held_vortex_axes(held);
        const formats::Ps2Mat34 r = formats::euler_to_matrix(euler.x, euler.y, euler.z);
        for (size_t i = 0; i < 3; ++i) {
            const float rx = at(r, i).x.to_host(), ry = at(r, i).y.to_host(), rz = at(r, i).z.to_host();
            for (size_t j = 0; j < 3; ++j) {
                // Row i becomes rx * axis 0 + ry * axis 1 + rz * axis 2, so an identity rotation
                // would copy the three axes into the matrix unchanged.
                const float inner = at(at(o, 1), j).to_host() * ry + at(at(o, 0), j).to_host() * rx;
                const float v = at(at(o, 2), j).to_host() * rz + inner;
                // The stride of 4 skips the fourth word of each row: i = 1, j = 2 writes word 6,
                // and words 3, 7 and 11 are left as they were.
                at(m.matrix, i * 4 + j) = Ps2Float::from_host(v);
            }
        }
    }
    // This flag stays set after the call, unlike the stored-matrix flag, which lasts only for the
    // refresh.
    m.flags |= moby_flag::kNoRefresh;
    refresh_with_stored_matrix(ctx, row);
}

// Chooses the animation and state first, then writes velocity, countdown and target, shifts a
// creature that is very close to the hero, and posts the fire event last. Both returns of 0 come
// before the first write, so a refused creature is left unchanged.
uint32_t creature_rig_launch(ServicesContext& ctx, uint64_t row, Ps2Float height, const Ps2Vec& v, bool has_target,
                             uint64_t target_row) {
    const auto base = capture_record_offset(ctx, row);
    if (!base) return 0;
    const uint64_t b = *base;
    if (pvar_read_u16(ctx.table, row, b + capture_field::kState) == capture_state_value::kExempt) return 0;
    {
        // The reference lives only in this block and the record is fetched again further down, so
        // none is held across the animation and pvar calls.
        MobyRecord& m = ctx.table[row];
        m.always_active = 1;
        m.flags &= static_cast<uint16_t>(~0x3u);
    }
    const auto scaled = [&](int32_t frames) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, frames); };
    // The fourth component is a marker compared by its bits, not part of the direction; a vector
    // with a zero there takes the plain launch.
    if (v.w.bits != kRollingLaunchMark) {
        moby_play_anim_if_new(ctx, row, capture_anim(ctx, row, capture_phase::kFired), 0, scaled(0));
        pvar_write_u16(ctx.table, row, b + capture_field::kState, capture_state_value::kFired);
    } else {
        moby_play_anim_if_new(ctx, row, capture_anim(ctx, row, capture_phase::kRolling), 0, scaled(20));
        // The rolling launch copies the after-impact mask into rig_word straight away; the plain
        // launch leaves rig_word alone.
        ctx.table[row].rig_word = pvar_read_u32(ctx.table, row, b + capture_field::kMaskAfterImpact);
        pvar_write_u16(ctx.table, row, b + capture_field::kState, capture_state_value::kRolling);
    }
    pvar_write_vec4(ctx.table, row, b + capture_field::kVelocity, v);
    // The countdown is given as 300 frames and scaled by the frame time factor before it is
    // stored.
    pvar_write_u32(ctx.table, row, b + capture_field::kCountdown, static_cast<uint32_t>(scaled(300)));
    // Stored as row + 1, like the slots, so that 0 can mean no target while row 0 is stored as 1.
    pvar_write_u32(ctx.table, row, b + capture_field::kTarget,
                   has_target ? static_cast<uint32_t>(strict_add(target_row, uint64_t{1})) : 0u);
    if (has_target) {
        // The size test below has to cover byte 30 of the block itself: with the block at offset
        // 16 the pvars need at least 47 bytes, otherwise the mark is left out and the launch goes
        // on.
        const PvarOffset header = moby_target_offsets(ctx.table, target_row)[0];
        if (header.present && ctx.table[target_row].pvars.size() > header.offset + 30u)
            at(ctx.table[target_row].pvars, header.offset + 30u) |= 0x80;
        pvar_write_f32(ctx.table, row, b + capture_field::kTargetHeight, height);
        // The aimed point is the target's position raised by height in z only; it is stored beside
        // the target row.
        Ps2Vec point = ctx.table[target_row].position;
        point.z = point.z + height;
        pvar_write_vec4(ctx.table, row, b + capture_field::kLastTarget, point);
    }
    {
        MobyRecord& m = ctx.table[row];
        const Ps2Float dx = m.position.x - ctx.hero.position.x, dy = m.position.y - ctx.hero.position.y;
        // The test uses the squared flat distance, with height left out. A creature 0.6 away in x
        // and 0.7 in y gives 0.85, so it is moved ahead by one whole v at once.
        if (dx * dx + dy * dy < Ps2Float::from_host(1.0f)) {
            m.position.x = m.position.x + v.x;
            m.position.y = m.position.y + v.y;
            m.position.z = m.position.z + v.z;
        }
    }
    const uint16_t sound = pvar_read_u16(ctx.table, row, b + capture_field::kFireEvent);
    // An event word with its top bit set, such as 0xFFFF, stands for no event.
    if ((sound & 0x8000) == 0) push_moby_event(ctx, sound, 0, row);
    return 2;
}

uint32_t creature_rig_launch_full(ServicesContext& ctx, uint64_t row, Ps2Float height, const Ps2Vec& v,
                                  bool has_target, uint64_t target_row) {
    // Both checks come before the launch, so a creature without a profile or a record is neither
    // launched nor entered in the bookkeeping.
    const CaptureProfile* profile = capture_profile(ctx, row);
    if (profile == nullptr || !capture_record_offset(ctx, row)) return 0;
    const uint32_t result = creature_rig_launch(ctx, row, height, v, has_target, target_row);
    // This runs for a result of 0 as well, which an exempt record gives.
    capture_set_held(ctx, row, *profile, result);
    // The state is read only now because the launch is what writes the rolling state.
    if (profile->fire_event && capture_state(ctx, row) == capture_state_value::kRolling)
        push_moby_event(ctx, static_cast<int32_t>(*profile->fire_event), 0, row);
    return result;
}

void held_fire(ServicesContext& ctx, const HeldShot& shot, HeldTarget& target, uint32_t& fired) {
    const std::optional<uint64_t> taken = take_first_held(ctx.game.held_enemies);
    // With nothing held, target and fired keep whatever the caller put in them.
    if (!taken) return;
    const uint64_t row = *taken;
    {
        MobyRecord& m = ctx.table[row];
        m.position.x = shot.muzzle.x;
        m.position.y = shot.muzzle.y;
        m.position.z = shot.muzzle.z;
        // The whole flag word is saved and put back after the refresh, so a stored-matrix flag
        // that was already set survives.
        const uint16_t flags = m.flags;
        m.flags |= moby_flag::kStoredMatrix;
        // The muzzle position has to be written before this call, since the grid cell is worked
        // out from it.
        moby_refresh_grid(ctx.game, ctx.table, ctx.classes, row);
        ctx.table[row].flags = flags;
    }
    if (shot.mode != 1) {
        // The creature's own row is passed as the excluded one, so it cannot be chosen as its own
        // target.
        const SuckPick pick = suck_target_pick(ctx, shot.candidates, row, shot.muzzle, shot.aim, shot.sight_start,
                                               shot.hero_position, shot.hero_heading);
        // A search that finds nothing leaves target alone, so one that came in with tag 1 is still
        // used for the launch.
        if (pick.found != 0 && pick.row) target = {1, *pick.row};
    }
    const Ps2Float quarter = Ps2Float::from_host(kHalfPi);
    // The angles are a quarter turn in x and in z, applied within the axes of the held orientation
    // block.
    moby_set_held_matrix(ctx, row, {quarter, formats::ps2::kZero, quarter, formats::ps2::kZero});
    // The fourth value is forced to zero so that the shot cannot match kRollingLaunchMark,
    // whatever aim.w carries.
    const Ps2Vec v{shot.aim.x, shot.aim.y, shot.aim.z, formats::ps2::kZero};
    creature_rig_launch_full(ctx, row, shot.height, v, target.tag == 1, target.row);
    // This reports that a slot was used up; it is set even when the launch returns 0.
    fired = 1;
}

// Walks the candidates in the order given while the reference yaw and the distance limit change
// with each one accepted, so the order of the candidates can affect the result.
SuckPick suck_target_pick(ServicesContext& ctx, std::span<const uint64_t> candidates, uint64_t excluded,
                          const Ps2Vec& muzzle, const Ps2Vec& d, const Ps2Vec& s, const Ps2Vec& h, float a) {
    const float mx = hv(muzzle.x), my = hv(muzzle.y), mz = hv(muzzle.z);
    const float dx = hv(d.x), dy = hv(d.y), dz = hv(d.z);
    float b = angle_of(dy, dx);
    const float flat = host::sqrt_f32(dx * dx + dy * dy);
    float p = (dz == 0.0f && flat == 0.0f) ? 0.0f : -host::atan2_f32(dz, flat);
    SuckPick out;
    if (candidates.empty()) return out;
    float best = 10000.0f;
    for (const uint64_t row : candidates) {
        // The rows come from the caller and are checked against the table before use.
        if (row == excluded || row >= ctx.table.size()) continue;
        const MobyRecord& mob = ctx.table[row];
        // States from 128 up are passed over, as they are for the class-74 mobys in taunt_scan.
        if (mob.state >= 128 || (mob.flags & moby_flag::kCollected) == 0 || mob.hero_candidate != 1) continue;
        const auto tmpl = ctx.classes.class_spawn_template(mob.class_id);
        if (!tmpl || tmpl->kind_word != 5) continue;
        // The aim point sits 0.5 above the origin unless the target block supplies its own height
        // at byte 16; that word ends at byte 20, hence the size test.
        float lift = 0.5f;
        const PvarOffset header = moby_target_offsets(ctx.table, row)[0];
        if (header.present && mob.pvars.size() >= uint64_t{header.offset} + 20)
            lift = hv(pvar_read_word(ctx.table, row, uint64_t{header.offset} + 16));
        const float tx = hv(mob.position.x), ty = hv(mob.position.y), tz = hv(mob.position.z) + lift;
        const float ex = tx - mx, ey = ty - my, ez = tz - mz;
        const float yaw_t = angle_of(ey, ex);
        const float m = host::sqrt_f32(ez * ez + (ey * ey + ex * ex));
        const float pitch_t = host::atan2_f32(ez, m);
        // Up close the aim direction is not consulted: within 45 degrees of level and 60 degrees
        // of heading a is enough, and the line of sight is not tested. A near creature that fails
        // either test goes on to the ordinary tests below.
        if (m < 2.5f) {
            const float g = angle_of(hv(mob.position.y) - hv(h.y), hv(mob.position.x) - hv(h.x));
            const float level = pitch_t < 0.0f ? -pitch_t : pitch_t;
            if (level < kPi / 4.0f && angle_apart(a, g) < kPi / 3.0f) return {1, row};
        }
        if (m > best) continue;
        const float cos_p = host::cos_f32(p);
        const float px = mx + host::cos_f32(b) * m * cos_p, py = my + host::sin_f32(b) * m * cos_p,
                    pz = mz + host::sin_f32(p) * m;
        const float qx = px - tx, qy = py - ty, qz = pz - tz;
        const float e = host::sqrt_f32(qx * qx + qy * qy + qz * qz);
        // Law of cosines for a triangle with two sides of length m and a third of length e: e = 0
        // gives c = 1 and a spread of 0, e = m gives c = 0.5 and a spread of 60 degrees.
        float c = 1.0f - (e * e) / ((m + m) * m);
        // Rounding can carry c slightly outside -1..1, where the arc sine has no value.
        if (c > 1.0f) c = 1.0f;
        if (c < -1.0f) c = -1.0f;
        float spread = kHalfPi - host::asin_f32(c);
        const float r = hv(mob.bounds.w) / 1024.0f;
        // A target outside the cone is credited with the angle its radius covers. At m = 10 and r
        // = 2, k is about 0.981 and the spread shrinks by about 11.3 degrees, so 35 degrees
        // becomes 23.7 and passes the 26-degree test.
        if (spread > kAimCone && m > r) {
            float k = m / host::sqrt_f32(r * r + m * m);
            if (k > 1.0f) k = 1.0f;
            spread = spread + (host::asin_f32(k) - kHalfPi);
        }
        if (spread >= kAimCone) continue;
        const Ps2Vec to{mob.position.x, mob.position.y, Ps2Float::from_host(tz), formats::ps2::kZero};
        // The line starts at s rather than at the muzzle and ends at the raised aim point.
        if (collision_segment_hit(ctx, s, to, 6, 1, excluded)) return out;
        p = -pitch_t;
        // The limit tightens even when the yaw test below fails, so candidates farther than this
        // one are out from here on.
        best = m;
        if (angle_apart(b, yaw_t) < kAimYaw) {
            out.found = 1;
            out.row = row;
            // Later candidates are measured against the chosen creature's yaw rather than the yaw
            // of the original aim.
            b = yaw_t;
        }
    }
    return out;
}

TauntResult taunt_scan(ServicesContext& ctx, std::span<const uint64_t> candidates, const Ps2Vec& lure, float radius,
                       uint32_t& counter, uint32_t owner, uint32_t mode) {
    TauntResult out;
    if (mode != 1) return out;
    // The previous count bounds the draw, and the floor of 1 avoids a modulo by zero. With a count
    // of 3, a draw of 7 chooses index 1, the second eligible crate; if fewer crates are in reach
    // this time, the index may not come up and nothing is attacked.
    const uint32_t chosen = rand_field15(rand_next(ctx.seed)) % (counter > 0 ? counter : 1u);
    counter = 0;
    uint32_t eligible = 0;
    const float lx = hv(lure.x), ly = hv(lure.y), lz = hv(lure.z);
    // The mark is owner + 1, so owner 0 can be told from an unmarked word of 0.
    const uint32_t mark = strict_add(owner, 1u);
    for (const uint64_t row : candidates) {
        if (row >= ctx.table.size()) continue;
        const PvarOffset header = moby_target_offsets(ctx.table, row)[0];
        if (!header.present) continue;
        const MobyRecord& mob = ctx.table[row];
        const float tx = hv(mob.position.x), ty = hv(mob.position.y), tz = hv(mob.position.z);
        const float dx = tx - lx, dy = ty - ly, dz = tz - lz;
        const float d3 = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
        const bool front = in_front_of_hero(ctx, mob.position);
        const uint16_t cls = mob.class_id;
        if (d3 < 12.0f && (cls == 500 || cls == 501 || cls == 505 || cls == 511) && front) {
            if (eligible == chosen) {
                const Ps2Vec& hp = ctx.hero.position;
                Ps2Vec dir{formats::ps2::kZero, formats::ps2::kZero, formats::ps2::kZero, mob.position.w};
                // A crate exactly at the lure point keeps a zero direction instead of dividing by
                // zero. Otherwise the offset is scaled to length 1.5: (3, 0, 4) has length 5 and
                // becomes (0.9, 0, 1.2).
                if (d3 != 0.0f) {
                    const float k = 1.5f / d3;
                    dir.x = Ps2Float::from_host(dx * k);
                    dir.y = Ps2Float::from_host(dy * k);
                    dir.z = Ps2Float::from_host(dz * k);
                }
                attack_submit(ctx, row, owner, formats::ps2::kOne, 0x10000, {hp.x, hp.y, hp.z, formats::ps2::kZero},
                              dir);
                // This second draw is made only when a crate is attacked; it gives 5 to 45 frames
                // before scaling.
                const int32_t frames = static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 41 + 5);
                out.timer = formats::ps2_scale_frames(ctx.game.frame_time_factor, frames);
                out.flag = 1;
            }
            // Counting goes on past the chosen crate so that the next scan's draw covers all that
            // were eligible.
            eligible += 1;
            counter = eligible;
        }
        if (d3 < radius && front) {
            const uint64_t word = uint64_t{header.offset} + 24;
            // A mark already in place is kept, but the row is reported as lured either way.
            if (pvar_read_u32(ctx.table, row, word) == 0) pvar_write_u32(ctx.table, row, word, mark);
            out.rows.push_back(row);
        }
    }
    // Class-74 mobys are searched for in the whole table, not among the candidates, and their mark
    // replaces any earlier one.
    for (uint64_t row = 0; row < ctx.table.size(); ++row) {
        const MobyRecord& mob = ctx.table[row];
        if (mob.class_id != 74 || mob.state >= 128) continue;
        const float dx = hv(mob.position.x) - lx, dy = hv(mob.position.y) - ly;
        if (!(host::sqrt_f32(dx * dx + dy * dy) < radius) || !in_front_of_hero(ctx, mob.position)) continue;
        // The pvars are extended first so that the word at 120 exists to be written.
        pvar_extend(ctx.table, row, 128);
        pvar_write_u32(ctx.table, row, 120, mark);
        out.rows.push_back(row);
    }
    return out;
}

CollisionResult morph_beam_query(const ServicesContext& ctx, BeamQueryProvider& provider, const Ps2Vec& from,
                                 const Ps2Vec& to) {
    const auto clean = [](const Ps2Vec& v) {
        // A zero exponent means zero or a denormal, which PS2 floats do not have; only the sign
        // bit is kept.
        const auto flush = [](Ps2Float x) { return x.exponent() == 0 ? Ps2Float::from_bits(x.bits & ps2::kSign) : x; };
        return Ps2Vec{flush(v.x), flush(v.y), flush(v.z), formats::ps2::kZero};
    };
    const Ps2Vec a = clean(from), b = clean(to);
    const CollisionResult first = provider.segment_query(a, b, 6);
    // A hit from the provider wins outright, and the level is not asked even if it might be
    // nearer.
    if (first.kind != kHitNone) return first;
    if (ctx.collision_world == nullptr) return {};
    const auto host = [](const Ps2Vec& v) {
        return Ps2Vec{formats::ps2_to_ieee(v.x), formats::ps2_to_ieee(v.y), formats::ps2_to_ieee(v.z), v.w};
    };
    CollisionResult level = collision_query_segment(ctx.collision_world->level, nullptr, host(a), host(b), 6, 0, 0);
    if (level.kind != kHitNone) level.kind = 0;
    return level;
}

}  // namespace qz::game
