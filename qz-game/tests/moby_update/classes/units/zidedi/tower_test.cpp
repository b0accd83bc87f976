// Level 13's tower and its hit box: the placing (hit box 1.1 above joint 0,
// its scale and links, the light-slot rule, a tower already destroyed), the
// hum and its restart, the sparkle's draws, the hits that count only from
// more than 8.7 above, the death (blast, collapse, voice stopped), the staged
// blasts on joints 1, 2 and 3 at most one a tick, the five closing blasts
// and the table entry, an entry past the table, the hit box's forwarding and
// its end with its tower; and a pinned headless run of a tower collapse.
#include "qz-game/src/moby_update/classes/units/zidedi/tower.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_rows.hpp"
#include "qz-game/tests/support/zidedi_creatures.hpp"

namespace qz::game {

// The request digests of the game state's own (declared there beside it).
void digest_fields(Digest& d, const FlowRequest& r);
void digest_fields(Digest& d, const SceneRequest& r);

namespace {

namespace ztw_t = zidedi_tower_pvar;
namespace ztb_t = zidedi_tower_hit_box_pvar;
namespace ztw_h = creature_host;

constexpr uint64_t kTowerRow = 4, kTowerAttacker = 5, kTowerOther = 6;
constexpr float kTowerZ = 8.0f;

// The sound side as the tower uses it: events take the lowest free voice
// (none with `refuse`), a voice is owned while its owner holds it, releases
// free it; the follows and releases are kept in order.
struct TowerSound final : SoundProvider {
    std::array<std::optional<uint32_t>, 30> owners{};
    bool refuse = false;
    std::vector<std::pair<uint32_t, std::array<Ps2Float, 3>>> follows;
    std::vector<std::pair<uint32_t, uint32_t>> releases;
    int32_t play_event(const MobyEvent& e, uint32_t&) override {
        if (refuse) return -1;
        for (size_t v = 0; v < owners.size(); ++v)
            if (!owners[v]) {
                owners[v] = static_cast<uint32_t>(e.slot);
                return static_cast<int32_t>(v);
            }
        return -1;
    }
    bool voice_owned(uint32_t v, uint32_t owner) override { return v < owners.size() && owners[v] == owner; }
    void release_voice(uint32_t v, uint32_t owner) override {
        releases.emplace_back(v, owner);
        if (voice_owned(v, owner)) owners[v].reset();
    }
    VoiceQuery query_voice(uint32_t) override { return {}; }
    int32_t play_sound(uint32_t, uint32_t, uint32_t&) override { return -1; }
    int32_t play_from(uint32_t, uint32_t, const SoundSource&, uint64_t, uint32_t&) override { return -1; }
    void apply_sound_point(const std::array<Ps2Float, 3>&) override {}
    void store_value(const std::array<uint8_t, 16>&) override {}
    void set_value(uint32_t, uint32_t) override {}
    void set_voice_first(uint32_t, uint32_t) override {}
    void set_voice_second(uint32_t, uint32_t) override {}
    uint64_t mark_restart() override { return 0; }
    void set_voice_owner(uint32_t, uint32_t, const std::array<Ps2Float, 3>&) override {}
    void follow_position(uint32_t v, const std::array<Ps2Float, 3>& p) override { follows.emplace_back(v, p); }
    void set_voice_pitch(uint32_t, int32_t) override {}
};

struct TowerRig : test::ZidediCreatureField {
    TowerSound sound;
    uint64_t frame = 1;
    explicit TowerRig(float health = 5.0f, uint32_t entry = 3) : ZidediCreatureField(8) {
        tower_animated();
        tower(kTowerRow, 100, 100, kTowerZ, health, entry);
        hero_at(130, 140);
        ctx.sound = &sound;
        moby(kTowerAttacker).class_id = 300;
        place(kTowerAttacker, 104, 100, kTowerZ);
    }
    void tick(uint64_t row = kTowerRow) {
        ctx.frame = frame++;
        zidedi_tower_update(ctx, row);
    }
    void tick_box(uint64_t row) {
        ctx.frame = frame++;
        tower_hit_box_update(ctx, row);
    }
    // Placed and standing, the hum started.
    void stand_up() {
        tick();
        tick();
    }
    std::vector<uint64_t> of_class(uint16_t class_id) const {
        std::vector<uint64_t> out;
        for (uint64_t s = 0; s < ctx.table.size(); ++s)
            if (ctx.table[s].class_id == class_id && ctx.table[s].state < moby_state::kRemovedStatic) out.push_back(s);
        return out;
    }
    std::optional<uint64_t> hit_box() const {
        const std::vector<uint64_t> b = of_class(kZidediTowerHitBoxClass);
        if (b.empty()) return std::nullopt;
        return b.front();
    }
    // A hit on `target` of the kind bits from a moby (source kind 1) or from
    // the hero (kind 0, his mark 71 as the push's source); a marked push of
    // level 1 leaves the damage to the tower, a plain one empties the health.
    void tower_hit(uint64_t target, float strength, bool from_moby, bool marked = true, int32_t kind = 0x10000) {
        HitTemplate h;
        h.source_kind = from_moby ? 1 : 0;
        h.source = from_moby ? kTowerAttacker : 0;
        h.hit_kind = kind;
        h.strength = ztw_h::w(strength);
        h.direction_present = 1;
        h.direction = ztw_h::point(1, 0, 0, marked ? Ps2Float::from_bits(kPlanarPushMarker).to_host() : 0.0f);
        h.hit_value = from_moby ? 300 : 71;
        h.byte_a = 1;
        h.byte_b = 0;
        damage_submit(ctx.table, game().damage_table, target, h);
    }
    float health() { return ztw_h::pvar_f32(ctx.table, kTowerRow, ztw_t::kHealth); }
    // The white flash shells of the blasts, by position.
    std::vector<std::array<float, 3>> flashes() const {
        std::vector<std::array<float, 3>> out;
        for (uint64_t s : of_class(kBlastShellClass)) {
            const MobyRecord& m = ctx.table[s];
            if (m.colour[0] == 255 && m.colour[1] == 255 && m.colour[2] == 255)
                out.push_back({ztw_h::f(m.position.x), ztw_h::f(m.position.y), ztw_h::f(m.position.z)});
        }
        return out;
    }
    // The collapse sequence at frame k, stepping a frame a tick (a frame
    // boundary passed on every step).
    void collapse_at(int k, bool finished = false, float phase = 0.0f) {
        formats::MobyAnimState& a = moby(kTowerRow).anim;
        a.current_sequence = a.target_sequence = 1;
        a.current_frame = static_cast<uint8_t>(k);
        a.next_frame = static_cast<uint8_t>(phase == 0.0f ? k : k + 1);
        a.phase = ztw_h::w(phase);
        a.speed = ztw_h::w(1.0f);
        a.step = ztw_h::w(1.0f);
        a.advance_flags = finished ? 3 : 1;  // a frame boundary passed; the end with it
    }
};

bool tower_near(const std::array<float, 3>& a, const HostVec4& b) {
    return std::fabs(a[0] - b[0]) < 1e-3f && std::fabs(a[1] - b[1]) < 1e-3f && std::fabs(a[2] - b[2]) < 1e-3f;
}

TEST(ZidediTower, TheRowsRunTheTowerAndItsHitBox) {
    EXPECT_EQ(test::only_row_routine("U459 170"), &zidedi_tower_update);
    EXPECT_EQ(test::only_row_routine("— 1632"), &tower_hit_box_update);
}

TEST(ZidediTower, PlacingPutsTheHitBoxAboveJointZero) {
    TowerRig r;
    r.moby(kTowerRow).flags = moby_flag::kCollected | moby_flag::kTakesHits;
    r.moby(kTowerRow).pvars.resize(8);  // the block grows to 120
    r.tick();
    const MobyRecord& t = r.moby(kTowerRow);
    EXPECT_EQ(t.pvars.size(), ztw_t::kBlock);
    EXPECT_EQ(t.state, 1);
    EXPECT_EQ(t.scene_state, 0);
    EXPECT_EQ(t.flags, moby_flag::kTakesHits) << "the tower itself is not collected";
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kTowerRow, ztw_t::kVoice), 0xFFFFFFFFu);
    const std::optional<uint64_t> box = r.hit_box();
    ASSERT_TRUE(box);
    const MobyRecord& b = r.moby(*box);
    const HostVec4 j0 = moby_joint_world(r.ctx, kTowerRow, 0);
    EXPECT_FLOAT_EQ(ztw_h::f(b.position.x), j0[0]);
    EXPECT_FLOAT_EQ(ztw_h::f(b.position.y), j0[1]);
    EXPECT_FLOAT_EQ(ztw_h::f(b.position.z), j0[2] + 1.1f);
    EXPECT_FLOAT_EQ(ztw_h::f(b.scale), 2.7f * 0.5f);
    EXPECT_EQ(b.state, 0);
    EXPECT_EQ(b.activation_distance, 255);
    EXPECT_EQ(b.always_active, 1);
    EXPECT_EQ(b.spawn_mark, 255);
    EXPECT_GE(b.pvars.size(), ztb_t::kBlock);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, *box, ztb_t::kTowerRow), kTowerRow + 1);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, *box, ztb_t::kTowerClass), kZidediTowerClass);
    EXPECT_EQ(r.game().destroyed_towers, (std::array<uint32_t, 16>{})) << "placing does not mark the entry";

    // Without a template for the hit box its scale is 0.
    TowerRig bare;
    bare.level.level.classes->templates.erase(kZidediTowerHitBoxClass);
    bare.tick();
    ASSERT_TRUE(bare.hit_box());
    EXPECT_EQ(ztw_h::f(bare.moby(*bare.hit_box()).scale), 0.0f);
}

