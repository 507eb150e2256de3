#include "kit/core/bound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kit/core/job_queue.h"

namespace {

TEST(JobQueue, RunsJobsInPostedOrderAndDefersJobsPostedWhileRunning) {
  kit::JobQueue queue;
  std::vector<int> ran;
  queue.post([&] { ran.push_back(1); });
  queue.post([&] {
    ran.push_back(2);
    queue.post([&] { ran.push_back(3); });
  });
  EXPECT_EQ(queue.runPending(), 2u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(queue.runPending(), 1u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(JobQueue, PostFromManyThreadsKeepsEachThreadsOrderAndWakesPerPost) {
  int wakes = 0;  // counted under the queue's own posting order: one per post
  std::mutex wakeMu;
  kit::JobQueue queue([&] {
    std::lock_guard lock(wakeMu);
    ++wakes;
  });
  std::vector<std::pair<int, int>> seen;
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) queue.post([&seen, t, i] { seen.emplace_back(t, i); });
    });
  }
  for (auto& p : posters) p.join();
  queue.runPending();
  ASSERT_EQ(seen.size(), 400u);
  std::vector<int> next(4, 0);
  for (auto [t, i] : seen) EXPECT_EQ(i, next[t]++);
  EXPECT_EQ(wakes, 400);
}

TEST(BoundString, OnlyAChangePostsAnUpdateAtMostOnePendingWhichShowsTheLatestValue) {
  kit::JobQueue ui;
  kit::BoundString item(ui);
  std::vector<std::string> shown;
  item.listen([&](const std::string& v) { shown.push_back(v); });
  EXPECT_EQ(shown, std::vector<std::string>{""});  // the current value at once

  item.set("");  // unchanged: nothing queued
  EXPECT_TRUE(ui.empty());
  item.set("a");
  item.set("a");
  item.set("b");  // the update queued for "a" is still pending: it shows "b"
  EXPECT_EQ(item.get(), "b");
  EXPECT_EQ(ui.runPending(), 1u);
  EXPECT_EQ(shown, (std::vector<std::string>{"", "b"}));
  item.set("c");  // the update has run: a new one is queued
  EXPECT_EQ(ui.runPending(), 1u);
  EXPECT_EQ(shown, (std::vector<std::string>{"", "b", "c"}));
}

TEST(BoundStringList, SetFromAnotherThreadReachesListenersOnlyThroughTheQueue) {
  kit::JobQueue ui;
  kit::BoundStringList list(ui);
  std::vector<std::string> rows;
  list.listen([&](const std::vector<std::string>& v) { rows = v; });
  std::thread writer([&] { list.set({"x", "y"}); });
  writer.join();
  EXPECT_TRUE(rows.empty());
  ui.runPending();
  EXPECT_EQ(rows, (std::vector<std::string>{"x", "y"}));
}

// A job that sets an item with setNow shows it before the updates queued behind the job, as
// a cycle's busy state comes before its status text; an update still pending from set ends
// on the latest value.
TEST(Bound, SetNowTellsListenersAtOnceAheadOfTheUpdatesQueuedBehindTheJob) {
  kit::JobQueue ui;
  kit::Bound<bool> busy(ui, false);
  kit::BoundString status(ui, "idle");
  std::vector<std::string> seen;
  busy.listen([&](bool value) { seen.push_back(value ? "busy" : "free"); });
  status.listen([&](const std::string& value) { seen.push_back(value); });
  seen.clear();

  ui.post([&] { busy.setNow(true); });
  status.set("querying");
  ui.runPending();
  EXPECT_EQ(seen, (std::vector<std::string>{"busy", "querying"}));

  seen.clear();
  busy.set(false);  // as from another thread: stored, its update queued
  busy.setNow(false);
  EXPECT_TRUE(seen.empty()) << "the value it holds: nobody told";
  busy.setNow(true);
  EXPECT_EQ(seen, std::vector<std::string>{"busy"});
  ui.runPending();
  EXPECT_EQ(seen.back(), "busy");
}

// Two threads set one item at the same moment, round after round; once both are done and the
// queued updates have run, the label must show what the item holds, whoever stored last.
TEST(BoundString, ConcurrentSetsAlwaysLeaveTheLabelOnTheItemsValue) {
  constexpr int rounds = 10000;
  kit::JobQueue ui;
  kit::BoundString item(ui);
  std::string label;
  item.listen([&](const std::string& v) { label = v; });
  // Spinning, not a barrier, so that both writers leave the start line at nearly one moment.
  std::atomic<int> go{-1}, finished{0};
  const auto writer = [&](const std::string& name) {
    for (int round = 0; round < rounds; ++round) {
      while (go.load() != round) std::this_thread::yield();
      item.set(name + std::to_string(round));
      finished.fetch_add(1);
    }
  };
  // A third poster keeps the queue's lock contended, as a busy program does, with a bounded
  // number of jobs waiting.
  std::atomic<bool> stop{false};
  std::atomic<int> queued{0};
  std::thread noise([&] {
    while (!stop.load()) {
      if (queued.load() >= 1000) {
        std::this_thread::yield();
        continue;
      }
      queued.fetch_add(1);
      ui.post([&] { queued.fetch_sub(1); });
    }
  });
  std::thread first(writer, "a"), second(writer, "b");
  int stale = 0;
  for (int round = 0; round < rounds; ++round) {
    go.store(round);
    while (finished.load() != 2 * (round + 1)) std::this_thread::yield();
    ui.runPending();
    if (label != item.get()) ++stale;
  }
  first.join();
  second.join();
  stop.store(true);
  noise.join();
  EXPECT_EQ(stale, 0) << "rounds that ended on a stale label, of " << rounds;
}

}  // namespace
