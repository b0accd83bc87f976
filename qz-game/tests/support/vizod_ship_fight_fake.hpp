// The recording fake of the boss ship's fight steps: every call logged in
// order, the piece spawns answered with the next links; the beam may be
// given work of its own.
#pragma once

#include <cstdint>
#include <functional>

#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship.hpp"
#include "qz-game/tests/support/call_log.hpp"

namespace qz::game::test {

class RecordingVizodShipFight final : public VizodShipFight {
public:
    CallLog log;
    int32_t next_link = 0;  // 0: the spawns fail; else the links count up from it
    std::function<void(ServicesContext&, uint64_t)> on_beam;

    int32_t spawn_piece(ServicesContext&, uint64_t row, uint16_t class_id, uint32_t joint) override {
        log.add("spawn_piece", row, class_id, joint);
        return next_link == 0 ? 0 : next_link++;
    }
    void detach_piece(ServicesContext&, uint64_t row, uint64_t slot) override { log.add("detach_piece", row, slot); }
    void attack_step(ServicesContext&, uint64_t row) override { log.add("attack_step", row); }
    void beam(ServicesContext& ctx, uint64_t row) override {
        log.add("beam", row);
        if (on_beam) on_beam(ctx, row);
    }
    void dying_effects(ServicesContext&, uint64_t row) override { log.add("dying_effects", row); }
    void final_explosion(ServicesContext&, uint64_t row) override { log.add("final_explosion", row); }
    void smoke(ServicesContext&, uint64_t row) override { log.add("smoke", row); }
    void release_light(ServicesContext&, uint64_t row) override { log.add("release_light", row); }
    void shield_and_escort(ServicesContext&, uint64_t row) override { log.add("shield_and_escort", row); }
    void place_linked(ServicesContext&, uint64_t row) override { log.add("place_linked", row); }
};

}  // namespace qz::game::test