TEST(ZidediTower, TheLightSlotTakesALargerDrawDistance) {
    struct Case {
        uint16_t draw;
        uint8_t light, after;
    };
    const Case cases[] = {{300, 10, 44}, {11, 10, 11}, {10, 10, 10}, {5, 10, 10}, {0x8005, 10, 10}, {200, 250, 250}};
    for (const Case& c : cases) {
        TowerRig r;
        r.moby(kTowerRow).spawn_mark = c.draw;
        r.moby(kTowerRow).activation_distance = c.light;
        r.tick();
        EXPECT_EQ(r.moby(kTowerRow).activation_distance, c.after) << c.draw << " over " << int{c.light};
    }
}

// A tower whose spawn id is in the level's destroyed set goes on its first
// tick and marks its entry; entries past the table are left alone.
TEST(ZidediTower, ATowerDestroyedBeforeIsRemovedAtOnce) {
    struct Case {
        uint32_t entry;
        int32_t level;  // of the destroyed set's key
        bool removed;
    };
    const Case cases[] = {{3, 13, true}, {15, 13, true}, {16, 13, true}, {0xFFFFFFFFu, 13, true}, {3, 12, false}};
    for (const Case& c : cases) {
        TowerRig r(5.0f, c.entry);
        r.game().current_level = 13;
        r.game().destroyed_ids.insert({c.level, static_cast<int16_t>(kTowerRow)});
        r.game().destroyed_ids.insert({13, 77});
        r.tick();
        EXPECT_EQ(r.gone(kTowerRow), c.removed) << c.entry << " " << c.level;
        EXPECT_EQ(r.hit_box().has_value(), !c.removed) << c.entry;
        std::array<uint32_t, 16> table{};
        if (c.removed && c.entry < 16) table[c.entry] = 1;
        EXPECT_EQ(r.game().destroyed_towers, table) << c.entry;
    }
}

