/*
 * Logs sound requests of mobys in the game state and passes them to the sound provider if there is
 * one; it also asks about voices and lets them go. The event enters the list before the provider
 * is asked, so the list grows the same way without sound. A voice is tied to a moby by slot
 * number.
 */
#include "qz-game/src/moby_update/services/moby_events.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

int32_t push_moby_event_ex(ServicesContext& ctx, int32_t sound, int32_t option, uint64_t moby, uint16_t sound_class) {
    const MobyRecord& m = ctx.table[moby];
    MobyEvent e;
    e.slot = moby;
    e.frame = ctx.frame;
    e.sound = sound;
    e.kind = wrapping_cast<uint32_t>(option);
    e.position = {m.position.x, m.position.y, m.position.z};
    e.class_id = m.class_id;
    e.class_id_again = sound_class;
    ctx.game.moby_events.push_back(e);
    if (ctx.sound == nullptr) return -1;
    return ctx.sound->play_event(e, ctx.seed);
}

int32_t push_moby_event(ServicesContext& ctx, int32_t sound, int32_t option, uint64_t moby) {
    return push_moby_event_ex(ctx, sound, option, moby, ctx.table[moby].class_id);
}

VoiceOwner sound_voice_query(ServicesContext& ctx, int32_t voice) {
    if (voice < 0 || ctx.sound == nullptr) return {};
    const VoiceQuery q = ctx.sound->query_voice(static_cast<uint32_t>(voice));
    // An inactive voice may still carry an owner; it is dropped here.
    if (!q.active) return {};
    return {true, q.owner};
}

void release_pvar_handle(ServicesContext& ctx, uint64_t slot) {
    if (ctx.table[slot].pvars.size() < kKeptVoiceOffset + 4) return;
    const uint32_t voice = pvar_read_u32(ctx.table, slot, kKeptVoiceOffset);
    if (ctx.sound == nullptr) {
        if (voice != kNoKeptVoice) pvar_write_u32(ctx.table, slot, kKeptVoiceOffset, kNoKeptVoice);
        return;
    }
    const uint32_t owner = wrapping_cast<uint32_t>(slot);
    // A voice no longer owned by this slot is not stopped, and the word keeps its number.
    if (!ctx.sound->voice_owned(voice, owner)) return;
    ctx.sound->release_voice(voice, owner);
    pvar_write_u32(ctx.table, slot, kKeptVoiceOffset, kNoKeptVoice);
}

}  // namespace qz::game
