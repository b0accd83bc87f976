// Crates: set-up (the stack links and platforms of a group), the stack pass
// (gravity, landing, riding), hits, the explosive crate's fuse and blast, and
// the hidden wait of a respawning crate. Console arithmetic but for the
// riding offset and the riding velocity, which are host floats.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/bolt.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/crate_.hpp"
#include "qz-game/src/moby_update/creature/ammo_pickups.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/trigger_frames.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

Ps2Float ccl_f(float v) { return Ps2Float::from_host(v); }
Ps2Float ccl_bits(uint32_t b) { return Ps2Float::from_bits(b); }
// The fuse and blast lengths go through this, so a count such as 60 frames follows the game's
// frame time factor. The scaled counts must be compared with each other, not with raw constants.
int32_t ccl_scaled(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
int32_t ccl_i32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, offset));
}
void ccl_set_i32(MobyArray& t, uint64_t slot, uint64_t offset, int64_t v) {
    pvar_write_u32(t, slot, offset, wrapping_cast<uint32_t>(v));
}
uint32_t ccl_flags(const MobyArray& t, uint64_t slot) { return pvar_read_u32(t, slot, crate_pvar::kFlags); }
void ccl_set_flags(MobyArray& t, uint64_t slot, uint32_t v) { pvar_write_u32(t, slot, crate_pvar::kFlags, v); }
// The riding code does its sums in host floats, while the pvar block holds console words, so
// values are converted on each read and write.
float ccl_host(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return pvar_read_word(t, slot, offset).to_host();
}
void ccl_set_host(MobyArray& t, uint64_t slot, uint64_t offset, float v) {
    pvar_write_f32(t, slot, offset, Ps2Float::from_host(v));
}

