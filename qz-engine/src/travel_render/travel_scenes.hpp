// The space scenes travel plays on the running level, through the game
// side's space travel: the take-off from the planet, the landing on the
// level entered, the fly-away or the revisit landing of a ship travel, and
// one step of the running scene with its output handed to the play view,
// the follow camera, the fade and the audio, and the flight between planets
// with its scene variants and the three ship classes, and the vendor's demo
// scene placed in front of the vendor.
#pragma once

#include <array>
#include <filesystem>
#include <memory>

#include "qz-engine/src/travel_render/travel_commands.hpp"
#include "qz-engine/src/travel_render/travel_systems.hpp"
#include "qz-engine/src/travel_render/travel_tables.hpp"
#include "qz-engine/src/flight_render/flight_sky.hpp"

namespace qz::engine::travel_render {

// A step's output into the engine: the scene camera (none in the fly-away
// when the step gives none; otherwise kept without one), the follow
// camera's position and axes with every denormal component made a zero of
// its sign, the fade, the tick allowance (the step's echo of the tick-ran
// byte), the scene flag (`hiding`), the commands; the HUD is claimed.
void apply_travel_step_output(TravelState& travel, gameplay::Play& play, const game::SpaceTravelFrame& output,
                              gameplay::PlayView& view, const std::filesystem::path& data_dir, FlightRequests& flight);

// The flight's ship classes as the game side's flight takes them: each
// class's pose data, the game state's joint lists of the class (none when
// the level has none) and the class's scale.
game::SceneClassTable flight_scene_classes(const FlightShipClasses& ships, const game::GameState& game);
inline constexpr size_t kFlightClassScaleByte = 36;

// A flight step's view into the flight render: its mode word (2: no view),
// the ship class and matrix only when bit 0 is set, the planet and the
// field of view.
inline constexpr uint32_t kFlightNoView = 2;
void flight_view_apply(FlightRender& flight, const game::FlightView& view);

// Where the vendor's demo scene stands in the vendor's frame: a weapon demo
// 4 units along its x axis turned half a turn, the gold upgrade's 6 along
// its y axis turned a quarter turn back; and the demo's sound stream.
struct DemoSceneFrame {
    std::array<formats::Ps2Float, 3> offset;
    formats::Ps2Float yaw;
};
DemoSceneFrame demo_scene_frame_of(bool gold);
inline constexpr uint32_t kDemoSceneAudio = 10036;

// A console float with its exponent bits all zero becomes the zero of its sign.
formats::Ps2Float travel_flush_denormal(formats::Ps2Float f);

class TravelScenesPlay final : public TravelScenes {
public:
    // An empty `data_dir` is the program's data folder at each call.
    explicit TravelScenesPlay(std::filesystem::path data_dir = {},
                              std::shared_ptr<FlightRequests> flight = std::make_shared<DroppedFlightRequests>())
        : data_dir_(std::move(data_dir)), flight_(std::move(flight)) {}

    bool ship_travel_start(platform::World& w, TravelState& travel, int32_t level) override;
    bool demo_scene_start(platform::World& w, TravelState& travel, int32_t scene, uint64_t moby, bool gold) override;
    bool landing_start(platform::World& w, TravelState& travel) override;
    bool take_off_start(platform::World& w, TravelState& travel, uint64_t scene) override;
    game::SpaceTravelFrame space_step(platform::World& w, TravelState& travel, uint8_t tick_ran) override;
    void flight_start(platform::World& w, TravelState& travel, const TravelTransition& transition) override;
    game::SpaceTravelFrame flight_step(platform::World& w, TravelState& travel) override;

private:
    std::filesystem::path data_dir() const;
    std::filesystem::path data_dir_;
    std::shared_ptr<FlightRequests> flight_;
};

}  // namespace qz::engine::travel_render
