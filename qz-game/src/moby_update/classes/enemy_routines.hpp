// What the class code of the common objects asks of the enemy, vehicle and
// missile classes: the thrown object's landing prediction, a missile's smoke
// puff and the bounded turn toward a direction. A services context names the
// set it runs with; without one the stand-in serves.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct MobyArray;
struct ServicesContext;

// The look of a missile's trail: the smoke colour, the two smoke lifetimes,
// the spark size and lifetime and the smoke's alpha.
struct MissileSmokeStyle {
    uint32_t colour = 0;
    int32_t first_ticks = 0;
    int32_t second_ticks = 0;
    float spark_size = 0.0f;
    int32_t spark_ticks = 0;
    uint8_t alpha = 0;
    friend bool operator==(const MissileSmokeStyle&, const MissileSmokeStyle&) = default;
};

// Where a thrown object lands: found, and the two points of its arc.
struct LobLanding {
    bool found = false;
    std::array<float, 3> first{};
    std::array<float, 3> second{};
    friend bool operator==(const LobLanding&, const LobLanding&) = default;
};

class EnemyRoutines {
public:
    virtual ~EnemyRoutines() = default;
    // The landing of the object at `row` thrown with the velocity over the
    // given frames (`held` 1 while the hero still holds it).
    virtual LobLanding lob_target(ServicesContext& ctx, uint64_t row, int32_t held, const std::array<float, 3>& velocity,
                                  int32_t frames) = 0;
    // The smoke and spark particles behind a missile flying with the
    // velocity (x, y, z, 0) at the speed.
    virtual void missile_smoke_puff(ServicesContext& ctx, uint64_t row, const std::array<float, 4>& velocity,
                                    float speed, const MissileSmokeStyle& style) = 0;
    // Turns the moby's pitch and heading toward the direction by a bounded step.
    virtual void turn_toward_clamped(MobyArray& mobys, uint64_t row, const std::array<float, 3>& direction) = 0;
};

// The mine class's bounded turn (built with the mine).
void turn_toward_clamped(MobyArray& mobys, uint64_t row, const std::array<float, 3>& direction);

// The built routines: the landing is the decoy's prediction (decoy_predict),
// the puff the missiles' own (missile_smoke_puff_at) and the turn the mine
// class's.
class GameEnemyRoutines : public EnemyRoutines {
public:
    LobLanding lob_target(ServicesContext& ctx, uint64_t row, int32_t held, const std::array<float, 3>& velocity,
                          int32_t frames) override;
    void missile_smoke_puff(ServicesContext& ctx, uint64_t row, const std::array<float, 4>& velocity, float speed,
                            const MissileSmokeStyle& style) override;
    void turn_toward_clamped(MobyArray& mobys, uint64_t row, const std::array<float, 3>& direction) override {
        qz::game::turn_toward_clamped(mobys, row, direction);
    }
};

// Two smoke puffs and a spark behind the moby flying along `direction`, the
// first smoke up to `spread` ahead along it. Plain single precision but for
// the spark's angle; without a particle system the draws of the drift and
// one step more are taken and nothing is spawned.
void missile_smoke_puff_at(ServicesContext& ctx, uint64_t row, const std::array<float, 3>& direction, float spread,
                           const MissileSmokeStyle& style);

// The set the context runs with: its routines' enemy set, else the built one.
EnemyRoutines& enemy_routines(const ServicesContext& ctx);

}  // namespace qz::game
