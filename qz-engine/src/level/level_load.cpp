/*
 * Loads everything the engine keeps of one level into a LevelData, from separate files for a
 * first-game level or from one WAD for a second-game level. Both paths read the bytes, unpack the
 * core, parse its header, then build fragments, textures and the parts that depend on them. The
 * first-game path can spread this over a task pool, yet reports failures in the order of its
 * serial run. Collision, HUD and some other parts may fail with only a line on standard error;
 * other errors end the load.
 */
#include "qz-engine/src/level/level_load.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "engine-cache/src/store.hpp"
#include "qz-engine/src/level/class_anims.hpp"
#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/world/tfrag_light.hpp"
#include "qz-formats/src/world/effect_banks.hpp"
#include "qz-formats/src/world/light_bake.hpp"
#include "qz-formats/src/level/kep2_level.hpp"
#include "qz-formats/src/level/level_settings.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/containers/wad.hpp"
#include "qz-formats/src/world/tfrag.hpp"

namespace qz::engine {

namespace {

using SteadyClock = std::chrono::steady_clock;
using formats::Kep2Lump;

void say_err(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

// The id is the little-endian word at bytes 4 to 7 of each class record: 2A 01 00 00 gives 0x12A,
// or 298. The bytes are widened to unsigned before shifting so that the top one cannot run into a
// sign bit.
std::vector<uint32_t> moby_class_ids(const CoreHeader& header) {
    std::vector<uint32_t> ids;
    ids.reserve(header.moby_classes.size());
    for (const auto& r : header.moby_classes)
        ids.push_back(uint32_t(r.bytes[4]) | uint32_t(r.bytes[5]) << 8 | uint32_t(r.bytes[6]) << 16 |
                      uint32_t(r.bytes[7]) << 24);
    return ids;
}

// Fog and background colour, both under one step context.
Res<void> read_level_settings(Bytes gameplay, LevelData& out) {
    QZ_TRY(out.fog, with_context(formats::read_level_fog(gameplay), "parsing level settings"));
    QZ_TRY(out.background, with_context(formats::read_background_colour(gameplay), "parsing level settings"));
    return {};
}

// Parses the fragments in table order and, when bake is given, lights each one right after its
// parse. With a null bake they stay as parsed.
formats::FResult<std::vector<formats::Tfrag>> parse_tfrags(const CoreHeader& header, Bytes core,
                                                           const TfragLightInputs* bake, platform::TaskPool* pool) {
    QZ_TRY(std::optional<Bytes> block, formats::find_core_block(header.blocks, core, "tfrags"));
    // A header takes 64 bytes. With a block of 1000 bytes and the table at 16, 984 / 64 gives 15
    // whole headers, so a count of 20 is cut to 15 and fragment 15 supplies the error at the end.
    QZ_TRY(const formats::TfragTable table, formats::read_tfrag_table(*block));
    // Ranges of fragments, each parsed and then lit on its own. Only the
    // fragments whose headers lie in the block are parsed side by
    // side; the first beyond them fails on its header, as the serial parse
    // does there.
    const uint64_t fitting = std::min<uint64_t>(
        table.count, block->size() > uint64_t(table.offset) ? (block->size() - uint64_t(table.offset)) / 64 : 0);
    // Sized in full beforehand, so each range writes its own elements without a lock and the order
    // does not depend on which range ends first.
    std::vector<formats::Tfrag> parsed(fitting);
    // Each light word's rows are computed by the first fragment that meets it.
    std::optional<formats::TfragLightMemo> memo;
    if (bake) memo.emplace(bake->lights);
    // The serial parse ends at its first failing fragment: the lowest failing
    // index wins, and no range goes on past one.
    std::atomic<uint64_t> first_failed{UINT64_MAX};
    // Guards first_failed and error as a pair, so the error kept belongs to the index kept.
    std::mutex mutex;
    std::optional<formats::FormatError> error;
    platform::parallel_for(pool, fitting, [&](size_t begin, size_t end) {
        // The relaxed read is only an early stop. A stale value costs some needless parsing but
        // cannot change the outcome, because the index is compared again under the lock.
        for (size_t i = begin; i < end && i < first_failed.load(std::memory_order_relaxed); ++i) {
            auto t = formats::parse_tfrag(*block, table, i);
            if (t.ok()) {
                parsed[i] = std::move(t).value();
                if (memo) formats::bake_tfrag_lights_in_place(parsed[i], *memo, bake->normals);
                continue;
            }
            std::lock_guard lock(mutex);
            // If 40 fails first and 12 later, 12 replaces it; in the other order 40 is dropped.
            // Indices below the recorded one are still parsed, so a lower failure is not missed.
            if (i < first_failed.load()) {
                first_failed.store(i);
                error = std::move(t).error();
            }
            return;
        }
    });
    // An error from the parallel part has a lower index than the first fragment without a whole
    // header, so it is returned first.
    if (error) return std::move(*error);
    if (fitting < table.count) return formats::parse_tfrag(*block, table, fitting).error();
    return parsed;
}

// The load is cut into steps held in lambdas that share the locals below. They run one after
// another without a pool, or partly side by side with one, so a step may use only what the steps
// before it in both arrangements have filled.
Res<LevelData> load_first_game_level(const fs::path& data_dir, uint32_t level, platform::TaskPool* pool) {
    LevelData out;
    const LevelFileNames names = first_game_level_file_names(level);

    auto t = SteadyClock::now();
    QZ_TRY(std::vector<uint8_t> core_index, read_level_file(data_dir, level, "core_index.bin"));
    QZ_TRY(std::vector<uint8_t> gs_ram, read_level_file(data_dir, level, "gs_ram.bin"));
    out.read_time = LoadTime::since(t);

    t = SteadyClock::now();
    QZ_TRY(cache::SharedBytes core_data, with_context(cache::open_level_data(data_dir, level), "decompressing core_data"));
    out.wad_time = LoadTime::since(t);
    // A view into core_data, which has to stay alive as long as any step reads the core.
    const Bytes core(*core_data);

    t = SteadyClock::now();
    QZ_TRY(CoreHeader header,
           in_level_file(formats::read_core_header(core_index, core.size()), "parsing core index", names.core_index));
    out.core_time = LoadTime::since(t);

    // Each fragment is lit as soon as it is parsed, so the lights and the
    // normal table are read first; their failure is told after the parse's.
    const auto load_tfrags = [&]() -> Res<void> {
        const auto start = SteadyClock::now();
        Res<std::optional<TfragLightInputs>> light =
            with_context(read_tfrag_light_inputs(data_dir, level), "lighting tfrags");
        // Null both when the light inputs failed to read and when the level has none; the
        // fragments are then parsed unlit.
        const TfragLightInputs* bake = light.ok() && *light ? &**light : nullptr;
        QZ_TRY(out.tfrags, in_level_file(parse_tfrags(header, core, bake, pool), "parsing tfrags", names.core));
        // Only now is a light failure returned, after the parse has had its chance to fail first.
        QZ_CHECK(std::move(light));
        out.tfrags_time = LoadTime::since(start);
        return {};
    };
    const auto decode_textures = [&]() -> Res<void> {
        const auto start = SteadyClock::now();
        // The decoding reads from both files, so its errors name both.
        const std::string core_and_gs_ram = names.core + " and " + names.gs_ram;
        QZ_TRY(out.textures,
               in_level_file(formats::read_level_textures(header, core, gs_ram), "decoding textures", core_and_gs_ram));
        out.textures_time = LoadTime::since(start);
        QZ_TRY(out.tfrag_mips, of_level_file(decode_tfrag_mips(header, core, gs_ram), core_and_gs_ram));
        return {};
    };
    // The collision needs only the core index and the core.
    std::optional<decltype(formats::read_collision(header, core))> collision_read;
    // Filled by load_before_occlusion and dereferenced by the two steps after it, which therefore
    // must not run unless that step got past this point.
    std::optional<LevelFiles> files_of;
    // The steps before the occlusion, which reads the fragments, and those
    // after it; none of them reads a fragment.
    const auto load_before_occlusion = [&]() -> Res<void> {
        {
            QZ_TRY(cache::SharedBytes shared,
                   with_context(cache::read_level_lump(data_dir, level), "decompressing gameplay_ntsc"));
            // The gameplay bytes must be in place before the LevelFiles below is built from them.
            // The inner block lets go of the shared copy once they are copied.
            out.gameplay.assign(shared->begin(), shared->end());
        }
        const LevelFiles& files = files_of.emplace(
            LevelFiles{data_dir, level, header, core_index, core, gs_ram, out.gameplay, names});
        QZ_CHECK(with_context(read_level_settings(files.gameplay, out), names.gameplay));

        // Already filled when a worker has read the collision; the serial run reads it here.
        if (!collision_read) collision_read = formats::read_collision(header, files.core);
        if (collision_read->ok())
            out.collision = std::move(*collision_read).value();
        else
            say_err(fmt::format("level {:02}: collision not parsed ({}: {}); no game tick\n", level, names.core,
                                collision_read->error().message()));
        collision_read.reset();
        // Null when the collision did not parse, and the moby load is then given no collision.
        const LevelCollision* collision = out.collision ? &*out.collision : nullptr;

        QZ_TRY(out.mobys, with_context(load_moby_env_maps(files, collision), "loading mobys"));
        // Ties and shrubs are handed the decoded textures, so the texture step must have succeeded
        // before this one starts.
        QZ_TRY(out.ties, with_context(load_tie_level_data(files, out.textures), "loading ties"));
        QZ_TRY(out.shrubs, with_context(load_shrub_level_data(files, out.textures), "loading shrubs"));
        QZ_TRY(out.sky, with_context(load_sky_level_data(files), "loading sky"));
        if (out.sky) read_sky_overlay(*out.sky, data_dir, level);
        return {};
    };
    const auto load_occlusion = [&]() -> Res<void> {
        QZ_TRY(out.occlusion, with_context(load_occlusion_mappings(*files_of, out.tfrags, out.ties, out.mobys),
                                           "loading occlusion"));
        return {};
    };
    const auto load_after_occlusion = [&]() -> Res<void> {
        const LevelFiles& files = *files_of;
        QZ_TRY(out.particles, with_context(load_particle_level_data(files), "loading particles"));
        if (auto hud = load_level_hud_data(files); hud.ok())
            out.hud = std::move(hud).value();
        else
            say_err(fmt::format("hud: {}\n", hud.error().alternate()));
        QZ_TRY(out.water, with_context(load_level_water(files), "loading water"));
        // Takes the water just loaded, so it has to follow that step.
        out.sea_fx = load_sea_fx_bank(files, out.water);
        QZ_TRY(out.death_height,
               in_level_file(formats::read_death_height(files.gameplay), "reading the death height", names.gameplay));
        out.sound = load_level_sound_data(files, out.collision);
        out.moby_class_ids = moby_class_ids(header);
        out.level = level;
        if (auto placed = formats::read_moby_instance_records(files.gameplay); placed.ok())
            out.moby_instances = std::move(placed).value();
        else
            say_err(fmt::format("level {:02}: placed mobys not read ({}: {}); no game tick\n", level, names.gameplay,
                                placed.error().message()));
        // Derived from the moby data of the earlier step, not from the placed records read just
        // above, so it is filled even when those fail.
        out.spawn_records = placed_class_records(out.mobys);
        out.class_data = load_moby_class_anims(header, core, out.mobys.classes);
        return {};
    };

    if (pool && pool->thread_count() > 0) {
        // Nothing but the occlusion needs the fragments: while this thread
        // and the others parse and light them, two workers decode the
        // textures and read the collision, and the one that ends last goes
        // on with the steps that need those two. The failures are told in
        // the serial order, and a step after a failure leaves no trace in
        // the result.
        std::optional<Res<void>> tfrags, textures, before, after;
        std::atomic<int> waiting{2};
        const auto then_the_rest = [&] {
            // The first worker to finish takes the count from 2 to 1 and leaves; the second sees 1
            // and carries on. The acquire-release decrement makes the first worker's result
            // visible to the second, and the textures are looked at only once both are done.
            if (waiting.fetch_sub(1, std::memory_order_acq_rel) != 1 || !textures->ok()) return;
            before = load_before_occlusion();
            // Here the last step runs ahead of the occlusion. That works because it takes nothing
            // from out.occlusion, and the occlusion needs the fragments still being parsed on the
            // calling thread.
            if (before->ok()) after = load_after_occlusion();
        };
        pool->scope([&](platform::TaskScope& s) {
            s.spawn([&] {
                textures = decode_textures();
                then_the_rest();
            });
            s.spawn([&] {
                collision_read = formats::read_collision(header, core);
                then_the_rest();
            });
            tfrags = load_tfrags();
        });
        // The order of these checks also keeps the dereferences valid: before is set only if the
        // textures succeeded, and after only if before did. Checking after sooner could read an
        // empty optional.
        QZ_CHECK(std::move(*tfrags));
        QZ_CHECK(std::move(*textures));
        QZ_CHECK(std::move(*before));
        QZ_CHECK(load_occlusion());
        QZ_CHECK(std::move(*after));
    } else {
        QZ_CHECK(load_tfrags());
        QZ_CHECK(decode_textures());
        QZ_CHECK(load_before_occlusion());
        QZ_CHECK(load_occlusion());
        QZ_CHECK(load_after_occlusion());
    }
    return out;
}

// Second game: one level file "G/LEVEL<n>.WAD" holds everything.
Res<LevelData> load_second_game_level(const fs::path& data_dir, uint32_t level, platform::TaskPool* pool) {
    LevelData out;
    const std::string name = fmt::format("G/LEVEL{}.WAD", level);

    auto t = SteadyClock::now();
    QZ_TRY(std::vector<uint8_t> file, read_file_bytes(data_dir / name));
    QZ_TRY(auto wad_header, with_context(formats::level_wad_header(file), name));
    // This view and the lumps cut from it point into file, so file must outlive them.
    const Bytes data_part = Bytes(file).subspan(wad_header.data_start, wad_header.data_end - wad_header.data_start);
    // Turns an absent lump into an error naming the file and the lump, so callers get bytes or a
    // failure.
    auto lump = [&](Kep2Lump which) -> Res<Bytes> {
        QZ_TRY(std::optional<Bytes> bytes, with_context(formats::kep2_level_lump(data_part, uint8_t(which)), name));
        if (!bytes) return Err{Error(fmt::format("{}: no {} lump", name, formats::kep2_lump_name(which)))};
        return *bytes;
    };
    QZ_TRY(Bytes core_index, lump(Kep2Lump::CoreIndex));
    QZ_TRY(Bytes gs_ram, lump(Kep2Lump::GsRam));
    out.read_time = LoadTime::since(t);

    t = SteadyClock::now();
    QZ_TRY(Bytes packed_core, lump(Kep2Lump::CoreData));
    QZ_TRY(formats::ByteBuffer core_data,
           with_context(formats::wad_decompress(packed_core), "decompressing the core data"));
    QZ_TRY(Bytes packed_gameplay,
           with_context(formats::level_wad_part(file, formats::LevelWadPart::Gameplay), name));
    if (packed_gameplay.empty()) return Err{Error("no gameplay part")};
    QZ_TRY(formats::ByteBuffer gameplay_data,
           with_context(formats::wad_decompress(packed_gameplay), "decompressing the gameplay file"));
    out.gameplay.assign(gameplay_data.begin(), gameplay_data.end());
    out.wad_time = LoadTime::since(t);
    const Bytes core(core_data);
    // Views the copy kept in the result, so out.gameplay must not be resized while later steps
    // read through it.
    const Bytes gameplay(out.gameplay);

    t = SteadyClock::now();
    QZ_TRY(CoreHeader header,
           with_context(formats::parse_core_header(core_index, true, core.size()), "parsing the core index"));
    out.core_time = LoadTime::since(t);

    t = SteadyClock::now();
    // Uses the parse without light inputs; this path bakes no lights into the fragments.
    QZ_TRY(out.tfrags, with_context(read_tfrags_on(header, core, pool), "parsing tfrags"));
    out.tfrags_time = LoadTime::since(t);

    t = SteadyClock::now();
    QZ_TRY(out.textures, with_context(formats::read_level_textures(header, core, gs_ram), "decoding textures"));
    out.textures_time = LoadTime::since(t);
    QZ_TRY(out.tfrag_mips, decode_tfrag_mips(header, core, gs_ram));

    const LevelFiles files{data_dir, level, header, core_index, core, gs_ram, gameplay,
                           second_game_level_file_names(level)};
    QZ_CHECK(read_level_settings(files.gameplay, out));

    if (auto collision = formats::read_collision(header, files.core); collision.ok())
        out.collision = std::move(collision).value();
    else
        say_err(fmt::format("kep2 level {}: collision not parsed ({})\n", level, collision.error().message()));
    const LevelCollision* collision = out.collision ? &*out.collision : nullptr;

    QZ_TRY(out.ties, with_context(load_tie_level_data(files, out.textures), "loading ties"));
    QZ_TRY(out.shrubs, with_context(load_shrub_level_data(files, out.textures), "loading shrubs"));
    QZ_TRY(out.sky, with_context(load_sky_level_data(files), "loading the sky"));
    QZ_TRY(out.mobys, with_context(load_moby_level_data(files, collision), "loading mobys"));
    // Runs after the moby load because it is given both the mobys and the textures already loaded.
    // A failure is only reported and the load goes on.
    if (auto armour = load_kep2_armour(data_dir, 0, out.mobys, out.textures); !armour.ok())
        say_err(fmt::format("kep2: Brannik's armour not attached ({}); he has no mesh\n", armour.error().alternate()));
    // The placed mobys as read, before the ground snap of the moby load.
    QZ_TRY(std::vector<formats::Kep2MobyInstance> placed,
           with_context(formats::kep2_moby_instances(gameplay), "parsing moby instances"));
    out.moby_instances.reserve(placed.size());
    for (const formats::Kep2MobyInstance& m : placed) out.moby_instances.push_back(m.instance);
    out.spawn_records = placed_class_records(out.mobys);
    QZ_TRY(out.occlusion,
           with_context(load_occlusion_mappings(files, out.tfrags, out.ties, out.mobys), "loading occlusion"));
    if (auto banks = formats::parse_particle_banks(header, core_index, core); !banks.ok())
        say_err(fmt::format("kep2: no particle textures ({})\n", banks.error().message()));
    out.particles = ParticleLevelData{level};

    QZ_TRY(std::optional<Bytes> settings, formats::kep2_level_settings(gameplay));
    // Negative infinity stands when the settings are absent or too short, a height no finite
    // position lies below.
    out.death_height = -std::numeric_limits<float>::infinity();
    // The height is the float at bytes 40 to 43, hence the minimum of 44 bytes. The word is
    // reinterpreted, not converted: 0xC1200000 becomes -10.0.
    if (settings && settings->size() >= 44)
        out.death_height = std::bit_cast<float>(formats::read_u32_at(*settings, 40).value());

    std::fputs(fmt::format("kep2: level {} ({}): {} tfrags, {} textures, {} tie classes / {} instances, {} shrub "
                           "classes / {} instances, {} moby classes / {} instances, sky {}, collision {}\n",
                           level, name, out.tfrags.size(), out.textures.size(), out.ties.classes.size(),
                           out.ties.instances.size(), out.shrubs.classes.size(), out.shrubs.instances.size(),
                           out.mobys.class_count, out.mobys.instance_count, out.sky.has_value(),
                           out.collision.has_value())
                   .c_str(),
               stdout);
    return out;
}

}  // namespace

// Gives one entry per light record in the same order. A record without a class becomes an empty
// entry, so indices into both lists keep matching.
std::vector<std::optional<SpawnedInstance>> placed_class_records(const MobyLevelData& mobys) {
    std::vector<std::optional<SpawnedInstance>> out;
    out.reserve(mobys.light_records.size());
    for (const MobyLightRecord& r : mobys.light_records) {
        if (r.kind == MobyLightKind::NoClass) {
            out.emplace_back();
            continue;
        }
        out.push_back(SpawnedInstance{r.class_index, r.scale.to_host()});
    }
    return out;
}

formats::FResult<std::vector<formats::Tfrag>> read_tfrags_on(const CoreHeader& header, Bytes core,
                                                             platform::TaskPool* pool) {
    return parse_tfrags(header, core, nullptr, pool);
}

// Splits the elapsed time into whole seconds and the rest: 2.5 s becomes 2 and 500000000. The rest
// stays below one thousand million, so it fits in 32 bits.
LoadTime LoadTime::since(SteadyClock::time_point start) {
    const auto d = std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now() - start);
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
    return {uint64_t(whole.count()), uint32_t((d - whole).count())};
}

double LevelData::load_millis() const {
    LoadTime sum;
    // Summed in 64 bits because five parts of up to 999999999 can reach 4999999995, more than 32
    // bits hold.
    uint64_t nanos = 0;
    for (const LoadTime& t : {read_time, wad_time, core_time, tfrags_time, textures_time}) {
        sum.seconds += t.seconds;
        nanos += t.nanos;
    }
    // Carries whole seconds out of the sum: 1.7 s and 0.6 s give 1 second and 1300000000
    // nanoseconds, which become 2 seconds and 300000000.
    sum.seconds += nanos / 1000000000u;
    sum.nanos = uint32_t(nanos % 1000000000u);
    return sum.millis();
}

// Level 3 gives "G/LEVEL3.WAD" in a second-game folder and "levels/03" otherwise.
std::string level_place(const DataFolder& data, uint32_t level) {
    return data.kep2() ? fmt::format("G/LEVEL{}.WAD", level) : fmt::format("levels/{:02}", level);
}

// The kind of data folder alone picks the loader; the level number plays no part in the choice.
Res<LevelData> load_level_now(const DataFolder& data, uint32_t level, platform::TaskPool* pool) {
    if (data.kep2()) return load_second_game_level(data.path, level, pool);
    return load_first_game_level(data.path, level, pool);
}

Res<LevelData> load_level_now(const fs::path& data_dir, uint32_t level, platform::TaskPool* pool) {
    return load_level_now(DataFolder::at(data_dir), level, pool);
}

// The core header's moby class ids, as the level load collects them.
std::vector<uint32_t> level_moby_class_ids(const CoreHeader& header) { return moby_class_ids(header); }

}  // namespace qz::engine
