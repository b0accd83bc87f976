// The engine's sound side as the moby run sees it: the 30 voice slots of the
// game-side audio state, the music player and the reverb request, reached
// through the audio cell for the length of each operation. Starting a sound
// (the class-sound start, the indexed and listed sounds, the ambience
// points) belongs to the audio state's own routines, reached through
// `SoundStarts`.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/services/game_services.hpp"
#include "qz-game/src/core/borrow_cell.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::engine::gameplay {

// Who is heard and from where: the provider's active word, the hero row and
// the listener.
struct SoundStartContext {
    uint32_t active = 1;
    uint64_t hero_row = 0;
    const SoundListener& listener;
};

// A class-sound request of the tick's sound services.
struct SoundRequest {
    uint64_t owner = 0;
    uint64_t tick = 0;
    int32_t sound = 0;
    int32_t variant = 0;
    std::array<formats::Ps2Float, 3> position{};
    uint16_t class_id = 0;
    uint16_t class_again = 0;
    friend bool operator==(const SoundRequest&, const SoundRequest&) = default;
};

// The audio state's sound starts; each answers the voice started or a
// negative value.
class SoundStarts {
public:
    virtual ~SoundStarts() = default;
    virtual int32_t play_request(AudioState& audio, const SoundStartContext& ctx, const SoundRequest& request,
                                 uint32_t& seed) = 0;
    // The four-word form of a moby's class sound.
    virtual int32_t play_request4(AudioState& audio, const SoundStartContext& ctx, uint64_t owner, uint64_t tick,
                                  const std::array<formats::Ps2Float, 3>& position,
                                  const std::array<uint32_t, 4>& words, uint32_t& seed) = 0;
    virtual int32_t play_class_sound(AudioState& audio, const SoundStartContext& ctx, const game::MobyEvent& event,
                                     uint32_t& seed) = 0;
    virtual int32_t play_indexed_sound(AudioState& audio, const SoundStartContext& ctx, uint32_t entry,
                                       uint32_t sound, uint32_t& seed) = 0;
    virtual int32_t play_listed_sound(AudioState& audio, const SoundStartContext& ctx, uint32_t entry,
                                      uint32_t sound, const game::SoundSource& source, uint64_t frame,
                                      uint32_t& seed) = 0;
    virtual void ambience_at(AudioState& audio, const std::array<formats::Ps2Float, 3>& position) = 0;
};

// A voice in use: a mode other than idle on a voice that is not free.
bool voice_in_use(const AudioVoice& v);
// The stop of a voice already known to match its owner: mode 0 and 6 stay,
// mode 7 (not yet started) frees the voice at once, any other asks for a stop.
void voice_stop(AudioVoice& v);

class EngineSoundProvider final : public game::SoundProvider {
public:
    EngineSoundProvider(game::BorrowCell<AudioState>& audio, uint64_t hero_row, SoundListener listener,
                        SoundStarts& starts)
        : audio_(audio), hero_row_(hero_row), listener_(listener), starts_(starts) {}

    int32_t play_event(const game::MobyEvent& event, uint32_t& seed) override;
    bool voice_owned(uint32_t voice, uint32_t owner) override;
    void release_voice(uint32_t voice, uint32_t owner) override;
    game::VoiceQuery query_voice(uint32_t voice) override;
    int32_t play_sound(uint32_t sound, uint32_t parameter, uint32_t& seed) override;
    int32_t play_from(uint32_t sound, uint32_t parameter, const game::SoundSource& source, uint64_t frame,
                      uint32_t& seed) override;
    void apply_sound_point(const std::array<formats::Ps2Float, 3>& position) override;
    // The listener position: the first three words of the value.
    void store_value(const std::array<uint8_t, 16>& value) override;
    // Selects music track `id` with `value`.
    void set_value(uint32_t id, uint32_t value) override;
    void set_voice_first(uint32_t voice, uint32_t value) override;   // bend
    void set_voice_second(uint32_t voice, uint32_t value) override;  // volume
    // Remembers the reverb request and the music track for a death reload; 0.
    uint64_t mark_restart() override;
    void set_voice_owner(uint32_t voice, uint32_t owner, const std::array<formats::Ps2Float, 3>& position) override;
    // The slot's second position (the position's three words); flag 0x40.
    void follow_position(uint32_t voice, const std::array<formats::Ps2Float, 3>& position) override;
    // The voice's pitch word: its bend, as the first parameter sets it.
    void set_voice_pitch(uint32_t voice, int32_t pitch) override;

    const SoundListener& listener() const { return listener_; }

private:
    SoundStartContext start_context() const { return SoundStartContext{1, hero_row_, listener_}; }

    game::BorrowCell<AudioState>& audio_;
    uint64_t hero_row_;
    SoundListener listener_;
    SoundStarts& starts_;
};

// The sound provider of a services context built while its caller holds the
// audio state: none without an audio state; otherwise its operations take
// the held state from a cell of their own, one at a time.
class HeldSoundProvider {
public:
    HeldSoundProvider(AudioState* held, uint64_t hero_row, const SoundListener& listener, SoundStarts* starts);
    HeldSoundProvider(const HeldSoundProvider&) = delete;
    HeldSoundProvider& operator=(const HeldSoundProvider&) = delete;

    game::SoundProvider* get() { return provider_ ? &*provider_ : nullptr; }

private:
    std::unique_ptr<SoundStarts> own_starts_;
    std::optional<game::BorrowCell<AudioState>> cell_;
    std::optional<EngineSoundProvider> provider_;
};

}  // namespace qz::engine::gameplay