// The crate a link (slot + 1) names: inside the table and of a crate class.
std::optional<uint64_t> ccl_crate(const MobyArray& t, int32_t link) {
    if (link <= 0 || static_cast<uint64_t>(link - 1) >= t.size()) return std::nullopt;
    const uint64_t s = static_cast<uint64_t>(link - 1);
    if (!is_crate_class(t[s].class_id)) return std::nullopt;
    return s;
}
// Same range check as for crate links but without the class test, because a platform link may name
// any kind of moby. Zero or a negative link means no platform.
std::optional<uint64_t> ccl_slot(const MobyArray& t, int32_t link) {
    if (link <= 0 || static_cast<uint64_t>(link - 1) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(link - 1);
}

// Row 2 serves as the crate's up direction: stacking and the blast centre both add it to a
// position.
Ps2Vec ccl_row(const MobyRecord& m, size_t i) {
    return {m.matrix[4 * i], m.matrix[4 * i + 1], m.matrix[4 * i + 2], m.matrix[4 * i + 3]};
}

CollisionResult ccl_probe(ServicesContext& ctx, uint64_t slot, const Ps2Vec& from, const Ps2Vec& to) {
    return collision_segment_query(ctx, from, to, 2, 1, slot);
}

// Straight down from `height` above the crate to z 0.1.
CollisionResult crate_ground_probe(ServicesContext& ctx, uint64_t slot, Ps2Float height) {
    const Ps2Vec p = ctx.table[slot].position;
    return ccl_probe(ctx, slot, {p.x, p.y, p.z + height, p.w}, {p.x, p.y, ccl_f(0.1f), p.w});
}

// Timer 0 in state 5 marks a fuse that has not started counting. crate_fuse sees the 0, loads the
// full count and saves the colour, so the timer must be cleared together with the state change.
void ccl_light_fuse(MobyRecord& m) {
    m.timer_byte = 0;
    m.state = 5;
}

// The crate on a moby with a frame record: its pose in that moby's frame.
bool crate_attach(MobyArray& t, uint64_t slot, uint64_t platform) {
    if (platform >= t.size()) return false;
    const std::optional<TriggerFrame> frame = moby_trigger_frame(t[platform]);
    if (!frame) return false;
    const MobyRecord& m = t[slot];
    const Pose world{{m.position.x.to_host(), m.position.y.to_host(), m.position.z.to_host()},
                     {m.rotation.x.to_host(), m.rotation.y.to_host(), m.rotation.z.to_host()}};
    const Pose local = trigger_frame_to_local(*frame, world);
    pvar_write_vec4(t, slot, crate_pvar::kLocalPosition,
                    {ccl_f(local.position[0]), ccl_f(local.position[1]), ccl_f(local.position[2]), ps2::kZero});
    pvar_write_vec4(t, slot, crate_pvar::kLocalAngles,
                    {ccl_f(local.angles[0]), ccl_f(local.angles[1]), ccl_f(local.angles[2]), ps2::kZero});
    // A freshly attached crate sits directly on the platform. Crates higher in the stack get their
    // own offset from ccl_setup_group, one more than the crate below.
    ccl_set_host(t, slot, crate_pvar::kHeightOffset, 0.0f);
    ccl_set_i32(t, slot, crate_pvar::kPlatform, static_cast<int64_t>(platform) + 1);
    t[slot].reserved_7f80 = 0x7f80;
    return true;
}

// ---- The stack pass -------------------------------------------------------------

void ccl_break(ServicesContext& ctx, uint64_t slot) {
    crate_break_fx(ctx, slot, ctx.table[slot].class_id == kExplosiveCrateClass);
    crate_release(ctx, slot);
}

// Breaks a crate that overlaps the hero from above. Position alone decides: the crate's velocity
// is not read. The crate must be intact (state 1) or burning its fuse (state 5).
void ccl_falls_on_hero(ServicesContext& ctx, uint64_t c) {
    const MobyRecord& m = ctx.table[c];
    const Ps2Vec h = console_form(ctx.hero.position);
    const Ps2Vec off{h.x - m.position.x, h.y - m.position.y, h.z - m.position.z, ps2::kZero};
    const Ps2Vec r0 = ccl_row(m, 0), r1 = ccl_row(m, 1), r2 = ccl_row(m, 2);
    const Ps2Float x = off.x * r0.x + off.y * r1.x + off.z * r2.x;
    const Ps2Float y = off.x * r0.y + off.y * r1.y + off.z * r2.y;
    const Ps2Float z = off.x * r0.z + off.y * r1.z + off.z * r2.z;
    // The sign bit is masked off, so comparing the bits as integers compares magnitudes. Both
    // tests reject from 0x3F0CCCCD (0.55) upwards: an offset of 0.54 passes on either axis, 0.55
    // does not.
    if ((x.bits & ps2::kMagnitude) > 0x3F0CCCCCu || (y.bits & ps2::kMagnitude) >= 0x3F0CCCCDu) return;
    // The hero's origin must lie below the crate's. An exponent of 0 counts as zero in console
    // arithmetic, so a level hero is rejected even if the sign bit is set.
    if (!z.negative() || z.exponent() == 0) return;
    const Ps2Float tall = ctx.hero.capsule_top + ctx.hero.capsule_bottom;
    // The gap must also be less than the hero's capsule. With a top of 1.5 and a bottom of 0.5,
    // the crate breaks while its origin is less than 2 above the hero's.
    if (tall.negative() || !(-z < tall)) return;
    if (m.state != 1 && m.state != 5) return;
    ccl_break(ctx, c);
}

// Moves a crate that has no platform by one frame, or lands it. The velocity passed in already
// includes this frame's gravity. A crate link below is trusted as the support; without one the
// world is probed.
void ccl_free_fall(ServicesContext& ctx, uint64_t c, Ps2Vec v) {
    const Ps2Vec p = ctx.table[c].position;
    std::optional<Ps2Float> land;
    const std::optional<uint64_t> below = ccl_crate(ctx.table, ccl_i32(ctx.table, c, crate_pvar::kBelow));
    if (!below) {
        const Ps2Float lift = ccl_f(0.75f) * pvar_read_word(ctx.table, c, crate_pvar::kProbeHeight);
        // The segment starts above the crate's origin and ends where this frame's fall would take
        // it, so a surface crossed within the frame is found. With probe height 1, z 10 and a fall
        // of 0.1 it runs from 10.75 to 9.9.
        const CollisionResult hit = ccl_probe(ctx, c, {p.x, p.y, p.z + lift, p.w}, {p.x, p.y, p.z + v.z, p.w});
        if (hit.kind != kHitNone) land = hit.point.z;
    } else {
        // Crates are one unit tall, so the resting height is the lower crate's z plus 1. The pass
        // works upwards, so the lower crate has already moved this frame.
        const Ps2Float top = ctx.table[*below].position.z + ps2::kOne;
        if (p.z + v.z < top) land = top;
    }
    if (land) {
        // The limit is 1/120 per frame. A resting crate gains about 0.00272 of gravity each pass
        // and is zeroed again, so it stays under. Falling from rest, three frames give about
        // 0.0082 and light nothing; four give about 0.0109 and do.
        if (formats::vec3_length(v) > ccl_bits(0x3C088889u)) {
            MobyRecord& m = ctx.table[c];
            // An intact explosive crate that lands hard lights itself. Otherwise, an intact
            // explosive crate underneath is lit by whatever lands on it. One landing lights at
            // most one of the two.
            if (m.class_id == kExplosiveCrateClass && m.state == 1) {
                ccl_light_fuse(m);
            } else if (below && ctx.table[*below].class_id == kExplosiveCrateClass && ctx.table[*below].state == 1) {
                ccl_light_fuse(ctx.table[*below]);
            }
        }
        // Landing snaps z to the support and drops the vertical speed. The x and y steps are not
        // applied on this frame. The disturbed flag stays cleared, which lets a settled crate stop
        // asking for passes.
        ctx.table[c].position.z = *land;
        v.z = ps2::kZero;
        pvar_write_vec4(ctx.table, c, crate_pvar::kVelocity, v);
        return;
    }
    // Still in the air: setting the flag again makes the next crate_update run another pass.
    // Without it the crate would hang where it is.
    ccl_set_flags(ctx.table, c, ccl_flags(ctx.table, c) | crate_flag::kDisturbed);
    MobyRecord& m = ctx.table[c];
    m.position = {p.x + v.x, p.y + v.y, p.z + v.z, p.w};
    pvar_write_vec4(ctx.table, c, crate_pvar::kVelocity, v);
}

// Carries a crate along with its platform. The height offset is the crate's distance above the
// shared local position, and it closes on its target with growing speed, so a stack sinks smoothly
// when a crate beneath is gone.
void ccl_ride(ServicesContext& ctx, uint64_t c, uint64_t platform) {
    const std::optional<uint64_t> below = ccl_crate(ctx.table, ccl_i32(ctx.table, c, crate_pvar::kBelow));
    // The lowest crate aims for 0 and each higher one for the offset below plus 1. The lower
    // offset is already this frame's value because the pass runs from the bottom up.
    const float target = below ? ccl_host(ctx.table, *below, crate_pvar::kHeightOffset) + 1.0f : 0.0f;
    // The speed grows by 1/360 per frame and its size is used as the step in either direction.
    // From offset 2 to target 1, starting at rest, the steps are 1/360, 2/360 and so on, and the
    // gap closes on the 27th frame.
    float fall = ccl_host(ctx.table, c, crate_pvar::kRideFall) - 0.0027777778f;
    float offset = ccl_host(ctx.table, c, crate_pvar::kHeightOffset);
    const float step = std::abs(fall);
    // Snapping within one step prevents overshoot. It also resets the speed of a crate already in
    // place, so the per-frame increase does not build up while it rests.
    if (std::abs(target - offset) <= step) {
        offset = target;
        fall = 0.0f;
    } else {
        offset = offset < target ? offset + step : offset - step;
    }
    ccl_set_host(ctx.table, c, crate_pvar::kHeightOffset, offset);
    ccl_set_host(ctx.table, c, crate_pvar::kRideFall, fall);
    ctx.table[c].reserved_7f80 = 0x7f80;
    const std::optional<TriggerFrame> frame = moby_trigger_frame(ctx.table[platform]);
    // Without a frame record the new offset and speed are kept, but the crate's pose and velocity
    // are left as they are.
    if (!frame) return;
    const Ps2Vec lp = pvar_read_vec4(ctx.table, c, crate_pvar::kLocalPosition);
    const Ps2Vec la = pvar_read_vec4(ctx.table, c, crate_pvar::kLocalAngles);
    Pose local{{lp.x.to_host(), lp.y.to_host(), lp.z.to_host() + offset},
               {la.x.to_host(), la.y.to_host(), la.z.to_host()}};
    const Pose world = trigger_frame_to_world(*frame, ctx.table[c].priority, local);
    // The local pose is written back after the conversion, so any change trigger_frame_to_world
    // makes to it carries over to the next frame. The angles are stored every time, the position
    // only when frame flag 0x4 is set.
    pvar_write_vec4(ctx.table, c, crate_pvar::kLocalAngles,
                    {ccl_f(local.angles[0]), ccl_f(local.angles[1]), ccl_f(local.angles[2]), la.w});
    if ((frame->trigger_flags & 0x4u) != 0)
        pvar_write_vec4(ctx.table, c, crate_pvar::kLocalPosition,
                        {ccl_f(local.position[0]), ccl_f(local.position[1]), ccl_f(local.position[2] - offset), lp.w});
    MobyRecord& m = ctx.table[c];
    const Ps2Vec old = m.position;
    const Ps2Vec old_angles = m.rotation;
    m.position = {ccl_f(world.position[0]), ccl_f(world.position[1]), ccl_f(world.position[2]), old.w};
    m.rotation = {ccl_f(world.angles[0]), ccl_f(world.angles[1]), ccl_f(world.angles[2]), old_angles.w};
    // The velocity becomes the distance really moved this frame, with the riding fall speed in w.
    // This replaces the gravity-laden value the pass wrote just before, so gravity does not
    // accumulate on a riding crate.
    const Ps2Vec v{ccl_f(m.position.x.to_host() - old.x.to_host()), ccl_f(m.position.y.to_host() - old.y.to_host()),
                   ccl_f(m.position.z.to_host() - old.z.to_host()), ccl_f(fall)};
    pvar_write_vec4(ctx.table, c, crate_pvar::kVelocity, v);
    // The crate's own frame record receives its motion along with the old and new angles, which is
    // why the old rotation was copied before being overwritten.
    trigger_record_store(ctx.table[c].pvars, crate_pvar::kFrameRecord, {v.x, v.y, v.z, v.w},
                         {old_angles.x, old_angles.y, old_angles.z}, {m.rotation.x, m.rotation.y, m.rotation.z});
}

// Handles a whole stack in one go, whichever of its crates asks first. It finds the bottom crate
// and then works upwards, since each crate's resting height depends on where the one below has
// ended up.
void crate_stack_pass(ServicesContext& ctx, uint64_t slot) {
    const int32_t frame = wrapping_cast<int32_t>(ctx.frame);
    // Down to the bottom crate; a cycle of links ends after as many steps as
    // the table has slots.
    uint64_t bottom = slot;
    for (uint64_t steps = 0; steps < ctx.table.size(); ++steps) {
        const std::optional<uint64_t> b = ccl_crate(ctx.table, ccl_i32(ctx.table, bottom, crate_pvar::kBelow));
        if (!b) break;
        pvar_extend(ctx.table, *b, crate_pvar::kBlock);
        bottom = *b;
    }
    std::vector<uint64_t> seen;
    std::optional<uint64_t> c = bottom;
    while (c) {
        const uint64_t s = *c;
        if (!is_crate_class(ctx.table[s].class_id)) return;
        // The walk up ends at a crate this pass already handled.
        if (std::find(seen.begin(), seen.end(), s) != seen.end()) return;
        seen.push_back(s);
        pvar_extend(ctx.table, s, crate_pvar::kBlock);
        uint32_t flags = ccl_flags(ctx.table, s);
        // Two-step decay: a disturbed crate loses the disturbed flag but keeps the was-disturbed
        // one for this pass. If nothing disturbs it again, the next pass clears both.
        flags &= (flags & crate_flag::kDisturbed) != 0 ? ~crate_flag::kDisturbed
                                                         : ~(crate_flag::kDisturbed | crate_flag::kWasDisturbed);
        ccl_set_flags(ctx.table, s, flags);
        // A fixed crate ends the pass, so crates above it are not moved either.
        if ((flags & crate_flag::kFixed) != 0) return;
        // The stamp stops crate_update from starting a second pass for this crate in the same
        // frame, which would apply gravity twice.
        ccl_set_i32(ctx.table, s, crate_pvar::kPassFrame, frame);
        // A crate still in state 0 has not been set up, so it is skipped, but the walk goes on to
        // the crate above it.
        if (ctx.table[s].state != 0) {
            ccl_falls_on_hero(ctx, s);
            Ps2Vec v = pvar_read_vec4(ctx.table, s, crate_pvar::kVelocity);
            // Gravity is about 0.00272 per frame, which is 9.8 / 3600. The speed is limited to 0.3
            // either way, reached after roughly 110 frames of free fall from rest.
            v.z = v.z - ccl_bits(0x3B32674Fu);
            if (v.z > ccl_f(0.3f)) v.z = ccl_f(0.3f);
            if (v.z < ccl_f(-0.3f)) v.z = ccl_f(-0.3f);
            pvar_write_vec4(ctx.table, s, crate_pvar::kVelocity, v);
            if (const std::optional<uint64_t> p = ccl_slot(ctx.table, ccl_i32(ctx.table, s, crate_pvar::kPlatform)))
                ccl_ride(ctx, s, *p);
            else
                ccl_free_fall(ctx, s, v);
        }
        c = ccl_crate(ctx.table, ccl_i32(ctx.table, s, crate_pvar::kAbove));
    }
}

// ---- Set-up ---------------------------------------------------------------------

// A crate with a drop path and a crate above it takes a place on its path.
void ccl_claim_path(ServicesContext& ctx, uint64_t s) {
    // Claims are counted in the w bits of the path's first point, read as an integer and not as a
    // float. The crate must hold contents or be a health crate. A drop path of -1 means the crate
    // has none.
    const int32_t path = ccl_i32(ctx.table, s, crate_pvar::kDropPath);
    const bool holds = pvar_read_u16(ctx.table, s, crate_pvar::kContents) != 0 || ctx.table[s].class_id == kHealthCrateClass;
    if (path < 0 || !holds || ccl_i32(ctx.table, s, crate_pvar::kAbove) == 0) return;
    auto& shared = ctx.game.shared_level_record;
    if (static_cast<uint64_t>(path) >= shared->paths.size()) return;
    if (shared->paths[static_cast<uint64_t>(path)].empty()) {
        ccl_set_i32(ctx.table, s, crate_pvar::kDropPath, -1);
        return;
    }
    const uint32_t w = shared->paths[static_cast<uint64_t>(path)][0].w.bits;
    // These marks mean the path takes no claims. The counter itself arrives at 0x111 when 0x110 is
    // raised by one, so that value also ends the counting.
    if (w == 1 || w == 3 || w == 0x111) {
        ccl_set_i32(ctx.table, s, crate_pvar::kDropPath, -1);
        return;
    }
    // The level record is shared, so it is copied, changed and swapped in. Anyone else holding the
    // old pointer keeps seeing the old points.
    auto copy = std::make_shared<SharedLevelRecord>(*shared);
    PathPoints& points = copy->paths[static_cast<uint64_t>(path)];
    // A w outside 0x11 to 0x110 is not yet a counter, so this is the first claim. With 3 points,
    // claims set w to 0x11, 0x12 and 0x13; for a fourth crate 0x13 - 0x10 is 3, not below 3, and
    // it loses its path.
    if (w < 0x11 || w > 0x110) {
        points[0].w = Ps2Float::from_bits(0x11);
        for (size_t i = 1; i < points.size(); ++i) points[i].w = Ps2Float::from_bits(0);
    } else if (w - 0x10 < points.size()) {
        points[0].w = Ps2Float::from_bits(w + 1);
    } else {
        ccl_set_i32(ctx.table, s, crate_pvar::kDropPath, -1);
    }
    shared = std::move(copy);
}

void ccl_setup_ungrouped(ServicesContext& ctx, uint64_t slot) {
    // False means set-up despawned the crate, so its slot must not be touched further.
    if (!crate_setup(ctx, slot)) return;
    const CollisionResult hit = crate_ground_probe(ctx, slot, ps2::kHalf);
    // A crate hit below leaves the links as the level placed them.
    if (hit.kind == kHitMoby && hit.moby_index < ctx.table.size() &&
        is_crate_class(ctx.table[hit.moby_index].class_id))
        return;
    ccl_set_i32(ctx.table, slot, crate_pvar::kBelow, 0);
    if (hit.kind == kHitMoby) {
        ccl_set_flags(ctx.table, slot, ccl_flags(ctx.table, slot) | crate_flag::kOnObject);
        // The result is not needed: if the object has no frame record, no platform link is made
        // and the crate goes through free fall. The on-object flag still gives it a pass each
        // frame, so it follows when its support drops away.
        crate_attach(ctx.table, slot, hit.moby_index);
    } else if (hit.kind != kHitNone) {
        ctx.table[slot].position.z = hit.point.z;
    }
}

// Sets up the whole group when its first crate updates; the set-up flag then keeps the other
// members from repeating it. The first loop links neighbours, the second walks each finished stack
// from its lowest crate, which needs the links to be complete.
void ccl_setup_group(ServicesContext& ctx, uint64_t slot) {
    const uint8_t group = ctx.table[slot].group;
    std::vector<uint64_t> crates;
    for (uint64_t s : group_members_filtered(ctx, group & 0x7f, group_filter::kAlive)) {
        if (!is_crate_class(ctx.table[s].class_id)) continue;
        pvar_extend(ctx.table, s, crate_pvar::kBlock);
        // Crates despawned by set-up are left out of the list and so get neither links nor a
        // platform.
        if (!crate_setup(ctx, s)) continue;
        crates.push_back(s);
        const CollisionResult hit = crate_ground_probe(ctx, s, ps2::kHalf);
        if (hit.kind == kHitMoby && hit.moby_index < ctx.table.size()) {
            MobyRecord& other = ctx.table[hit.moby_index];
            const uint16_t oc = other.class_id;
            if (!is_crate_class(oc) && oc != 296 && oc != 297) {
                ccl_set_i32(ctx.table, s, crate_pvar::kBelow, 0);
                ctx.table[s].activation_distance = 255;
                ccl_set_flags(ctx.table, s, ccl_flags(ctx.table, s) | crate_flag::kOnObject);
            } else if (other.group != group) {
                ccl_set_i32(ctx.table, s, crate_pvar::kBelow, 0);
            } else if (is_crate_class(oc)) {
                pvar_extend(ctx.table, hit.moby_index, crate_pvar::kBlock);
                ccl_set_i32(ctx.table, s, crate_pvar::kBelow, static_cast<int64_t>(hit.moby_index) + 1);
                const MobyRecord& h = ctx.table[hit.moby_index];
                const Ps2Vec up = ccl_row(h, 2);
                // The crate is placed exactly one unit along the lower crate's up axis, not
                // straight up, so a tilted stack lines up. The links are then written in both
                // directions, as the pass needs both.
                ctx.table[s].position = {h.position.x + up.x, h.position.y + up.y, h.position.z + up.z,
                                         ctx.table[s].position.w};
                ccl_set_i32(ctx.table, hit.moby_index, crate_pvar::kAbove, static_cast<int64_t>(s) + 1);
            } else {
                ccl_set_i32(ctx.table, s, crate_pvar::kStackWord, 0);
                ccl_set_i32(ctx.table, s, crate_pvar::kBelow, 0);
                ctx.table[s].position.z = hit.point.z;
            }
        } else {
            ccl_set_i32(ctx.table, s, crate_pvar::kBelow, 0);
            if (hit.kind != kHitNone) ctx.table[s].position.z = hit.point.z;
        }
    }
    for (uint64_t s : crates) {
        // A crate with something linked below is reached by the walk from its stack's lowest
        // crate. States from 253 up are treated as gone.
        if (ccl_i32(ctx.table, s, crate_pvar::kBelow) != 0 || ctx.table[s].state >= 253) continue;
        const CollisionResult hit =
            crate_ground_probe(ctx, s, ps2::kHalf * pvar_read_word(ctx.table, s, crate_pvar::kProbeHeight));
        if (hit.kind == kHitMoby && crate_attach(ctx.table, s, hit.moby_index))
            ccl_set_flags(ctx.table, s, ccl_flags(ctx.table, s) | crate_flag::kOnObject);
        // Up the stack from this crate.
        std::vector<uint64_t> walked{s};
        ccl_claim_path(ctx, s);
        uint64_t lower = s;
        while (const std::optional<uint64_t> up = ccl_crate(ctx.table, ccl_i32(ctx.table, lower, crate_pvar::kAbove))) {
            // Guards against a loop of links, which would otherwise keep the walk going for ever.
            if (std::find(walked.begin(), walked.end(), *up) != walked.end()) break;
            walked.push_back(*up);
            pvar_extend(ctx.table, *up, crate_pvar::kBlock);
            ccl_set_i32(ctx.table, *up, crate_pvar::kStackWord, ccl_i32(ctx.table, lower, crate_pvar::kStackWord));
            // Higher crates share the lowest crate's local pose and platform, and differ only in
            // height offset: 0, 1, 2 and so on up the stack. ccl_ride relies on this and adds the
            // offset to the local z.
            if (ccl_i32(ctx.table, lower, crate_pvar::kPlatform) != 0) {
                pvar_write_vec4(ctx.table, *up, crate_pvar::kLocalPosition, pvar_read_vec4(ctx.table, lower, crate_pvar::kLocalPosition));
                pvar_write_vec4(ctx.table, *up, crate_pvar::kLocalAngles, pvar_read_vec4(ctx.table, lower, crate_pvar::kLocalAngles));
                ccl_set_i32(ctx.table, *up, crate_pvar::kPlatform, ccl_i32(ctx.table, lower, crate_pvar::kPlatform));
                ctx.table[*up].activation_distance = 255;
                ccl_set_flags(ctx.table, *up, ccl_flags(ctx.table, *up) | crate_flag::kOnObject);
                ccl_set_host(ctx.table, *up, crate_pvar::kHeightOffset, ccl_host(ctx.table, lower, crate_pvar::kHeightOffset) + 1.0f);
            }
            ccl_claim_path(ctx, *up);
            lower = *up;
        }
    }
}

void crate_state_setup(ServicesContext& ctx, uint64_t slot) {
    pvar_write_vec4(ctx.table, slot, crate_pvar::kVelocity, Ps2Vec{});
    MobyRecord& m = ctx.table[slot];
    // On this level such a crate starts out hidden and first appears through crate_hidden.
    if (ctx.game.current_level == 18 && m.class_id == kRespawnCrateClass && at(m.pvars, crate_pvar::kRespawns) != 0) {
        m.kept_in_grid = 0;
        m.state = 6;
        m.flags = static_cast<uint16_t>((m.flags & ~0x1000u) | 0x41u);
    } else {
        m.state = 1;
    }
    ccl_set_i32(ctx.table, slot, crate_pvar::kCleared, 0);
    // A crate whose group was already handled by another member arrives here with the flag set and
    // skips straight to the spawning below.
    if ((ccl_flags(ctx.table, slot) & crate_flag::kSetUp) == 0) {
        ccl_set_flags(ctx.table, slot, ccl_flags(ctx.table, slot) | crate_flag::kDisturbed);
        if (wrapping_cast<int8_t>(ctx.table[slot].group) < 0)
            ccl_setup_ungrouped(ctx, slot);
        else
            ccl_setup_group(ctx, slot);
    }
    if (ctx.table[slot].state >= 253) return;
    // Raising both flags ensures a stack pass on the next update, so the crate settles onto its
    // support.
    ccl_set_flags(ctx.table, slot, ccl_flags(ctx.table, slot) | crate_flag::kDisturbed | crate_flag::kWasDisturbed);
    const uint16_t cls = ctx.table[slot].class_id;
    if (cls == kHealthCrateClass) {
        const SlotSpawn orb = spawn_moby(ctx, 806);
        // If no slot is free, the health crate simply goes without its orb. The orb's word at
        // offset 12 links back to the crate as slot + 1.
        if (orb.taken) {
            MobyRecord& o = ctx.table[orb.slot];
            o.activation_distance = 64;
            o.state = 0;
            pvar_extend(ctx.table, orb.slot, 16);
            ccl_set_i32(ctx.table, orb.slot, 12, static_cast<int64_t>(slot) + 1);
            o.kept_in_grid = 0;
            o.flags |= 0x41;
            o.position = ctx.table[slot].position;
        }
    } else if (cls == kRespawnCrateClass) {
        pvar_write_u16(ctx.table, slot, crate_pvar::kContents, 100);
    }
}

// ---- Hits -----------------------------------------------------------------------

struct CrateHit {
    // Set for a positive strength from a source of a kind other than 2.
    bool damaging = false;
    // A pure touch: it lights an explosive crate but neither breaks a crate nor shortens a burning
    // fuse.
    bool contact = false;
    bool any = false;  // a hit of a kind other than 2
    uint64_t kind = 0;
    uint64_t source = 0;
    int32_t flags = 0;
};

CrateHit crate_read_hit(ServicesContext& ctx, uint64_t slot) {
    CrateHit h;
    MobyRecord& m = ctx.table[slot];
    const std::optional<uint8_t> e = damage_current_entry(ctx.table, ctx.game.damage_table, slot);
    if (!e) return h;
    const DamageRecord& r = at(ctx.game.damage_table.records, *e);
    // Hits with none of these bits do not concern crates and are discarded. A hit kind of 1 is
    // dropped, while 0x30000 gets through and also counts as a blast, having bit 0x20000.
    if ((wrapping_cast<uint32_t>(r.hit_kind) & 0x1830000u) == 0) {
        m.damage_slot = 255;
        return h;
    }
    h.kind = r.source_kind;
    h.source = r.source;
    h.flags = r.hit_kind;
    // The comparison is exact, so a hit carrying other bits as well is judged by its strength
    // instead.
    if (r.hit_kind == 0x1000000 && r.source_kind != 2) {
        h.contact = true;
        return h;
    }
    h.any = r.source_kind != 2;
    h.damaging = h.any && !r.strength.negative() && !r.strength.is_zero();
    return h;
}

// A touch only matters to an explosive crate. Damage breaks the others at once, except that a
// sturdy crate needs a blast.
void crate_intact(ServicesContext& ctx, uint64_t slot, const CrateHit& hit) {
    MobyRecord& m = ctx.table[slot];
    const uint16_t cls = m.class_id;
    if (cls == kExplosiveCrateClass) {
        const HeroRecord& h = ctx.hero;
        const bool touched = h.collision_hit_moby == slot || (h.wall_hit_kind == kHitMoby && h.wall_hit_moby == slot) ||
                             hit.contact ||
                             (h.ground_hit_kind == kHitMoby && h.ground_hit_moby == slot && h.contact_frames == 0);
        if (touched) ccl_light_fuse(m);
    }
    if (!hit.damaging) return;
    const bool blast = (hit.flags & 0x20000) != 0;
    if (cls == kSturdyCrateClass && !blast) return;
    if (cls == kExplosiveCrateClass) {
        m.state = 5;
        // A blast sets the count to 1, so the next crate_fuse goes off at once and explosions
        // chain. Other damage leaves a random 5 to 15 frames, scaled. This replaces the 0 set by a
        // touch in the same frame.
        m.timer_byte = blast ? uint8_t{1}
                             : bolt_counter_byte(ps2_rand_float(ctx.seed, ccl_f(5.0f), ccl_f(15.0f)) *
                                                 ctx.game.frame_time_factor);
        // Needed here because crate_fuse saves the colour only when it starts from 0, and the
        // timer normally starts above that on this path.
        crate_save_colour(ctx.table, slot);
        return;
    }
    crate_break_fx(ctx, slot, false);
    const bool by_thrower = at(ctx.table[slot].pvars, crate_pvar::kRespawns) != 0 && (hit.kind & 1) != 0 &&
                            hit.source < ctx.table.size() &&
                            (ctx.table[hit.source].class_id == 556 || ctx.table[hit.source].class_id == 717);
    if (!by_thrower) {
        crate_release(ctx, slot);
        return;
    }
    const int16_t reward = ctx.table[slot].base_reward;
    // For these two source classes a respawning crate is released with a base reward of 0. The
    // value is put back afterwards so that it is still there when the crate returns.
    ctx.table[slot].base_reward = 0;
    crate_release(ctx, slot);
    ctx.table[slot].base_reward = reward;
}

void crate_broken(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    const uint8_t step = at(m.pvars, crate_pvar::kBlastStep);
    // An explosive crate stays in this state while its blast spreads, and only then is removed or
    // hidden. With a frame factor of 1 that is steps 0 to 20.
    if (m.class_id == kExplosiveCrateClass && int32_t{step} <= ccl_scaled(ctx, 20)) {
        // r runs from 0 to 1 over the blast. At step 10 with factor 1 it is 0.5, so the two
        // queries use 1.0 and 1.5.
        const Ps2Float r = ps2_int_to_float(step) / (ccl_f(20.0f) * ctx.game.frame_time_factor);
        const Ps2Vec up = formats::vec3_set_length(ccl_row(m, 2), ps2::kHalf);
        const Ps2Vec centre{m.position.x + up.x, m.position.y + up.y, m.position.z + up.z, m.position.w};
        HitTemplate hit;
        hit.source_kind = 1;
        hit.source = slot;
        hit.hit_kind = 1;
        hit.strength = ps2::kTwo;
        creature_host::objects_near(ctx, ps2::kTwo * r, centre, 16, 1, slot, hit);
        hit.hit_kind = 0x30000;
        creature_host::objects_near(ctx, ccl_f(3.0f) * r, centre, 16, ctx.hero_found ? 1 : 0, ctx.hero_slot, hit);
        pvar_write_u8(ctx.table, slot, crate_pvar::kBlastStep, wrapping_cast<uint8_t>(step + 1u));
        return;
    }
    if (at(m.pvars, crate_pvar::kRespawns) == 0) {
        despawn_moby(ctx, slot);
        return;
    }
    // Hides the crate until its respawn; moby_activate undoes the grid, flag and always-active
    // changes. The reward is capped at 1, so later breaks do not earn the full amount again.
    m.kept_in_grid = 0;
    m.flags = static_cast<uint16_t>((m.flags & ~0x1000u) | 0x1u);
    m.always_active = 0;
    m.base_reward = std::min<int16_t>(m.base_reward, 1);
    m.state = 6;
    const uint32_t r = rand_field15(rand_next(ctx.seed));
    const uint32_t count = ctx.game.current_level == 18 ? r % 421 + 300 : r % 31 + 30;
    pvar_write_u8(ctx.table, slot, crate_pvar::kRespawnCount, static_cast<uint8_t>(count & 0xffu));
}

// The timer counts down once per update, and 0 means just lit. With a factor of 1 a fresh fuse
// starts at 179.
void crate_fuse(ServicesContext& ctx, uint64_t slot, const CrateHit& hit) {
    const int32_t s60 = ccl_scaled(ctx, 60), s15 = ccl_scaled(ctx, 15), s13 = ccl_scaled(ctx, 13),
                  s40 = ccl_scaled(ctx, 40);
    MobyRecord& m = ctx.table[slot];
    int32_t n = m.timer_byte;
    if (n == 0) {
        n = strict_sub(strict_mul(3, s60), 1);
        crate_save_colour(ctx.table, slot);
    } else if (n > s15 && hit.any) {
        n = bolt_counter_byte(ps2_rand_float(ctx.seed, ccl_f(5.0f), ccl_f(15.0f)) * ctx.game.frame_time_factor);
    }
    const int32_t phase = s60 == 0 ? n : n % s60;
    // With factor 1 the event goes out at 177, 117 and 57, and once more at 13.
    if (phase == s60 - 3 || n == s13) push_moby_event(ctx, 1, 32, slot);
    // The crate blinks: with factor 1 it is red from 179 to 161, normal from 160 to 120, and so on
    // each 60 frames. Below 15 it stays red until it goes off.
    if (n >= s15 && phase <= s40) {
        crate_restore_colour(ctx.table, slot);
    } else {
        ctx.table[slot].colour = {0xc8, 0x40, 0x40, 0x00};
    }
    if (n == 1 || ctx.hero.state_kind == 22) {
        // The saved colour must return before the crate is released, or a respawning crate would
        // come back red.
        crate_restore_colour(ctx.table, slot);
        crate_break_fx(ctx, slot, true);
        crate_release(ctx, slot);
    }
    ctx.table[slot].timer_byte = wrapping_cast<uint8_t>(n - 1);
}

// Level 18: a grouped crate comes back only while the hero runs short.
bool ccl_hero_short_of_ammo(const ServicesContext& ctx) {
    int32_t held = 0, low = 0;
    for (uint32_t item = 0; item <= 36; ++item) {
        if (ctx.inventory->item_byte(item) == 0) continue;
        ++held;
        const float max = static_cast<float>(ctx.inventory->item_first_word(item));
        if (static_cast<float>(ctx.inventory->item_value(item)) < 0.8f * max) ++low;
    }
    // Short means at least three held items below 80 percent, or everything held being low when
    // there are at most two. Two low out of five is not enough; two out of two is, and so is
    // holding nothing.
    return low >= 3 || (low == held && held <= 2);
}

void crate_hidden(ServicesContext& ctx, uint64_t slot) {
    if (ctx.view == nullptr) return;
    MobyRecord& m = ctx.table[slot];
    const Ps2Vec spot{m.position.x, m.position.y, m.position.z + ps2::kHalf, ps2::kOne};
    // The wait only advances while the crate is out of view, so it cannot appear in front of the
    // player. Looking at the spot pauses the count.
    if (!sphere_outside_view(*ctx.view, ps2_int_to_float(m.spawn_mark), spot)) return;
    const uint8_t count = at(m.pvars, crate_pvar::kRespawnCount);
    if (count > 1) {
        pvar_write_u8(ctx.table, slot, crate_pvar::kRespawnCount, static_cast<uint8_t>(count - 1));
        return;
    }
    // The count stays at 0 if the crate is turned away below, so it tries again on each later
    // update out of view.
    pvar_write_u8(ctx.table, slot, crate_pvar::kRespawnCount, 0);
    const auto tpl = ctx.classes.class_spawn_template(m.class_id);
    const uint8_t in_grid = tpl ? tpl->kept_in_grid : 0;
    if (wrapping_cast<int8_t>(m.group) >= 0) {
        if (ctx.game.current_level == 18 && !ccl_hero_short_of_ammo(ctx)) return;
        for (uint64_t s : group_members_filtered(ctx, m.group & 0x7f, group_filter::kAlive)) {
            // Looks for an intact crate in the same column, within 0.1 on x and y, with nothing on
            // top. Crates that already carry one are passed over, which leaves the top of the
            // stack.
            if (s == slot || !is_crate_class(ctx.table[s].class_id) || ctx.table[s].state != 1) continue;
            const MobyRecord& o = ctx.table[s];
            if (formats::ps2_abs(o.position.x - m.position.x) > ccl_f(0.1f) ||
                formats::ps2_abs(o.position.y - m.position.y) > ccl_f(0.1f))
                continue;
            pvar_extend(ctx.table, s, crate_pvar::kBlock);
            if (ccl_i32(ctx.table, s, crate_pvar::kAbove) != 0) continue;
            ccl_set_i32(ctx.table, s, crate_pvar::kAbove, static_cast<int64_t>(slot) + 1);
            moby_activate(ctx.table, slot, in_grid);
            MobyRecord& c = ctx.table[slot];
            c.position = {o.position.x, o.position.y, o.position.z + ps2::kOne, o.position.w};
            ccl_set_i32(ctx.table, slot, crate_pvar::kAbove, 0);
            ccl_set_i32(ctx.table, slot, crate_pvar::kBelow, static_cast<int64_t>(s) + 1);
            ccl_set_flags(ctx.table, slot, ccl_flags(ctx.table, slot) | crate_flag::kDisturbed);
            return;
        }
        const Ps2Vec p = ctx.table[slot].position;
        const CollisionResult hit = ccl_probe(ctx, slot, {p.x, p.y, p.z + ps2::kHalf, p.w}, {p.x, p.y, ccl_f(0.01f), p.w});
        // With no stack to join, the crate goes to the ground under it, or to z 0 when the probe
        // finds nothing. Its old links are cleared, since the stack it belonged to may have
        // changed.
        ctx.table[slot].position.z = hit.kind != kHitNone ? hit.point.z : ps2::kZero;
        ccl_set_i32(ctx.table, slot, crate_pvar::kAbove, 0);
        ccl_set_i32(ctx.table, slot, crate_pvar::kBelow, 0);
    }
    moby_activate(ctx.table, slot, in_grid);
}

}  // namespace

