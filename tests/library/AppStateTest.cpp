#include "library/AppState.h"

#include "LibraryTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using library::AppState;
using library::StateLock;
using Wait = platform::NamedMutex::Wait;

namespace {

TEST(AppState, MutexNamesCarryThePrefix) {
    AppState real;
    EXPECT_EQ(real.mutexName(AppState::Mutex::DB), "MURALTO_DBMutex");
    EXPECT_EQ(real.mutexName(AppState::Mutex::Flickr), "MURALTO_FlickrMutex");
    AppState test("T_");
    EXPECT_EQ(test.mutexName(AppState::Mutex::DB), "T_DBMutex");
}

TEST(AppState, WaitsSucceedOnlyBetweenOpenAndClose) {
    librarytest::MutexPrefix prefix;
    AppState state(prefix.value);
    for (auto which : {AppState::Mutex::DB, AppState::Mutex::Flickr}) {
        EXPECT_EQ(state.wait(which), Wait::Failed);
    }
    state.openMutexes();
    for (auto which : {AppState::Mutex::DB, AppState::Mutex::Flickr}) {
        StateLock lock(state, which);
        EXPECT_TRUE(lock.granted());
        StateLock again(state, which); // the holder may take it again
        EXPECT_TRUE(again.granted());
    }
    state.closeMutexes();
    for (auto which : {AppState::Mutex::DB, AppState::Mutex::Flickr}) {
        StateLock lock(state, which);
        EXPECT_FALSE(lock.granted());
    }
    state.closeMutexes(); // closing twice is harmless
}

TEST(AppState, HeldMutexExcludesOtherThreads) {
    librarytest::MutexPrefix prefix;
    AppState state(prefix.value);
    state.openMutexes();
    std::atomic<bool> inside{false};
    std::atomic<bool> overlap{false};
    auto worker = [&] {
        for (int i = 0; i < 200; ++i) {
            StateLock lock(state, AppState::Mutex::DB);
            ASSERT_TRUE(lock.granted());
            if (inside.exchange(true)) {
                overlap = true;
            }
            std::this_thread::yield();
            inside = false;
        }
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();
    EXPECT_FALSE(overlap.load());
}

TEST(AppState, CloseWaitsForTheThreadInsideTheTable) {
    librarytest::MutexPrefix prefix;
    AppState state(prefix.value);
    state.openMutexes();
    std::promise<void> entered;
    std::atomic<bool> left{false};
    std::thread holder([&] {
        StateLock lock(state, AppState::Mutex::DB);
        entered.set_value();
        // Long enough that a close which did not wait would certainly come first.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        left = true;
    });
    entered.get_future().wait();
    state.closeMutexes();
    EXPECT_TRUE(left.load());
    holder.join();
}

TEST(AppState, AThreadWaitingDuringCloseIsRefused) {
    librarytest::MutexPrefix prefix;
    AppState state(prefix.value);
    state.openMutexes();
    ASSERT_NE(state.wait(AppState::Mutex::DB), Wait::Failed);
    auto waiter = std::async(std::launch::async, [&] { return state.wait(AppState::Mutex::DB); });
    // Give the waiter time to block inside the wait, the case where only the check after the wait can
    // refuse it; if it has not got there yet it is refused up front, and must be just the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    state.closeMutexes();
    state.release(AppState::Mutex::DB);
    EXPECT_EQ(waiter.get(), Wait::Failed);
    // And the mutex is free again for others of the same name (another running copy).
    AppState other(prefix.value);
    other.openMutexes();
    StateLock lock(other, AppState::Mutex::DB);
    EXPECT_TRUE(lock.granted());
}

} // namespace