TEST(ZidediTower, AStandingTowerClearsItsEntryAndHums) {
    TowerRig r;
    r.game().destroyed_towers.fill(1);
    r.stand_up();
    std::array<uint32_t, 16> table;
    table.fill(1);
    table[3] = 0;
    EXPECT_EQ(r.game().destroyed_towers, table);
    ASSERT_EQ(r.game().moby_events.size(), 1u);
    EXPECT_EQ(r.game().moby_events[0].slot, kTowerRow);
    EXPECT_EQ(r.game().moby_events[0].sound, 0);
    EXPECT_EQ(r.game().moby_events[0].kind, 4u);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kTowerRow, ztw_t::kVoice), 0u);
    ASSERT_EQ(r.sound.follows.size(), 1u);
    EXPECT_EQ(r.sound.follows[0].first, 0u);
    EXPECT_EQ(r.sound.follows[0].second, (std::array<Ps2Float, 3>{ztw_h::w(0), ztw_h::w(0), ztw_h::w(8.7f)}));
    // While the voice plays for the tower nothing more is sent; once it is
    // lost the record is sent again for the same voice, with no new event.
    r.tick();
    EXPECT_EQ(r.sound.follows.size(), 1u);
    r.sound.owners[0].reset();
    r.tick();
    EXPECT_EQ(r.game().moby_events.size(), 1u);
    ASSERT_EQ(r.sound.follows.size(), 2u);
    EXPECT_EQ(r.sound.follows[1].first, 0u);

    // Without a voice the event is pushed every tick and nothing is sent.
    TowerRig refused;
    refused.sound.refuse = true;
    refused.stand_up();
    refused.tick();
    EXPECT_EQ(refused.game().moby_events.size(), 2u);
    EXPECT_TRUE(refused.sound.follows.empty());
    EXPECT_EQ(pvar_read_u32(refused.ctx.table, kTowerRow, ztw_t::kVoice), 0xFFFFFFFFu);

    // An entry past the table leaves it untouched.
    TowerRig past(5.0f, 16);
    past.game().destroyed_towers.fill(1);
    past.stand_up();
    EXPECT_EQ(past.game().destroyed_towers[15], 1u);
    EXPECT_EQ(past.game().destroyed_towers[0], 1u);
}

