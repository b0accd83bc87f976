/*
 * Reads travel data files and turns them into parsed, shared, read-only objects. The loaders run
 * in steps, reading bytes and then parsing them; a failed step gives an empty result, reported
 * through `warn` by the functions that take one. load_travel_overlay and load_ship_class_sequences
 * stay silent and leave the report to their caller. The transition lump is the one thing kept
 * between calls: transition_table reads it once, and flight_scene_variants cuts its scenes from
 * those bytes. load_flight_ship_classes relies on load_ship_class_sequences for the animation part
 * of each pose.
 */
#include "qz-engine/src/travel_render/travel_tables.hpp"

#include <cstdio>
#include <mutex>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/gameplay/level_core.hpp"
#include "qz-formats/src/level/transition.hpp"
#include "qz-formats/src/moby/moby_spawn.hpp"
#include "qz-game/src/core/convert.hpp"

namespace qz::engine::travel_render {

namespace fs = std::filesystem;

namespace {

// Header words 20 to 25 give the flight variants' bounds from the data base.
constexpr uint64_t kTablesVariantWord = 20;
// A byte offset, unlike kTablesVariantWord, which counts 32-bit words and is multiplied by 4
// before use.
constexpr uint64_t kTablesBaseAt = 4;

// The subtraction is unsigned, so class_id must not be below kSpaceshipFileClassBase or it wraps
// to a huge file number. Class 531 gives 1 and so "001.bin".
Res<std::vector<uint8_t>> tables_spaceship_file(const fs::path& data_dir, uint32_t class_id) {
    return read_data_file(data_dir, data_dir / fmt::format("global/spaceships/{:03}.bin",
                                                           class_id - kSpaceshipFileClassBase));
}

// The bytes of variant i, or why they cannot be cut.
formats::FResult<formats::Bytes> tables_variant_bytes(formats::Bytes lump, uint32_t i) {
    QZ_TRY(uint32_t base, formats::read_u32_at(lump, kTablesBaseAt));
    // A variant ends where the next one starts, so five variants need six words: variant 0 lies
    // between words 20 and 21 (bytes 80 and 84), variant 4 between words 24 and 25.
    QZ_TRY(uint32_t start_word, formats::read_u32_at(lump, 4 * (kTablesVariantWord + i)));
    QZ_TRY(uint32_t end_word, formats::read_u32_at(lump, 4 * (kTablesVariantWord + i + 1)));
    // Widened to 64 bits before adding, since in 32 bits a large word would wrap: 0xffffffff + 2
    // would become offset 1 and look valid.
    const uint64_t start = uint64_t{base} + start_word;
    const uint64_t end = uint64_t{base} + end_word;
    // Has to come before the unsigned subtraction below, which would turn a reversed pair into an
    // enormous length. Equal offsets pass, with length 0.
    if (end < start)
        return formats::FormatError::msg(fmt::format("its end {:#x} lies before its start {:#x}", end, start));
    return formats::sub_slice(lump, start, end - start, "flight variant");
}

}  // namespace

void travel_warn_stderr(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

SharedTransitionLump read_transition_table(const fs::path& data_dir, const TravelWarn& warn) {
    auto file = read_data_file(data_dir, data_dir / "global/transition.bin");
    if (!file) {
        warn(fmt::format("flight: transition lump: {}\n", Error(file.error()).alternate()));
        return nullptr;
    }
    auto lump = formats::read_transition_lump(file.value());
    if (!lump) {
        warn(fmt::format("flight: transition lump: {}\n", lump.error().message()));
        return nullptr;
    }
    const formats::ByteBuffer& unpacked = lump.value();
    // The unpacked buffer belongs to the local `lump` and ends with this call, so its bytes are
    // copied into a vector that the callers share.
    return std::make_shared<const std::vector<uint8_t>>(unpacked.begin(), unpacked.end());
}

SharedTransitionLump transition_table() {
    static std::once_flag once;
    // Written only inside call_once and read only after it, so the return below needs no lock. A
    // null result is kept like any other; only an exception would leave the flag open for the next
    // caller to try again.
    static SharedTransitionLump lump;
    std::call_once(once, [] { lump = read_transition_table(data_root()); });
    return lump;
}

std::optional<std::pair<SharedSpaceScene, uint64_t>> load_space_scene(const fs::path& data_dir, uint64_t n,
                                                                     const TravelWarn& warn) {
    auto file = read_data_file(data_dir, data_dir / fmt::format("global/unknown_12e8/{:03}.bin", n));
    if (!file) {
        warn(fmt::format("travel: space scene {}: {}\n", n, Error(file.error()).alternate()));
        return std::nullopt;
    }
    // parse_space_scene reports its own failures, so no second line is written here.
    return parse_space_scene(file.value(), n, warn);
}

std::optional<SharedSpaceScene> load_demo_scene(const fs::path& data_dir, int32_t n, const TravelWarn& warn) {
    // A negative number gives nothing and no message. The test must precede the conversion to
    // uint64_t further down, which cannot represent such a value.
    if (n < 0) return std::nullopt;
    auto file = read_data_file(data_dir, data_dir / fmt::format("global/unknown_1530/{:03}.bin", n));
    if (!file) {
        warn(fmt::format("travel: weapon demo {}: {}\n", n, Error(file.error()).alternate()));
        return std::nullopt;
    }
    auto scene = formats::load_scene_lump(file.value(), game::narrow<uint64_t>(n), formats::SceneRegion::Ntsc);
    if (!scene) {
        warn(fmt::format("travel: weapon demo {}: {}\n", n, scene.error().message()));
        return std::nullopt;
    }
    return std::make_shared<const formats::CutScene>(std::move(scene).value());
}

std::optional<std::pair<SharedSpaceScene, uint64_t>> parse_space_scene(formats::Bytes bytes, uint64_t n,
                                                                      const TravelWarn& warn) {
    // The chunk table is read separately just to tell an empty lump from a damaged one. If this
    // read fails, no message is given yet: load_scene_lump below decides, and its error is the one
    // reported.
    auto chunks = formats::read_scene_lump(bytes);
    // A lump whose table is empty holds no scene: nothing to say.
    if (chunks && chunks.value().empty()) return std::nullopt;
    auto scene = formats::load_scene_lump(bytes, n, formats::SceneRegion::Ntsc);
    if (!scene) {
        warn(fmt::format("travel: space scene {}: {}\n", n, scene.error().message()));
        return std::nullopt;
    }
    return std::make_pair(std::make_shared<const formats::CutScene>(std::move(scene).value()), n);
}

std::optional<formats::BootTables> load_travel_overlay(const fs::path& data_dir, int32_t level) {
    auto boot = read_data_file(data_dir, data_dir / "boot/SCUS_010.01");
    // The sign is tested before the cast below, where level -1 would become 4294967295.
    if (!boot || level < 0) return std::nullopt;
    auto overlay = read_level_file(data_dir, static_cast<uint32_t>(level), "overlay.bin");
    if (!overlay) return std::nullopt;
    auto tables = formats::read_boot_tables(boot.value(), overlay.value());
    if (!tables) return std::nullopt;
    return std::move(tables).value();
}

std::optional<std::vector<std::optional<formats::MobySequence>>>
load_ship_class_sequences(const fs::path& data_dir, uint32_t start_level, uint16_t class_id) {
    auto core = gameplay::load_level_core(data_dir, start_level, class_id);
    if (core) {
        auto cls = formats::parse_moby_class(core.value());
        // A class that the core holds but that does not parse ends the search. The spaceship file
        // stands in only for a core that did not load.
        if (!cls) return std::nullopt;
        auto sequences = formats::parse_moby_sequences(core.value(), cls.value().sequence_pointers);
        if (!sequences) return std::nullopt;
        return std::move(sequences).value();
    }
    // Keeps the subtraction in tables_spaceship_file from wrapping. Class 530 itself passes and
    // asks for file 000.
    if (class_id < kSpaceshipFileClassBase) return std::nullopt;
    auto file = tables_spaceship_file(data_dir, class_id);
    if (!file) return std::nullopt;
    auto ship = formats::read_spaceship_file(file.value());
    if (!ship) return std::nullopt;
    // The ship's class block gives the sequence table; the second block holds
    // the sequences it points to (as the level's ship is loaded).
    auto cls = formats::parse_moby_class(ship.value().class0);
    if (!cls) return std::nullopt;
    auto sequences = formats::parse_moby_sequences(ship.value().class1, cls.value().sequence_pointers);
    if (!sequences) return std::nullopt;
    return std::move(sequences).value();
}

FlightShipClasses load_flight_ship_classes(const fs::path& data_dir, uint32_t start_level, const TravelWarn& warn) {
    FlightShipClasses out;
    for (uint32_t c = kFlightShipFirstClass; c <= kFlightShipLastClass; ++c) {
        // Set only once every nested step has succeeded, so a failure at any depth reaches the
        // single warning below.
        std::optional<FlightShipClass> record;
        if (auto file = tables_spaceship_file(data_dir, c)) {
            if (auto ship = formats::read_spaceship_file(file.value())) {
                if (auto cls = formats::parse_moby_class(ship.value().class0)) {
                    // The skeleton comes from the spaceship file in every case, while the
                    // sequences may come from the start level's core.
                    if (auto sequences = load_ship_class_sequences(data_dir, start_level, static_cast<uint16_t>(c))) {
                        FlightShipClass r;
                        // Built before the next statement moves the class out of `cls`; in the
                        // other order the pose would be made from a moved-from class.
                        r.pose = std::make_shared<const formats::MobyBindPose>(
                            formats::moby_class_bind_pose(cls.value(), std::move(*sequences)));
                        r.cls = std::move(cls).value();
                        record = std::move(r);
                    }
                }
            }
        }
        if (!record) {
            warn(fmt::format("flight: class {}: no skeleton (the trail takes the ship's points)\n", c));
            continue;
        }
        out.insert_or_assign(c, std::move(*record));
    }
    return out;
}

FlightSceneVariants flight_scene_variants_of(const std::vector<uint8_t>* lump, const TravelWarn& warn) {
    FlightSceneVariants out;
    if (!lump) return out;
    const formats::Bytes bytes(*lump);
    for (uint32_t i = 0; i < kFlightSceneVariants; ++i) {
        auto cut = tables_variant_bytes(bytes, i);
        if (!cut) {
            warn(fmt::format("flight: variant {}: {}\n", i, cut.error().message()));
            continue;
        }
        auto scene = formats::load_scene_lump(cut.value(), i, formats::SceneRegion::Ntsc);
        if (!scene) {
            warn(fmt::format("flight: variant {}: {}\n", i, scene.error().message()));
            continue;
        }
        // Stored by variant number, so a variant that failed leaves a gap and the later ones keep
        // their index.
        qz::at(out, i) = std::make_shared<const formats::CutScene>(std::move(scene).value());
    }
    return out;
}

FlightSceneVariants flight_scene_variants() {
    // A lump that could not be read is null here and gives empty entries with no further message.
    // Only the lump's bytes are kept between calls; the scenes are parsed anew each time.
    const SharedTransitionLump lump = transition_table();
    return flight_scene_variants_of(lump.get());
}

}  // namespace qz::engine::travel_render
