// The level-4 moving pieces and ledge block (see ledge_block.hpp).
#include "qz-game/src/moby_update/classes/units/dedaza/ledge_block.hpp"

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"

namespace qz::game {

namespace {

namespace mpp = dedaza_moving_piece_pvar;
namespace mps = dedaza_moving_piece_state;
namespace lbp = dedaza_ledge_block_pvar;
using host_words::f;
using host_words::h;

// Looks in two places: the respawn map first, then the key set of the current level. An entry of 0
// in the map does not settle the matter and falls through to the key set. A negative spawn id is
// never remembered.
bool piece_remembered(const ServicesContext& ctx, const MobyRecord& m) {
    if (m.spawn_id < 0) return false;
    const auto it = ctx.game.respawn_ids.find(m.spawn_id);
    if (it != ctx.game.respawn_ids.end() && it->second != 0) return true;
    return key_set_find(ctx.game, wrapping_cast<int32_t>(ctx.game.current_level), m.spawn_id) != 0;
}

bool piece_trigger_acted(const ServicesContext& ctx, uint64_t slot) {
    const int32_t trigger = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, slot, mpp::kTrigger));
    // A negative index or one past the table counts as a trigger that has not acted, so such a
    // piece moves only if it is remembered.
    if (trigger < 0 || static_cast<uint64_t>(trigger) >= ctx.table.size()) return false;
    const MobyRecord& t = ctx.table[static_cast<uint64_t>(trigger)];
    return (t.class_id == kDedazaPieceTriggerA && t.state == kDedazaPieceTriggerStateA) ||
           (t.class_id == kDedazaPieceTriggerB && t.state == kDedazaPieceTriggerStateB);
}

void piece_wait(ServicesContext& ctx, uint64_t slot) {
    // Either condition is enough, which lets a remembered piece start without its trigger.
    if (!piece_remembered(ctx, ctx.table[slot]) && !piece_trigger_acted(ctx, slot)) return;
    const uint16_t c = ctx.table[slot].class_id;
    if (c == kDedazaRisingPieceB || c == kDedazaRisingPiece) (void)push_moby_event_ex(ctx, 0, 0, slot, kDedazaRisingPiece);
    ctx.table[slot].state = mps::kMoving;
    // The count must be set before the first piece_move, which reads it on the next tick.
    pvar_write_u32(ctx.table, slot, mpp::kCountdown,
                   wrapping_cast<uint32_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor, 60)));
}

void piece_move(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    // The step comes before the count is tested, so a count of 60 gives 60 steps: 59 ticks lower
    // it to 1 and the 60th finishes. A rising piece gains about 1.3, class 1531 drops about 2.55
    // and class 1102 about 2.05. The step itself is not scaled by the frame factor; just the count
    // is.
    m.position.z = f(h(m.position.z) + dedaza_moving_piece_rise(m.class_id));
    const int32_t left = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, slot, mpp::kCountdown));
    if (left > 1) {
        pvar_write_u32(ctx.table, slot, mpp::kCountdown, wrapping_cast<uint32_t>(left - 1));
        return;
    }
    pvar_write_u32(ctx.table, slot, mpp::kCountdown, 0);
    // This record is what lets piece_remembered start the move again after a reload; a piece
    // without a spawn id leaves none.
    if (ctx.table[slot].spawn_id >= 0) moby_mark_destroyed(ctx, slot);
    if (ctx.table[slot].class_id == kDedazaRisingPiece) (void)push_moby_event_ex(ctx, 1, 0, slot, kDedazaRisingPiece);
    ctx.table[slot].state = mps::kDone;
}

}  // namespace

float dedaza_moving_piece_rise(uint16_t class_id) {
    switch (class_id) {
        case kDedazaRisingPiece:
        case kDedazaRisingPieceB: return 0.0216666665f;
        case kDedazaFastSinkingPiece: return -0.0425000004f;
        // Covers class 1102 and also any class not named above.
        default: return -0.0341666676f;
    }
}

void dedaza_moving_piece_update(ServicesContext& ctx, uint64_t slot) {
    // Twelve bytes are needed to hold the countdown word at 8.
    if (ctx.table[slot].pvars.size() < mpp::kMinimum) return;
    switch (ctx.table[slot].state) {
        case mps::kStart:
            pvar_write_f32(ctx.table, slot, mpp::kHome, ctx.table[slot].position.z);
            ctx.table[slot].state = mps::kWaiting;
            break;
        case mps::kWaiting: piece_wait(ctx, slot); break;
        case mps::kMoving: piece_move(ctx, slot); break;
        // A finished piece lands here and stays where it stopped.
        default: break;
    }
}

void dedaza_ledge_block_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The previous position at 160 takes 16 bytes, hence 176.
    if (t[slot].pvars.size() < lbp::kBlock) return;
    // Must be read before the new position overwrites it below, or the published movement would be
    // zero.
    const Ps2Vec before = pvar_read_vec4(t, slot, lbp::kPrevious);
    {
        MobyRecord& m = t[slot];
        const Ps2Vec& p = m.position;
        const std::array<Ps2Float, 3> turned{m.rotation.x, m.rotation.y, m.rotation.z};
        trigger_record_store(m.pvars, lbp::kRide,
                             {f(h(p.x) - h(before.x)), f(h(p.y) - h(before.y)), f(h(p.z) - h(before.z)),
                              f(h(p.w) - h(before.w))},
                             turned, turned);
    }
    pvar_write_vec4(t, slot, lbp::kPrevious, t[slot].position);
    // The movement record above is refreshed on every tick; the setup below runs once, while the
    // state is 0.
    if (t[slot].state != 0) return;
    pvar_write_f32(t, slot, lbp::kDefence, f(0.0f));
    pvar_write_u16(t, slot, lbp::kDefenceWord, 0);
    pvar_write_u8(t, slot, lbp::kByte40, 4);
    pvar_write_u16(t, slot, lbp::kWord62, 13);
    // Without a hero moby the block keeps its own colours for good, since the state still moves on
    // to 1.
    if (ctx.hero_found && ctx.hero_slot < t.size()) {
        const MobyRecord& hero = t[ctx.hero_slot];
        t[slot].render_word = hero.render_word;
        t[slot].colour = hero.colour;
    }
    t[slot].state = 1;
}

}  // namespace qz::game