// A drawn tower draws once a tick; one draw in nine (15-bit field mod 9 of
// 0) sparkles: five draws more.
// The sparkle's particle against a plain model of its draws: three seeds
// for the colour, the size in [900000, 1800000), the life 40..79.
TEST(ZidediTower, TheSparkleIsDrawnAsItsModelSays) {
    TowerRig r;
    ParticleSystem pool;
    r.ctx.particles = &pool;
    r.tick();
    const HostVec4 j0 = moby_joint_world(r.ctx, kTowerRow, 0);
    int checked = 0;
    for (int k = 0; k < 300; ++k) {
        uint32_t s = r.ctx.seed;
        const size_t before = r.run.particles.type05.size();
        r.tick();
        s = rand_step(s);
        if (rand_field15(s) % 9 != 0) {
            EXPECT_EQ(r.run.particles.type05.size(), before);
            continue;
        }
        const uint32_t s1 = rand_step(s), s2 = rand_step(s1), s3 = rand_step(s2);
        uint32_t s4 = s3;
        const Ps2Float size = ps2_rand_float(s4, ztw_h::w(900000.0f), ztw_h::w(1800000.0f));
        const uint32_t s5 = rand_step(s4);
        ASSERT_EQ(r.run.particles.type05.size(), before + 1);
        const auto& p = r.run.particles.type05.back();
        EXPECT_EQ(p.size_a, size);
        EXPECT_GE(size.to_host(), 900000.0f);
        EXPECT_LT(size.to_host(), 1800000.0f);
        EXPECT_EQ(p.size_b, ztw_h::w(0.0f));
        EXPECT_EQ(p.colour, (std::array<uint32_t, 3>{(s1 - 12304u) & 63u, (s2 & 63u) ^ 32u, s3 & 47u}));
        EXPECT_EQ(p.frames, static_cast<int32_t>((s5 & 0x7FFFFFFFu) % 40u) + 40);
        EXPECT_FLOAT_EQ(ztw_h::f(p.position.x), j0[0]);
        EXPECT_FLOAT_EQ(ztw_h::f(p.position.y), j0[1]);
        EXPECT_FLOAT_EQ(ztw_h::f(p.position.z), j0[2] + 0.5f);
        EXPECT_EQ(r.ctx.seed, s5);
        ++checked;
    }
    EXPECT_GT(checked, 10);
}

TEST(ZidediTower, TheSparkleDrawsOnceAndFiveMoreWhenItSparkles) {
    TowerRig r;
    ParticleSystem pool;
    r.ctx.particles = &pool;
    r.tick();
    int sparkles = 0, plain = 0;
    for (int k = 0; k < 200; ++k) {
        const uint32_t before = r.ctx.seed;
        const bool sparkles_now = rand_field15(rand_step(before)) % 9 == 0;
        r.tick();
        const uint64_t steps = test::lcg_steps(before, r.ctx.seed);
        EXPECT_EQ(steps, sparkles_now ? 6u : 1u) << k;
        (sparkles_now ? sparkles : plain) += 1;
    }
    EXPECT_GT(sparkles, 5);
    EXPECT_GT(plain, 100);
    TowerRig hidden;
    hidden.moby(kTowerRow).always_active = 0;
    hidden.tick();
    const uint32_t before = hidden.ctx.seed;
    hidden.tick();
    EXPECT_EQ(hidden.ctx.seed, before) << "an undrawn tower does not sparkle";
}

// Each case: a standing tower of health 5 takes one hit through its slot.
TEST(ZidediTower, HitsCountOnlyFromMoreThan87Above) {
    struct Case {
        const char* what;
        float above;  // the attacker's height over the tower
        bool from_moby;
        float strength;
        bool marked;
        float health_after;
        bool dies;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"a moby level with the tower", 0.0f, true, 2.0f, true, 5.0f, false},
        {"a moby 8.7 above", 8.7f, true, 2.0f, true, 5.0f, false},
        {"a moby 8.8 above", 8.8f, true, 2.0f, true, 3.0f, false},
        {"the hero 8.7 above", 8.7f, false, 2.0f, true, 5.0f, false},
        {"the hero 8.8 above", 8.8f, false, 2.0f, true, 3.0f, false},
        {"the hero below", -3.0f, false, 2.0f, true, 5.0f, false},
        {"strength equal to health", 8.8f, true, 5.0f, true, 0.0f, true},
        {"a stronger hit", 20.0f, true, 7.0f, true, 0.0f, true},
        {"an infinite hit", 9.0f, true, inf, true, 0.0f, true},
        {"a negative infinite hit heals", 9.0f, true, -inf, true, 5.0f + std::numeric_limits<float>::max(), false},
        {"a NaN hit counts as the largest", 9.0f, true, nan, true, 0.0f, true},
        {"a plain hit from below empties the health", 0.0f, true, 1.0f, false, 0.0f, false},
        {"a plain hit from above kills", 9.0f, true, 0.5f, false, 0.0f, true},
    };
    for (const Case& c : cases) {
        TowerRig r;
        r.stand_up();
        r.moby(kTowerRow).flags = moby_flag::kCollected;
        if (c.from_moby) r.place(kTowerAttacker, 104, 100, kTowerZ + c.above);
        else r.hero_at(104, 100, kTowerZ + c.above);
        r.tower_hit(kTowerRow, c.strength, c.from_moby, c.marked);
        r.tick();
        const MobyRecord& m = r.moby(kTowerRow);
        EXPECT_FLOAT_EQ(r.health(), c.health_after) << c.what;
        EXPECT_EQ(m.state, c.dies ? 2 : 1) << c.what;
        EXPECT_EQ(m.damage_slot, 255) << c.what;
        const bool hurt = !c.dies && c.health_after != 5.0f && c.marked;
        EXPECT_EQ(m.pvars[ztw_t::kFlashStrength], c.dies ? 120 : (hurt ? 250 : 0)) << c.what;
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kTowerRow, ztw_t::kHitTimer), hurt ? 60 : 0) << c.what;
        EXPECT_EQ(m.flags & moby_flag::kCollected, c.dies ? 0 : moby_flag::kCollected) << c.what;
    }
}