bool is_crate_class(uint16_t c) { return c >= 500 && c <= 540; }

// Brings a hidden crate back as intact. It does not touch links or position, so crate_hidden sets
// those around the call.
void moby_activate(MobyArray& table, uint64_t slot, uint8_t in_grid) {
    MobyRecord& m = table[slot];
    m.always_active = 1;
    m.state = 1;
    m.flags = static_cast<uint16_t>((m.flags & ~0x1u) | 0x1000u);
    m.kept_in_grid = in_grid;
}

// Prepares one crate before its support is probed. Returns false when the crate has been
// despawned.
bool crate_setup(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    if (m.class_id == 500) {
        const uint32_t s = rand_next(ctx.seed);
        // About half of the upright crates of this class get a quarter turn for variety. The angle
        // is wrapped back to within pi: 3.0 becomes 4.571 and then about -1.712. The random draw
        // happens even if the crate is tilted.
        if (rand_bit16(s) && m.rotation.x.is_zero() && m.rotation.y.is_zero()) {
            Ps2Float z = m.rotation.z + Ps2Float::from_bits(0x3FC90FDBu);
            if (!z.negative() && z.bits > 0x40490FDBu) z = z - ps2::kPi - ps2::kPi;
            else if (z.negative() && ((z.bits & ps2::kMagnitude) & ~uint32_t{3}) > 0x40490FDBu) z = z + ps2::kPi + ps2::kPi;
            m.rotation.z = z;
        }
    }
    if (m.class_id == kHealthCrateClass && m.respawn_group != 255) {
        const uint32_t word = ctx.level_groups->entry_word(m.respawn_group);
        // The health crate is removed when its group's word is below the crate's threshold; both
        // are compared as signed numbers. Group 255 skips the check.
        if (wrapping_cast<int32_t>(word) < ccl_i32(ctx.table, slot, crate_pvar::kThreshold)) {
            despawn_moby(ctx, slot);
            return false;
        }
    }
    pvar_write_u16(ctx.table, slot, crate_pvar::kPickupTag, ctx.table[slot].change_counter);
    pvar_write_f32(ctx.table, slot, crate_pvar::kProbeHeight, ps2::kOne);
    ccl_set_flags(ctx.table, slot, ccl_flags(ctx.table, slot) | crate_flag::kSetUp);
    return true;
}

