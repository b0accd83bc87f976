#include "qz-game/tests/support/headless_runner.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unordered_set>

namespace qz::game::test {

namespace {

std::string golden_row(const GoldenDigests& g) {
    return fmt::format("{{\"{}\", {:#018x}, {{{:#018x}, {:#018x}, {:#018x}, {:#018x}}}}},", g.name, g.list, g.ticks[0],
                       g.ticks[1], g.ticks[2], g.ticks[3]);
}

}  // namespace

size_t distinct_digests(const std::vector<uint64_t>& digests) {
    return std::unordered_set<uint64_t>(digests.begin(), digests.end()).size();
}

GoldenDigests golden_of(std::string_view name, const std::vector<uint64_t>& digests) {
    GoldenDigests g{name, digest_of(digests), {}};
    for (size_t i = 0; i < kGoldenTicks.size(); ++i) g.ticks[i] = digests.at(kGoldenTicks[i]);
    return g;
}

::testing::AssertionResult matches_golden(std::span<const GoldenDigests> table, std::string_view name,
                                          const std::vector<uint64_t>& digests) {
    if (digests.size() <= kGoldenTicks.back())
        return ::testing::AssertionFailure() << "a run of " << digests.size() << " ticks is too short to pin";
    const GoldenDigests got = golden_of(name, digests);
    const char* print = std::getenv("QZ_PRINT_GOLDEN");
    if (print != nullptr && std::string_view(print) != "0") fmt::print("{}\n", golden_row(got));
    const auto pinned = std::ranges::find(table, name, &GoldenDigests::name);
    if (pinned == table.end()) return ::testing::AssertionFailure() << "no golden row for " << name;
    if (pinned->list == got.list && pinned->ticks == got.ticks) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    failure << "the run of " << name << " left its golden values:\n  pinned " << golden_row(*pinned) << "\n  now    "
            << golden_row(got);
    for (size_t i = 0; i < kGoldenTicks.size(); ++i)
        if (pinned->ticks[i] != got.ticks[i]) {
            failure << "\n  first kept tick that differs: " << kGoldenTicks[i];
            break;
        }
    return failure;
}

::testing::AssertionResult same_digests(const std::vector<uint64_t>& first, const std::vector<uint64_t>& second) {
    if (first.size() != second.size())
        return ::testing::AssertionFailure()
               << "the runs took " << first.size() << " and " << second.size() << " digests";
    for (size_t t = 0; t < first.size(); ++t)
        if (first[t] != second[t])
            return ::testing::AssertionFailure()
                   << fmt::format("the runs part at tick {}: {:#018x} then {:#018x}", t, first[t], second[t]);
    return ::testing::AssertionSuccess() << first.size() << " ticks with the same digests";
}

}  // namespace qz::game::test