// While the hero's mode word holds 71 with a link, his kept point is his
// height; a source row past the table is no attacker.
TEST(ZidediTower, TheHerosKeptPointAndAMissingSourceDecide) {
    struct Case {
        const char* what;
        uint32_t mode;
        int64_t link;
        float kept_above, hero_above;
        bool hurt;
    };
    const Case cases[] = {
        {"kept point high", 71, 0, 9.0f, 0.0f, true},
        {"kept point low", 71, 0, 0.0f, 9.0f, false},
        {"no link: his own height", 71, -2, 0.0f, 9.0f, true},
        {"another mode: his own height", 70, 0, 0.0f, 9.0f, true},
    };
    for (const Case& c : cases) {
        TowerRig r;
        r.stand_up();
        r.hero_at(104, 100, kTowerZ + c.hero_above);
        r.ctx.hero.alt_kind = c.mode;
        r.ctx.hero.alt_link = c.link;
        r.ctx.hero.alt_point = ztw_h::point(104, 100, kTowerZ + c.kept_above, 1);
        r.tower_hit(kTowerRow, 1.0f, false);
        r.tick();
        EXPECT_FLOAT_EQ(r.health(), c.hurt ? 4.0f : 5.0f) << c.what;
    }
    TowerRig r;
    r.stand_up();
    r.hero_at(104, 100, 30.0f);
    r.tower_hit(kTowerRow, 1.0f, true);
    r.game().damage_table.records.at(r.moby(kTowerRow).damage_slot).source = r.ctx.table.size();
    r.tick();
    EXPECT_FLOAT_EQ(r.health(), 5.0f) << "a source past the table";
    EXPECT_EQ(r.moby(kTowerRow).damage_slot, 255);
}

TEST(ZidediTower, TheKillingHitBlastsStartsTheCollapseAndStopsTheHum) {
    TowerRig r;
    r.stand_up();
    ASSERT_TRUE(r.sound.owners[0]);
    const size_t events = r.game().moby_events.size();
    r.place(kTowerAttacker, 104, 100, 20);
    r.tower_hit(kTowerRow, 5.0f, true);
    r.tick();
    const MobyRecord& m = r.moby(kTowerRow);
    EXPECT_EQ(m.state, 2);
    EXPECT_EQ(m.anim.target_sequence, 1);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kTowerRow, ztw_t::kVoice), 0xFFFFFFFFu);
    ASSERT_EQ(r.sound.releases.size(), 1u);
    EXPECT_EQ(r.sound.releases[0], (std::pair<uint32_t, uint32_t>{0, kTowerRow}));
    // The killing blast at joint 0 sounds the tower's sound 1.
    ASSERT_EQ(r.game().moby_events.size(), events + 1);
    EXPECT_EQ(r.game().moby_events.back().sound, 1);
    const std::vector<std::array<float, 3>> f = r.flashes();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_TRUE(tower_near(f[0], moby_joint_world(r.ctx, kTowerRow, 0)));
    EXPECT_EQ(r.game().destroyed_towers[3], 0u) << "marked only when the collapse ends";

    // Any voice word but -1 is stopped; -1 is not.
    for (const uint32_t voice : {0xFFFFFFFEu, 0xFFFFFFFFu}) {
        TowerRig k;
        k.stand_up();
        k.sound.refuse = true;  // no new hum
        pvar_write_u32(k.ctx.table, kTowerRow, ztw_t::kVoice, voice);
        k.place(kTowerAttacker, 104, 100, 20);
        k.tower_hit(kTowerRow, 5.0f, true);
        k.tick();
        const std::vector<std::pair<uint32_t, uint32_t>> stopped =
            voice == 0xFFFFFFFFu ? std::vector<std::pair<uint32_t, uint32_t>>{}
                                 : std::vector<std::pair<uint32_t, uint32_t>>{{voice, kTowerRow}};
        EXPECT_EQ(k.sound.releases, stopped) << voice;
        EXPECT_EQ(pvar_read_u32(k.ctx.table, kTowerRow, ztw_t::kVoice), 0xFFFFFFFFu);
    }
}

