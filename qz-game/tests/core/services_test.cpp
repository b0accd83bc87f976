// The service idiom in miniature: an interface declared on the game side, a
// routine that reaches the engine only through it, and a recording fake that
// logs the calls for the test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/tests/support/call_log.hpp"

namespace qz::game {
namespace {

using ::testing::ElementsAre;
using test::CallLog;

struct ChimeServices {
    virtual ~ChimeServices() = default;
    virtual bool ring(uint16_t chime, Ps2Float volume) = 0;
    virtual void silence(uint16_t chime) = 0;
};

// A routine under test: rings chime 3 and, when refused, silences it and
// rings the quieter chime 4 instead.
void ring_or_fall_back(ChimeServices& chimes) {
    if (!chimes.ring(3, ps2::kOne)) {
        chimes.silence(3);
        chimes.ring(4, ps2::kHalf);
    }
}

struct RecordingChimes final : ChimeServices {
    CallLog& log;
    bool accept = true;
    explicit RecordingChimes(CallLog& l) : log(l) {}
    bool ring(uint16_t chime, Ps2Float volume) override {
        log.add("ring", chime, volume);
        return accept;
    }
    void silence(uint16_t chime) override { log.add("silence", chime); }
};

TEST(CallLog, RecordsTheCallsInOrder) {
    CallLog log;
    RecordingChimes chimes(log);
    ring_or_fall_back(chimes);
    EXPECT_THAT(log.calls(), ElementsAre("ring(3, 1.0(0x3f800000))"));
    log.clear();
    chimes.accept = false;
    ring_or_fall_back(chimes);
    EXPECT_THAT(log.calls(), ElementsAre("ring(3, 1.0(0x3f800000))", "silence(3)", "ring(4, 0.5(0x3f000000))"));
    EXPECT_EQ(log.count("ring"), 2u);
    EXPECT_EQ(log.count("silence"), 1u);
    EXPECT_EQ(log.count("rin"), 0u);
}

TEST(CallLog, WritesEachKindOfArgument) {
    enum class Side : int8_t { Left = -1 };
    CallLog log;
    log.add("none");
    log.add("ints", uint8_t(200), int8_t(-3), uint64_t(18446744073709551615u), -7);
    log.add("flags", true, false, Side::Left);
    log.add("floats", 0.1f, 2.0, Ps2Float{0x7FFFFFFF});
    log.add("vec", Ps2Vec{ps2::kOne, ps2::kZero, Ps2Float{0x80000000}, ps2::kTwo});
    log.add("text", "door", std::string("a \"b\""), std::string_view("c"));
    EXPECT_THAT(log.calls(),
                ElementsAre("none()", "ints(200, -3, 18446744073709551615, -7)", "flags(true, false, -1)",
                            "floats(0.1, 2, 3.4028235e38(0x7fffffff))",
                            "vec([1.0(0x3f800000), 0.0(0x00000000), -0.0(0x80000000), 2.0(0x40000000)])",
                            "text(\"door\", \"a \"b\"\", \"c\")"));
}

}  // namespace
}  // namespace qz::game
