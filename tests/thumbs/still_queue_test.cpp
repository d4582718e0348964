// The order in which the grid's stills are grabbed, and the count of the workers that
// grab them.

#include "thumbs/still_queue.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace tavrin::thumbs {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

std::vector<StillJob> cards(std::size_t count) {
  std::vector<StillJob> jobs;
  for (std::size_t i = 0; i < count; ++i) jobs.push_back({7, i, "a.mp4", 10.0 * static_cast<double>(i)});
  return jobs;
}

std::vector<std::size_t> order(const StillQueue& queue) {
  std::vector<std::size_t> out;
  for (const StillJob& job : queue.waiting()) out.push_back(job.card);
  return out;
}

TEST(StillQueue, CardsInViewFirstThenTheRestInCardOrder) {
  StillQueue queue(2);
  queue.replace(cards(10));
  EXPECT_THAT(order(queue), ElementsAreArray({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  queue.prefer(6, 8);  // scrolled down
  EXPECT_THAT(order(queue), ElementsAreArray({6, 7, 8, 0, 1, 2, 3, 4, 5, 9}));
  queue.prefer(2, 3);  // and up again: the newest view first, the earlier one next
  EXPECT_THAT(order(queue), ElementsAreArray({2, 3, 6, 7, 8, 0, 1, 4, 5, 9}));
  // A re-rolled card goes first, once.
  queue.put_first({7, 5, "a.mp4", 51.0});
  EXPECT_THAT(order(queue), ElementsAreArray({5, 2, 3, 6, 7, 8, 0, 1, 4, 9}));
  EXPECT_EQ(queue.waiting().front().at, 51.0);
  // A refill replaces everything waiting.
  queue.replace(cards(3));
  EXPECT_THAT(order(queue), ElementsAre(0, 1, 2));
  queue.prefer(5, 9);  // nothing of it in view: no change
  EXPECT_THAT(order(queue), ElementsAre(0, 1, 2));
}

TEST(StillQueue, WorkersAreStartedForWaitingJobsUpToTheLimit) {
  StillQueue queue(2);
  EXPECT_EQ(queue.want_workers(), 0u);  // nothing to do
  queue.replace(cards(1));
  EXPECT_EQ(queue.want_workers(), 1u);
  queue.replace(cards(5));
  EXPECT_EQ(queue.want_workers(), 1u);  // one runs already
  EXPECT_EQ(queue.want_workers(), 0u);
  // Workers take the jobs in order; a worker that finds none ends and no longer counts.
  for (std::size_t card = 0; card < 5; ++card) EXPECT_EQ(queue.take().at(0).card, card);
  EXPECT_TRUE(queue.take().empty());
  queue.put_first({7, 3, "a.mp4", 1.0});
  EXPECT_EQ(queue.want_workers(), 0u);  // the other one still runs
  EXPECT_EQ(queue.take().size(), 1u);
  EXPECT_TRUE(queue.take().empty());
  queue.replace(cards(4));
  EXPECT_EQ(queue.want_workers(), 2u);
  // Workers that could not be started after all: the jobs go, and so do they.
  queue.not_started(2);
  EXPECT_TRUE(queue.waiting().empty());
  queue.replace(cards(4));
  EXPECT_EQ(queue.want_workers(), 2u);
  EXPECT_EQ(StillQueue(0).want_workers(), 0u);
}

// One run takes several stills of one file and one grid filling: a few while the cards
// wanted soon wait, and only from those; more after them.
TEST(StillQueue, BatchesOfOneFileSmallWhileTheCardsInViewWait) {
  StillQueue queue(2, {.soon = 2, .later = 4});
  auto cards_of = [](const std::vector<StillJob>& batch) {
    std::vector<std::size_t> out;
    for (const StillJob& job : batch) out.push_back(job.card);
    return out;
  };
  std::vector<StillJob> jobs = cards(12);
  for (std::size_t i : {1u, 5u, 8u}) jobs[i].path = "b.mp4";
  jobs[9].generation = 6;  // of an earlier filling
  queue.replace(jobs);
  queue.prefer(2, 5);
  EXPECT_THAT(cards_of(queue.take()), ElementsAre(2, 3));
  EXPECT_THAT(cards_of(queue.take()), ElementsAre(4));     // card 5 is of another file
  EXPECT_THAT(cards_of(queue.take()), ElementsAre(5));     // the last card in view, alone
  EXPECT_THAT(cards_of(queue.take()), ElementsAre(0, 6, 7, 10));
  EXPECT_THAT(cards_of(queue.take()), ElementsAre(1, 8));
  EXPECT_THAT(cards_of(queue.take()), ElementsAre(9));
  EXPECT_THAT(cards_of(queue.take()), ElementsAre(11));
  EXPECT_TRUE(queue.take().empty());

  // Before the view is known, the first few of a filling count as in view; a re-rolled
  // card is wanted soon too.
  queue.replace(cards(8), 3);
  queue.put_first({7, 6, "a.mp4", 61.0});
  EXPECT_THAT(cards_of(queue.take()), ElementsAre(6, 0));
  EXPECT_THAT(cards_of(queue.take()), ElementsAre(1, 2));
  EXPECT_THAT(cards_of(queue.take()), ElementsAre(3, 4, 5, 7));

  // Larger footage, fewer stills a run: each keeps a decoder in memory.
  StillQueue bounded(1, {.soon = 4, .later = 4, .pixels = 10});
  std::vector<StillJob> sized = cards(6);
  for (StillJob& job : sized) job.pixels = 3;
  sized[3].pixels = 20;
  bounded.replace(sized);
  EXPECT_THAT(cards_of(bounded.take()), ElementsAre(0, 1, 2));
  EXPECT_THAT(cards_of(bounded.take()), ElementsAre(3));  // larger than the bound: alone
  EXPECT_THAT(cards_of(bounded.take()), ElementsAre(4, 5));
}

}  // namespace
}  // namespace tavrin::thumbs
