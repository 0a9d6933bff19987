// The paging rules and the pacing of a page's download threads, without a window.
#include "preview/PagePacer.h"
#include "preview/Paging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

using preview::PaceHooks;
using preview::PaceResult;

TEST(Paging, ArrowsFollowThePageNumberAndTheHeldPagesCount) {
    struct Case {
        int pageNumber;
        std::optional<int> heldPages;
        bool previous;
        std::optional<bool> next;
    };
    const Case cases[] = {
        {1, std::nullopt, false, std::nullopt}, // before the first page: the next arrow keeps its look
        {2, std::nullopt, true, std::nullopt},
        {1, 5, false, true},
        {3, 5, true, true},
        {5, 5, true, false},  // the last page
        {6, 5, true, false},  // beyond it, as after a failed fetch of a page that the reply no longer has
        {1, 1, false, false}, // a single page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.pageNumber << " of " << c.heldPages.value_or(-1));
        const preview::ArrowLooks looks = preview::arrowLooks(c.pageNumber, c.heldPages);
        EXPECT_EQ(looks.previousActive, c.previous);
        EXPECT_EQ(looks.nextActive, c.next);
    }
}

TEST(Paging, ArrowClicksMoveOnlyWithinTheHeldPages) {
    EXPECT_EQ(preview::nextPage(1, std::nullopt), std::nullopt); // no page held yet
    EXPECT_EQ(preview::nextPage(1, 3), 2);
    EXPECT_EQ(preview::nextPage(2, 3), 3);
    EXPECT_EQ(preview::nextPage(3, 3), std::nullopt);
    EXPECT_EQ(preview::previousPage(1), std::nullopt);
    EXPECT_EQ(preview::previousPage(2), 1);
    EXPECT_EQ(preview::previousPage(9), 8);
}

TEST(Paging, LabelShowsTheRepliesNumbers) {
    EXPECT_EQ(preview::pageLabel(3, 25), "Page 3 of 25");
    EXPECT_EQ(preview::pageLabel(1, 1), "Page 1 of 1");
}

namespace {

// Workers that end only when the test lets time pass: each wait ends the oldest running worker.
struct FakeWorkers {
    std::deque<int> running;
    std::vector<int> started;
    int peak = 0;
    int waits = 0;
    std::function<void()> onWait;

    PaceHooks hooks() {
        PaceHooks h;
        h.running = [this] { return static_cast<int>(running.size()); };
        h.start = [this](int i) {
            started.push_back(i);
            running.push_back(i);
            peak = std::max(peak, static_cast<int>(running.size()));
        };
        h.wait = [this] {
            ++waits;
            if (onWait) {
                onWait();
            }
            if (!running.empty()) {
                running.pop_front();
            }
        };
        h.superseded = [] { return false; };
        return h;
    }
};

} // namespace

TEST(PagePacer, StartsEveryItemInOrderNeverMoreThanTheLimitAndWaitsForAll) {
    for (int count : {0, 1, 5, 6, 21}) {
        SCOPED_TRACE(count);
        FakeWorkers workers;
        EXPECT_EQ(preview::runPaced(count, 5, workers.hooks()), PaceResult::Completed);
        std::vector<int> expected(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            expected[static_cast<size_t>(i)] = i;
        }
        EXPECT_EQ(workers.started, expected);
        EXPECT_EQ(workers.peak, std::min(count, 5));
        EXPECT_TRUE(workers.running.empty()) << "returned while workers still ran";
    }
}

TEST(PagePacer, WorkersOfAnEarlierPageCountAgainstTheLimit) {
    FakeWorkers workers;
    workers.running = {100, 101, 102, 103}; // still running from an earlier page
    preview::runPaced(3, 5, workers.hooks());
    EXPECT_EQ(workers.peak, 5);
    EXPECT_TRUE(workers.running.empty());
}

TEST(PagePacer, ASupersededPageStartsNothingMoreAndStopsWaiting) {
    struct Case {
        const char* name;
        int supersedeAtWait; // the wait during which a newer page takes over
        int count;
        size_t startedBefore;
    };
    const Case cases[] = {
        {"while pacing the starts", 2, 21, 6},
        {"while waiting for the last ones", 2, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWorkers workers;
        bool superseded = false;
        workers.onWait = [&] {
            if (workers.waits == c.supersedeAtWait) {
                superseded = true;
            }
        };
        PaceHooks hooks = workers.hooks();
        hooks.superseded = [&] { return superseded; };
        EXPECT_EQ(preview::runPaced(c.count, 5, hooks), PaceResult::Superseded);
        EXPECT_EQ(workers.started.size(), c.startedBefore);
        EXPECT_EQ(workers.waits, c.supersedeAtWait) << "waited on after being superseded";
    }
}
