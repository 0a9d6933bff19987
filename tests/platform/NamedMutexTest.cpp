/*
 * Tests a named mutex shared by objects, threads and forked processes: blocking while held,
 * reentry by the holder, the Abandoned result when a holder ends without releasing, and the Failed
 * result when the backing file cannot be used. The fixture points XDG_RUNTIME_DIR at its own
 * temporary folder before any mutex is made, and backingFile derives the file's path from that
 * variable and the name. Waiters run on detached threads started by launch and are checked through
 * futures with bounded waits. Child processes report over pipes read with poll, so a broken mutex
 * fails a test instead of hanging it.
 */
#include "platform/NamedMutex.h"

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using platform::NamedMutex;
using namespace std::chrono_literals;

namespace {

// Every wait in these tests is bounded by this, so a broken mutex fails a test instead of hanging it.
constexpr auto kWatchdog = 10s;
// How long a waiter is given to show that it stays blocked.
constexpr auto kStaysBlocked = 150ms;

// Runs fn on a detached thread; a waiter that never returns then leaves its thread behind instead of
// blocking the test in a join. Whatever fn uses must be owned by fn itself (shared pointers, copies).
template <class F> auto launch(F fn) -> std::future<decltype(fn())> {
    // The packaged_task passes fn's return value, or its exception, to the future; unlike a future
    // from std::async, this one does not block in its destructor, so an abandoned waiter never
    // stalls the test.
    std::packaged_task<decltype(fn())()> task(std::move(fn));
    auto result = task.get_future();
    std::thread(std::move(task)).detach();
    return result;
}

// True when a byte arrives on fd within the limit; the byte goes to *got.
bool readByteWithin(int fd, std::chrono::milliseconds limit, char* got) {
    pollfd p{fd, POLLIN, 0};
    int rc;
    do {
        // With a single descriptor, poll returns 1 when it is readable and 0 on timeout; after
        // EINTR the full limit starts again.
        rc = ::poll(&p, 1, static_cast<int>(limit.count()));
    } while (rc < 0 && errno == EINTR);
    // A pipe whose writer closed without writing is readable but read returns 0, so that case also
    // gives false.
    return rc == 1 && ::read(fd, got, 1) == 1;
}

// Waits for a child to end; kills it when it outlives the watchdog. The exit code, or -1.
int reap(pid_t child) {
    // waitpid with WNOHANG is polled every 5 ms until the deadline; only then is the child killed
    // and reaped.
    auto deadline = std::chrono::steady_clock::now() + kWatchdog;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(5ms);
    }
    // A child ended by a signal is not WIFEXITED, so it yields -1, the same value as a watchdog
    // kill.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Turns a wait result into one byte so a child process can send it through a pipe; '?' covers a
// value outside the enum.
char code(NamedMutex::Wait w) {
    switch (w) {
    case NamedMutex::Wait::Acquired:
        return 'A';
    case NamedMutex::Wait::Abandoned:
        return 'B';
    case NamedMutex::Wait::Failed:
        return 'F';
    }
    return '?';
}

// Each test gets its own runtime folder, so neither a running copy of the program nor a parallel test
// shares its mutexes, and the backing files go away with the folder.
class NamedMutexTest : public ::testing::Test {
protected:
    // SetUp runs before the test body, so every mutex a test constructs already sees the test's
    // own runtime folder. Members are destroyed in reverse order, env_ before runtime_.
    void SetUp() override { env_.set("XDG_RUNTIME_DIR", runtime_.path()); }

    // The pid keeps parallel test processes apart; tests in one process share the name but each
    // has its own runtime folder.
    std::string name() const { return "MURALTO_test_" + std::to_string(::getpid()); }

