/*
 * Swaps the hero between his normal body and one taken from a moby in the level, keyed to whether
 * the trigger's spawn id is already marked. Each tick first sets the paired mobys from the respawn
 * group, then either stops early for a marked trigger or marks the id and goes on to a body
 * change. The hero's flag picks the direction: handing over leaves the trigger in place, giving
 * back despawns it. The hero changes go through his snapshot and its overrides.
 */
#include "qz-game/src/moby_update/classes/units/dodiv/warp_trigger.hpp"

#include <algorithm>
#include <optional>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/message_box.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace dwt_pv = dodiv_warp_pvar;

constexpr uint16_t kDwtHiddenFlags = 0x3;
constexpr uint16_t kDwtBodyFlags = 0x6;
constexpr uint32_t kDwtPairBit = 0x8;
constexpr uint64_t kDwtPairWord = 8;
constexpr uint32_t kDwtBodyValue = 67;
constexpr int32_t kDwtVisitText = 21489;
constexpr uint16_t kDwtCounterEnd = 65535;

int32_t dwt_i32(const MobyArray& t, uint64_t m, uint64_t at) { return wrapping_cast<int32_t>(pvar_read_u32(t, m, at)); }

// Rejects -1 and rows past the table alike, so callers need one test for both.
std::optional<uint64_t> dwt_row(const MobyArray& t, int32_t v) {
    if (v < 0 || static_cast<uint64_t>(v) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(v);
}

// Bit 3 of word 8 of a pair moby; a block too short for the word is left.
void dwt_pair_bit(MobyArray& t, uint64_t m, bool on) {
    // The word occupies bytes 8 to 11, hence at least 12 bytes.
    if (t[m].pvars.size() < kDwtPairWord + 4) return;
    const uint32_t w = pvar_read_u32(t, m, kDwtPairWord);
    pvar_write_u32(t, m, kDwtPairWord, on ? (w | kDwtPairBit) : (w & ~kDwtPairBit));
}

void dwt_toggle_pair(ServicesContext& ctx, uint64_t slot, bool cleared) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> a = dwt_row(t, dwt_i32(t, slot, dwt_pv::kPairA));
    const std::optional<uint64_t> b = dwt_row(t, dwt_i32(t, slot, dwt_pv::kPairB));
    // Both links must be valid and of the pair class before either bit is touched, so the two
    // cannot end up half switched.
    if (!a || !b || t[*a].class_id != kDodivWarpPairClass || t[*b].class_id != kDodivWarpPairClass) return;
    dwt_pair_bit(t, *a, cleared);
    dwt_pair_bit(t, *b, !cleared);
}

// Clears the grid mark as well as setting the flags; the hand-over restores that mark from the
// class template.
void dwt_hide(MobyRecord& m) {
    m.flags = static_cast<uint16_t>(m.flags | kDwtHiddenFlags);
    m.kept_in_grid = 0;
}

void dwt_scene_op(ServicesContext& ctx, uint8_t a, uint8_t b) {
    if (ctx.sound != nullptr) ctx.game.sound_scene_ops.push_back({a, b});
}

void dwt_place(ServicesContext& ctx, int32_t cuboid) { hero_snapshot_place_at_joint(ctx, cuboid, 0, true); }

// The visit count of a marked trigger while no flow is pending; false when
// the hero's body ends the tick here.
bool dwt_count_visit(ServicesContext& ctx, bool a) {
    GameState& g = ctx.game;
    // Counts and shows the text until the counter reaches 300 scaled frames; after that the call
    // does nothing but return its answer.
    if (int32_t{g.visit_counter} < formats::ps2_scale_frames(g.frame_time_factor, 300)) {
        if (g.visit_counter != kDwtCounterEnd) g.visit_counter = static_cast<uint16_t>(g.visit_counter + 1);
        // Turns the visit count into units of 600, with half a count added: 900 gives 900.5 / 600,
        // about 1.5. The clamp makes the 16-bit cast lossless, and the maximum can rise but not
        // fall.
        const Ps2Float share = (formats::ps2_int_to_float(g.visit_count) + Ps2Float::from_host(0.5f)) /
                               Ps2Float::from_host(600.0f);
        const int32_t n = std::clamp(formats::ps2_float_to_int(share), int32_t{0}, int32_t{kDwtCounterEnd});
        g.visit_maximum = std::max(g.visit_maximum, static_cast<uint16_t>(n));
        // The mask with 31 keeps the shift in range. Bit 31 is set along with the level's bit.
        g.visit_level_mask |= (1u << (static_cast<uint32_t>(g.current_level) & 31u)) | 0x80000000u;
        show_message_text(g, 1, kDwtVisitText);
    }
    return !a;
}