// The staged blasts: frame 8.5 for joint 1, frame 17 for joints 2 and 3;
// one a tick, so the third needs a second tick at frame 17.
TEST(ZidediTower, TheStagedBlastsAreOnJointsOneToThreeOneATick) {
    TowerRig r;
    r.stand_up();
    r.moby(kTowerRow).state = 2;
    std::array<HostVec4, 4> joints{};
    for (uint32_t j = 0; j < 4; ++j) joints[j] = moby_joint_world(r.ctx, kTowerRow, j);
    for (uint32_t a = 0; a < 4; ++a)
        for (uint32_t b = a + 1; b < 4; ++b)
            ASSERT_FALSE(tower_near({joints[a][0], joints[a][1], joints[a][2]}, joints[b]));
    struct Step {
        int frame;
        float phase;
        int count_after;  // the group-control byte
        int joint;        // of the new blast, -1 none
    };
    const Step steps[] = {{8, 0.0f, 0, -1},  {8, 0.45f, 0, -1}, {8, 0.55f, 1, 1},  {9, 0.0f, 1, -1},
                          {16, 0.5f, 1, -1}, {17, 0.0f, 2, 2},  {17, 0.0f, 3, 3}, {17, 0.0f, 3, -1},
                          {18, 0.0f, 3, -1}};
    size_t seen = 0;
    for (const Step& s : steps) {
        r.collapse_at(s.frame, false, s.phase);
        r.tick();
        EXPECT_EQ(r.moby(kTowerRow).scene_state, s.count_after) << s.frame;
        const std::vector<std::array<float, 3>> f = r.flashes();
        ASSERT_EQ(f.size(), seen + (s.joint >= 0 ? 1 : 0)) << s.frame;
        if (s.joint >= 0) {
            bool found = false;
            for (const auto& p : f) found = found || tower_near(p, joints[static_cast<size_t>(s.joint)]);
            EXPECT_TRUE(found) << "frame " << s.frame << " blasts at joint " << s.joint;
        }
        seen = f.size();
        EXPECT_FALSE(r.gone(kTowerRow));
    }
}

TEST(ZidediTower, TheEndOfTheCollapseBlastsFiveTimesAndMarksTheEntry) {
    struct Case {
        uint32_t entry;
        bool marks;
    };
    for (const Case& c : {Case{3, true}, Case{15, true}, Case{16, false}}) {
        TowerRig r(5.0f, c.entry);
        ParticleSystem pool;
        r.ctx.particles = &pool;
        r.stand_up();
        r.run.particles.fills13.clear();
        r.moby(kTowerRow).state = 2;
        r.moby(kTowerRow).scene_state = 3;
        r.collapse_at(23, true);
        const uint32_t before = r.ctx.seed;
        const size_t shells = r.of_class(kBlastShellClass).size();
        r.tick();
        EXPECT_TRUE(r.gone(kTowerRow)) << c.entry;
        std::array<uint32_t, 16> table{};
        if (c.marks) table[c.entry] = 1;
        EXPECT_EQ(r.game().destroyed_towers, table) << c.entry;
        EXPECT_GT(test::lcg_steps(before, r.ctx.seed), 5u);
        EXPECT_GT(r.of_class(kBlastShellClass).size(), shells + 5) << "the closing blasts' shells";
        // Five closing blasts, each with its six smoke puffs.
        EXPECT_EQ(r.run.particles.fills13.size(), 30u) << c.entry;
        const std::vector<std::array<float, 3>> f = r.flashes();
        bool at_foot = false;
        for (const auto& p : f) at_foot = at_foot || tower_near(p, {100, 100, kTowerZ, 1});
        EXPECT_TRUE(at_foot) << "the staged record once more at the foot";
    }
}

