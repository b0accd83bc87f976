// The checks of a traced run's pinned digests: each pinned tick is traced
// and carries its digest; and of two runs giving the same trace.
#pragma once

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "qz-engine/tests/support/play_trace_ticks.hpp"

namespace qz::engine::test_support {

// A tick's digest as pinned.
struct DigestPin {
    size_t tick;
    uint64_t digest;
};

inline const PlayTraceTick& trace_tick_of(const PlayTraceTick& t) { return t; }
template <class T>
const PlayTraceTick& trace_tick_of(const T& t) {
    return t.tick;
}

// `ticks` the traced ticks or entries that hold one as `tick`.
template <class T>
void expect_pinned_digests(const std::vector<T>& ticks, std::initializer_list<DigestPin> pins) {
    for (const DigestPin& p : pins) {
        ASSERT_LT(p.tick, ticks.size());
        const uint64_t digest = trace_tick_of(ticks[p.tick]).digest;
        EXPECT_EQ(digest, p.digest) << fmt::format("tick {} digest {:#018x}", p.tick, digest);
    }
}

// The same with each pinned tick traced under its own number (a trace from
// tick 0 that skips none).
inline void expect_pinned_ticks(const std::vector<PlayTraceTick>& ticks, std::initializer_list<DigestPin> pins) {
    for (const DigestPin& p : pins) {
        ASSERT_LT(p.tick, ticks.size());
        EXPECT_EQ(ticks[p.tick].tick, p.tick);
        EXPECT_EQ(ticks[p.tick].digest, p.digest) << fmt::format("tick {} digest {:#018x}", p.tick, ticks[p.tick].digest);
    }
}

// Two runs of one script trace the same lines, tick for tick.
inline void expect_same_trace(const std::vector<PlayTraceTick>& a, const std::vector<PlayTraceTick>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i].line, b[i].line) << "tick " << i;
}

}  // namespace qz::engine::test_support
