#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game::test {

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
