#include "platform/src/world.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/src/schedule.hpp"

namespace qz::platform {
namespace {

struct Pos {
    int v = 0;
};
struct Tag {};
struct Hidden {};
struct Score {
    int points = 0;
};

TEST(World, StaleHandleNeverReachesTheEntityThatReusesItsSlot) {
    World w;
    Entity a = w.spawn();
    w.insert(a, Pos{1});
    ASSERT_TRUE(w.despawn(a));
    Entity b = w.spawn();
    EXPECT_EQ(b.index, a.index);
    EXPECT_NE(b.generation, a.generation);
    EXPECT_FALSE(w.alive(a));
    EXPECT_EQ(w.get<Pos>(a), nullptr);
    EXPECT_EQ(w.get<Pos>(b), nullptr) << "components of the old entity must be gone";
    EXPECT_FALSE(w.despawn(a));
}

TEST(World, QueriesVisitAscendingEntitiesWithFilters) {
    World w;
    std::vector<Entity> es;
    for (int i = 0; i < 6; ++i) es.push_back(w.spawn());
    // Inserted out of order, so the store's own order differs from entity order.
    for (int i : {4, 1, 5, 0, 3}) w.insert(es[i], Pos{i});
    w.insert(es[1], Tag{});
    w.insert(es[3], Tag{});
    w.insert(es[4], Tag{});
    w.insert(es[3], Hidden{});
    w.despawn(es[0]);

    std::vector<int> all, tagged, visible_tagged;
    w.each<Pos>([&](Entity, Pos& p) { all.push_back(p.v); });
    w.each<Pos>([&](Entity, Pos& p) { tagged.push_back(p.v); }, With<Tag>{});
    w.each<Pos>([&](Entity, Pos& p) { visible_tagged.push_back(p.v); }, With<Tag>{}, Without<Hidden>{});
    EXPECT_EQ(all, (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(tagged, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(visible_tagged, (std::vector<int>{1, 4}));

    std::vector<int> both;
    w.each<Pos, Tag>([&](Entity, Pos& p, Tag&) { both.push_back(p.v); });
    EXPECT_EQ(both, (std::vector<int>{1, 3, 4}));
    EXPECT_TRUE(w.entities_with<Score>().empty());
}

TEST(World, DespawnTakesTheWholeSubtreeAndDetachesFromTheParent) {
    World w;
    Entity root = w.spawn(), mid = w.spawn(), leaf = w.spawn(), sibling = w.spawn(), other = w.spawn();
    w.set_parent(mid, root);
    w.set_parent(leaf, mid);
    w.set_parent(sibling, root);
    w.set_parent(other, leaf);
    w.set_parent(other, sibling);  // re-parenting moves it
    EXPECT_EQ(w.get<Children>(leaf)->entities.size(), 0u);

    ASSERT_TRUE(w.despawn(mid));
    EXPECT_FALSE(w.alive(mid));
    EXPECT_FALSE(w.alive(leaf));
    EXPECT_TRUE(w.alive(root));
    EXPECT_TRUE(w.alive(other));
    EXPECT_EQ(w.get<Children>(root)->entities, std::vector<Entity>{sibling});

    w.despawn(root);
    EXPECT_EQ(w.entity_count(), 0u);
}

TEST(World, ResourceChangesAreSeenOnceByEachSystem) {
    World w;
    auto& sched = w.schedules().get_or_add("S");
    std::vector<std::string> log;
    bool write = false;
    sched.add(make_system("writer", [&](World& world) {
        if (write) world.resource_mut<Score>()->points++;
    }));
    sched.add(make_system("reader", [&](World& world) {
        log.push_back(world.resource_changed<Score>() ? "changed" : "same");
        // Reading never counts as a change.
        (void)world.resource<Score>()->points;
    }));
    w.insert_resource(Score{});
    w.run_schedule("S");  // first run: the insertion counts as a change
    w.run_schedule("S");
    write = true;
    w.run_schedule("S");
    write = false;
    w.run_schedule("S");
    EXPECT_EQ(log, (std::vector<std::string>{"changed", "same", "changed", "same"}));
    EXPECT_FALSE(w.remove_resource<Pos>().has_value());
    EXPECT_EQ(w.remove_resource<Score>()->points, 1);
    EXPECT_FALSE(w.has_resource<Score>());
}

TEST(World, SkippedSystemSeesChangesMadeWhileItWasOff) {
    World w;
    w.insert_resource(Score{});
    auto& sched = w.schedules().get_or_add("S");
    bool writer_on = false, reader_on = true;
    std::vector<bool> seen;
    sched.add(make_system("writer", [](World& world) { world.resource_mut<Score>()->points++; })
                  .run_if([&](World&) { return writer_on; }));
    sched.add(make_system("reader", [&](World& world) { seen.push_back(world.resource_changed<Score>()); })
                  .run_if([&](World&) { return reader_on; }));
    w.run_schedule("S");  // the reader takes in the insertion
    writer_on = true, reader_on = false;
    w.run_schedule("S");  // a change while the reader is off
    writer_on = false, reader_on = true;
    w.run_schedule("S");
    w.run_schedule("S");
    EXPECT_EQ(seen, (std::vector<bool>{true, true, false}));
}

TEST(World, AnEditBetweenRunsIsSeenByTheSystemThatRanLast) {
    World w;
    w.insert_resource(Score{});
    std::vector<bool> seen;
    w.schedules().get_or_add("S").add(
        make_system("reader", [&](World& world) { seen.push_back(world.resource_changed<Score>()); }));
    w.run_schedule("S");
    w.resource_mut<Score>()->points++;  // as the runner or a test does between frames
    w.run_schedule("S");
    w.run_schedule("S");
    EXPECT_EQ(seen, (std::vector<bool>{true, true, false}));
}

TEST(Commands, AppliedAfterThePushingSystemInOrder) {
    World w;
    auto& sched = w.schedules().get_or_add("S");
    Entity spawned;
    std::vector<std::string> log;
    sched.add(make_system("pusher", [&](World& world) {
        spawned = world.commands().spawn();
        EXPECT_TRUE(world.alive(spawned)) << "a reserved id is valid at once";
        world.commands().insert(spawned, Pos{7});
        world.commands().insert(spawned, Pos{8});  // later edit wins
        world.commands().insert_resource(Score{3});
        EXPECT_FALSE(world.has<Pos>(spawned)) << "nothing applied while the system runs";
        log.push_back("pusher");
    }));
    sched.add(make_system("observer", [&](World& world) {
        log.push_back(fmt::format("pos {} score {}", world.get<Pos>(spawned)->v, world.resource<Score>()->points));
    }));
    w.run_schedule("S");
    EXPECT_EQ(log, (std::vector<std::string>{"pusher", "pos 8 score 3"}));
}

TEST(Commands, EditsOfGoneEntitiesAreSkippedAndLogged) {
    World w;
    Entity gone = w.spawn();
    Entity kept = w.spawn();
    w.commands().despawn(gone);
    w.commands().insert(gone, Pos{1});
    w.commands().insert(kept, Pos{2});
    testing::internal::CaptureStderr();
    w.apply_commands();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(w.alive(gone));
    EXPECT_EQ(w.get<Pos>(kept)->v, 2);
    EXPECT_NE(err.find("skipped: entity 0v0 is gone"), std::string::npos) << err;
}

}  // namespace
}  // namespace qz::platform
