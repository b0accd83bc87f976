/*
 * Makes a table of path, size and SHA-1 for the files of a disc image. The disc is identified
 * first, its file list comes from read_disc_toc, and the files are hashed as jobs whose digests
 * are then joined to the list by index. The text form written here is the one parse_tier0_table
 * reads back.
 */
#include <fmt/format.h>

#include "qz-extract/src/commands.hpp"
#include "qz-extract/src/copy.hpp"
#include "qz-extract/src/toc.hpp"
#include "qz-extract/src/workers.hpp"

namespace qz::extract {

XResult<TableResult> table_command(const fs::path& iso, const BuildDb& db, uint64_t threads, const EventSink& sink) {
    QZ_TRY(DiscIdentity id, read_disc_identity(iso, db, sink));
    if (id.game == GameId::Kep3 || id.game == GameId::Kep4) QZ_CHECK(identify_verdict(id, db, sink));
    QZ_TRY(std::vector<PlannedFile> plan, read_disc_toc(id.game, id.image));
    uint64_t total = 0;
    for (const auto& f : plan) total += f.size;
    const fs::path image = id.image.path;
    JobSpec<Sha1Digest, ImageWorker> spec;
    spec.count = plan.size();
    spec.total = total;
    spec.stage = ProgressStage::Copy;
    spec.workers = threads;
    spec.init_worker = [&] { return open_image_worker(image); };
    // The lambdas hold `plan` and `image` by reference, so both must stay alive and unchanged
    // until run_jobs returns.
    spec.job = [&](size_t i, ImageWorker& w, PoolState& st) { return table_hash_job(plan[i], image, w, st); };
    spec.name = [&](size_t i) { return plan[i].path; };
    QZ_TRY(std::vector<Sha1Digest> digests, run_jobs(spec, sink));
    TableResult r{std::move(id), {}};
    r.rows.reserve(plan.size());
    // Job i hashed plan[i], so the digests must come back in job order for a row to get its own
    // hash.
    for (size_t i = 0; i < plan.size(); ++i) r.rows.push_back(TableRow{plan[i].path, plan[i].size, digests[i]});
    return r;
}

std::string format_table_tsv(std::string_view serial, std::string_view version, const std::vector<TableRow>& rows) {
    uint64_t total = 0;
    for (const auto& r : rows) total += r.size;
    std::string out = fmt::format("# Quelm Tier 0 table: {} v{}. {} files, {} bytes.\n", serial, version, rows.size(), total);
    out += "# Sizes and SHA-1 hashes only (no disc bytes). Columns: path<TAB>size<TAB>sha1.\n";
    out += "# Regenerate: quelm-extract table --iso <image> --output qz-extract/data/<serial>.tsv\n";
    // A plain tab can part the fields because check_plan_paths refuses planned names with control
    // characters.
    for (const auto& r : rows) out += fmt::format("{}\t{}\t{}\n", r.path, r.size, hex_lower(r.sha1));
    return out;
}

}  // namespace qz::extract
