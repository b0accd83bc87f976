/*
 * Builds a sequence set whose few irregular slots give the hero tests something to tell apart.
 */
#include "qz-game2/tests/support/kep2_hero_fixtures.hpp"

namespace qz::game2::test {

game::HeroSequenceSet kep2_hero_sequence_set() {
    game::HeroSequenceSet set;
    for (uint8_t s = 0; s < 60; ++s) {
        if (s == 7) {
            // The empty slot is still added, since skipping it would shift later sequences off
            // their own index.
            set.sequences.emplace_back();
            continue;
        }
        game::HeroSequence q;
        const int16_t frames = s == 50 ? 6 : 24;
        for (int16_t k = 0; k < frames; ++k)
            q.frames.push_back({formats::Ps2Float::from_host(1.0f), static_cast<int16_t>(16 * k)});
        q.end_count = static_cast<uint8_t>(frames);
        q.seq_byte = s;
        if (s == 2) {
            q.sound = 9;
            // Needs at least six frames; sequence 2 has 24.
            q.frames[5].rate = formats::Ps2Float::from_host(0.5f);
        }
        set.sequences.push_back(q);
    }
    return set;
}

}  // namespace qz::game2::test
