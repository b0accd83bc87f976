// The enemy routines, recorded: each lob asked for (answered with `answer`),
// each smoke puff and each clamped turn.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/moby_update/classes/enemy_routines.hpp"

namespace qz::game::test {

// Stores the arguments of its calls by value, in call order within a kind; the order between a
// lob, a puff and a turn is not kept.
struct RecordingEnemyRoutines final : EnemyRoutines {
    struct Lob {
        uint64_t row = 0;
        int32_t held = 0;
        std::array<float, 3> velocity{};
        int32_t frames = 0;
    };
    struct Puff {
        uint64_t row = 0;
        std::array<float, 4> velocity{};
        float speed = 0.0f;
        MissileSmokeStyle style{};
    };
    struct Turn {
        uint64_t row = 0;
        std::array<float, 3> direction{};
    };
    std::vector<Lob> lobs;
    // Returned unchanged for a lob whatever its arguments; value-initialised until a test sets it.
    LobLanding answer{};
    std::vector<Puff> puffs;
    std::vector<Turn> turns;

    LobLanding lob_target(ServicesContext&, uint64_t row, int32_t held, const std::array<float, 3>& velocity,
                          int32_t frames) override {
        lobs.push_back({row, held, velocity, frames});
        return answer;
    }
    // The style is copied into the record, so a caller may reuse or change its own afterwards.
    void missile_smoke_puff(ServicesContext&, uint64_t row, const std::array<float, 4>& velocity, float speed,
                            const MissileSmokeStyle& style) override {
        puffs.push_back({row, velocity, speed, style});
    }
    // Records the request without touching the table, so the row keeps its old heading.
    void turn_toward_clamped(MobyArray&, uint64_t row, const std::array<float, 3>& direction) override {
        turns.push_back({row, direction});
    }
};

}  // namespace qz::game::test
