// The class-1258 shot spawner on the unit arena: the shot's record and block
// for aims up, down and level (and a zero vector), its glows, and a full
// table leaving everything as it was.
#include <cmath>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/gun_turret.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace gtch = creature_host;
namespace gtsp = zaduvo_shot1258_pvar;

constexpr uint64_t kShooterRow = 1;

struct ShotRig : test::UnitArena {
    ShotRig() : UnitArena(6) {
        MobySpawnTemplate tpl;
        tpl.scale = gtch::w(0.5f);
        level.level.classes->templates[kZaduvoShot1258Class] = tpl;
        place(kShooterRow, 110, 110, 9);
        hero_at(113, 114, 9);  // 5 from (110, 110, 9)
    }
    std::vector<uint64_t> shots() const {
        std::vector<uint64_t> out;
        for (uint64_t r = 1; r < ctx.table.size(); ++r)
            if (!gone(r) && ctx.table[r].class_id == kZaduvoShot1258Class) out.push_back(r);
        return out;
    }
};

TEST(ZaduvoShot1258, TheShotFacesAlongItsVectorAndCarriesItsBlock) {
    struct Case {
        std::array<float, 4> d;
        float pitch, heading;
    };
    const float third = 0.57735026f;
    for (const Case c : {Case{{1, 0, 0, 0}, 0.0f, 0.0f}, Case{{0, 2, 0, 0}, 0.0f, 1.5707964f},
                         Case{{0.6f, 0, 0.8f, 0}, -0.92729521f, 0.0f}, Case{{third, third, -third, 0}, 0.61547971f, 0.78539819f},
                         Case{{-1, 0, 0, 0}, 0.0f, 3.1415927f}, Case{{0, 0, 0, 0}, 0.0f, 0.0f}}) {
        ShotRig r;
        const uint32_t seed = r.ctx.seed;
        const Ps2Vec at_point = gtch::point(110, 110, 9, 1);
        const Ps2Vec d = gtch::point(c.d[0], c.d[1], c.d[2], c.d[3]);
        const uint64_t glows = r.game().particle_types.counts[26];
        spawn_shot1258(r.ctx, kShooterRow, at_point, d, 90);
        const std::vector<uint64_t> made = r.shots();
        ASSERT_EQ(made.size(), 1u);
        const uint64_t s = made[0];
        const MobyRecord& m = r.moby(s);
        EXPECT_NEAR(m.rotation.y.to_host(), c.pitch, 1e-6f) << c.d[0] << " " << c.d[2];
        EXPECT_NEAR(m.rotation.z.to_host(), c.heading, 1e-6f) << c.d[0] << " " << c.d[1];
        EXPECT_EQ(m.rotation.x.to_host(), 0.0f);
        EXPECT_EQ(m.position, at_point);
        EXPECT_EQ(m.scale.to_host(), 2.0f) << "four times the class's scale";
        EXPECT_EQ(m.render_word, 255u);
        EXPECT_EQ(m.activation_distance, 255);
        EXPECT_EQ(m.always_active, 1);
        EXPECT_EQ(m.alpha, 64);
        EXPECT_NE(m.flags & 0x200, 0);
        ASSERT_GE(m.pvars.size(), gtsp::kBlock);
        MobyArray& t = r.ctx.table;
        EXPECT_EQ(pvar_read_vec4(t, s, gtsp::kDirection), d) << "stored as given";
        const float wobble = gtch::pvar_f32(t, s, gtsp::kWobble);
        EXPECT_LE(std::fabs(wobble), 0.026179941f);
        EXPECT_EQ(pvar_read_u32(t, s, gtsp::kWord20), 5u);
        EXPECT_EQ(pvar_read_u32(t, s, gtsp::kShooter), kShooterRow + 1);
        EXPECT_EQ(pvar_read_u16(t, s, gtsp::kLife), 90u);
        EXPECT_EQ(pvar_read_u16(t, s, gtsp::kLifeCopy), 90u);
        EXPECT_NEAR(gtch::pvar_f32(t, s, gtsp::kHeroGap), 5.0f, 1e-5f);
        EXPECT_EQ(pvar_read_u32(t, s, gtsp::kWord36), 9u);
        EXPECT_EQ(pvar_read_u32(t, s, gtsp::kWord40), 10u);
        EXPECT_EQ(r.game().particle_types.counts[26] - glows, 2u) << "its two glows";
        EXPECT_NE(r.ctx.seed, seed);
    }
}

TEST(ZaduvoShot1258, ATableWithoutAFreeSlotGetsNoShotAndNoDraws) {
    ShotRig r;
    for (uint64_t s = 0; s < r.ctx.table.size(); ++s)
        if (r.gone(s)) r.moby(s).state = 3;
    r.ctx.table.free_count = 0;
    const uint32_t seed = r.ctx.seed;
    const auto counts = r.game().particle_types.counts;
    spawn_shot1258(r.ctx, kShooterRow, gtch::point(110, 110, 9, 1), gtch::point(1, 0, 0, 0), 90);
    EXPECT_TRUE(r.shots().empty());
    EXPECT_EQ(r.ctx.seed, seed);
    EXPECT_EQ(r.game().particle_types.counts, counts);
}

}  // namespace
}  // namespace qz::game