// Flag F: the normal body back (with an ending-body override when the hero
// wears body 1), the trigger gone.
void dwt_give_back(ServicesContext& ctx, uint64_t slot, uint64_t body, bool a) {
    // The override and the move happen just when the hero is in the other body; the shimmer and
    // the despawn follow either way.
    MobyArray& t = ctx.table;
    if (a) {
        const uint32_t mode = ctx.game.flow_mode;
        uint8_t cut = 0;
        const std::optional<uint64_t>& worn = ctx.hero.body_moby;
        // The worn moby's flags are cleared only after its row is checked, and the same test
        // decides the byte sent with the override.
        if (worn && ctx.hero.active_body != 0 && *worn < t.size()) {
            t[*worn].flags = static_cast<uint16_t>(t[*worn].flags & ~kDwtBodyFlags);
            cut = 1;
        }
        HeroOverride o;
        o.kind = hero_override::kEndBody;
        o.byte_arg = cut;
        o.word_arg = mode;
        hero_snapshot_add_override(hero_snapshot_refresh(ctx), o);
        dwt_place(ctx, dwt_i32(t, slot, dwt_pv::kReturn));
        dwt_scene_op(ctx, 0, 5);
        dwt_hide(t[body]);
    }
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    s.shimmer_flag = 1;
    s.shimmer_side = 1;
    // Last, because the return cuboid is read from this trigger's block above.
    despawn_moby(ctx, slot);
}

// No flag F: body 1 taken from moby P, the hero placed at cuboid A or B.
void dwt_hand_over(ServicesContext& ctx, uint64_t slot, uint64_t body, bool cleared) {
    MobyArray& t = ctx.table;
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[body].class_id);
    // Undoes the cleared grid mark of a hidden moby; a class without a template leaves it at 0.
    t[body].kept_in_grid = tpl ? tpl->kept_in_grid : 0;
    const int32_t alt = dwt_i32(t, slot, dwt_pv::kEnterAlt);
    dwt_place(ctx, !cleared && alt != -1 ? dwt_i32(t, slot, dwt_pv::kEnter) : alt);
    hero_snapshot_set_slot5(ctx, 1, kDwtBodyValue, body);
    dwt_scene_op(ctx, 2, 4);
}

}  // namespace

void dodiv_warp_trigger_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    t[slot].activation_distance = 255;
    // Its words are read, never grown: a block too short for them holds the
    // trigger still instead of reading past its end.
    if (t[slot].pvars.size() < dwt_pv::kBlock) return;
    const bool cleared = level_request_pending(ctx, t[slot].respawn_group);
    dwt_toggle_pair(ctx, slot, cleared);
    const HeroRecord& hero = ctx.hero;
    const bool a = hero.active_body == 1 || (hero.hero_byte_m != 2 && hero.hero_byte_n == 1);
    const bool h = hero.hero_flag_f != 0;
    // On a marked trigger the flag hides the moby and goes on to the give-back. Without it, a hero
    // already in the body ends the tick here, whether or not a flow is pending, so the hand-over
    // is not repeated on him.
    if (moby_spawn_id_marked(ctx.game, t, slot)) {
        if (h) {
            if (const std::optional<uint64_t> p = dwt_row(t, dwt_i32(t, slot, dwt_pv::kBody))) dwt_hide(t[*p]);
        } else if (ctx.game.flow_mode != 0) {
            if (a) return;
        } else if (!dwt_count_visit(ctx, a)) {
            return;
        }
    }
    // Comes before the checks of the cuboid and the moby, so a trigger that changes no body still
    // has its id marked.
    moby_mark_destroyed(ctx, slot);
    // A moby P outside the table counts as none.
    const std::optional<uint64_t> body = dwt_row(t, dwt_i32(t, slot, dwt_pv::kBody));
    if (dwt_i32(t, slot, dwt_pv::kEnter) == -1 || !body) return;
    if (h) dwt_give_back(ctx, slot, *body, a);
    else dwt_hand_over(ctx, slot, *body, cleared);
}

}  // namespace qz::game
