/*
 * Runs a pick-up through four states, one step per call, with the state byte in the moby record
 * carrying progress between ticks. State 0 prepares the pulse record and drops the moby if the
 * item is already owned, state 1 emits the glow and watches for a living hero in reach, state 2
 * grants the item and its side effects, and state 3 despawns. The grant can be held back by the
 * game's flow mode, in which case state 2 repeats. The spin and the growth of the variable block
 * come before the state switch, so they happen in every state.
 */
#include "qz-game/src/moby_update/classes/units/dodiv/collectible.hpp"

#include <array>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/talk_tables.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace dcl_pv = dodiv_collectible_pvar;

constexpr Ps2Float dcl_c(float v) { return Ps2Float::from_host(v); }
constexpr Ps2Float kDclSpin = dcl_c(0.026179941f);
constexpr Ps2Float kDclLift = dcl_c(0.5f);
constexpr Ps2Float kDclShrink = dcl_c(0.667f);
constexpr Ps2Float kDclReach = dcl_c(3.0f);
constexpr Ps2Float kDclHeight = dcl_c(2.0f);
constexpr std::array<Ps2Float, 4> kDclSteps{dcl_c(-1.0f), dcl_c(-2.25f), dcl_c(1.25f), dcl_c(2.5f)};
constexpr std::array<Ps2Float, 4> kDclSizes{dcl_c(2.5f), dcl_c(3.0f), dcl_c(3.0f), dcl_c(2.5f)};
constexpr uint32_t kDclGlowA = 0x4040ffff, kDclGlowB = 0x1040ffff;  // bytes 255, 255, 64 and the alpha
constexpr uint16_t kDclTakenFlags = 0x41;
constexpr int32_t kDclFirstText = 10011;
constexpr uint64_t kDclSecondText = 28, kDclSecondTextAlt = 65;

// One correction is enough because the caller adds just 1.5 degrees to an angle wrapped the tick
// before. The result lies in [-pi, pi): an input of exactly pi comes out as -pi.
Ps2Float dcl_wrap(Ps2Float a) {
    if (a >= ps2::kPi) return (a - ps2::kPi) - ps2::kPi;
    if (a < -ps2::kPi) return (a + ps2::kPi) + ps2::kPi;
    return a;
}

void dcl_help(GameState& g, int32_t text, uint32_t ticks) {
    g.message_seq = strict_add(g.message_seq, 1);
    g.message_id = text;
    g.message_frames = ticks;
}

// The size test must come first, as the item table may be too short to hold this index. A short
// table counts as not owned.
bool dcl_owned(const GameState& g) {
    return g.owned_items.size() > kDodivCollectibleItem && g.owned_items[kDodivCollectibleItem] != 0;
}

void dcl_wait(ServicesContext& ctx, uint64_t m) {
    MobyRecord& me = ctx.table[m];
    const std::array<float, 3> point{me.position.x.to_host(), me.position.y.to_host(),
                                     (me.position.z + kDclLift).to_host()};
    pulse_glow_emit(ctx, m, dcl_pv::kPulse, point, 1.0f, true, kDclGlowA, kDclGlowB);
    const MobyRecord& it = ctx.table[m];
    const Ps2Float dx = ctx.hero.position.x - it.position.x, dy = ctx.hero.position.y - it.position.y;
    const Ps2Float dz = it.position.z - ctx.hero.position.z;
    // The reach is a cylinder measured from the lifted position: less than 3 across and less than
    // 2 up or down. A hero with no health left cannot collect.
    if (!(ps2_sqrt(dx * dx + dy * dy) < kDclReach) || !(ps2_abs(dz) < kDclHeight) || ctx.hero.health == 0) return;
    ctx.table[m].flags = static_cast<uint16_t>(ctx.table[m].flags | kDclTakenFlags);
    level_request_0(ctx, 2, 0);
    ctx.table[m].state = 2;
}

void dcl_hand_over(ServicesContext& ctx, uint64_t m) {
    GameState& g = ctx.game;
    // Leaves before anything is granted and with the state still 2, so the whole hand-over is
    // tried again on the next tick.
    if (g.flow_mode == 2) return;
    dcl_help(g, kDclFirstText, 180);
    const uint64_t e = ctx.hero.hero_gate_c != 0 ? kDclSecondTextAlt : kDclSecondText;
    const std::vector<int32_t>& texts = g.level_tables->item_messages;
    // The table entry must exist and differ from -1, otherwise the first text stays as the
    // message.
    if (e < texts.size() && at(texts, e) != -1)
        dcl_help(g, at(texts, e), wrapping_cast<uint32_t>(formats::ps2_scale_frames(g.frame_time_factor, 300)));
    if (g.owned_items.size() > kDodivCollectibleItem) at(g.owned_items, kDodivCollectibleItem) = 1;
    g.change_log.push_back({ProgressKind::GiveItem, 1, 0, kDodivCollectibleItem, 0});
    const int32_t place = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, m, dcl_pv::kRespawnMoby));
    // A negative link or one past the table leaves the restart point alone, while the level
    // request and the move to state 3 still follow.
    if (place >= 0 && static_cast<uint64_t>(place) < ctx.table.size()) {
        const MobyRecord& p = ctx.table[static_cast<uint64_t>(place)];
        (void)checkpoint_commit(ctx, RestartPoint{{p.position.x, p.position.y, p.position.z},
                                            {p.rotation.x, p.rotation.y, p.rotation.z}});
    }
    level_request_5(ctx);
    ctx.table[m].state = 3;
}

}  // namespace

void dodiv_collectible_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, dcl_pv::kBlock);
    t[slot].rotation.z = dcl_wrap(t[slot].rotation.z + kDclSpin);
    switch (t[slot].state) {
        case 0:
            pulse4_init(ctx, slot, dcl_pv::kPulse, kDclSteps, kDclSizes);
            if (dcl_owned(ctx.game)) {
                despawn_moby(ctx, slot);
                break;
            }
            t[slot].state = 1;
            // Applied once, since state 0 is left here. A moby placed at height 10 rests at 10.5,
            // and dcl_wait puts its glow at 11.
            t[slot].position.z = t[slot].position.z + kDclLift;
            t[slot].scale = t[slot].scale * kDclShrink;
            break;
        case 1: dcl_wait(ctx, slot); break;
        case 2: dcl_hand_over(ctx, slot); break;
        case 3: despawn_moby(ctx, slot); break;
        default: break;
    }
}

}  // namespace qz::game
