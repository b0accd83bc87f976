// The moby table of a level built from its placed instances: the class
// templates that the build and the class provider share, the per-level
// progress view that decides which instances appear (killed for good, killed
// earlier in this visit, tied to a mission that is not under way), the table
// itself with its dynamic slots, and the one extra moby adopted from a placed
// instance when the level switch asks for it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/src/error.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/moby/moby_instances.hpp"
#include "qz-formats/src/moby/spawn_rule.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

struct RegistryMaps;

// The console routine that stands for every class whose routine has no port.
inline constexpr uint32_t kUnportedRoutine = 0x2bd100;

// ---- Class templates ------------------------------------------------------------

// What the build reads of one of the level's moby classes: the fields of its
// class header and its class data (null when the class has no model).
struct LevelClassSource {
    uint16_t class_id = 0;
    uint32_t manipulation_word = 0;
    uint8_t manipulation_present = 0;
    Ps2Float scale{};
    uint16_t flags_word = 0;
    uint8_t grid = 0;
    uint8_t marker_a = 0;
    uint8_t marker_b = 0;
    uint8_t single_frame = 0;
    uint8_t pass_through = 0;
    uint32_t companion_word = 0;  // the class word after the spawn template
    std::shared_ptr<const formats::MobyBindPose> class_data;
};

struct ClassTemplate {
    uint16_t class_id = 0;
    // has_update .. width_b are the spawn template; kind_word is the class
    // word after it. `simple` is the option byte (bit 0: static).
    MobySpawnTemplate spawn;
    std::shared_ptr<const formats::MobyBindPose> class_data;
    uint64_t model_marker = ~uint64_t{0};  // all ones: no model in the level
};

using ClassTemplateTable = std::unordered_map<uint16_t, ClassTemplate>;

// One entry per class, in class order, then the extra classes not yet held
// (static, no animation, no model). Routines come from the level's maps:
// the class's own routine when it has one, else the stand-in routine, set
// only when the lookup maps the class to exactly that routine.
ClassTemplateTable build_class_templates(std::span<const LevelClassSource> classes,
                                         std::span<const uint32_t> extra_class_ids, const RegistryMaps& maps);

// The class's spawn template and its companion word; none when the class is
// not in the table.
std::optional<MobySpawnTemplate> class_spawn_template(const ClassTemplateTable& templates, uint16_t class_id);

// The class provider over a shared template table.
class TemplateClassProvider final : public MobyClassProvider {
public:
    explicit TemplateClassProvider(std::shared_ptr<const ClassTemplateTable> templates)
        : templates_(std::move(templates)) {}
    std::optional<MobySpawnTemplate> class_spawn_template(uint16_t class_id) const override;
    // None for a missing class and for a class without a model.
    const formats::MobyBindPose* class_data(uint16_t class_id) const override;
    uint64_t class_extra(uint16_t) const override { return 0; }

private:
    std::shared_ptr<const ClassTemplateTable> templates_;
};

// ---- Progress of a level ----------------------------------------------------------

// A level's save section in the start state's level table.
inline constexpr size_t kLevelSaveSectionSize = 2620;

// The progress view of a level (killed-ever bits from +2048, the slot table
// from +2304 as the low halves of 64 words, the mission bytes from +2560);
// bytes past a short section read as 0, a missing section gives zeros.
formats::SpawnProgress level_entry_record(std::optional<std::span<const uint8_t>> section);

// What the current visit adds to a level's saved progress. (The private
// writes of the visit are the game state's visit entries.)
struct VisitProgress {
    std::set<std::pair<int32_t, uint16_t>> killed_ever;  // (level, bit)
    std::set<int16_t> deaths;                            // spawn ids that died in this visit
    std::map<int16_t, uint8_t> never_again;
    std::map<int16_t, uint8_t> killed_this_visit;
    friend bool operator==(const VisitProgress&, const VisitProgress&) = default;
};

// Adds the visit's deaths and never-again marks, and sets the killed-ever
// bits recorded for `level` (bits of 2048 and above are ignored).
void apply_visit_record(formats::SpawnProgress& entry, const VisitProgress& visit, uint32_t level);

// ---- The table --------------------------------------------------------------------

struct MobyTableBuild {
    MobyArray table;
    // For each instance considered, in order: its moby index, or none.
    std::vector<std::optional<uint64_t>> instance_map;
    std::vector<uint64_t> created;
    std::vector<uint64_t> not_created;
    bool adopted = false;
    uint64_t adopted_index = 0;
};

struct PlacedMobys {
    std::vector<MobyRecord> records;
    std::vector<std::optional<uint64_t>> instance_map;
    std::vector<uint64_t> created;
    std::vector<uint64_t> not_created;
};

// One record per created instance; instances past the spawn entries are
// created. A class's template takes the mode bits of every instance of the
// class that used it.
PlacedMobys mobys_from_instances(std::span<const formats::MobyInstanceRecord> instances,
                                 ClassTemplateTable& templates, const formats::PvarBlocks& private_blocks,
                                 std::span<const formats::SpawnEntry> spawn_entries);

// The dynamic slot count of a gameplay file: the signed word 4 bytes into
// its moby_instances section, at least 1 (1 when it cannot be read).
uint64_t dynamic_slot_count(std::span<const uint8_t> gameplay);

// The most dynamic slots a table is built with: far above what a level asks
// for, and it keeps a damaged count word from asking for gigabytes.
inline constexpr uint64_t kMaxDynamicSlots = 65536;

// The placed records followed by `count` free slots.
MobyArray append_dynamic_slots(std::vector<MobyRecord> records, uint64_t count);

struct MobyTableInput {
    std::span<const formats::MobyInstanceRecord> instances;
    std::span<const uint8_t> gameplay;  // the whole unpacked gameplay file
};

// Builds the table. Without `adopt` every instance is considered; with it the
// instances before it, and the adopted instance then takes a dynamic slot.
// An adopt index at or past the instance count is an error naming both, a
// dynamic slot count past kMaxDynamicSlots one naming the count and the
// limit; so is the private-variable reader's error. With a visit record and
// QZ_TRACE_RESPAWN=1 the respawn trace goes to standard output.
Res<MobyTableBuild> build_moby_table(const MobyTableInput& level, ClassTemplateTable& templates,
                                     std::optional<uint64_t> adopt,
                                     std::optional<std::span<const std::vector<uint8_t>>> level_table,
                                     uint32_t level_number, const VisitProgress* visit,
                                     const std::optional<std::array<uint8_t, 16>>& mission_override);

// The respawn trace's lines for the considered instances and their entries.
std::string respawn_trace_text(std::span<const formats::MobyInstanceRecord> instances,
                               std::span<const formats::SpawnEntry> entries, const formats::SpawnProgress& progress);

}  // namespace qz::game
