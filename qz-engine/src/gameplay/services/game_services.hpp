// The game services of one tick: the moby queries, hits, spawns and effect
// requests that the hero and item code reach through `GameServices`, over the
// tick's moby table and the game-state cell. Each operation borrows the game
// state for its own length; a nested borrow stops the program.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "qz-game/src/core/borrow_cell.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {
struct GameState;
struct ParticleSystem;
}  // namespace qz::game

namespace qz::engine::gameplay {

struct AudioState;
class SoundStarts;

// The listener handed to the sound side: position, rotation rows and two words.
struct SoundListener {
    std::array<formats::Ps2Float, 3> position{};
    std::array<formats::Ps2Float, 9> rotation{};
    std::array<uint32_t, 2> words{};
    friend bool operator==(const SoundListener&, const SoundListener&) = default;
};

// The data of the services object, in slot-table order; the tick system
// fills it for one tick.
struct GameServicesData {
    const game::MobyClassProvider* classes = nullptr;
    game::BorrowCell<game::ParticleSystem>* particles = nullptr;  // optional
    const game::InventoryCopy* inventory = nullptr;              // optional
    const game::LevelGroupTable* groups = nullptr;               // optional
    game::BorrowCell<game::GameState>* game = nullptr;
    const game::CollisionWorld* collision_override = nullptr;  // absent: the level's own
    std::optional<SoundListener> listener;
    game::BorrowCell<AudioState>* audio = nullptr;  // absent while audio is not running
    SoundStarts* starts = nullptr;                   // the audio state's sound starts; none: nothing starts
    uint64_t hero_row = 0;
    // What the services context of slot 12 is built over.
    game::MobyArray* table = nullptr;
    game::HeroRecord* hero = nullptr;
    uint32_t* seed = nullptr;
    uint64_t frame = 0;
    const game::MobyRoutines* routines = nullptr;  // the engine's set; none: the game logic's defaults
};

class EngineGameServices final : public game::GameServices {
public:
    explicit EngineGameServices(GameServicesData data) : data_(std::move(data)) {}

    std::pair<bool, uint64_t> query_objects(game::MobyArray& table, formats::Ps2Float radius,
                                            const formats::Ps2Vec& centre, uint32_t flags, uint64_t ignore_flag,
                                            uint64_t ignore_index, const game::HitParameters* hit) override;
    std::pair<uint64_t, uint64_t> query_ray_hit(game::MobyArray& table, const formats::Ps2Vec& from,
                                                const formats::Ps2Vec& to, uint32_t flags, uint64_t ignore_flag,
                                                uint64_t ignore_index, const game::HitParameters& hit) override;
    void submit_hit(game::MobyArray& table, uint64_t row, const game::HitTemplate& hit) override;
    game::SpawnedMoby spawn_class_moby(game::MobyArray& table, uint16_t class_id, uint64_t frame) override;
    void despawn_moby_at(game::MobyArray& table, uint64_t row, uint64_t frame) override;
    std::pair<bool, formats::Ps2Vec> query_segment(game::MobyArray& table, const formats::Ps2Vec& from,
                                                   const formats::Ps2Vec& to, uint32_t flags, uint64_t ignore_flag,
                                                   uint64_t ignore_index) override;
    game::SegmentQueryHit query_segment_full(game::MobyArray& table, const formats::Ps2Vec& from,
                                             const formats::Ps2Vec& to, uint32_t flags, uint64_t ignore_flag,
                                             uint64_t ignore_index) override;
    std::pair<bool, uint8_t> class_lookup(uint16_t class_id) override;
    int32_t add_effect_request(const game::EffectPayload& payload) override;
    game::EffectSlot effect_request(uint32_t slot) override;
    void set_effect_request(uint32_t slot, const game::EffectPayload& payload) override;
    void clear_effect_request(uint32_t slot) override;
    // Holds the game state, then the particle system (when there is one),
    // then the audio state (when there is one and a listener) for the whole
    // call; the context's sound provider reaches that held audio state.
    void run_with_services(const std::function<void(game::ServicesContext&)>& body) override;
    // StandIn: the hero's moby requests (area queries and shadow records) are
    // received and not carried out yet.
    void moby_area_query(const game::MobyArray&, uint32_t, const formats::Ps2Vec&, formats::Ps2Float, uint32_t,
                         uint64_t, uint64_t, const std::array<uint8_t, 40>&,
                         const std::optional<game::MobyQuerySource>&) override {}
    void moby_shadow_slot(const game::MobyArray&, uint64_t, const std::array<uint8_t, 40>&, uint64_t) override {}

    const GameServicesData& data() const { return data_; }

private:
    game::CollisionResult segment(game::MobyArray& table, game::GameState& game, const formats::Ps2Vec& from,
                                  const formats::Ps2Vec& to, uint32_t flags, uint64_t ignore_flag,
                                  uint64_t ignore_index) const;

    GameServicesData data_;
};

// Sets the engine's mark on every damage record written since `head` (the
// ring's write head before a query): from it up to the current head.
void mark_new_hits(game::DamageTable& damage, uint8_t head);

}  // namespace qz::engine::gameplay