// The order matters: links are cleaned first, then the stack moves, then the hit is read, then the
// state runs. The damage slot is cleared last, so a hit is seen by one update only.
void crate_update(ServicesContext& ctx, uint64_t slot) {
    pvar_extend(ctx.table, slot, crate_pvar::kBlock);
    // Links that no longer name a crate become 0, because other code here tests the raw word
    // against 0 to decide whether a neighbour exists.
    if (!ccl_crate(ctx.table, ccl_i32(ctx.table, slot, crate_pvar::kAbove))) ccl_set_i32(ctx.table, slot, crate_pvar::kAbove, 0);
    if (!ccl_crate(ctx.table, ccl_i32(ctx.table, slot, crate_pvar::kBelow))) ccl_set_i32(ctx.table, slot, crate_pvar::kBelow, 0);
    ccl_set_i32(ctx.table, slot, crate_pvar::kFrame, wrapping_cast<int32_t>(ctx.frame));
    const uint16_t top = pvar_read_u16(ctx.table, slot, crate_pvar::kTopFree);
    // Bit 0 tells whether the top is free; the other bits are kept.
    pvar_write_u16(ctx.table, slot, crate_pvar::kTopFree,
                   static_cast<uint16_t>((top & ~1u) | (ccl_i32(ctx.table, slot, crate_pvar::kAbove) == 0 ? 1u : 0u)));
    // Settled crates that are not on an object skip the pass, as do crates already handled this
    // frame by a neighbour's pass.
    if (ctx.table[slot].state != 0 &&
        (ccl_flags(ctx.table, slot) & (crate_flag::kDisturbed | crate_flag::kOnObject)) != 0 &&
        ccl_i32(ctx.table, slot, crate_pvar::kPassFrame) != wrapping_cast<int32_t>(ctx.frame))
        crate_stack_pass(ctx, slot);
    const CrateHit hit = crate_read_hit(ctx, slot);

    MobyRecord& m = ctx.table[slot];
    switch (m.state) {
        case 0: crate_state_setup(ctx, slot); break;
        case 1: crate_intact(ctx, slot, hit); break;
        case 2:
            // State 2 ignores hits until its timer runs out, then the crate is intact again.
            if (m.timer_byte == 0) {
                m.damage_slot = 255;
                m.state = 1;
            } else {
                --m.timer_byte;
            }
            break;
        case 3: crate_broken(ctx, slot); break;
        case 4:
            // Like state 2 this is a timed wait, but it ends at 1 instead of 0 and clears flag 0x1
            // on the way back to intact.
            if (m.timer_byte <= 1) {
                m.timer_byte = 0;
                m.state = 1;
                m.flags &= static_cast<uint16_t>(~0x1u);
            } else {
                --m.timer_byte;
            }
            break;
        case 5: crate_fuse(ctx, slot, hit); break;
        case 6: crate_hidden(ctx, slot); break;
        default: break;
    }
    ctx.table[slot].damage_slot = 255;
}

}  // namespace qz::game
