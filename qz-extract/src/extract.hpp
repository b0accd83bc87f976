// The steps of the extract command, exposed for tests.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "qz-extract/src/commands.hpp"
#include "qz-extract/src/copy.hpp"
#include "qz-extract/src/tables.hpp"
#include "qz-extract/src/toc.hpp"

namespace qz::extract {

// Every planned file must have its table row with the same size, and every
// row its planned file; the jobs carry the rows' digests.
XResult<std::vector<CopyJob>> compare_toc_with_table(const std::vector<PlannedFile>& plan,
                                                     const std::vector<TableRow>& table);
XResult<uint64_t> remove_partial_files(const fs::path& out, const std::vector<CopyJob>& jobs);
// The most that the run's files add to the volume at any moment, with
// `workers` files copied at once.
uint64_t bytes_needed(const std::vector<CopyJob>& jobs, const fs::path& out, uint64_t workers);
XResult<void> check_output_folder(const fs::path& out, const std::vector<CopyJob>& jobs, GameId game);
// Why `out` cannot become the data folder, in the user's terms: a link to
// nothing, something that is no folder, or a place on a volume that stores
// no files; nothing when it can.
std::optional<ExtractError> output_folder_refusal(const fs::path& out);

}  // namespace qz::extract
