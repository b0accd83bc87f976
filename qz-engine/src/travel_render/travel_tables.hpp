// The files travel reads from the data folder: the space scenes it plays,
// the item tables of a destination's arrival, the moby classes of the three
// ships the flight shows and the flight scenes of the transition lump (the
// lump itself read once per process). Each loader says on standard error,
// through `warn`, what it could not read, and gives what it could.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/boot_tables.hpp"
#include "qz-formats/src/level/scene.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/moby/moby_class.hpp"

namespace qz::engine::travel_render {

using SharedSpaceScene = std::shared_ptr<const formats::CutScene>;
using SharedTransitionLump = std::shared_ptr<const std::vector<uint8_t>>;
// Where a loader's lines go; each line ends with its newline.
using TravelWarn = std::function<void(const std::string&)>;
// Standard error, flushed per line.
void travel_warn_stderr(const std::string& line);

// "global/transition.bin" under `data_dir`, unpacked and its data base
// checked; none after the line "flight: transition lump: …".
SharedTransitionLump read_transition_table(const std::filesystem::path& data_dir,
                                           const TravelWarn& warn = travel_warn_stderr);
// The process-wide transition lump: read from the data folder by the first
// caller (the others wait), then the same value for every caller; a missing
// lump is not read again.
SharedTransitionLump transition_table();

// "global/unknown_12e8/NNN.bin" (n in three digits) as a scene lump, with
// n; none after "travel: space scene {n}: …" when it cannot be read or
// parsed; none without a line for a lump that holds no scene.
std::optional<std::pair<SharedSpaceScene, uint64_t>> load_space_scene(const std::filesystem::path& data_dir,
                                                                     uint64_t n,
                                                                     const TravelWarn& warn = travel_warn_stderr);
// "global/unknown_1530/NNN.bin" (n in three digits), the vendor's demo
// scene n, as a scene lump; none after "travel: weapon demo {n}: …" when it
// cannot be read or parsed.
std::optional<SharedSpaceScene> load_demo_scene(const std::filesystem::path& data_dir, int32_t n,
                                                const TravelWarn& warn = travel_warn_stderr);
// The file's bytes as load_space_scene reads them.
std::optional<std::pair<SharedSpaceScene, uint64_t>> parse_space_scene(formats::Bytes bytes, uint64_t n,
                                                                      const TravelWarn& warn = travel_warn_stderr);

// The boot executable's and `level`'s overlay's item tables; none when a
// file cannot be read or the tables cannot be built (the caller says so).
std::optional<formats::BootTables> load_travel_overlay(const std::filesystem::path& data_dir, int32_t level);

inline constexpr uint32_t kFlightShipFirstClass = 531;
inline constexpr uint32_t kFlightShipLastClass = 533;
// Spaceship file n holds class 530 + n.
inline constexpr uint32_t kSpaceshipFileClassBase = 530;
inline constexpr uint32_t kFlightSceneVariants = 5;

// A ship's class as the flight poses it.
struct FlightShipClass {
    formats::MobyClass cls;
    std::shared_ptr<const formats::MobyBindPose> pose;  // bind pose, joint records and sequences
};
using FlightShipClasses = std::unordered_map<uint32_t, FlightShipClass>;

// Classes 531 to 533 from spaceship files 001 to 003; a class that cannot
// be read, parsed or given its sequences is left out after the line
// "flight: class {c}: no skeleton (the trail takes the ship's points)".
// `start_level` is the level whose core is searched first for the
// sequences.
FlightShipClasses load_flight_ship_classes(const std::filesystem::path& data_dir, uint32_t start_level,
                                           const TravelWarn& warn = travel_warn_stderr);

// Ship class `class_id`'s animation sequences: from `start_level`'s core
// when it holds the class, else from the class's spaceship file; none when
// neither can be read or the class does not parse.
std::optional<std::vector<std::optional<formats::MobySequence>>>
load_ship_class_sequences(const std::filesystem::path& data_dir, uint32_t start_level, uint16_t class_id);

using FlightSceneVariants = std::array<std::optional<SharedSpaceScene>, kFlightSceneVariants>;
// Variants 0 to 4 of a transition lump, each its bytes from the base plus
// header word 20 + i to the base plus word 21 + i parsed as a scene lump. A
// variant that cannot be cut (its end before its start, or outside the
// lump) or parsed is left empty after "flight: variant {i}: …". No lump:
// five empty entries.
FlightSceneVariants flight_scene_variants_of(const std::vector<uint8_t>* lump,
                                             const TravelWarn& warn = travel_warn_stderr);
// The variants of the process-wide transition lump.
FlightSceneVariants flight_scene_variants();

}  // namespace qz::engine::travel_render
