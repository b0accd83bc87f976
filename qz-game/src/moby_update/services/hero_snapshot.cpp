/*
 * Builds the hero snapshot, keeps one copy per frame in the game state and records body changes in
 * it as overrides. Writers go through the refresh, which stores a current copy and hands it out
 * for editing, while readers take the cached copy or a fresh one. A cached copy counts as current
 * when its frame stamp matches and its state word is not 2, and the body query applies the same
 * test.
 */
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"

#include <cmath>
#include <cstring>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

HeroSnapshot hero_snapshot_build(const HeroRecord& hero) {
    HeroSnapshot s;
    s.health = hero.health;
    // The mirrored words, and the tail of the saved placement after its
    // flag and first two coordinates.
    s.copied_vectors = {hero.push_velocity, hero.push_carry};
    s.mirrors = hero.mirrors;
    s.water_height = hero.water_level;
    const HeroSavedPlacement& saved = hero.saved_placement;
    s.copied_vector = {saved.position[2], saved.rotation[0], saved.rotation[1], saved.rotation[2]};
    // The currents' values carry over; no current has claimed the new copy.
    s.currents = hero.currents;
    s.currents.claim_distance = 9999.0f;
    // The ammo counts by item id, as 37 little-endian words.
    for (size_t i = 0; i < hero.item_counts.size(); ++i)
        formats::store_le32(s.copied_block.data() + 4 * i, wrapping_cast<uint32_t>(hero.item_counts[i]));
    return s;
}

HeroSnapshot hero_snapshot(const ServicesContext& ctx) {
    const auto& cache = ctx.game.hero_snapshot_cache;
    // A state word of 2 rejects the copy even within its own frame. The rebuilt snapshot starts
    // with free slots, so a refresh then loses the overrides written earlier.
    if (cache && cache->second.state_word != 2 && cache->first == ctx.frame) return cache->second;
    return hero_snapshot_build(ctx.hero);
}

HeroSnapshot& hero_snapshot_refresh(ServicesContext& ctx) {
    // The snapshot is taken by value first, because emplace destroys the cached one it may have
    // come from. A reference returned earlier should not be kept across another refresh.
    HeroSnapshot current = hero_snapshot(ctx);
    ctx.game.hero_snapshot_cache.emplace(ctx.frame, std::move(current));
    return ctx.game.hero_snapshot_cache->second;
}

bool hero_snapshot_add_override(HeroSnapshot& snapshot, const HeroOverride& entry) {
    for (HeroOverride& slot : snapshot.overrides) {
        if (slot.kind != hero_override::kFree) continue;
        slot = entry;
        return true;
    }
    return false;
}

namespace {

// The moby's animation state in the 20 bytes of an override's block and
// second word.
void put_anim_state(HeroOverride& o, const formats::MobyAnimState& a) {
    const uint32_t words[3] = {a.phase.bits, a.speed.bits, a.step.bits};
    std::memcpy(o.block.data(), words, sizeof(words));
    o.block[12] = a.current_sequence;
    o.block[13] = a.current_frame;
    o.block[14] = a.target_sequence;
    o.block[15] = a.next_frame;
    // Flags 1, trigger count 2 and hold 1 pack to 0x00010201.
    o.word2_arg = uint32_t{a.advance_flags} | uint32_t{a.trigger_count} << 8 | uint32_t{a.hold} << 16;
}

}  // namespace

void hero_snapshot_set_slot5(ServicesContext& ctx, uint8_t body, uint32_t value, uint64_t slot) {
    const MobyRecord& m = ctx.table[slot];
    HeroOverride o;
    o.kind = hero_override::kEnterBody;
    o.byte_arg = body;
    o.short_arg = m.class_id;
    o.word_arg = value;
    put_anim_state(o, m.anim);
    o.reference = slot;
    hero_snapshot_add_override(hero_snapshot_refresh(ctx), o);
}

void hero_snapshot_set_slot6(ServicesContext& ctx) {
    // The cut stays 0 when there is no body moby, no active body or a slot outside the table. The
    // override is still added then, so the body query reports 0 either way.
    uint8_t cut = 0;
    const std::optional<uint64_t>& body = ctx.hero.body_moby;
    if (body && ctx.hero.active_body != 0 && *body < ctx.table.size()) {
        MobyRecord& m = ctx.table.records[*body];
        m.flags &= static_cast<uint16_t>(~(moby_flag::kNoUpdate | moby_flag::kNoRefresh));
        cut = 1;
    }
    HeroOverride o;
    o.kind = hero_override::kEndBody;
    o.byte_arg = cut;
    o.word_arg = ctx.game.scene_state;
    hero_snapshot_add_override(hero_snapshot_refresh(ctx), o);
}

uint8_t hero_body_override(const ServicesContext& ctx) {
    uint8_t body = ctx.hero.active_body;
    const auto& cache = ctx.game.hero_snapshot_cache;
    // Without a current snapshot the record's body stands; nothing is built just to answer this.
    if (!cache || cache->second.state_word == 2 || cache->first != ctx.frame) return body;
    for (const HeroOverride& o : cache->second.overrides) {
        // Later slots overwrite earlier ones: entering body 3 and then ending gives 0, while
        // ending and then entering body 3 gives 3.
        if (o.kind == hero_override::kEndBody) body = 0;
        else if (o.kind == hero_override::kEnterBody) body = o.byte_arg;
    }
    return body;
}

bool point_in_hero_joint_box(const ServicesContext& ctx, const formats::Ps2Vec& point, int32_t joint) {
    if (joint == -1) return false;
    const formats::LevelShape* box = formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, joint);
    if (box == nullptr) return false;
    // In shape space the cuboid's faces lie at -1 and 1, so its placement and size need no
    // handling here, and a point on a face counts as inside.
    const auto p = formats::point_to_shape_space(*box, {point.x.to_host(), point.y.to_host(), point.z.to_host()});
    return std::abs(p[0]) <= 1.0f && std::abs(p[1]) <= 1.0f && std::abs(p[2]) <= 1.0f;
}

}  // namespace qz::game
