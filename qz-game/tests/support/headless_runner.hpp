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
#pragma once

#include <cstdint>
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
