/*
 * Plans an export of a data folder and runs it on a pool of workers. The plan lists the levels
 * found, turns the requested kinds into items and estimates each from file sizes; those estimates
 * serve both the free-space check and the progress total. The run clears what an earlier export
 * left behind, checks the space, lets the jobs write through one shared context, and then builds
 * the summary from that context. The info file is deleted at the start and written at the very
 * end, so its presence marks an export that ran to completion.
 */
#include "qz-extract/src/export/export_command.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "core/src/files.hpp"
#include "qz-extract/src/data_folder.hpp"
#include "qz-extract/src/extract_info.hpp"
#include "qz-extract/src/files.hpp"
#include "qz-extract/src/json.hpp"
#include "qz-extract/src/text.hpp"
#include "qz-extract/src/workers.hpp"

namespace qz::extract {

namespace {

// 64 MiB (67108864 bytes) on top of the estimate, because the estimates are only rough multiples
// of input sizes.
constexpr uint64_t kExportSpaceMargin = uint64_t{64} << 20;
constexpr const char* kExportInfoName = "export-info.json";
constexpr const char* kExportFormatVersion = "0.3.9";

uint64_t size_or_zero(const fs::path& p) {
    std::error_code ec;
    const uintmax_t n = fs::file_size(p, ec);
    // On failure file_size returns the largest uintmax_t, so without this test one absent file
    // would swamp an estimate.
    return ec ? 0 : static_cast<uint64_t>(n);
}

// A folder name that reads as an unsigned 32-bit number: digits, at most
// one "+" before them.
std::optional<uint32_t> level_number_of(std::string_view name) {
    // Only one sign is taken off: "+7" and "007" both give 7, while "++7" fails at the second sign
    // and "+" alone is empty.
    if (name.starts_with('+')) name.remove_prefix(1);
    if (name.empty()) return std::nullopt;
    uint64_t v = 0;
    for (const char c : name) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(c - '0');
        // Testing after each digit keeps v at or below 4294967295 before the next step, so the
        // 64-bit product cannot overflow however long the name is.
        if (v > UINT32_MAX) return std::nullopt;
    }
    return static_cast<uint32_t>(v);
}

// Items of one level, in the order their outputs build on each other.
constexpr std::array<std::pair<bool ExportKinds::*, ExportItemKind>, 6> kLevelItemOrder{{
    {&ExportKinds::levels, ExportItemKind::Levels},
    {&ExportKinds::models, ExportItemKind::Models},
    {&ExportKinds::textures, ExportItemKind::Textures},
    {&ExportKinds::collision, ExportItemKind::Collision},
    {&ExportKinds::audio, ExportItemKind::Audio},
    {&ExportKinds::text, ExportItemKind::Text},
}};

// This order decides how the words appear in the progress message and in the info file; it is
// separate from the order in which a level's items are planned. A new kind needs an entry in both
// tables.
constexpr std::array<std::pair<bool ExportKinds::*, const char*>, 6> kKindWords{{
    {&ExportKinds::textures, "textures"},
    {&ExportKinds::audio, "audio"},
    {&ExportKinds::models, "models"},
    {&ExportKinds::levels, "levels"},
    {&ExportKinds::collision, "collision"},
    {&ExportKinds::text, "text"},
}};

// Folders below global whose direct entries count towards the GlobalAudio estimate.
constexpr std::array<const char*, 5> kGlobalAudioFolders{"help_audio", "vendor_audio", "space_audio",
                                                          "vizod_boss_audio", "post_credits_audio"};

// JSON integers are held as signed 64-bit here, so a larger value is written as INT64_MAX instead
// of wrapping to a negative number.
JsonValue u64_json(uint64_t v) {
    const uint64_t max = static_cast<uint64_t>(INT64_MAX);
    return JsonValue(static_cast<int64_t>(v > max ? max : v));
}

// The "disc" text of the folder's extract-info.json, when it has one.
std::optional<std::string> folder_disc(const fs::path& data) {
    auto text = read_capped_file(data / kExtractInfoName, kExtractInfoCap);
    if (!text.ok()) return std::nullopt;
    const auto fields = json_parse(text.value());
    if (!fields) return std::nullopt;
    // The first "disc" field decides: if its value is not text the result is none, even if a later
    // field has the same key.
    for (const Field& f : *fields)
        if (f.key == "disc") return f.value.kind == FieldValue::Kind::Text ? std::optional(f.value.text) : std::nullopt;
    return std::nullopt;
}

// Builds the info file from the plan and the final tally. An unknown disc is written as null, and
// the kinds are those of the plan, so textures added by plan_export are listed too. The caller
// passes a file count that does not yet include the info file.
JsonValue export_info_document(const ExportPlan& plan, const std::optional<std::string>& disc, uint64_t files,
                               uint64_t bytes, const ExportTally& tally, const std::vector<std::string>& skipped) {
    JsonArray kinds, levels, notes;
    for (auto& w : export_kind_words(plan.kinds)) kinds.emplace_back(std::move(w));
    for (const uint32_t l : plan.levels) levels.emplace_back(int64_t{l});
    for (const auto& n : skipped) notes.emplace_back(n);
    JsonObject folders;
    for (const auto& [name, t] : tally)
        folders.emplace_back(name, JsonValue(JsonObject{{"files", u64_json(t.files)}, {"bytes", u64_json(t.bytes)}}));
    return JsonValue(JsonObject{
        {"format", JsonValue(int64_t{1})},
        {"extractor_version", JsonValue(std::string(kExportFormatVersion))},
        {"disc", disc ? JsonValue(*disc) : JsonValue()},
        {"kinds", JsonValue(std::move(kinds))},
        {"levels", JsonValue(std::move(levels))},
        {"global", JsonValue(plan.global)},
        {"files", u64_json(files)},
        {"bytes", u64_json(bytes)},
        {"folders", JsonValue(std::move(folders))},
        {"skipped", JsonValue(std::move(notes))},
    });
}

// The job pool wants a state type for its workers; export jobs keep nothing between items, so it
// is empty.
struct ExportWorker {};

}  // namespace

