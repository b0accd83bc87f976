/*
 * Creates refill pickups and moves their amount into the hero's ammo counts. Spawning fills a
 * private block with the amount at 0, the item id at 8, the spawner's value as a float at 12, a
 * timer at 32 and the starting height at 40; the update reads the first two back. Counts are
 * written to the frame's hero snapshot, not to the inventory view, which supplies limits, defaults
 * and messages. Collecting also updates the report words and sets state 2, which stops a second
 * refill from the same pickup.
 */
#include "qz-game/src/moby_update/creature/ammo_pickups.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

using creature_host::scaled_frames;
using creature_host::set_pvar_f32;
using creature_host::w;

constexpr size_t kPickupsSpawnedCounter = 2;
constexpr uint16_t kPickupSoundClass = 213;
constexpr float kCollectGrowth = 1.2f;
constexpr float kCollectWord = 0.13333334f;

int32_t pickup_block_word(const std::array<uint8_t, 148>& block, uint32_t item) {
    const size_t at_byte = 4 * size_t{item};
    // Ids 0 to 36 are valid: item 36 occupies bytes 144 to 147, the last word of the 148-byte
    // block.
    if (item >= kPickupItems) index_out_of_bounds(kPickupItems, item);
    return static_cast<int32_t>(formats::load_le32(block.data() + at_byte));
}
void set_pickup_block_word(std::array<uint8_t, 148>& block, uint32_t item, int32_t value) {
    if (item >= kPickupItems) index_out_of_bounds(kPickupItems, item);
    formats::store_le32(block.data() + 4 * size_t{item}, static_cast<uint32_t>(value));
}

// Gives callers a view to query even when the context carries no inventory.
const InventoryView& pickup_inventory(const ServicesContext& ctx) {
    return ctx.inventory != nullptr ? *ctx.inventory : neutral_inventory_view();
}

// The snapshot of this frame when it is valid, else none.
const HeroSnapshot* pickup_current_snapshot(const ServicesContext& ctx) {
    const auto& cache = ctx.game.hero_snapshot_cache;
    // A snapshot counts only if it was taken in this very frame and its state word is not 2; an
    // older one would give outdated ammo counts.
    if (!cache || cache->second.state_word == 2 || cache->first != ctx.frame) return nullptr;
    return &cache->second;
}

}  // namespace

int32_t snapshot_ammo(const HeroSnapshot& s, uint32_t item) { return pickup_block_word(s.copied_block, item); }
void set_snapshot_ammo(HeroSnapshot& s, uint32_t item, int32_t v) { set_pickup_block_word(s.copied_block, item, v); }
int32_t snapshot_picked_up(const HeroSnapshot& s, uint32_t item) { return pickup_block_word(s.second_block, item); }
void set_snapshot_picked_up(HeroSnapshot& s, uint32_t item, int32_t v) {
    set_pickup_block_word(s.second_block, item, v);
}

int32_t hero_ammo_now(const ServicesContext& ctx, uint32_t item) {
    const HeroSnapshot* current = pickup_current_snapshot(ctx);
    return current != nullptr ? snapshot_ammo(*current, item) : pickup_inventory(ctx).item_value(item);
}

PickupReportView pickup_report(const GameState& game) {
    const auto& words = game.pickup_block.words;
    return {words[0], words[1], words[2]};
}

// Clears the low bits before converting, so the conversion has nothing left to round. For 16777219
// the width is 25, one bit is dropped and the result is 16777218, where rounding to nearest would
// give 16777220. The magnitude is formed in unsigned arithmetic so that the lowest integer can be
// negated without overflow.
float int_to_float_truncating(int32_t v) {
    const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    const int width = std::bit_width(magnitude);
    const uint32_t kept = width > 24 ? magnitude >> (width - 24) << (width - 24) : magnitude;
    const float f = static_cast<float>(kept);  // exact: at most 24 significant bits
    return v < 0 ? -f : f;
}

