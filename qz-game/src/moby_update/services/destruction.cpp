/*
 * Keeps track of destroyed level mobys and pays out their rewards. A destruction first enters the
 * sets, then the reward is worked out from the base reward or the pool and thrown as bolts through
 * the moby routines. At a restart point the respawn entries whose group permits it are committed,
 * and the restart record is filled from the point, the hero and the hero's moby.
 */
#include "qz-game/src/moby_update/services/destruction.hpp"

#include <iterator>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"

namespace qz::game {

namespace {

int32_t level_of(const GameState& game) { return wrapping_cast<int32_t>(game.current_level); }

// For a pool of 10 with 2 paid, 8 are left, more than (10 + 1) / 2 = 5, so the reward is 8. With 5
// paid, 5 are left and the base reward stands. A level without an entry counts as nothing paid.
float reward_amount(const ServicesContext& ctx, const MobyRecord& m) {
    float x = static_cast<float>(m.base_reward);
    if (m.reward_slot >= 0) {
        const auto it =
            ctx.game.destroyed_by_level.find({level_of(ctx.game), static_cast<uint64_t>(m.reward_slot)});
        const int32_t paid = it == ctx.game.destroyed_by_level.end() ? 0 : it->second;
        const int32_t n = m.reward_pool_size;
        const int32_t left = n - paid;
        if (n != paid && (n + 1) / 2 < left) x = static_cast<float>(left);
        // The floor applies just to mobys with a pool slot; for others a base reward of 0 stays 0
        // and throws nothing.
        if (!(x >= 1.0f)) x = 1.0f;
    }
    return x;
}

// The base is at most 7, so adding 0x10 and 8 never carries into another bit. Flags 0x500 with 40
// free slots, no hero reward flag and the hero not in state 16: 4 | 1 = 5, + 16 = 21, + 8 = 29, |
// 2 = 31.
int32_t drop_flags(const ServicesContext& ctx, const MobyRecord& m, int32_t flags) {
    int32_t base = (flags & 0x100) != 0 ? 4 : 0;
    base |= (ctx.hero.reward_flag != 0 || (flags & 0x200) != 0) ? 3 : 1;
    if (ctx.hero.state == 16) {
        const Ps2Vec& h = ctx.hero.position;
        const Ps2Vec d{ps2_sub(h.x, m.position.x), ps2_sub(h.y, m.position.y), ps2_sub(h.z, m.position.z),
                       ps2_sub(h.w, m.position.w)};
        if (formats::vec3_length(d).to_host() < 4.0f) base |= 2;
    }
    int32_t out = base;
    if ((flags & 0x400) != 0) out += 0x10;
    if ((flags & 0x800) != 0 || ctx.table.free_count < 100) out += 8;
    if (ctx.table.free_count < 50) out |= 2;
    return out;
}

// The respawn code overwrites an earlier one for the same id, while the two inserts change nothing
// when the id is already there.
void commit(GameState& game, int16_t id, uint8_t code) {
    game.pending_respawn_ids[id] = code;
    game.active_ids.insert(id);
    game.destroyed_ids.insert({level_of(game), id});
}

}  // namespace

bool moby_record_destroyed(ServicesContext& ctx, uint64_t slot) {
    const MobyRecord& m = ctx.table[slot];
    if (m.reward_slot == -2 || m.spawn_id < 0) return false;
    moby_mark_destroyed(ctx, slot);
    moby_mark_spawn_id(ctx, slot);
    return true;
}

void moby_mark_destroyed(ServicesContext& ctx, uint64_t slot) {
    const int16_t id = ctx.table[slot].spawn_id;
    ctx.game.destroyed_ids.insert({level_of(ctx.game), id});
    ctx.game.active_ids.insert(id);
}

uint64_t key_set_find(const GameState& game, int32_t level, int16_t spawn_id) {
    const auto& set = game.destroyed_ids;
    const auto it = set.find({level, spawn_id});
    if (it == set.end()) return 0;
    // The low bit marks a find, so the first entry (place 0) gives 1 and not 0; the third gives 5.
    // The place shifts when an earlier key is inserted, so the result should not be kept across
    // changes to the set.
    return (static_cast<uint64_t>(std::distance(set.begin(), it)) << 1) | 1u;
}

void moby_on_destroyed(ServicesContext& ctx, uint64_t slot, int32_t flags, int32_t a) {
    // Recording comes before the reward, so a moby that throws nothing still counts as destroyed.
    if (!moby_record_destroyed(ctx, slot)) return;
    const MobyRecord& m = ctx.table[slot];

    const float x = reward_amount(ctx, m);
    const int32_t out = drop_flags(ctx, m, flags);
    if (!(x > 0.0f)) return;
    // A reward of 20 has spread 5 and throws 15 to 25; 7 throws 6 to 8; 1 throws exactly 1. The
    // lower bound stays at 1 or more for whole rewards.
    int32_t k = 0;
    if (x >= 8.0f) {
        k = saturating_cast<int32_t>(x / 4.0f);
    } else if (x >= 2.0f) {
        k = 1;
    }
    const int32_t b = saturating_cast<int32_t>(x);
    moby_routines(ctx).neighbours->drop_bolts(ctx, slot, strict_sub(b, k), strict_add(b, k), out, a);
}

uint64_t checkpoint_commit(ServicesContext& ctx, const RestartPoint& point) {
    GameState& game = ctx.game;
    // Committing never adds to the respawn map, so walking it while the
    // other sets grow is safe.
    for (const auto& [id, v] : game.respawn_ids) {
        if (id >= 2047 || v == 0) continue;
        // A value of 1 commits at once; a higher one names group v - 2, so 5 asks for group 3 and
        // commits when its state is 255.
        if (v == 1 || group_state_lookup(ctx, game.current_level, v - 2u) == 255) commit(game, id, v);
    }
    RestartRecord& r = game.restart_record;
    r.set = 1;
    r.position = point.position;
    r.rotation = point.rotation;
    game.visit_record_saved = game.visit_record;

    const HeroRecord& hero = ctx.hero;
    if (hero.restart_mode == 2) {
        // Overrides still pending in the snapshot are applied on top of the active body, in list
        // order, so the last end or enter decides the body saved.
        uint8_t body = hero.active_body;
        for (const HeroOverride& o : hero_snapshot(ctx).overrides) {
            if (o.kind == hero_override::kEndBody) {
                body = 0;
            } else if (o.kind == hero_override::kEnterBody) {
                body = o.byte_arg;
            }
        }
        r.body = body;
        r.word = hero.second_restart_word;
    } else {
        r.body = hero.restart_body;
        r.word = hero.restart_word;
    }
    if (ctx.hero_found && ctx.hero_slot < ctx.table.size()) {
        const MobyRecord& m = ctx.table[ctx.hero_slot];
        // The first colour byte lands lowest: bytes 1, 2, 3, 4 pack to 0x04030201. The colour then
        // takes the high 32 bits of the word, above the render word.
        const uint32_t colour = static_cast<uint32_t>(m.colour[0]) | static_cast<uint32_t>(m.colour[1]) << 8 |
                                static_cast<uint32_t>(m.colour[2]) << 16 | static_cast<uint32_t>(m.colour[3]) << 24;
        r.hero_moby_flag = 1;
        r.hero_moby_word = static_cast<uint64_t>(m.render_word) | static_cast<uint64_t>(colour) << 32;
    } else {
        r.hero_moby_flag = 0;
        // Without a hero moby the word falls back to the restart word, so r.word must be set
        // before this point.
        r.hero_moby_word = wrapping_cast<uint64_t>(r.word);
    }
    if (ctx.sound != nullptr) return ctx.sound->mark_restart();
    return static_cast<uint64_t>(r.hero_moby_flag);
}

bool checkpoint_commit_at_cuboid(ServicesContext& ctx, int32_t n) {
    const GameState& g = ctx.game;
    if (n < 0 || g.shared_level_record == nullptr) return false;
    const formats::LevelShape* box = formats::level_shape(g.shared_level_record->shapes, formats::ShapeKind::Cuboid, n);
    if (box == nullptr) return false;
    const std::array<float, 3> c = formats::shape_centre(*box);
    const std::array<float, 3> r = formats::shape_euler(*box);
    RestartPoint p;
    for (size_t i = 0; i < 3; ++i) {
        at(p.position, i) = Ps2Float::from_host(at(c, i));
        at(p.rotation, i) = Ps2Float::from_host(at(r, i));
    }
    // The return value is dropped: true here means the cuboid was found and the commit ran, not
    // what the sound provider answered.
    checkpoint_commit(ctx, p);
    return true;
}

}  // namespace qz::game
