/*
 * Stand-alone helpers that take a row, a block offset or plain numbers and work through the
 * context or game state handed in. The boat, grind-path and talker routines write to a moby's
 * record, its private block or the game state, while the others only compute a result. None of
 * them checks that the row lies inside the moby table, so the caller must pass one that does. Two
 * of the block writers test the block's size first and do nothing when it is too short.
 */
#include "qz-game/src/moby_update/classes/units/dadurude_rerer_shared.hpp"

#include <algorithm>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/trigger_frames.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"

namespace qz::game {

bool boat_start_if_boarded(ServicesContext& ctx, uint64_t boat) {
    MobyRecord& m = ctx.table[boat];
    const HeroRecord& h = ctx.hero;
    // Since a start moves the state on to 2, a second call fails this test, so true comes back
    // once per boarding and not on each tick the hero stands there.
    if (m.state != 1 || h.ground_hit_kind != 1 || h.ground_hit_moby != boat || h.airborne_frames != 0) return false;
    m.state = 2;
    const int32_t blend = formats::ps2_scale_frames(ctx.game.frame_time_factor, 20);
    // Testing the target sequence keeps a boat already heading to sequence 0 from starting its
    // blend again.
    if (m.anim.target_sequence != 0) moby_play_anim(ctx, boat, 0, 0, blend);
    return true;
}

void boat_skip_to_end(ServicesContext& ctx, uint64_t boat) {
    if (ctx.table[boat].pvars.size() >= 512) pvar_write_u32(ctx.table, boat, 184, 1);
}

float moby_hero_distance_xy(uint64_t row, const MobyArray& table, const HeroRecord& hero) {
    const MobyRecord& m = table[row];
    const float dx = m.position.x.to_host() - hero.position.x.to_host();
    const float dy = m.position.y.to_host() - hero.position.y.to_host();
    return host::sqrt_f32(dx * dx + dy * dy);
}

std::vector<uint64_t> keep_valid_paths(std::vector<int32_t> numbers, const ServicesContext& ctx) {
    std::vector<uint64_t> out;
    const uint64_t count = ctx.game.path_table.size();
    // The sign test must come before the cast, or -1 would turn into a huge unsigned number.
    // Duplicates stay: with 5 paths, {3, -1, 5, 3} gives {3, 3}.
    for (const int32_t n : numbers)
        if (n >= 0 && uint64_t(n) < count) out.push_back(uint64_t(n));
    return out;
}

std::array<int32_t, 3> pvar_read_i32_triple(const std::array<uint64_t, 3>& offsets, const ServicesContext& ctx,
                                            uint64_t row) {
    std::array<int32_t, 3> out{};
    for (uint64_t k = 0; k < 3; ++k)
        qz::at(out, k) = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, row, strict_add(uint64_t{128}, qz::at(offsets, k))));
    return out;
}

std::array<HudQuadPoint, 4> hud_rotated_corners(const std::array<float, 4>& angles, float base, float rx, float ry) {
    std::array<HudQuadPoint, 4> out{};
    for (uint64_t k = 0; k < 4; ++k) {
        const float theta = wrap_angle(wrap_angle(qz::at(angles, k) + base));
        // Working in whole sixteenths drops the finer part: rx 10.03 at angle 0 gives 160.48, cut
        // to 160, so x is 256 + 10 = 266.
        const int32_t x = saturating_cast<int32_t>(16.0f * rx * host::cos_f32(theta));
        const int32_t y = saturating_cast<int32_t>(16.0f * ry * host::sin_f32(theta));
        qz::at(out, k) = {256.0f + static_cast<float>(x) * 0.0625f, 208.0f + static_cast<float>(y) * 0.0625f};
    }
    return out;
}

std::vector<uint64_t> index_list_of_one(bool flag, uint64_t index) {
    if (!flag) return {};
    return {index};
}

void grind_path_reset(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < grind_path_pvar::kBlock) return;
    if (t[row].class_id == kGrindPathClass) {
        t[row].state = 1;
        pvar_write_u32(t, row, grind_path_pvar::kWordA, 0);
        pvar_write_u32(t, row, grind_path_pvar::kWordB, 0);
    }
    // A negative count places nothing. The upper limit also keeps to the block's layout: 16
    // entries of 48 bytes from 48 end at 816, exactly where kWordA begins.
    const int32_t n = std::clamp(wrapping_cast<int32_t>(pvar_read_u32(t, row, grind_path_pvar::kAttachedCount)), 0,
                                 kGrindPathMostAttached);
    moby_place_attached(ctx, row, grind_path_pvar::kAttached, static_cast<uint32_t>(n));
}

bool talker_dialog_for(const GameState& game, uint64_t row) {
    return game.interaction_active == 1 && game.interaction_moby == row;
}

void talker_show_pending_dialog(ServicesContext& ctx, uint64_t row, uint64_t block) {
    GameState& g = ctx.game;
    if (g.interaction_lock != 1 || !talker_dialog_for(g, row)) return;
    // Clearing both words before the dialog call uses up the request: the test above then fails
    // until something sets them again.
    g.interaction_lock = 0;
    g.interaction_active = 0;
    ctx.table[row].flags = static_cast<uint16_t>(ctx.table[row].flags & ~0x1u);
    interact_show_dialog(ctx, row, block, true);
}

void talker_spot_in_front(ServicesContext& ctx, uint64_t row, float gap) {
    const MobyRecord& m = ctx.table[row];
    const float heading = m.rotation.z.to_host();
    InteractionSpot& spot = ctx.game.interaction_spot;
    spot.flag = 1;
    // With the moby at (10, 5), heading 0 and gap 2, the spot is (12, 5) and its heading is half a
    // turn from the moby's.
    spot.position = {Ps2Float::from_host(m.position.x.to_host() + gap * host::cos_f32(heading)),
                     Ps2Float::from_host(m.position.y.to_host() + gap * host::sin_f32(heading)), m.position.z};
    spot.heading = Ps2Float::from_host(host::one_turn_wrap(heading + 3.1415927f));
}

void talker_timed_message(GameState& game, int32_t id, int32_t frames) {
    // The number moves on with each call, so showing the same text twice in a row still changes
    // the state.
    game.message_seq = strict_add(game.message_seq, 1);
    game.message_id = id;
    game.message_frames = wrapping_cast<uint32_t>(formats::ps2_scale_frames(game.frame_time_factor, frames));
}

}  // namespace qz::game