    testsupport::TempDir runtime_;
    testsupport::ScopedEnv env_;
};

// Whether the second party opens its own object of the same name or uses the first one's.
struct SharingCase {
    const char* label;
    // When false, the waiter uses the holder's own object instead of opening a second one.
    bool ownObject;
    friend void PrintTo(const SharingCase& c, std::ostream* os) { *os << c.label; }
};

class NamedMutexThreads : public NamedMutexTest, public ::testing::WithParamInterface<SharingCase> {};

// released is set before holder->release(), and the waiter reads it just after its wait returns,
// so true proves the waiter could not get past wait before the release.
TEST_P(NamedMutexThreads, OtherThreadWaitsUntilTheHolderReleases) {
    auto holder = std::make_shared<NamedMutex>(name());
    auto other = GetParam().ownObject ? std::make_shared<NamedMutex>(name()) : holder;
    ASSERT_TRUE(holder->valid());
    ASSERT_EQ(holder->wait(), NamedMutex::Wait::Acquired);

    auto released = std::make_shared<std::atomic<bool>>(false);
    auto waiter = launch([other, released] {
        NamedMutex::Wait got = other->wait();
        bool afterRelease = released->load();
        other->release();
        return std::make_pair(got, afterRelease);
    });
    // A timeout after kStaysBlocked shows the waiter is still blocked while the mutex is held.
    EXPECT_EQ(waiter.wait_for(kStaysBlocked), std::future_status::timeout);

    released->store(true);
    holder->release();
    ASSERT_EQ(waiter.wait_for(kWatchdog), std::future_status::ready);
    auto [got, afterRelease] = waiter.get();
    EXPECT_EQ(got, NamedMutex::Wait::Acquired);
    EXPECT_TRUE(afterRelease);
}

// The name generator uses the label, so the cases appear as SameObject and OwnObject.
INSTANTIATE_TEST_SUITE_P(Sharing, NamedMutexThreads,
                         ::testing::Values(SharingCase{"SameObject", false}, SharingCase{"OwnObject", true}),
                         [](const auto& info) { return std::string(info.param.label); });

// Each worker opens its own object of the same name; counter is a plain long, so only the mutex
// keeps increments from being lost, and inside flags any moment two workers are in the section at
// once. The expected total is 4 × 2000 = 8000.
TEST_F(NamedMutexTest, GuardedCounterLosesNoIncrements) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    struct Shared {
        std::atomic<int> ready{0};
        long counter = 0;
        std::atomic<int> overlaps{0};
        std::atomic<bool> inside{false};
    };
    auto shared = std::make_shared<Shared>();
    std::vector<std::future<void>> workers;
    for (int t = 0; t < kThreads; ++t) {
        auto mutex = std::make_shared<NamedMutex>(name());
        workers.push_back(launch([mutex, shared] {
            // Start together, so that the workers really compete.
            ++shared->ready;
            while (shared->ready.load() < kThreads) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kRounds; ++i) {
                NamedMutex::Wait w = mutex->wait();
                // A failed wait ends the worker early, which leaves the counter short and fails
                // the final check.
                if (w == NamedMutex::Wait::Failed) {
                    return;
                }
                // exchange returns the previous value, so true means another worker was already
                // inside.
                if (shared->inside.exchange(true)) {
                    ++shared->overlaps;
                }
                long seen = shared->counter;
                std::this_thread::yield(); // widens the window in which a second holder would show
                shared->counter = seen + 1;
                shared->inside.store(false);
                mutex->release();
            }
        }));
    }
    for (auto& w : workers) {
        ASSERT_EQ(w.wait_for(kWatchdog), std::future_status::ready);
    }
    EXPECT_EQ(shared->overlaps.load(), 0);
    EXPECT_EQ(shared->counter, long{kThreads} * kRounds);
}

// Two objects of one name waited on by the same thread count as one holder with two waits: after
// one release the mutex is still held and another thread stays blocked until the second release.
TEST_F(NamedMutexTest, HolderReentersAndNeedsOneReleasePerWait) {
    NamedMutex first(name());
    NamedMutex second(name());
    ASSERT_EQ(first.wait(), NamedMutex::Wait::Acquired);
    // Taken again through another object of the same name: one mutex, the same holder.
    ASSERT_EQ(second.wait(), NamedMutex::Wait::Acquired);
    first.release();

    auto other = std::make_shared<NamedMutex>(name());
    auto waiter = launch([other] {
        NamedMutex::Wait got = other->wait();
        other->release();
        return got;
    });
    EXPECT_EQ(waiter.wait_for(kStaysBlocked), std::future_status::timeout) << "free after one of two releases";

    second.release();
    ASSERT_EQ(waiter.wait_for(kWatchdog), std::future_status::ready);
    EXPECT_EQ(waiter.get(), NamedMutex::Wait::Acquired);
}

