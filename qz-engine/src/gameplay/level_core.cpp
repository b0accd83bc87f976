/*
 * Pulls per-class blocks out of a level's unpacked core data and turns them into joint lists, gait
 * records, holding classes and collision. open_level_core loads the data with its index,
 * class_block finds a class's bytes by block name, and the readers parse those bytes. What
 * class_block returns is a view into the buffer that LevelCore holds, so the LevelCore must
 * outlive it. load_level_core is the one path with lasting state: it keeps the last requested
 * level's core behind a mutex and hands out copies.
 */
#include "qz-engine/src/gameplay/level_core.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include <fmt/format.h>

#include "engine-cache/src/store.hpp"
#include "qz-engine/src/data/data_files.hpp"
#include "qz-formats/src/moby/moby_spawn.hpp"

namespace qz::engine::gameplay {

namespace fs = std::filesystem;
using formats::Bytes;

namespace {

// Bounds the walk in class_joint_lists, which otherwise ends only at a list that cannot be read.
constexpr int64_t kMaxJointLists = 256;

// The comparison widens the 16-bit entries instead of narrowing id, so 65623 (65536 + 87) does not
// pass for class 87.
bool listed(std::span<const uint16_t> classes, uint32_t id) {
    return std::find(classes.begin(), classes.end(), id) != classes.end();
}

bool any_selected(std::span<const uint32_t> class_ids, const ClassSelect& select) {
    return std::any_of(class_ids.begin(), class_ids.end(), [&](uint32_t id) { return select(id); });
}

// The pattern of the joint-list readers: nothing selected reads nothing.
Res<JointListMap> joint_lists_from_files(const CoreSource& source, const ClassSelect& select) {
    if (!any_selected(source.class_ids, select)) return JointListMap{};
    QZ_TRY(LevelCore core, open_level_core(source.root, source.level));
    return joint_lists_of(core, source.class_ids, select);
}

}  // namespace

// The number is padded to four digits but never cut: 7 gives "moby_class/0007" and 12345 gives
// "moby_class/12345". class_block compares the whole string, so the format has to match the
// index's names exactly.
std::string class_block_name(uint32_t class_id) { return fmt::format("moby_class/{:04}", class_id); }

Res<LevelCore> level_core_of(std::shared_ptr<const formats::ByteBuffer> data, Bytes index) {
    // Null data counts as a core of size 0 and is left to the header parser to judge. The size is
    // taken here because data is moved away below.
    auto header = formats::read_core_header(index, data ? data->size() : 0);
    if (!header) return Err{Error(header.error()).context("parsing core index")};
    return LevelCore{std::move(data), std::move(header).value()};
}

Res<LevelCore> open_level_core(const fs::path& root, uint32_t level) {
    QZ_TRY(cache::SharedBytes data, with_context(cache::open_level_data(root, level), "decompressing core_data"));
    QZ_TRY(std::vector<uint8_t> index, read_level_file(root, level, "core_index.bin"));
    return level_core_of(std::move(data), index);
}

// There are three outcomes to tell apart: an error for a block outside the data, an empty optional
// for no such block, and a view of the bytes. Callers test the result first and the optional
// second.
Res<std::optional<Bytes>> class_block(const LevelCore& core, uint32_t class_id) {
    const std::string name = class_block_name(class_id);
    const Bytes data = core.data ? Bytes(*core.data) : Bytes{};
    // The first block of the name, as every core block is looked up.
    for (const formats::CoreBlock& b : core.header.blocks) {
        if (b.name != name) continue;
        // This has to come before subspan, which does no range check of its own and is undefined
        // for an offset or size outside the span.
        if (!formats::in_bounds(data.size(), b.offset, b.size)) return Err{Error(fmt::format("{} out of range", name))};
        return std::optional<Bytes>(data.subspan(b.offset, b.size));
    }
    return std::optional<Bytes>{};
}

std::vector<formats::JointList> class_joint_lists(Bytes block) {
    std::vector<formats::JointList> out;
    // The header copy below needs 72 bytes; a shorter block gives no lists and no error.
    if (block.size() < 72) return out;
    std::array<uint8_t, 72> header{};
    std::copy_n(block.begin(), 72, header.begin());
    for (int64_t n = 0; n < kMaxJointLists; ++n) {
        auto list = formats::read_joint_list(block, header, n);
        // A failed read marks the end of the lists, not an error: if lists 0 and 1 read and list 2
        // does not, the result has two entries.
        if (!list) break;
        out.push_back(std::move(list).value());
    }
    return out;
}

Res<JointListMap> joint_lists_of(const LevelCore& core, std::span<const uint32_t> class_ids, const ClassSelect& select) {
    JointListMap out;
    for (uint32_t id : class_ids) {
        // The map's key is 16 bits wide, so a larger id is dropped before the cast below; 65623
        // would otherwise be stored as class 87.
        if (id > 0xffff || !select(id)) continue;
        // One selected block out of range fails the whole call, while a class without a block is
        // merely left out of the map.
        QZ_TRY(std::optional<Bytes> block, class_block(core, id));
        if (!block) continue;
        // A class whose block holds no readable list still gets an entry, an empty one, which sets
        // it apart from a class without a block.
        out[static_cast<uint16_t>(id)] = class_joint_lists(*block);
    }
    return out;
}

CompactJointMap compact_joint_lists(const JointListMap& lists) {
    CompactJointMap out;
    for (const auto& [id, entries] : lists) {
        // Indexing creates the entry before anything is copied, so a class with no lists keeps its
        // key in the compact map.
        auto& compact = out[id];
        compact.reserve(entries.size());
        for (const formats::JointList& l : entries) compact.push_back(l.first);
    }
    return out;
}

Res<JointListMap> read_body_joint_lists(const CoreSource& source) {
    return joint_lists_from_files(source, [](uint32_t id) { return listed(kBodyJointClasses, id); });
}

Res<JointListMap> read_scene_actor_joint_lists(const CoreSource& source) {
    return joint_lists_from_files(source, [](uint32_t id) { return listed(kSceneActorClasses, id); });
}

Res<JointListMap> read_ship_joint_lists(const CoreSource& source) {
    return joint_lists_from_files(source, [](uint32_t id) { return listed(kShipJointClasses, id); });
}

Res<CompactJointMap> read_back_pack_joint_lists(const CoreSource& source, std::span<const uint16_t> pack_classes) {
    QZ_TRY(JointListMap lists, joint_lists_from_files(source, [&](uint32_t id) { return listed(pack_classes, id); }));
    return compact_joint_lists(lists);
}

Res<CompactJointMap> read_class_joint_lists(const CoreSource& source, const ClassHasUpdate& has_update) {
    QZ_TRY(JointListMap lists, joint_lists_from_files(source, [&](uint32_t id) {
               // The range test runs before the cast, so has_update is never asked about a
               // truncated id.
               return listed(kSceneActorClasses, id) || (id <= 0xffff && has_update(static_cast<uint16_t>(id)));
           }));
    return compact_joint_lists(lists);
}

std::vector<ClassGait> read_class_gaits(Bytes) { return {}; }

Res<GaitMap> read_gait_records(const CoreSource& source, const ClassHasUpdate& has_update) {
    const ClassSelect select = [&](uint32_t id) { return id <= 0xffff && has_update(static_cast<uint16_t>(id)); };
    if (!any_selected(source.class_ids, select)) return GaitMap{};
    QZ_TRY(LevelCore core, open_level_core(source.root, source.level));
    GaitMap out;
    for (uint32_t id : source.class_ids) {
        if (!select(id)) continue;
        QZ_TRY(std::optional<Bytes> block, class_block(core, id));
        if (!block) continue;
        for (const ClassGait& g : read_class_gaits(*block)) {
            game::GaitRecord record;
            // The two parts are joined without a gap: the first fills bytes 0 to 63, the second
            // bytes 64 to 79, 80 in all.
            record.bytes.assign(g.first.begin(), g.first.end());
            record.bytes.insert(record.bytes.end(), g.second.begin(), g.second.end());
            // The key is signed, so ids from 32768 up turn negative (40000 becomes -25536) and a
            // lookup must cast the same way. A second record of the same class and kind replaces
            // the first.
            out[{static_cast<int16_t>(id), g.kind}] = std::move(record);
        }
    }
    return out;
}

std::optional<Bytes> holding_class_body(Bytes) { return std::nullopt; }

// Reports no error to the caller: whatever cannot be read leaves its slot null, and one class
// failing does not stop the other.
HoldingClasses read_holding_classes(const CoreSource& source) {
    HoldingClasses out{};
    auto core = open_level_core(source.root, source.level);
    if (!core) return out;
    for (uint32_t k = 0; k < 2; ++k) {
        // Slot 0 holds class 1 and slot 1 holds class 2.
        const uint32_t id = k + 1;
        auto block = class_block(*core, id);
        if (!block || !*block) continue;
        const std::optional<Bytes> body = holding_class_body(**block);
        if (!body) continue;
        // The body found above only decides whether to go on; the parser is given the whole block.
        auto cls = formats::parse_moby_class(**block);
        if (!cls) {
            // Flushing standard output first keeps this message behind the lines already printed
            // when both streams go to one place.
            std::fflush(stdout);
            std::fprintf(stderr, "gameplay: holding class %u does not parse: no glove-holding layer on its arm\n", id);
            std::fflush(stderr);
            continue;
        }
        auto held = std::make_shared<HoldingClass>();
        held->cls = std::move(cls).value();
        held->pose = formats::moby_class_bind_pose(held->cls, {});
        out[k] = std::move(held);
    }
    return out;
}

Res<MobyCollisionRead> moby_collision_of(const LevelCore& core) {
    auto classes = formats::load_moby_collisions(core.header, core.data ? Bytes(*core.data) : Bytes{});
    if (!classes) return Err{Error(classes.error())};
    return MobyCollisionRead{std::move(classes).value()};
}

Res<MobyCollisionRead> read_moby_collision(const fs::path& root, uint32_t level) {
    QZ_TRY(std::vector<uint8_t> index, with_context(read_level_file(root, level, "core_index.bin"), "core index"));
    QZ_TRY(cache::SharedBytes data, with_context(cache::open_level_data(root, level), "decompressing core data"));
    QZ_TRY(LevelCore core, level_core_of(std::move(data), index));
    return moby_collision_of(core);
}

Res<std::optional<formats::MobyCollision>> ship_collision_of(uint32_t class_id, Bytes file) {
    auto ship = formats::read_spaceship_file(file);
    if (!ship) return Err{Error(ship.error())};
    // The first class block of the file is the ship's own.
    auto collision = formats::read_moby_collision(ship->class0);
    if (!collision) return Err{Error(collision.error()).context(fmt::format("ship class {}", class_id))};
    return std::move(collision).value();
}

Res<std::optional<formats::MobyCollision>> read_ship_collision(const fs::path& root, uint32_t class_id) {
    // Besides refusing other classes, this keeps the unsigned subtraction below from wrapping;
    // class 531 reads "001.bin".
    if (class_id < 530 || class_id > 533) return Err{Error(fmt::format("class {} is not a spaceship class", class_id))};
    QZ_TRY(std::vector<uint8_t> file,
           read_data_file(root, root / fmt::format("global/spaceships/{:03}.bin", class_id - 530)));
    return ship_collision_of(class_id, file);
}

namespace {

// Holds a single level at a time; the mutex guards the other fields. filled is separate from core
// so that a failed read is remembered too, and so that level 0 with an empty root does not look
// cached at the start.
struct CoreCache {
    std::mutex mutex;
    bool filled = false;
    fs::path root;
    uint32_t level = 0;
    std::optional<LevelCore> core;  // none: the level's core could not be read
    uint64_t fills = 0;
};

CoreCache& core_cache() {
    static CoreCache cache;
    return cache;
}

}  // namespace

// The lock is held through the file reads, so callers arriving together wait for one fill instead
// of each doing their own. Roots are compared as written: two spellings of the same folder count
// as different and cause a refill.
Res<std::vector<uint8_t>> load_level_core(const fs::path& root, uint32_t level, uint32_t class_id) {
    CoreCache& cache = core_cache();
    std::lock_guard lock(cache.mutex);
    if (!cache.filled || cache.level != level || cache.root != root) {
        // Dropping the old core first means a failed read leaves none, not the previous level's
        // data under the new level's number.
        cache.core.reset();
        auto core = open_level_core(root, level);
        if (core) cache.core = std::move(core).value();
        cache.filled = true;
        cache.root = root;
        cache.level = level;
        // Failed attempts count as fills too.
        ++cache.fills;
    }
    if (!cache.core) return Err{Error("level core not read")};
    QZ_TRY(std::optional<Bytes> block, class_block(*cache.core, class_id));
    if (!block) return Err{Error(fmt::format("no {}", class_block_name(class_id)))};
    // The block is a view into the cached core, which the next call for another level may replace
    // once the lock is gone, so the caller gets its own bytes.
    return std::vector<uint8_t>(block->begin(), block->end());
}

uint64_t level_core_fills() {
    CoreCache& cache = core_cache();
    std::lock_guard lock(cache.mutex);
    return cache.fills;
}

}  // namespace qz::engine::gameplay