// The hit box hands its hits to the tower, frees its slot, and goes with
// its tower.
TEST(ZidediTowerHitBox, ForwardsHitsAndGoesWithItsTower) {
    struct Case {
        const char* what;
        int32_t kind;
        uint64_t source_kind;
        bool forwarded;
    };
    const Case cases[] = {
        {"a hit", 0x10000, 1, true},
        {"an unmarked kind", 0x4, 0, true},
        {"no kind bits", 0, 1, false},
        {"a record of kind 2", 0x10000, 2, false},
    };
    for (const Case& c : cases) {
        TowerRig r;
        r.tick();
        const uint64_t box = *r.hit_box();
        r.tower_hit(box, 2.5f, true, true, c.kind);
        DamageRecord& rec = r.game().damage_table.records.at(r.moby(box).damage_slot);
        rec.source_kind = c.source_kind;
        rec.byte_a = 3;
        rec.byte_b = 2;
        rec.hit_value = 1234;
        const DamageRecord sent = rec;
        r.tick_box(box);
        EXPECT_EQ(r.moby(box).damage_slot, 255) << c.what;
        EXPECT_FALSE(r.gone(box)) << c.what;
        const uint8_t slot = r.moby(kTowerRow).damage_slot;
        ASSERT_EQ(slot != 255, c.forwarded) << c.what;
        if (!c.forwarded) continue;
        const DamageRecord& got = r.game().damage_table.records.at(slot);
        EXPECT_EQ(got.target, kTowerRow) << c.what;
        EXPECT_EQ(got.source_kind, sent.source_kind) << c.what;
        EXPECT_EQ(got.source, sent.source) << c.what;
        EXPECT_EQ(got.direction, sent.direction) << c.what;
        EXPECT_EQ(got.hit_kind, sent.hit_kind) << c.what;
        EXPECT_EQ(got.strength, sent.strength) << c.what;
        EXPECT_EQ(got.hit_value, 1234) << c.what;
        EXPECT_EQ(got.byte_a, 3) << c.what;
        EXPECT_EQ(got.byte_b, 2) << c.what;
    }
    // A slot aimed elsewhere is left as it is.
    TowerRig r;
    r.tick();
    const uint64_t box = *r.hit_box();
    r.tower_hit(kTowerOther, 2.0f, true);
    r.moby(box).damage_slot = r.moby(kTowerOther).damage_slot;
    r.tick_box(box);
    EXPECT_EQ(r.moby(box).damage_slot, r.moby(kTowerOther).damage_slot);
    EXPECT_EQ(r.moby(kTowerRow).damage_slot, 255);
}

// The row word naming the row just past the moby array (its size + 1).
constexpr uint32_t kTowerJustPast = 0xFFFFFFF0u;

TEST(ZidediTowerHitBox, ABoxWithoutItsTowerDespawns) {
    struct Case {
        const char* what;
        uint32_t row_word;  // the tower's row + 1
        uint16_t tower_class;
        uint8_t tower_state;
        bool stays;
    };
    const Case cases[] = {
        {"its tower", kTowerRow + 1, kZidediTowerClass, 1, true},
        {"its tower collapsing", kTowerRow + 1, kZidediTowerClass, 2, true},
        {"another class", kTowerRow + 1, 171, 1, false},
        {"a removed tower", kTowerRow + 1, kZidediTowerClass, 253, false},
        {"a freed tower", kTowerRow + 1, kZidediTowerClass, 254, false},
        {"no row", 0, kZidediTowerClass, 1, false},
        {"a row past the table", 100000, kZidediTowerClass, 1, false},
        {"the row just past the table", kTowerJustPast, kZidediTowerClass, 1, false},
    };
    for (const Case& c : cases) {
        TowerRig r;
        r.tick();
        const uint64_t box = *r.hit_box();
        r.moby(box).pvars.resize(12);  // grown again to 104
        pvar_extend(r.ctx.table, box, ztb_t::kBlock);
        const uint32_t row_word = c.row_word == kTowerJustPast ? static_cast<uint32_t>(r.ctx.table.size() + 1)
                                                               : c.row_word;
        pvar_write_u32(r.ctx.table, box, ztb_t::kTowerRow, row_word);
        pvar_write_u32(r.ctx.table, box, ztb_t::kTowerClass, kZidediTowerClass);
        r.moby(kTowerRow).class_id = c.tower_class;
        r.moby(kTowerRow).state = c.tower_state;
        r.tick_box(box);
        EXPECT_EQ(!r.gone(box), c.stays) << c.what;
    }
    TowerRig grown;
    grown.tick();
    const uint64_t box = *grown.hit_box();
    grown.moby(box).pvars.clear();
    grown.tick_box(box);
    EXPECT_EQ(grown.moby(box).pvars.size(), ztb_t::kBlock);
    EXPECT_TRUE(grown.gone(box)) << "an empty block names no tower";
}

// ---- Headless ------------------------------------------------------------------------------