TEST_F(NamedMutexTest, ChildProcessWaitsForParentAndFreesItOnRelease) {
    NamedMutex mutex(name());
    ASSERT_EQ(mutex.wait(), NamedMutex::Wait::Acquired);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child sends its wait result through the pipe and leaves with _exit, which skips
    // destructors and atexit handlers.
    if (child == 0) {
        ::close(fds[0]);
        char c = code(mutex.wait());
        (void)!::write(fds[1], &c, 1);
        mutex.release();
        ::_exit(0);
    }
    ::close(fds[1]);
    char got = 0;
    EXPECT_FALSE(readByteWithin(fds[0], std::chrono::duration_cast<std::chrono::milliseconds>(kStaysBlocked), &got))
        << "the child took the mutex while the parent held it";
    mutex.release();
    EXPECT_TRUE(readByteWithin(fds[0], kWatchdog, &got));
    EXPECT_EQ(got, 'A');
    // 0 means the child got through its wait and release and reached _exit(0) before the watchdog.
    EXPECT_EQ(reap(child), 0);
    ::close(fds[0]);

    // The child released before it ended, so nothing was abandoned.
    auto again = std::make_shared<NamedMutex>(name());
    auto waiter = launch([again] {
        NamedMutex::Wait w = again->wait();
        again->release();
        return w;
    });
    ASSERT_EQ(waiter.wait_for(kWatchdog), std::future_status::ready);
    EXPECT_EQ(waiter.get(), NamedMutex::Wait::Acquired);
}

// How a holder ends without releasing.
enum class Vanish { ThreadEnds, ProcessKilled };

struct VanishCase {
    const char* label;
    Vanish how;
    friend void PrintTo(const VanishCase& c, std::ostream* os) { *os << c.label; }
};

class NamedMutexAbandoned : public NamedMutexTest, public ::testing::WithParamInterface<VanishCase> {};

// The first waiter after a holder vanishes gets Abandoned and owns the mutex; once it releases,
// the next wait gives Acquired again.
TEST_P(NamedMutexAbandoned, NextWaiterGetsItAndLaterWaitsAreNormal) {
    auto mutex = std::make_shared<NamedMutex>(name());
    ASSERT_TRUE(mutex->valid());
    auto waitOnce = [mutex] {
        NamedMutex::Wait w = mutex->wait();
        mutex->release();
        return w;
    };

    std::future<NamedMutex::Wait> waiter;
    if (GetParam().how == Vanish::ThreadEnds) {
        // The thread waits and ends still holding; join makes sure it has ended before the waiter
        // starts, so the waiter meets an abandoned mutex, not a live holder.
        std::thread([mutex] { mutex->wait(); }).join();
        waiter = launch(waitOnce);
    } else {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            char c = code(mutex->wait());
            (void)!::write(fds[1], &c, 1);
            ::sleep(60); // killed long before
            ::_exit(1);
        }
        ::close(fds[1]);
        char got = 0;
        ASSERT_TRUE(readByteWithin(fds[0], kWatchdog, &got));
        ::close(fds[0]);
        EXPECT_EQ(got, 'A');
        waiter = launch(waitOnce);
        // While the child lives and holds the mutex, the parent's waiter must stay blocked.
        EXPECT_EQ(waiter.wait_for(kStaysBlocked), std::future_status::timeout) << "the parent got past the child";
        ::kill(child, SIGKILL);
        // -1 because SIGKILL ended the child; it never reached _exit.
        EXPECT_EQ(reap(child), -1);
    }
    ASSERT_EQ(waiter.wait_for(kWatchdog), std::future_status::ready);
    EXPECT_EQ(waiter.get(), NamedMutex::Wait::Abandoned);

    auto next = launch(waitOnce);
    ASSERT_EQ(next.wait_for(kWatchdog), std::future_status::ready);
    EXPECT_EQ(next.get(), NamedMutex::Wait::Acquired);
}

