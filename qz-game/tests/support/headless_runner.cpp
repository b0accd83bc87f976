/*
 * Turns a run's list of digests into a compact golden row and checks later runs against the row
 * pinned in a table. One function picks the kept ticks, both when a row is made and when a
 * mismatch is reported, so position i of the kept digests stands for the same tick in both. Runs
 * can also be compared with each other directly, and lines of text can be turned into digests for
 * the same checks.
 */
#include "qz-game/tests/support/headless_runner.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unordered_set>

namespace qz::game::test {

std::vector<size_t> golden_ticks(size_t run_length) {
    std::vector<size_t> ticks;
    for (size_t t = 0; t < run_length; t += kGoldenEvery) ticks.push_back(t);
    // The last tick is added only when the stride missed it: 130 ticks give 0, 60, 120, 129, while
    // 61 give 0, 60 with no repeat. The length is tested first because back() on an empty vector
    // is undefined.
    if (run_length > 0 && ticks.back() != run_length - 1) ticks.push_back(run_length - 1);
    return ticks;
}

std::string golden_row(const GoldenDigests& g) {
    std::string row = fmt::format("    {{\"{}\", {}, {:#018x},\n     {{", g.name, g.length, g.list);
    for (size_t i = 0; i < g.kept.size(); ++i) {
        if (i > 0) row += i % 5 == 0 ? ",\n      " : ", ";
        row += fmt::format("{:#018x}", g.kept[i]);
    }
    return row + "}},";
}

size_t distinct_digests(const std::vector<uint64_t>& digests) {
    return std::unordered_set<uint64_t>(digests.begin(), digests.end()).size();
}

// The row holds the name as a view, so the text behind it must outlive the row.
GoldenDigests golden_of(std::string_view name, const std::vector<uint64_t>& digests) {
    GoldenDigests g{name, digests.size(), digest_of(digests), {}};
    for (size_t t : golden_ticks(digests.size())) g.kept.push_back(digests.at(t));
    return g;
}

::testing::AssertionResult matches_golden(std::span<const GoldenDigests> table, std::string_view name,
                                          const std::vector<uint64_t>& digests) {
    if (digests.empty()) return ::testing::AssertionFailure() << "a run of no ticks has nothing to pin";
    const GoldenDigests got = golden_of(name, digests);
    const char* print = std::getenv("QZ_PRINT_GOLDEN");
    if (print != nullptr && std::string_view(print) != "0") fmt::print("{}\n", golden_row(got));
    const auto pinned = std::ranges::find(table, name, &GoldenDigests::name);
    if (pinned == table.end()) return ::testing::AssertionFailure() << "no golden row for " << name;
    if (pinned->length == got.length && pinned->list == got.list && pinned->kept == got.kept)
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    failure << "the run of " << name << " left its golden values; pinned:\n" << golden_row(*pinned)
            << "\nnow:\n" << golden_row(got);
    if (pinned->length != got.length) return failure << "\n  the run took " << got.length << " ticks, not " << pinned->length;
    const std::vector<size_t> ticks = golden_ticks(got.length);
    // The pinned row may keep fewer digests, so its size is checked before indexing. If the kept
    // digests agree and only the list's hash differs, no tick is named.
    for (size_t i = 0; i < ticks.size(); ++i)
        if (i >= pinned->kept.size() || pinned->kept[i] != got.kept[i]) {
            failure << "\n  first kept tick that differs: " << ticks[i];
            break;
        }
    return failure;
}

std::vector<uint64_t> line_digests(std::span<const std::string> lines) {
    std::vector<uint64_t> out;
    out.reserve(lines.size());
    for (const std::string& line : lines) {
        // A fresh Digest for each line makes equal lines give equal digests wherever they stand.
        Digest d;
        d.add(std::string_view(line));
        out.push_back(d.finish());
    }
    return out;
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
