// The Dezuz Urarador (item 27): it points its beam at the buried treasure
// the level reports, beeps faster the closer the beam gets, and digs the
// treasure up when the beam is within one unit of it. Its closures run over
// the game state: the target is the nearest treasure the treasures publish,
// the beam's head, end and colour are the streak the deferred call kind 16
// builds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/items/item_spine.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint32_t kDezuzUraradorItem = 27;
inline constexpr uint16_t kTreasureClass = 605;

// The bolts a treasure throws out when it is dug up: from moby `moby` at
// the point with the velocity, of the kind and amount.
class TreasureBolts {
public:
    virtual ~TreasureBolts() = default;
    virtual void spawn_bolts(ServicesContext& ctx, uint64_t moby, const Ps2Vec& position,
                             const std::array<float, 3>& velocity, uint32_t kind, uint32_t amount) = 0;
};

// The treasure's throws as bolt pieces: each throw is one piece of `amount`
// bolts spawned from the treasure (which stands at the throw's point while
// it is spawned) with the throw's velocity and `kind` as the drop flags,
// uncounted toward the collection rate. With no free slot the bolts go
// straight to the bolt count.
class TreasureBoltThrows final : public TreasureBolts {
public:
    void spawn_bolts(ServicesContext& ctx, uint64_t moby, const Ps2Vec& position, const std::array<float, 3>& velocity,
                     uint32_t kind, uint32_t amount) override;
};

// Rows 0 to 2 the axes, row 3 the position, host floats.
using DetectorMatrix = std::array<std::array<float, 3>, 4>;

// The world matrix of attach point `index` of the held model: its posed
// joint turned by the model's rows, at the attach point's world position.
// None without a held model, its class or that point.
std::optional<DetectorMatrix> held_attach_matrix(const HeroRecord& hero, const ItemModel* model, size_t index);

// What the search for the treasure found: the distance (100000 without a
// target), and the treasure and its position when it is there and running.
struct DetectorFind {
    bool found = false;
    uint64_t moby = 0;
    float distance = 100000.0f;
    std::array<float, 3> position{};
};

// Target invalid, the pending word 0, the nearest distance 100000.
void detector_reset(ServicesContext& ctx);
DetectorFind detector_find(ServicesContext& ctx);
// The beam's head and end into the game state; a fresh press of circle
// starts the streak over.
void detector_publish(ServicesContext& ctx, const std::array<float, 3>& head, const std::array<float, 3>& end,
                      bool circle_pressed);
// The beam's colour into the game state and the streak call (kind 16) for
// the hero moby, dropped when the deferred queue is full.
void detector_light(ServicesContext& ctx, uint32_t colour, uint64_t hero_moby);
// Empties the treasure in throws of 5 bolts from the head along the hero's
// rows, records each throw for its group, then removes the treasure and
// forgets the target.
void detector_dig(ServicesContext& ctx, uint64_t moby, const std::array<float, 3>& head,
                  const std::array<Ps2Vec, 3>& rows, TreasureBolts& bolts);

// The handler of item 27, each tick while it is drawn.
void metal_detector_handler(HeroRecord& hero, const ItemTickInfo& tick, GameServices& game, TreasureBolts& bolts);

}  // namespace qz::game