std::vector<std::string> export_kind_words(const ExportKinds& kinds) {
    std::vector<std::string> out;
    for (const auto& [flag, word] : kKindWords)
        if (kinds.*flag) out.emplace_back(word);
    return out;
}

// Uses lstat, so a link counts with its own size and not its target's. If the listing fails midway
// the iterator becomes the end one, and the sum so far is returned.
uint64_t folder_size(const fs::path& folder) {
    uint64_t sum = 0;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return 0;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0 && st.st_size > 0) sum += static_cast<uint64_t>(st.st_size);
    }
    return sum;
}

// The ratios are applied to sizes on disk, and core_data.bin is stored packed. For textures, a
// core of 8 MiB and a gs_ram of 4 MiB give a weight of 2 + 4 = 6 MiB and an expected output of 12
// + 4 = 16 MiB. Global items carry no level; the level path is then built for 0 but not used by
// their cases.
ExportEstimate estimate_export_item(const fs::path& data, const ExportItem& item) {
    const fs::path level = data / "levels" / fmt::format("{:02}", item.level.value_or(0));
    const fs::path global = data / "global";
    const uint64_t core = size_or_zero(level / "core_data.bin");
    switch (item.kind) {
        case ExportItemKind::Textures: {
            const uint64_t gs_ram = size_or_zero(level / "gs_ram.bin");
            return {core / 4 + gs_ram, 3 * gs_ram + core / 2};
        }
        case ExportItemKind::Audio: {
            const uint64_t a =
                size_or_zero(level / "sound_bank.bin") + folder_size(level / "music") + folder_size(level / "speech");
            return {a, 4 * a};
        }
        case ExportItemKind::Levels: return {core / 2, 2 * core};
        case ExportItemKind::Collision: return {core / 8, core / 2};
        case ExportItemKind::Models: return {core / 2, 2 * core};
        case ExportItemKind::Text: {
            const uint64_t gameplay = size_or_zero(level / "gameplay_ntsc.bin");
            return {gameplay, gameplay};
        }
        case ExportItemKind::GlobalAudio: {
            uint64_t g = size_or_zero(global / "sound_bank.bin") + size_or_zero(global / "music.bin");
            for (const char* f : kGlobalAudioFolders) g += folder_size(global / f);
            return {g, 4 * g};
        }
        case ExportItemKind::GlobalText: {
            const uint64_t all_text = size_or_zero(global / "all_text.bin");
            return {all_text, 2 * all_text};
        }
        case ExportItemKind::GlobalTextures: {
            // The 1 keeps the weight above 0 when the folder is empty or cannot be listed.
            const uint64_t h = folder_size(global / "hud_banks");
            return {h + 1, 4 * h};
        }
    }
    return {};
}