std::pair<int32_t, uint64_t> spawn_ammo_pickup(ServicesContext& ctx, const Ps2Vec& position, int32_t item,
                                               int32_t amount, int32_t value) {
    const InventoryView& inventory = pickup_inventory(ctx);
    const uint16_t class_id = inventory.pickup_class(wrapping_cast<uint32_t>(item));
    // Tested before spawning, so an item without a pickup class uses no slot. Read as signed,
    // class ids from 0x8000 up are refused along with 0.
    if (wrapping_cast<int16_t>(class_id) <= 0) return {0, 0};
    const SlotSpawn s = spawn_moby(ctx, class_id);
    if (!s.taken) return {0, 0};
    uint64_t& spawned = at(ctx.game.spawn_counters, kPickupsSpawnedCounter);
    spawned = strict_add(spawned, uint64_t{1});
    // Only -1 asks for the default; another amount, even 0, is stored as given. A negative item id
    // is looked up as item 0 here.
    if (amount == -1) amount = inventory.item_second_word(wrapping_cast<uint32_t>(std::max(item, 0)));
    const int32_t timer = scaled_frames(ctx, 16);
    // The last word written below ends at byte 44, so 48 bytes cover them all.
    pvar_ensure_len(ctx, s.slot, 48);
    MobyArray& t = ctx.table;
    MobyRecord& m = t[s.slot];
    m.activation_distance = 255;
    m.always_active = 1;
    m.spawn_mark = 255;
    m.state = 1;
    m.scene_state = 0;
    m.position = position;
    pvar_write_u32(t, s.slot, 0, wrapping_cast<uint32_t>(amount));
    pvar_write_u32(t, s.slot, 8, wrapping_cast<uint32_t>(item));
    set_pvar_f32(t, s.slot, 12, int_to_float_truncating(value));
    pvar_write_u32(t, s.slot, 32, wrapping_cast<uint32_t>(timer));
    pvar_write_f32(t, s.slot, 40, position.z);
    // Comes after the position is set, since the grid entry has to match where the pickup now
    // lies.
    moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
    // The pickup takes on the hero's render word and colour when a hero is present; otherwise it
    // keeps what the spawn gave it.
    if (ctx.hero_found) {
        const MobyRecord& hero = t[ctx.hero_slot];
        MobyRecord& p = t[s.slot];
        p.render_word = hero.render_word;
        p.colour = hero.colour;
    }
    return {1, s.slot};
}

// Makes no distance test itself, so the caller decides when the hero touches the pickup. With 90
// held, an amount of 20 and a maximum of 100, the total of 110 is cut to 100: 10 are gained, 10
// are left over and the pickup is still used up.
int32_t ammo_pickup_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].state == 2) return 0;
    const InventoryView& inventory = pickup_inventory(ctx);
    // The clamp keeps the stored id within the 37 words of the snapshot blocks, whose accessors
    // reject larger ids.
    const uint32_t k = static_cast<uint32_t>(std::clamp(static_cast<int32_t>(pvar_read_u32(t, row, 8)), 0, 36));
    const int32_t before = hero_ammo_now(ctx, k);
    const int32_t amount = static_cast<int32_t>(pvar_read_u32(t, row, 0));
    const int32_t max = inventory.item_first_word(k);
    const int32_t now = before;
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    const int32_t total = strict_add(now, amount);
    const bool fits = strict_sub(total, max) < 1;
    // A maximum of 0 means no limit, so the full total is stored.
    set_snapshot_ammo(s, k, max == 0 || fits ? total : max);
    const int32_t after = snapshot_ammo(s, k);
    // Nothing gained: the pickup keeps its state and can be tried again later.
    if (before >= after) return 0;
    const int32_t gained = after - before;
    auto& report = ctx.game.pickup_block.words;
    report[0] = wrapping_add(report[0], 1u);
    // The second argument is 1 only when exactly one unit was gained, which selects a separate
    // message for that case.
    report[1] = wrapping_cast<uint32_t>(inventory.item_message(k, gained == 1 ? 1 : 0));
    report[2] = wrapping_cast<uint32_t>(gained);
    const int32_t leftover = fits || max == 0 ? 0 : total - max;
    if (leftover >= amount) return 1;
    HeroSnapshot& again = hero_snapshot_refresh(ctx);
    // Adds what the hero really gained, not the pickup's nominal amount, to the frame's total for
    // the item.
    set_snapshot_picked_up(again, k, strict_add(snapshot_picked_up(again, k), gained));
    MobyRecord& m = t[row];
    m.state = 2;
    m.scale = w(m.scale.to_host() * kCollectGrowth);
    pvar_write_u32(t, row, 16, 0);
    pvar_write_u32(t, row, 20, 0);
    pvar_write_u32(t, row, 24, 0);
    set_pvar_f32(t, row, 36, kCollectWord);
    uint32_t& last_sound = ctx.game.ammo_counter.word;
    // Signed 64-bit arithmetic lets the difference go below zero instead of wrapping when the
    // stored frame is the later one.
    const int64_t since = static_cast<int64_t>(ctx.frame) - int64_t{last_sound};
    // Pickups taken within 10 scaled frames of the last sound are still collected but make no
    // sound and add no event. The stored frame moves only when an event is made.
    if (std::llabs(since) > scaled_frames(ctx, 10)) {
        const MobyRecord& p = t[row];
        MobyEvent e;
        e.slot = row;
        e.frame = ctx.frame;
        e.sound = 0;
        e.kind = 0;
        e.position = {p.position.x, p.position.y, p.position.z};
        e.class_id = p.class_id;
        e.class_id_again = kPickupSoundClass;
        ctx.game.moby_events.push_back(e);
        // The event is queued even without a sound service; only the playing depends on it.
        if (ctx.sound != nullptr) ctx.sound->play_event(e, ctx.seed);
        last_sound = wrapping_cast<uint32_t>(ctx.frame);
    }
    return 1;
}

}  // namespace qz::game
