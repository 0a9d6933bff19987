// The runtime folder every copy of the user finds, and the lock and place of a data folder's owner.
#include "platform/FolderOwner.h"
#include "platform/RuntimeFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::OwnerLock;
using testsupport::TempDir;

// lstat reports the path itself, so a link shows as a link, not as its target; a missing path
// gives 0, which fails any mode check.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Each case gives runtimeFolderFrom an XDG value, a run folder and a tmp folder inside a fresh
// TempDir; the result is a folder path with a trailing slash, or an empty string when every place
// is refused.
TEST(RuntimeFolder, EveryCopyOfTheUserFindsTheSameFolder) {
    const std::string uid = std::to_string(::geteuid());
    struct Case {
        const char* label;
        std::string xdg;
        std::function<void(const TempDir&)> prepare;
        std::function<std::string(const TempDir&)> expected;
    };
    // The cases show the order of preference: the variable as given, then run/<uid> only when
    // others cannot enter it, then a private folder in tmp, which is made if missing and refused
    // when others may enter it or when a link stands in its place.
    const Case cases[] = {
        {"the session's variable", "/run/user/7", [](const TempDir&) {},
         [](const TempDir&) { return std::string("/run/user/7/"); }},
        {"the login manager's folder of the user", "",
         [&](const TempDir& d) { ::mkdir((d.file("run/") + uid).c_str(), 0700); },
         [&](const TempDir& d) { return d.file("run/") + uid + "/"; }},
        {"no login manager's folder: a private one is made", "", [](const TempDir&) {},
         [&](const TempDir& d) { return d.file("tmp/muralto-") + uid + "/"; }},
        {"a login manager's folder others may enter is not taken", "",
         [&](const TempDir& d) { ::mkdir((d.file("run/") + uid).c_str(), 0755); },
         [&](const TempDir& d) { return d.file("tmp/muralto-") + uid + "/"; }},
        {"a private folder others may enter is refused", "",
         [&](const TempDir& d) { ::mkdir((d.file("tmp/muralto-") + uid).c_str(), 0777); },
         [](const TempDir&) { return std::string(); }},
        {"a link in the private folder's place is refused", "",
         [&](const TempDir& d) {
             ::mkdir(d.file("elsewhere").c_str(), 0700);
             (void)!::symlink(d.file("elsewhere").c_str(), (d.file("tmp/muralto-") + uid).c_str());
         },
         [](const TempDir&) { return std::string(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        ::mkdir(dir.file("run").c_str(), 0755);
        ::mkdir(dir.file("tmp").c_str(), 01777);
        ::chmod(dir.file("tmp").c_str(), 01777);
        c.prepare(dir);
        const std::string folder = platform::runtimeFolderFrom(c.xdg, dir.file("run"), dir.file("tmp"));
        EXPECT_EQ(folder, c.expected(dir));
        // Only folders the function found or made are checked for 0700; the variable's folder is
        // used as given and need not exist.
        if (!folder.empty() && c.xdg.empty()) {
            EXPECT_EQ(modeOf(folder) & 0777, 0700u);
        }
    }
}

// A data folder reached through a link or spelt with doubled slashes must give the same lock file
// and server name, a different folder a different lock file, and the lock file must lie under the
// runtime folder.
TEST(OwnerPlace, OneFolderHasOnePlaceHoweverItIsSpelt) {
    TempDir dir;
    ::mkdir(dir.file("data").c_str(), 0700);
    ::mkdir(dir.file("other").c_str(), 0700);
    (void)!::symlink(dir.file("data").c_str(), dir.file("link").c_str());
    const platform::OwnerPlace place = platform::ownerPlaceFor(dir.file("data/"));
    ASSERT_FALSE(place.lockFile.empty());
    EXPECT_NE(place.lockFile, place.serverName);
    EXPECT_EQ(platform::ownerPlaceFor(dir.file("link/")).lockFile, place.lockFile);
    EXPECT_EQ(platform::ownerPlaceFor(dir.path() + "/data//").serverName, place.serverName);
    EXPECT_NE(platform::ownerPlaceFor(dir.file("other/")).lockFile, place.lockFile);
    // rfind starting at position 0 can only match at the start, so this checks a prefix.
    EXPECT_EQ(place.lockFile.rfind(platform::runtimeFolder(), 0), 0u) << place.lockFile;
}

// Runs a child that takes the lock and then does what it is told; returns its pid once it holds the lock.
pid_t childHolding(const std::string& file, const std::function<void()>& thenDo) {
    // The pipe makes the parent block until the child has tried the lock, so the caller never
    // races a child that does not hold it yet.
    int ready[2];
    if (::pipe(ready) != 0) {
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        // The lock lives in the child until _exit, which skips destructors, so it stays held while
        // thenDo runs and until the process ends.
        OwnerLock lock(file);
        const char state = lock.tryTake() == OwnerLock::Try::Taken ? 'T' : 'F';
        (void)!::write(ready[1], &state, 1);
        thenDo();
        ::_exit(0);
    }
    ::close(ready[1]);
    char state = 0;
    (void)!::read(ready[0], &state, 1);
    ::close(ready[0]);
    // The child sends 'T' only when it took the lock; a failed read leaves 0 and this check fails.
    EXPECT_EQ(state, 'T');
    return pid;
}

TEST(OwnerLock, OneHolderAtATimeUntilItLetsGoOrEnds) {
    TempDir dir;
    const std::string file = dir.file("owner");
    {
        SCOPED_TRACE("in one process");
        OwnerLock first(file);
        OwnerLock second(file);
        EXPECT_EQ(first.tryTake(), OwnerLock::Try::Taken);
        // Busy with both objects in one process shows the lock excludes another object, not only
        // another process.
        EXPECT_EQ(second.tryTake(), OwnerLock::Try::Busy);
        EXPECT_FALSE(second.held());
        first.release();
        EXPECT_EQ(second.tryTake(), OwnerLock::Try::Taken);
    }
    {
        SCOPED_TRACE("a holder killed");
        const pid_t pid = childHolding(file, [] { ::pause(); });
        OwnerLock lock(file);
        // The killed child never released, so taking the lock afterwards shows the lock ends with
        // its holder's process.
        EXPECT_EQ(lock.tryTake(), OwnerLock::Try::Busy);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        EXPECT_EQ(lock.tryTake(), OwnerLock::Try::Taken);
    }
    {
        SCOPED_TRACE("a program the holder started keeps running after the holder ended");
        // The holder starts a long-running program (as a desktop tool may be) and ends.
        const pid_t pid = childHolding(file, [] {
            // The holder waits until the program runs: the end of the pipe closes when the program starts.
            int started[2];
            // With O_CLOEXEC the child's write end closes on exec, so the read returns once execl
            // succeeds, or when the child exits after a failed exec.
            if (::pipe2(started, O_CLOEXEC) != 0) {
                return;
            }
            if (::fork() == 0) {
                ::close(started[0]);
                ::execl("/bin/sleep", "sleep", "3", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            ::close(started[1]);
            // The holder closed its own write end, so only the child's copy keeps the read
            // blocked.
            char c;
            (void)!::read(started[0], &c, 1);
        });
        ::waitpid(pid, nullptr, 0);
        OwnerLock lock(file);
        // The sleep may still be running here, so taking the lock shows the started program does
        // not keep it held.
        EXPECT_EQ(lock.tryTake(), OwnerLock::Try::Taken);
    }
}

// A folder and a link to an existing file in the lock file's place must both fail, with the
// problem text naming the path; an empty path fails as well.
TEST(OwnerLock, ALockFileThatIsNotOursFails) {
    TempDir dir;
    const std::string cases[] = {"folder", "link"};
    ::mkdir(dir.file("folder").c_str(), 0700);
    testsupport::writeFile(dir.file("victim"), "");
    (void)!::symlink(dir.file("victim").c_str(), dir.file("link").c_str());
    for (const std::string& name : cases) {
        SCOPED_TRACE(name);
        OwnerLock lock(dir.file(name));
        EXPECT_EQ(lock.tryTake(), OwnerLock::Try::Failed);
        EXPECT_NE(lock.problem().find(dir.file(name)), std::string::npos) << lock.problem();
    }
    OwnerLock nowhere("");
    EXPECT_EQ(nowhere.tryTake(), OwnerLock::Try::Failed);
}

// The two ends of a socketpair belong to this process, so the peer is our own user; the invalid
// descriptor -1 gives false.
TEST(PeerIsSameUser, AConnectedPeerOfOursIsRecognised) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(platform::peerIsSameUser(pair[0]));
    ::close(pair[0]);
    ::close(pair[1]);
    EXPECT_FALSE(platform::peerIsSameUser(-1));
}

} // namespace
