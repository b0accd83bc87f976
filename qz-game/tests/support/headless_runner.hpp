// The headless runner: a level built in code, N ticks of a tick function, one
// digest per tick. Every tick-level behaviour is tested this way, and a level
// run twice must give the same digests.
//
//   auto build = [] { return SyntheticLevelBuilder().build(); };
//   auto tick = [](SyntheticLevel& level, uint64_t t) { ... one game tick ... };
//   EXPECT_TRUE(runs_repeatably(build, tick, 600));
//   std::vector<uint64_t> digests = run_headless(build, tick, 600);
//
// The digest of a tick is taken after the tick ran, through the level's
// digest_fields (or a digest function given as the third argument, taking a
// Digest& and the const level).
//
// Every run is also pinned to its golden values (GoldenDigests): its length,
// the hash of its whole list of digests and the digests of its first tick,
// every 60th and its last, kept in the test in a table beside the run's name. With QZ_PRINT_GOLDEN=1 in the environment
// the test prints each run's row as it comes out, in the table's own form.
// Take new rows only for a change that is meant to alter the run, and say so
// in the commit; a row that no longer matches is a fault to find first.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-game/src/core/digest.hpp"

namespace qz::game::test {

// build() -> Level; tick(Level&, uint64_t tick_index); digest(Digest&, const Level&).
template <class Build, class Tick, class DigestFn>
std::vector<uint64_t> run_headless(Build&& build, Tick&& tick, DigestFn&& digest, uint64_t ticks) {
    auto level = build();
    std::vector<uint64_t> digests;
    digests.reserve(ticks);
    for (uint64_t t = 0; t < ticks; ++t) {
        tick(level, t);
        Digest d;
        digest(d, std::as_const(level));
        digests.push_back(d.finish());
    }
    return digests;
}

template <class Build, class Tick>
std::vector<uint64_t> run_headless(Build&& build, Tick&& tick, uint64_t ticks) {
    return run_headless(std::forward<Build>(build), std::forward<Tick>(tick),
                        [](Digest& d, const auto& level) { d.add(level); }, ticks);
}

// Two runs, compared tick by tick: the first tick whose digests differ names
// the failure.
::testing::AssertionResult same_digests(const std::vector<uint64_t>& first, const std::vector<uint64_t>& second);

// The number of different digests in a run: how many states it went through.
size_t distinct_digests(const std::vector<uint64_t>& digests);

// The ticks whose digests a golden row keeps, beside the whole list's hash
// (where a change first shows, roughly): the first, every 60th after it, and
// the last.
inline constexpr size_t kGoldenEvery = 60;
std::vector<size_t> golden_ticks(size_t run_length);

struct GoldenDigests {
    std::string_view name;
    size_t length = 0;           // the run's number of ticks
    uint64_t list = 0;           // digest_of(the run's digests): the count, then each in order
    std::vector<uint64_t> kept;  // the digests at golden_ticks(length), in order
};

// The row of a run (of at least one tick).
GoldenDigests golden_of(std::string_view name, const std::vector<uint64_t>& digests);

// The row as the test's table spells it.
std::string golden_row(const GoldenDigests& g);

// The run against its pinned row (matched by name in `table`); with
// QZ_PRINT_GOLDEN set, the run's own row is printed first.
::testing::AssertionResult matches_golden(std::span<const GoldenDigests> table, std::string_view name,
                                          const std::vector<uint64_t>& digests);

// One digest per line, for the runs that record each tick or frame as text.
std::vector<uint64_t> line_digests(std::span<const std::string> lines);

template <class Build, class Tick, class DigestFn>
::testing::AssertionResult runs_repeatably(Build&& build, Tick&& tick, DigestFn&& digest, uint64_t ticks) {
    const auto first = run_headless(build, tick, digest, ticks);
    const auto second = run_headless(build, tick, digest, ticks);
    return same_digests(first, second);
}

template <class Build, class Tick>
::testing::AssertionResult runs_repeatably(Build&& build, Tick&& tick, uint64_t ticks) {
    const auto first = run_headless(build, tick, ticks);
    const auto second = run_headless(build, tick, ticks);
    return same_digests(first, second);
}

}  // namespace qz::game::test
