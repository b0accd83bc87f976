// The recording fake of the audio state's sound starts, for every test that
// hands the engine its sound starts. Each start is kept in order with what
// reached it (who is heard from where and the seed as it came); each answers
// `answer` (nothing started unless the test says otherwise) and draws
// `seed_step` from the seed, as a start that picks a variant would. The
// ambience points are kept apart.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-engine/src/gameplay/services/sound_provider.hpp"
#include "qz-game/src/game_state/game_state.hpp"

namespace qz::engine::gameplay {

class RecordingSoundStarts final : public SoundStarts {
public:
    enum class Kind { kRequest, kRequest4, kClassSound, kIndexed, kListed };
    struct Start {
        Kind kind = Kind::kRequest;
        // Who is heard from where.
        uint32_t active = 0;
        uint64_t hero_row = 0;
        std::array<formats::Ps2Float, 3> listener{};
        uint32_t seed = 0;      // as it reached the start
        SoundRequest request;   // the request start's
        // The four-word start's.
        uint64_t owner = 0, tick = 0;
        std::array<formats::Ps2Float, 3> position{};
        std::array<uint32_t, 4> words{};
        game::MobyEvent event;  // the class-sound start's
        // The indexed and listed starts'.
        uint32_t entry = 0, sound = 0;
        uint64_t frame = 0;
    };

    explicit RecordingSoundStarts(int32_t answer = -1, uint32_t seed_step = 0)
        : answer(answer), seed_step(seed_step) {}
    int32_t answer;
    uint32_t seed_step;
    std::vector<Start> starts;
    std::vector<std::array<formats::Ps2Float, 3>> ambience;

    // The requests of the request starts, in order.
    std::vector<SoundRequest> requests() const {
        std::vector<SoundRequest> out;
        for (const Start& s : starts) {
            if (s.kind == Kind::kRequest) out.push_back(s.request);
        }
        return out;
    }

    int32_t play_request(AudioState&, const SoundStartContext& ctx, const SoundRequest& request,
                         uint32_t& seed) override {
        Start& s = keep(Kind::kRequest, ctx, seed);
        s.request = request;
        return finish(seed);
    }
    int32_t play_request4(AudioState&, const SoundStartContext& ctx, uint64_t owner, uint64_t tick,
                          const std::array<formats::Ps2Float, 3>& position, const std::array<uint32_t, 4>& words,
                          uint32_t& seed) override {
        Start& s = keep(Kind::kRequest4, ctx, seed);
        s.owner = owner;
        s.tick = tick;
        s.position = position;
        s.words = words;
        return finish(seed);
    }
    int32_t play_class_sound(AudioState&, const SoundStartContext& ctx, const game::MobyEvent& event,
                             uint32_t& seed) override {
        keep(Kind::kClassSound, ctx, seed).event = event;
        return finish(seed);
    }
    int32_t play_indexed_sound(AudioState&, const SoundStartContext& ctx, uint32_t entry, uint32_t sound,
                               uint32_t& seed) override {
        Start& s = keep(Kind::kIndexed, ctx, seed);
        s.entry = entry;
        s.sound = sound;
        return finish(seed);
    }
    int32_t play_listed_sound(AudioState&, const SoundStartContext& ctx, uint32_t entry, uint32_t sound,
                              const game::SoundSource&, uint64_t frame, uint32_t& seed) override {
        Start& s = keep(Kind::kListed, ctx, seed);
        s.entry = entry;
        s.sound = sound;
        s.frame = frame;
        return finish(seed);
    }
    void ambience_at(AudioState&, const std::array<formats::Ps2Float, 3>& position) override {
        ambience.push_back(position);
    }

private:
    Start& keep(Kind kind, const SoundStartContext& ctx, uint32_t seed) {
        Start& s = starts.emplace_back();
        s.kind = kind;
        s.active = ctx.active;
        s.hero_row = ctx.hero_row;
        s.listener = ctx.listener.position;
        s.seed = seed;
        return s;
    }
    int32_t finish(uint32_t& seed) const {
        seed += seed_step;
        return answer;
    }
};

}  // namespace qz::engine::gameplay
