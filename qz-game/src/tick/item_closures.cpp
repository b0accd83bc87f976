/*
 * Carries out the held-enemy work of an item against the moby table and the shared held_enemies
 * state. held_slots_refresh stores the orientation block and prunes the slots, and
 * moby_set_held_matrix later reads that block to pose a creature, so the refresh has to come first
 * for a current pose. A launch rewrites the creature's capture record rather than its slot; the
 * next refresh then empties the slot, because the record is no longer stored or drawn in. Two
 * small helpers queue a deferred effect and filter camera query results.
 */
#include "qz-game/src/tick/item_closures.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/hero_record.hpp"
#include "qz-game/src/moby_update/creature/capture/capture_record.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

using formats::Ps2Float;
using formats::Ps2Vec;

namespace {

uint32_t slot_count(const HeldEnemyState& held) { return held.extra_slots == 1 ? 10u : 5u; }

// The row of an occupied slot that lies inside the table.
std::optional<uint64_t> slot_row(const ServicesContext& ctx, int32_t slot) {
    // Slots hold the row plus one so that 0 can mean empty: slot 7 is row 6. Negative values and
    // rows past the table count as no row.
    if (slot <= 0) return std::nullopt;
    const uint64_t row = static_cast<uint64_t>(slot) - 1;
    if (row >= ctx.table.size()) return std::nullopt;
    return row;
}

void refresh_with_stored_matrix(ServicesContext& ctx, uint64_t row) {
    // The flag is up just for the refresh and is clear afterwards, even if it was set before the
    // call.
    ctx.table[row].flags |= moby_flag::kStoredMatrix;
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, row);
    ctx.table[row].flags &= static_cast<uint16_t>(~moby_flag::kStoredMatrix);
}

}  // namespace