// Walks the tree with its own stack in place of recursion. Errors do not stop it: a folder that
// cannot be listed is passed over, and a file that cannot be deleted is just not counted.
uint64_t remove_unfinished_exports(const fs::path& target) {
    uint64_t removed = 0;
    std::vector<fs::path> stack{target};
    while (!stack.empty()) {
        // The path is moved out before the pop, because the loop below pushes to the same stack
        // and could invalidate a reference into it.
        const fs::path folder = std::move(stack.back());
        stack.pop_back();
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec) continue;
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            const fs::path p = it->path();
            std::error_code kind_ec;
            // symlink_status looks at the link itself, so the walk cannot leave the target through
            // a link. A real folder is entered even if its own name ends in ".partial", and is not
            // removed.
            if (fs::symlink_status(p, kind_ec).type() == fs::file_type::directory) {
                stack.push_back(p);
            } else if (p.native().ends_with(".partial")) {
                std::error_code rm_ec;
                if (fs::remove(p, rm_ec)) ++removed;
            }
        }
    }
    return removed;
}

std::vector<uint32_t> levels_present(const fs::path& data) {
    std::vector<uint32_t> out;
    std::error_code ec;
    fs::directory_iterator it(data / "levels", ec);
    if (ec) return out;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        const auto n = level_number_of(it->path().filename().native());
        if (!n) continue;
        std::error_code exists_ec;
        // The path is rebuilt from the number, not taken from the entry: a folder named "7" counts
        // only if levels/07 holds the header, which is where later reads look.
        if (fs::exists(data / level_folder_path(*n, "level_header.bin"), exists_ec)) out.push_back(*n);
    }
    // plan_export searches this list with binary_search, so it must be sorted; sorting also brings
    // equal numbers together for unique, as when both "7" and "07" exist.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Checks come before planning, so a wrong folder or level fails without an item being estimated.
// Nothing is written here.
XResult<ExportPlan> plan_export(const fs::path& data, const ExportOptions& opt) {
    std::error_code ec;
    if (!fs::exists(data / "toc.bin", ec))
        return xerr(fmt::format("{} is not a Quelm data folder (no toc.bin); extract the disc first", display(data)),
                    kRead);
    ExportPlan plan;
    plan.levels = levels_present(data);
    if (opt.level) {
        if (!std::binary_search(plan.levels.begin(), plan.levels.end(), *opt.level))
            return xerr(fmt::format("level {:02} is not in the archive at {}", *opt.level, display(data)), kRead);
        // Asking for one level narrows the plan to it and drops the global items.
        plan.levels = {*opt.level};
        plan.global = false;
    }
    plan.kinds = opt.what;
    // This has to come before the items are listed, since the loops below read plan.kinds and not
    // the caller's options.
    if (plan.kinds.models || plan.kinds.levels) plan.kinds.textures = true;
    for (const uint32_t level : plan.levels)
        for (const auto& [flag, kind] : kLevelItemOrder)
            if (plan.kinds.*flag) plan.items.push_back({kind, level});
    if (plan.global) {
        if (plan.kinds.audio) plan.items.push_back({ExportItemKind::GlobalAudio, std::nullopt});
        if (plan.kinds.text) plan.items.push_back({ExportItemKind::GlobalText, std::nullopt});
        if (plan.kinds.textures) plan.items.push_back({ExportItemKind::GlobalTextures, std::nullopt});
    }
    plan.estimates.reserve(plan.items.size());
    for (const ExportItem& item : plan.items) {
        const ExportEstimate e = estimate_export_item(data, item);
        plan.estimates.push_back(e);
        // The same minimum of 1 is used for the job weights in export_command; if the two
        // differed, progress would not add up to the total. Weights 0 and 5 give a total of 6.
        plan.total_weight += std::max<uint64_t>(e.weight, 1);
        plan.bytes_needed += e.bytes;
    }
    return plan;
}