INSTANTIATE_TEST_SUITE_P(Holders, NamedMutexAbandoned,
                         ::testing::Values(VanishCase{"ThreadEnds", Vanish::ThreadEnds},
                                           VanishCase{"ProcessKilled", Vanish::ProcessKilled}),
                         [](const auto& info) { return std::string(info.param.label); });

// Each case spoils the backing file in its own way; the mutex must then be invalid, answer wait
// with Failed, take release without effect and still report its name.
TEST_F(NamedMutexTest, UnusableBackingFileAnswersFailed) {
    struct Case {
        const char* label;
        void (*prepare)(const std::string& runtime, const std::string& backing, testsupport::ScopedEnv& env);
    };
    const Case cases[] = {
        {"runtime folder missing",
         [](const std::string& runtime, const std::string&, testsupport::ScopedEnv& env) {
             env.set("XDG_RUNTIME_DIR", runtime + "missing");
         }},
        {"a folder in its place", [](const std::string&, const std::string& backing,
                                     testsupport::ScopedEnv&) { ::mkdir(backing.c_str(), 0700); }},
        {"a symbolic link in its place",
         [](const std::string& runtime, const std::string& backing, testsupport::ScopedEnv&) {
             testsupport::writeFile(runtime + "victim", "");
             (void)!::symlink((runtime + "victim").c_str(), backing.c_str());
         }},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testsupport::ScopedEnv env;
        // A distinct name per case keeps a file or folder made for one case out of the next.
        std::string mutexName = name() + "_" + std::to_string(index++);
        // The backing path is computed before prepare, so in the missing-folder case it names a
        // file in the fixture's folder while the mutex then looks under the missing one.
        c.prepare(runtime_.path(), NamedMutex::backingFile(mutexName), env);

        NamedMutex mutex(mutexName);
        EXPECT_FALSE(mutex.valid());
        EXPECT_EQ(mutex.wait(), NamedMutex::Wait::Failed);
        mutex.release();
        EXPECT_EQ(mutex.name(), mutexName);
    }
    // The link was not followed: its target is still empty.
    EXPECT_EQ(testsupport::readFile(runtime_.file("victim")), "");
}

// A backing file of 4096 0xff bytes the mutex did not write must still give a valid mutex that a
// thread can acquire.
TEST_F(NamedMutexTest, ForeignContentInBackingFileIsSetUpAfresh) {
    testsupport::writeFile(NamedMutex::backingFile(name()), std::string(4096, '\xff'));
    auto mutex = std::make_shared<NamedMutex>(name());
    ASSERT_TRUE(mutex->valid());
    auto waiter = launch([mutex] {
        NamedMutex::Wait w = mutex->wait();
        mutex->release();
        return w;
    });
    ASSERT_EQ(waiter.wait_for(kWatchdog), std::future_status::ready);
    EXPECT_EQ(waiter.get(), NamedMutex::Wait::Acquired);
}

// The file is the runtime folder, a prefix with the effective uid, then the name with each byte
// other than letters, digits, '-' and '_' turned into '_'; a trailing slash on the folder is not
// doubled. Example: "../x y/z" gives "___x_y_z", and the two bytes above 0x7f in the last case
// give two underscores.
TEST(NamedMutexBackingFile, NameIsSanitisedAndPlacedInTheRuntimeFolder) {
    const std::string uid = std::to_string(::geteuid());
    struct Case {
        std::optional<std::string> runtime;
        std::string name;
        std::string expected;
    };
    const Case cases[] = {
        {"/run/user/7", "MURALTO_DBMutex", "/run/user/7/muralto-mutex-" + uid + "-MURALTO_DBMutex"},
        {"/run/user/7/", "a-b_c9", "/run/user/7/muralto-mutex-" + uid + "-a-b_c9"},
        {"/run/user/7", "../x y/z", "/run/user/7/muralto-mutex-" + uid + "-___x_y_z"},
        {"/r", "Caf\xc3\xa9", "/r/muralto-mutex-" + uid + "-Caf__"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScopedEnv env;
        env.put("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(NamedMutex::backingFile(c.name), c.expected);
    }
}

} // namespace
