// The rarovi guard's state handlers: the setup, the wait for a start link
// and the two hit flights, with the release of a linked moby. Plain single
// precision.
#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/guard.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace rgsp = rarovi_guard_pvar;
namespace rgst = rarovi_guard_state;
namespace rgsh = creature_host;

std::optional<uint64_t> raguard_states_link(const MobyArray& t, uint64_t m, uint64_t at) {
    const int32_t index = rgsh::pvar_i32(t, m, at);
    if (index < 0 || static_cast<uint64_t>(index) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(index);
}

bool raguard_states_path_empty(const GameState& game, int32_t path) {
    return path < 0 || static_cast<uint64_t>(path) >= game.path_table.size() ||
           game.path_table[static_cast<size_t>(path)].empty();
}

bool raguard_setup(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (raguard_states_path_empty(ctx.game, rgsh::pvar_i32(t, m, rgsp::kArea))) {
        despawn_moby(ctx, m);
        return false;
    }
    MobyRecord& g = t[m];
    pvar_write_u16(t, m, rgsp::kDamageShort, 3);
    rgsh::set_pvar_f32(t, m, rgsp::kHealth, 3.0f);
    pvar_write_u8(t, m, rgsp::kDamageByteA, 2);
    pvar_write_u8(t, m, rgsp::kDamageByteB, 0);
    pvar_write_vec4(t, m, rgsp::kPost, {g.position.x, g.position.y, g.position.z, g.rotation.z});
    if (pvar_read_u32(t, m, rgsp::kPauseFrames) <= 4) pvar_write_u32(t, m, rgsp::kPauseFrames, 5);
    pvar_write_u32(t, m, rgsp::kAtWaypoint, 1);
    g.state = rgst::kPost;
    g.flags = static_cast<uint16_t>(g.flags | moby_flag::kCollected);
    for (uint64_t k = 0; k < 4; ++k) {
        if (rgsh::pvar_i32(t, m, rgsp::kStartLinks + 4 * k) != -1) g.state = rgst::kWaitStart;
    }
    g.scene_state = 0;
    return true;
}

void raguard_wait_start(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    for (uint64_t k = 0; k < 4; ++k) {
        const std::optional<uint64_t> link = raguard_states_link(t, m, rgsp::kStartLinks + 4 * k);
        if (link && t[*link].state > 1) {
            t[m].state = rgst::kPost;
            return;
        }
    }
}

void raguard_release_at(ServicesContext& ctx, uint64_t m, uint64_t at) {
    const std::optional<uint64_t> link = raguard_states_link(ctx.table, m, at);
    if (link) rarovi_release_linked_moby(ctx, *link);
    pvar_write_u32(ctx.table, m, at, 0xFFFFFFFFu);
}

void raguard_destroyed(ServicesContext& ctx, uint64_t m) {
    raguard_release_at(ctx, m, rgsp::kLinkA);
    raguard_release_at(ctx, m, rgsp::kLinkB);
    push_moby_event(ctx, 13, 0, m);
    spawn_explosion_fx(ctx, explosion_records::kFxStandard, 0.5f, 13.0f, m, ctx.table[m].position, -1);
    moby_on_destroyed(ctx, m, 0, -1);
    despawn_moby(ctx, m);
}

// The flights: false when the guard is gone.
bool raguard_flight(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const uint32_t flags = creature_jump_step(ctx, m, rgsp::kLaunch);
    if (t[m].state == rgst::kDeathFlight) {
        if ((flags & 0x160u) == 0) return true;
        raguard_destroyed(ctx, m);
        return false;
    }
    if ((flags & 0x120u) != 0 && (flags & 0x40u) == 0) {
        despawn_moby(ctx, m);
        return false;
    }
    if ((flags & 0x40u) == 0) return true;
    const rgsh::Vec4 p = rgsh::vec(t[m].position);
    const CollisionResult r =
        collision_segment_query(ctx, rgsh::point(p[0], p[1], p[2] + 0.5f, p[3]), rgsh::point(p[0], p[1], 0.01f, p[3]),
                                2, 0, 0);
    const int32_t surface = wrapping_cast<int32_t>(r.surface_word);
    const bool ground = r.kind != kHitNone && surface >= 0 && (surface & 0x1F) != 0x1F;
    const float post_height = rgsh::pvar_f32(t, m, rgsp::kPost + 8);
    if (ground || p[2] <= post_height - 5.0f) {
        raguard_destroyed(ctx, m);
        return false;
    }
    if (ctx.hero.state == kRaroviGuardHeroWalkState) {
        t[m].state = rgst::kLook;
        play_anim_if_new_scaled(ctx, m, 0, 10);
    } else {
        rarovi_guard_engage(ctx, m);
    }
    return true;
}

}  // namespace

void rarovi_guard_stance(ServicesContext& ctx, uint64_t slot, uint8_t state, uint8_t sequence) {
    MobyArray& t = ctx.table;
    pvar_write_u8(t, slot, rgsp::kReady, 1);
    t[slot].state = rgst::kStance;
    pvar_write_u8(t, slot, rgsp::kNextState, state);
    pvar_write_u8(t, slot, rgsp::kNextSequence, sequence);
    play_anim_if_new_scaled(ctx, slot, 1, 10);
}

void rarovi_guard_engage(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    t[slot].scene_state = 1;
    if (t[slot].pvars[rgsp::kReady] == 0) {
        rarovi_guard_stance(ctx, slot, rgst::kAimRight, 3);
        return;
    }
    t[slot].state = rgst::kAimRight;
    play_anim_if_new_scaled(ctx, slot, 3, 10);
}

void rarovi_release_linked_moby(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    MobyRecord& l = t[moby];
    l.kept_in_grid = 0;
    moby_mark_spawn_id(ctx, moby);
    if (l.scene_state != 255 && ctx.sound != nullptr) {
        const uint32_t voice = l.scene_state;
        const uint32_t owner = wrapping_cast<uint32_t>(moby);
        if (ctx.sound->voice_owned(voice, owner)) ctx.sound->release_voice(voice, owner);
    }
    t[moby].state = 2;
    t[moby].scene_state = 255;
}

bool rarovi_guard_run_state(ServicesContext& ctx, uint64_t slot, const formats::Ps2Vec& /*focus*/) {
    switch (ctx.table[slot].state) {
        case rgst::kSetup: return raguard_setup(ctx, slot);
        case rgst::kWaitStart: raguard_wait_start(ctx, slot); return true;
        case rgst::kThrown:
        case rgst::kDeathFlight: return raguard_flight(ctx, slot);
        default: return true;
    }
}

void rarovi_guard_present(ServicesContext& /*ctx*/, uint64_t /*slot*/) {}

}  // namespace qz::game
