// A build database made from a synthetic disc's own table, as a developer
// makes the real one from a known-good dump.
#pragma once

#include <filesystem>

#include "qz-extract/src/builds.hpp"

namespace qz::extract::testing {

// One supported row for the disc, its table produced by the table command.
BuildDb db_from_disc(const std::filesystem::path& iso);

}  // namespace qz::extract::testing