// A tower of health 5 stands with its hit box; a moby 12 above it hits the
// box for 2 at tick 10 (the tower is hurt), one level with it for 9 at tick
// 20 (nothing), and the high one for 3 at tick 40 (the tower dies). The run
// steps the collapse a frame a tick and ends it at its last frame. A solid
// moby stands at the tower's foot.
struct TowerRun : TowerRig {
    ParticleSystem pool;
    TowerRun() {
        ctx.particles = &pool;
        game().current_level = 13;
        place(kTowerAttacker, 104, 100, kTowerZ + 12.0f);
        // A solid moby at the tower's foot: the tower's blasts do no harm.
        stand(kTowerOther, 100, 100, kTowerZ);
    }
    void run_tick(uint64_t t) {
        const std::optional<uint64_t> box = hit_box();
        if (box && (t == 10 || t == 40)) tower_hit(*box, t == 10 ? 2.0f : 3.0f, true);
        if (box && t == 20) {
            place(kTowerAttacker, 104, 100, kTowerZ);
            tower_hit(*box, 9.0f, true);
        }
        if (t == 25) place(kTowerAttacker, 104, 100, kTowerZ + 12.0f);
        MobyRecord& m = moby(kTowerRow);
        if (m.state == 2 && m.anim.target_sequence == 1) {
            const int next = m.anim.current_sequence == 1 ? m.anim.current_frame + 1 : 0;
            collapse_at(next, next >= 23);
        }
        ctx.frame = t + 1;
        run.particles.fills13.clear();
        for (uint64_t s = 0; s < ctx.table.size(); ++s) {
            if (ctx.table[s].state >= moby_state::kRemovedStatic) continue;
            if (ctx.table[s].class_id == kZidediTowerClass) zidedi_tower_update(ctx, s);
            else if (ctx.table[s].class_id == kZidediTowerHitBoxClass) tower_hit_box_update(ctx, s);
        }
    }
};

void tower_digest(Digest& d, const std::unique_ptr<TowerRun>& r) {
    for (uint64_t s = 0; s < r->ctx.table.size(); ++s) {
        const MobyRecord& m = r->ctx.table[s];
        d.add(s, m.class_id, m.position, m.pvars, m.state, m.flags, m.scale, m.scene_state, m.damage_slot,
              m.anim.target_sequence, m.colour, m.alpha);
    }
    const GameState& g = r->game();
    d.add(g.flow_requests, g.scene_requests, g.level_bytes, g.destroyed_towers, r->ctx.seed);
    for (const MobyEvent& e : g.moby_events) d.add(e.slot, e.frame, e.sound, e.kind);
    for (const DamageRecord& rec : g.damage_table.records) d.add(rec.target, rec.hit_kind, rec.source, rec.strength);
    for (const Type13Fill& p : r->run.particles.fills13) d.add(p.position);
}

const test::GoldenDigests kTowerGoldens[] = {
    {"ZidediTowerCollapse", 120, 0x5d2eab4093397cf1, {0xafd83e9b2ea0bebd, 0xe10083e8baadd4bf, 0x7d936d56401c14f6}},
};

TEST(ZidediTowerHeadless, ATowerCollapseRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<TowerRun>(); };
    const auto tick = [](std::unique_ptr<TowerRun>& r, uint64_t t) { r->run_tick(t); };
    const auto digests = test::run_headless(build, tick, tower_digest, 120);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, tower_digest, 120)));
    EXPECT_TRUE(test::matches_golden(kTowerGoldens, "ZidediTowerCollapse", digests));
    TowerRun run;
    std::optional<uint64_t> died, gone;
    float after_first = 0.0f, after_level = 0.0f;
    for (uint64_t t = 0; t < 120; ++t) {
        run.run_tick(t);
        if (t == 12) after_first = run.health();
        if (t == 22) after_level = run.health();
        if (!died && run.moby(kTowerRow).state == 2) died = t;
        if (!gone && run.gone(kTowerRow)) gone = t;
        EXPECT_EQ(run.moby(kTowerOther).damage_slot, 255) << t << ": the blasts hit nothing";
    }
    EXPECT_FLOAT_EQ(after_first, 3.0f);
    EXPECT_FLOAT_EQ(after_level, 3.0f) << "a hit from level with the tower does nothing";
    ASSERT_TRUE(died);
    EXPECT_EQ(*died, 41u) << "the box, after the tower in the table, hands the hit on for the next tick";
    ASSERT_TRUE(gone);
    EXPECT_EQ(*gone, 41u + 24u);
    EXPECT_EQ(run.moby(kTowerRow).scene_state, 2) << "a frame a tick passes frame 17 once";
    EXPECT_EQ(run.game().destroyed_towers[3], 1u);
    EXPECT_FALSE(run.hit_box()) << "the box goes with its tower";
}

}  // namespace
}  // namespace qz::game
