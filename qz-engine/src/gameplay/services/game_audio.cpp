/*
 * Carries sound requests and the per-tick audio step from the engine's types to the game's audio
 * routines. The play methods turn PS2 floats into host floats, pack the arguments and return the
 * routine's result, with the listener taken from the start context. The caller owns the audio
 * state and the random seed; the play methods pass the seed on by reference, so draws made there
 * carry over to the next sound. The frame step wraps the moby table and the level's collision in
 * adapters that last for one call.
 */
#include "qz-engine/src/gameplay/services/game_audio.hpp"

#include "qz-game/src/audio/class_sounds.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"

namespace qz::engine::gameplay {

namespace {

game::SlotPoint game_audio_point(const std::array<formats::Ps2Float, 3>& p) {
    return {formats::ps2_to_ieee(p[0]).to_host(), formats::ps2_to_ieee(p[1]).to_host(),
            formats::ps2_to_ieee(p[2]).to_host()};
}

// Any nonzero `active` counts as true.
game::SoundHero game_audio_hero(const SoundStartContext& ctx) { return game::SoundHero{ctx.active != 0, ctx.hero_row}; }

}  // namespace

int32_t GameSoundStarts::play_request(AudioState& audio, const SoundStartContext& ctx, const SoundRequest& request,
                                      uint32_t& seed) {
    // The narrowing to 16 bits is signed, so 0xffff arrives as -1.
    const game::ClassSoundPlayRequest q{request.owner,
                                    request.tick,
                                    request.sound,
                                    static_cast<uint32_t>(request.variant),
                                    game_audio_point(request.position),
                                    request.class_id,
                                    static_cast<int16_t>(request.class_again)};
    return game::play_class_sound(audio, q, game_audio_hero(ctx), game_audio_point(ctx.listener.position), seed);
}

int32_t GameSoundStarts::play_request4(AudioState& audio, const SoundStartContext& ctx, uint64_t owner,
                                       uint64_t tick, const std::array<formats::Ps2Float, 3>& position,
                                       const std::array<uint32_t, 4>& words, uint32_t& seed) {
    // The selectors keep their low 8 bits, so 0x105 is passed as 5, and the owner keeps its low
    // 32. The surface word goes through whole.
    return game::play_footstep_sound(audio, words[0], static_cast<uint8_t>(words[1]), static_cast<uint8_t>(words[2]),
                                     static_cast<uint8_t>(words[3]), 0, static_cast<uint32_t>(owner & 0xffffffffu),
                                     game_audio_point(position), game_audio_point(ctx.listener.position), seed, tick);
}

int32_t GameSoundStarts::play_class_sound(AudioState& audio, const SoundStartContext& ctx,
                                          const game::MobyEvent& event, uint32_t& seed) {
    const game::ClassSoundPlayRequest q{event.slot,
                                    event.frame,
                                    event.sound,
                                    event.kind,
                                    game_audio_point(event.position),
                                    event.class_id,
                                    static_cast<int16_t>(event.class_id_again)};
    // The `game::` prefix is needed: without it the name would find this method, which hides the
    // free function.
    return game::play_class_sound(audio, q, game_audio_hero(ctx), game_audio_point(ctx.listener.position), seed);
}

int32_t GameSoundStarts::play_indexed_sound(AudioState& audio, const SoundStartContext& ctx, uint32_t entry,
                                            uint32_t sound, uint32_t& seed) {
    // The clamp keeps the signed cast from turning negative: 0x80000000 becomes 0x7fffffff. This
    // call carries no source or frame, so a default source and 0 stand in for them.
    return game::play_indexed_sound(audio, static_cast<int32_t>(std::min<uint32_t>(entry, 0x7fffffffu)), sound,
                                    game::SoundSource{}, game_audio_hero(ctx),
                                    game_audio_point(ctx.listener.position), seed, 0);
}

int32_t GameSoundStarts::play_listed_sound(AudioState& audio, const SoundStartContext& ctx, uint32_t entry,
                                           uint32_t sound, const game::SoundSource& source, uint64_t frame,
                                           uint32_t& seed) {
    // Entries 0 and 1 lie before the level's definitions, and taking 2 from them would wrap round.
    // Entry 2 gives index 0 and entry 7 gives index 5. A refused entry returns -1 without touching
    // the audio state or the seed.
    if (entry < 2 || entry > 0x7fffffffu) return -1;
    return game::play_level_def_sound(audio, static_cast<int32_t>(entry - 2), sound, source, game_audio_hero(ctx),
                                      game_audio_point(ctx.listener.position), seed, frame);
}

void GameSoundStarts::ambience_at(AudioState& audio, const std::array<formats::Ps2Float, 3>& position) {
    game::music_zone_at(audio, game_audio_point(position));
}

std::optional<game::SlotPoint> MobyTableOwners::moby_position(uint32_t owner) const {
    // The bounds test has to come before the table is indexed, since a voice may name a slot this
    // table does not have.
    if (owner >= table_.size()) return std::nullopt;
    const game::MobyRecord& m = table_[owner];
    if (m.state > 252) return std::nullopt;
    return game_audio_point({m.position.x, m.position.y, m.position.z});
}

game::ListenerFrame listener_frame_of(const AudioListenerRecord& r) {
    game::ListenerFrame f;
    f.hero_position = game_audio_point(r.hero_position);
    f.camera_position = game_audio_point(r.camera_position);
    // The nine floats are stored row by row: row 1 takes elements 3, 4 and 5.
    for (size_t row = 0; row < 3; ++row)
        f.camera_rows[row] = game_audio_point({r.camera_rows[3 * row], r.camera_rows[3 * row + 1],
                                               r.camera_rows[3 * row + 2]});
    f.water_height = formats::ps2_to_ieee(r.hero_water_level).to_host();
    f.underwater = r.listener_byte;
    return f;
}

// The seed comes by value here, so the caller's copy stays as it was, unlike in the play methods.
void GameAudioTickSteps::audio_frame_update(AudioState& audio, const AudioListenerRecord& listener, uint64_t tick,
                                            uint32_t seed, const game::MobyArray& table,
                                            const std::vector<game::SceneEvent>& scene_events) {
    const MobyTableOwners owners(table);
    // Declared outside the `if` because `in` keeps a pointer to it until the update returns. A
    // level without collision leaves it empty and passes null.
    std::optional<game::LevelVoiceCollision> collision;
    if (audio.level.collision) collision.emplace(*audio.level.collision);
    const game::AudioFrameInputs in{owners, collision ? &*collision : nullptr, *neighbours_};
    // The tick is cut to 32 bits and wraps: 0x100000001 arrives as 1.
    game::audio_frame_update(audio, listener_frame_of(listener), game::wrapping_cast<uint32_t>(tick), seed,
                             scene_events, in);
}

}  // namespace qz::engine::gameplay