XResult<ExportSummary> export_command(const fs::path& data, const ExportOptions& opt, const EventSink& sink) {
    if (auto absent = absent_data_folder(data)) return std::move(*absent);
    QZ_TRY(const ExportPlan plan, plan_export(data, opt));

    const fs::path& target = opt.target;
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec) return write_error(target, ec);
    const fs::path info_path = target / kExportInfoName;
    // symlink_status also sees a link whose target is gone. If the status itself cannot be read,
    // the type is not not_found, so the removal is tried and reports the error.
    if (fs::symlink_status(info_path, ec).type() != fs::file_type::not_found) {
        fs::remove(info_path, ec);
        if (ec) return write_error(info_path, ec);
    }

    // Done before the free-space check, so the room these files took counts as available.
    if (const uint64_t removed = remove_unfinished_exports(target))
        send_info(sink, fmt::format("removed {} unfinished file(s) of an interrupted export", removed));

    const uint64_t need = plan.bytes_needed + kExportSpaceMargin;
    const auto free = opt.free_space ? opt.free_space(target) : check_free_space(target);
    // An unknown amount of free space is only reported; the export goes on without the check.
    if (!free) {
        send_info(sink, "free disk space unknown on this platform; not checked");
    } else if (*free < need) {
        return xerr(fmt::format("not enough free space at {} for the export: about {:.0f} MiB needed, {:.0f} MiB "
                                "available",
                                display(target), mib(need), mib(*free)),
                    kDiskFull);
    }

    std::string words;
    for (const auto& w : export_kind_words(plan.kinds)) words += (words.empty() ? "" : ", ") + w;
    send_info(sink, fmt::format("exporting {} for {} level(s) to {}", words, plan.levels.size(), display(target)));

    // One context serves all workers. Its tally and notes are locked inside, so jobs may write
    // files at the same time.
    ExportContext ctx(target);
    const ExporterTable& exporters = opt.exporters ? *opt.exporters : built_exporters();
    JobSpec<uint8_t, ExportWorker> spec;
    spec.count = plan.items.size();
    spec.total = plan.total_weight;
    spec.stage = ProgressStage::Export;
    spec.workers = opt.threads;
    spec.cancel = opt.cancel;
    spec.init_worker = [] { return XResult<ExportWorker>(ExportWorker{}); };
    // The returned 1 carries no meaning, as output goes to disk and counts go to ctx. The lambdas
    // capture by reference, so plan, ctx and exporters must outlive run_jobs.
    spec.job = [&](size_t i, ExportWorker&, PoolState&) -> XResult<uint8_t> {
        QZ_CHECK(export_job(data, ctx, exporters, plan.items.at(i)));
        return uint8_t{1};
    };
    spec.name = [&](size_t i) { return export_item_label(plan.items.at(i)); };
    spec.weight = [&](size_t i) { return std::max<uint64_t>(plan.estimates.at(i).weight, 1); };
    // A failure here returns before the info file is written, so an incomplete export is left
    // without one.
    QZ_CHECK(run_jobs(spec, sink));

    // Read only after run_jobs has returned, when the jobs have added their notes.
    const std::vector<std::string> skipped = ctx.skipped();
    std::vector<std::string> lines;
    lines.reserve(skipped.size());
    for (const auto& note : skipped) lines.push_back("skipped: " + note);
    send_capped_lines(lines, " skipped items", sink);

    ExportSummary summary;
    summary.levels = plan.levels;
    summary.folders = ctx.tally();
    for (const auto& [name, t] : summary.folders) {
        summary.files += t.files;
        summary.bytes += t.bytes;
    }
    summary.skipped = skipped.size();

    std::string text;
    json_write(export_info_document(plan, folder_disc(data), summary.files, summary.bytes, summary.folders, skipped),
               text, true, 2, 0);
    text += '\n';
    // Written directly and not through ctx, so it appears in no folder tally. The document's own
    // file count leaves it out, while the returned summary adds 1 for it but not its bytes.
    QZ_CHECK(write_file_through_partial(info_path, text));
    summary.files += 1;
    return summary;
}

}  // namespace qz::extract