HeldRefreshOutput held_slots_refresh(ServicesContext& ctx, const std::array<uint8_t, 64>& orientation,
                                     uint64_t owner) {
    HeldEnemyState& held = ctx.game.held_enemies;
    held.orientation = orientation;
    held.active = 1;
    held.owner = owner;
    // The old status must be copied out before the lines below clear it, as the caller receives it
    // in the result.
    HeldRefreshOutput out{held.status_a, held.status_b, held.status_c, held.status_word, 0, 0};
    held.status_a = held.status_b = held.status_c = 0;
    held.status_word = 0;
    held.held_count = 0;
    held.incoming_count = 0;
    const uint32_t n = slot_count(held);
    for (uint32_t i = 0; i < n; ++i) {
        int32_t& slot = at(held.slots, i);
        if (slot == 0) continue;
        bool keep = false;
        // The slot survives only if its row, its capture record and the record's link and state
        // all agree. Any failure leaves keep false, so stale slots are emptied here.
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
    // Two held and one incoming give 0x0000000100000002.
    out.counts = static_cast<uint64_t>(held.held_count) | (static_cast<uint64_t>(held.incoming_count) << 32);
    out.visited = n;
    return out;
}

// Changes the mobys only; the slots and counts stay as they are.
void held_slots_release_grid(ServicesContext& ctx) {
    const HeldEnemyState& held = ctx.game.held_enemies;
    const uint32_t n = slot_count(held);
    for (uint32_t i = 0; i < n; ++i) {
        const auto row = slot_row(ctx, at(held.slots, i));
        if (!row) continue;
        MobyRecord& m = ctx.table[*row];
        m.kept_in_grid = 0;
        m.flags &= static_cast<uint16_t>(~moby_flag::kCollected);
    }
}

// Holds until the next held_slots_refresh, which counts again from the slots.
void held_count_set(GameState& game, uint32_t value) { game.held_enemies.held_count = value; }

bool dodovovi_effect_request(GameState& game, uint64_t value) {
    auto& queue = game.deferred.second;
    // Tested before anything is built, so a full queue is left unchanged and the caller learns of
    // it through false.
    if (queue.size() >= kDeferredQueueLimit) return false;
    DeferredCall call;
    call.kind = deferred_kind::kCoin;
    call.argument = value;
    queue.push_back(call);
    return true;
}

uint32_t camera_query_filter(uint32_t status, uint64_t object, const std::set<uint64_t>& excluded) {
    if (status == 2) return status;
    return excluded.contains(object) ? 0u : status;
}

void moby_set_held_matrix(ServicesContext& ctx, uint64_t row, const Ps2Vec& euler) {
    const HeldEnemyState& held = ctx.game.held_enemies;
    MobyRecord& m = ctx.table[row];
    // With the enable byte clear the moby keeps its present matrix, but the flag and the refresh
    // below still apply.
    if (held.orientation[0] != 0) {
        const auto o = held_vortex_axes(held);
        const formats::Ps2Mat34 r = formats::euler_to_matrix(euler.x, euler.y, euler.z);
        for (size_t i = 0; i < 3; ++i) {
            const float rx = at(r, i).x.to_host(), ry = at(r, i).y.to_host(), rz = at(r, i).z.to_host();
            for (size_t j = 0; j < 3; ++j) {
                const float inner = at(at(o, 1), j).to_host() * ry + at(at(o, 0), j).to_host() * rx;
                // Each entry is the rotation row's x, y and z weighting the three axes. The x and
                // y terms are added before z, and another grouping could round differently. The
                // stride of 4 leaves the fourth element of each row untouched.
                const float v = at(at(o, 2), j).to_host() * rz + inner;
                at(m.matrix, i * 4 + j) = Ps2Float::from_host(v);
            }
        }
    }
    m.flags |= moby_flag::kNoRefresh;
    refresh_with_stored_matrix(ctx, row);
}

// Rewrites the capture record for flight: state, velocity, countdown and target. Both early
// returns come before the first write, so a refused launch changes nothing. The record's offset is
// looked up once and reused throughout.
uint32_t creature_rig_launch(ServicesContext& ctx, uint64_t row, Ps2Float height, const Ps2Vec& v, bool has_target,
                             uint64_t target_row) {
    const auto base = capture_record_offset(ctx, row);
    if (!base) return 0;
    const uint64_t b = *base;
    if (pvar_read_u16(ctx.table, row, b + capture_field::kState) == capture_state_value::kExempt) return 0;
    {
        MobyRecord& m = ctx.table[row];
        m.always_active = 1;
        m.flags &= static_cast<uint16_t>(~0x3u);
    }
    const auto scaled = [&](int32_t frames) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, frames); };
    // Compared as raw bits, so only the exact mark selects rolling; a value that merely rounds to
    // 1.23456 launches normally. The whole vector, mark included, is then stored as the velocity.
    if (v.w.bits != kRollingLaunchMark) {
        moby_play_anim_if_new(ctx, row, capture_anim(ctx, row, capture_phase::kFired), 0, scaled(0));
        pvar_write_u16(ctx.table, row, b + capture_field::kState, capture_state_value::kFired);
    } else {
        moby_play_anim_if_new(ctx, row, capture_anim(ctx, row, capture_phase::kRolling), 0, scaled(20));
        ctx.table[row].rig_word = pvar_read_u32(ctx.table, row, b + capture_field::kMaskAfterImpact);
        pvar_write_u16(ctx.table, row, b + capture_field::kState, capture_state_value::kRolling);
    }
    pvar_write_vec4(ctx.table, row, b + capture_field::kVelocity, v);
    pvar_write_u32(ctx.table, row, b + capture_field::kCountdown, static_cast<uint32_t>(scaled(300)));
    // Stored as row plus one, with 0 for no target: row 0 becomes 1. Without a target the height
    // and last-target fields keep their old contents, so this word has to be checked before they
    // are used.
    pvar_write_u32(ctx.table, row, b + capture_field::kTarget,
                   has_target ? static_cast<uint32_t>(strict_add(target_row, uint64_t{1})) : 0u);
    if (has_target) {
        const PvarOffset header = moby_target_offsets(ctx.table, target_row)[0];
        // The size test keeps the byte at offset 30 inside the target's pvars; a shorter block is
        // skipped without failing the launch.
        if (header.present && ctx.table[target_row].pvars.size() > header.offset + 30u)
            at(ctx.table[target_row].pvars, header.offset + 30u) |= 0x80;
        pvar_write_f32(ctx.table, row, b + capture_field::kTargetHeight, height);
        Ps2Vec point = ctx.table[target_row].position;
        // The aim point is the target's position raised by the given height.
        point.z = point.z + height;
        pvar_write_vec4(ctx.table, row, b + capture_field::kLastTarget, point);
    }
    {
        MobyRecord& m = ctx.table[row];
        const Ps2Float dx = m.position.x - ctx.hero.position.x, dy = m.position.y - ctx.hero.position.y;
        // A creature less than 1 unit from the hero in x/y is moved ahead by one full step of v.
        // Offsets of 0.6 and 0.6 give 0.72 and move it; 0.8 and 0.8 give 1.28 and do not.
        if (dx * dx + dy * dy < Ps2Float::from_host(1.0f)) {
            m.position.x = m.position.x + v.x;
            m.position.y = m.position.y + v.y;
            m.position.z = m.position.z + v.z;
        }
    }
    const uint16_t sound = pvar_read_u16(ctx.table, row, b + capture_field::kFireEvent);
    // The top bit marks a record without a fire event.
    if ((sound & 0x8000) == 0) push_moby_event(ctx, sound, 0, row);
    return 2;
}

uint32_t creature_rig_launch_full(ServicesContext& ctx, uint64_t row, Ps2Float height, const Ps2Vec& v,
                                  bool has_target, uint64_t target_row) {
    const CaptureProfile* profile = capture_profile(ctx, row);
    if (profile == nullptr || !capture_record_offset(ctx, row)) return 0;
    const uint32_t result = creature_rig_launch(ctx, row, height, v, has_target, target_row);
    // Runs for a result of 0 as well, as when the record is exempt, so the bookkeeping sees
    // refused launches too.
    capture_set_held(ctx, row, *profile, result);
    // The state is read back from the record after the launch and the bookkeeping, so a normal
    // launch, which writes the fired state, does not raise the profile's event through the launch
    // itself.
    if (profile->fire_event && capture_state(ctx, row) == capture_state_value::kRolling)
        push_moby_event(ctx, static_cast<int32_t>(*profile->fire_event), 0, row);
    return result;
}

}  // namespace qz::game
