// A small item rig: the hero record, a moby table with the hero's moby at
// row 0, an item model set with the wrench (class 71) and a gun (class 200,
// the Roridev, item 15), a hand joint whose pose the animation fake answers,
// a recording item-handler table and recording game services.
#pragma once

#include <memory>
#include <vector>

#include "qz-game/src/hero/items/item_spine.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {

inline Ps2Float rf(float v) { return Ps2Float::from_host(v); }

// A class with `count` sequences of `frames` frames (a sound trigger on
// sequence 1 at frame 1 when asked).
inline formats::MobyBindPose item_class_pose(size_t count, size_t frames) {
    formats::MobyBindPose pose;
    pose.joint_count = 1;
    for (size_t k = 0; k < count; ++k) {
        formats::MobySequence seq;
        seq.header[16] = static_cast<uint8_t>(frames);
        seq.frames.resize(frames);
        pose.sequences.push_back(seq);
    }
    return pose;
}

// The wrench's joints: the grip (joint 0) and the head (joint 1), half a
// unit (512 at scale 1) along the grip's z axis; every frame turns the grip
// by its sequence's quaternion (identity unless given).
inline formats::MobyBindPose wrench_pose(std::array<int16_t, 4> grip_turn = {0, 0, 0, 32767}) {
    formats::MobyBindPose pose = item_class_pose(16, 8);
    pose.joint_count = 2;
    pose.bind = {formats::identity_matrix(), formats::identity_matrix()};
    pose.joint_records = {{rf(0), rf(0), rf(0)}, {rf(0), rf(0), rf(512)}};
    pose.joint_words = {0, 0x70000000u};  // joint 1's parent is joint 0
    const std::array<std::array<int16_t, 4>, 2> quats{grip_turn, {0, 0, 0, 32767}};
    for (auto& seq : pose.sequences)
        for (formats::MobyFrame& f : seq->frames) {
            f.quaternions.assign(quats.begin(), quats.end());
            f.payload.clear();
            for (const auto& q : quats)
                for (int16_t lane : q) {
                    f.payload.push_back(static_cast<uint8_t>(static_cast<uint16_t>(lane) & 0xFF));
                    f.payload.push_back(static_cast<uint8_t>(static_cast<uint16_t>(lane) >> 8));
                }
        }
    return pose;
}

inline ItemModel item_model_set() {
    ItemModel m;
    m.slots.resize(37);
    m.slots[8] = {0, 71, 0x11};
    m.slots[15] = {0, 200, 0x22};
    m.slots[12] = {0, 300, 0};
    m.attach_joints = {{5, 6}};
    auto classes = std::make_shared<std::vector<ItemClassRecord>>();
    ItemClassRecord wrench;
    wrench.class_id = 71;
    wrench.pose = wrench_pose();
    wrench.attach_points = {{0}, {0, 1}};
    wrench.scale = rf(1.0f);
    classes->push_back(wrench);
    ItemClassRecord gun;
    gun.class_id = 200;
    gun.pose = item_class_pose(3, 4);
    classes->push_back(gun);
    ItemClassRecord rope;
    rope.class_id = 300;
    rope.pose = item_class_pose(3, 4);
    classes->push_back(rope);
    m.classes = classes;
    return m;
}

// Records the handler calls of the other rows and the neighbours' calls.
struct RecordingHandlers final : ItemHandlers {
    std::vector<std::pair<uint32_t, int32_t>> runs;
    std::vector<uint32_t> deferred;
    std::vector<const ItemModel*> deferred_models;  // the item model each deferred run was given
    int sparks = 0;
    int comet = 0;
    bool drones = true;
    int drone_calls = 0;
    // The held model's advance flags as each handler run saw them.
    std::vector<uint8_t> flags_seen;
    void run_handler(uint32_t item, HeroRecord& hero, MobyArray&, HeroAnimServices&, const ItemTickInfo& tick,
                     GameServices&, uint32_t&) override {
        runs.emplace_back(item, tick.frame);
        flags_seen.push_back(hero.held_item ? hero.held_item->layer.anim.advance_flags : uint8_t{0});
    }
    void run_deferred(uint32_t item, HeroRecord&, const HeroFrameArgs&, const ItemModel* model) override {
        deferred.push_back(item);
        deferred_models.push_back(model);
    }
    void steps_before_draw(HeroRecord&, MobyArray&, HeroAnimServices&, const ItemTickInfo&, GameServices&,
                           uint32_t&) override {}
    void stop_items_not_held(HeroRecord&, GameServices&) override {}
    bool drone_launch(HeroRecord&, Ps2Float, GameServices&) override {
        ++drone_calls;
        return drones;
    }
    void comet_strike(HeroRecord&, MobyArray&, HeroAnimServices&, const ItemTickInfo&, GameServices&,
                      uint32_t&) override {
        ++comet;
    }
    void hit_spark_burst(HeroRecord&, const Ps2Vec& point, const Ps2Vec& view, uint32_t&) override {
        ++sparks;
        spark_points.push_back(point);
        spark_views.push_back(view);
    }
    std::vector<Ps2Vec> spark_points, spark_views;
};

struct ItemRig {
    HeroRecord hero = hero_record_default();
    ItemSelection selection;
    MobyArray mobys;
    RecordingHeroAnim anim = live_hero_anim();
    RecordingGameServices game;
    RecordingHandlers handlers;
    ItemModel model = item_model_set();
    PadState pad;
    uint32_t seed = 4242;
    int32_t frame = 10;

    ItemRig() {
        mobys.records.resize(4);
        MobyRecord& m = mobys.records[0];
        m.matrix = {rf(1), {}, {}, {}, {}, rf(1), {}, {}, {}, {}, rf(1), {}, {}, {}, {}, rf(1)};
        m.position = {rf(10), rf(20), rf(30), {}};
        m.scale = rf(1024);
        Ps2Mat4 hand{};
        hand[0] = {rf(1), {}, {}, {}};
        hand[1] = {{}, rf(1), {}, {}};
        hand[2] = {{}, {}, rf(1), {}};
        hand[3] = {rf(0.5f), {}, rf(1.0f), rf(1)};
        anim.layered_pose = {hand};
    }
    ItemTickInfo tick() {
        ItemTickInfo t;
        t.env.model = &model;
        t.env.pad = &pad;
        t.env.hero_row = 0;
        t.frame = frame;
        return t;
    }
    void press(uint32_t mask) { pad.pressed = mask; }
    void update() {
        items_update(hero, selection, mobys, anim, seed, tick(), game, handlers);
        pad.pressed = 0;
        ++frame;
    }
    void select() { item_select(hero, selection, seed, tick()); }
};

inline uint32_t rig_next_seed(uint32_t s) { return s * 1103515245u + 12345u; }

}  // namespace qz::game::test
