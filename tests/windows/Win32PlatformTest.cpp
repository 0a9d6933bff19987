// The Win32 implementations of the platform layer against the real system calls (under wine in CI).
#include "Helper.h"

#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"
#include "platform/DefaultBrowser.h"
#include "platform/Files.h"
#include "platform/FolderOwner.h"
#include "platform/NamedMutex.h"
#include "platform/ProcessLauncher.h"
#include "platform/Settings.h"
#include "platform/SystemWallpaper_win32.h"
#include "platform/Utf16_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using platform::NamedMutex;
using platform::win32::narrow;
using platform::win32::widen;

// The what part and the tick count keep the names of one run apart, and the process id keeps runs
// apart, so kernel objects from another test or run cannot interfere.
std::string uniqueName(const std::string& what) {
    return "MURALTO_Test" + what + std::to_string(::GetCurrentProcessId()) + "_" + std::to_string(::GetTickCount64());
}

// True when another thread can take the mutex of that name at once (it runs on a thread of its own,
// because the calling thread may hold the mutex itself, and a Windows mutex is re-entrant for its owner).
bool freeForOthers(const std::string& name) {
    bool free = false;
    // free is captured by reference; join() finishes the thread before the value is read.
    std::thread([&] {
        // With FALSE, CreateMutexW opens the existing mutex of that name, so the probe reaches the
        // same object; the zero time-out never blocks, and WAIT_ABANDONED also grants ownership,
        // which is why it counts as free and is released too.
        HANDLE h = ::CreateMutexW(nullptr, FALSE, widen(name).c_str());
        const DWORD got = ::WaitForSingleObject(h, 0);
        free = got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
        if (free) {
            ::ReleaseMutex(h);
        }
        ::CloseHandle(h);
    }).join();
    return free;
}

// A helper process that holds the named mutex once it has signalled.
struct Holder {
    // Members initialize in declaration order, so the event exists before the helper starts and
    // opens it by name; placing process before ready would let the helper look for an event that
    // is not there yet.
    explicit Holder(const std::string& name)
        : readyName(widen(uniqueName("Ready"))), ready(::CreateEventW(nullptr, TRUE, FALSE, readyName.c_str())),
          process(L"--hold-mutex " + widen(name) + L" " + readyName) {}
    ~Holder() { ::CloseHandle(ready); }
    // The event is manual-reset, so once signalled it stays signalled and holds() can be asked
    // again; the wait gives the helper up to 60 seconds.
    bool holds() { return process.started() && ::WaitForSingleObject(ready, 60000) == WAIT_OBJECT_0; }
    std::wstring readyName;
    HANDLE ready;
    wintest::HelperProcess process;
};

TEST(Win32NamedMutex, ExcludesOtherThreadsAndIsReentrantForItsOwner) {
    const std::string name = uniqueName("Reentrant");
    NamedMutex mutex(name);
    ASSERT_TRUE(mutex.valid());
    // A second wait by the owning thread returns at once; each grant needs its own release, so two
    // waits need two releases before others can take it.
    EXPECT_EQ(mutex.wait(), NamedMutex::Wait::Acquired);
    EXPECT_EQ(mutex.wait(), NamedMutex::Wait::Acquired);
    EXPECT_FALSE(freeForOthers(name));
    mutex.release();
    EXPECT_FALSE(freeForOthers(name)) << "one hold is still given";
    mutex.release();
    EXPECT_TRUE(freeForOthers(name));
}

TEST(Win32NamedMutex, ReleaseByAThreadThatDoesNotHoldItChangesNothing) {
    const std::string name = uniqueName("Foreign");
    NamedMutex mutex(name);
    ASSERT_EQ(mutex.wait(), NamedMutex::Wait::Acquired);
    // A release from a thread that does not own it leaves this thread's hold in place.
    std::thread([&] { mutex.release(); }).join();
    EXPECT_FALSE(freeForOthers(name));
    mutex.release();
}

TEST(Win32NamedMutex, AnotherProcessHoldingItKeepsItFromUsUntilItIsKilledThenTheWaitFindsItAbandoned) {
    const std::string name = uniqueName("Killed");
    Holder holder(name);
    ASSERT_TRUE(holder.holds());
    // Opened before the holder ends: a kernel mutex lives only while some handle names it.
    NamedMutex mutex(name);
    EXPECT_FALSE(freeForOthers(name));
    holder.process.kill();
    // Killing the owning process turns the held mutex into an abandoned one, so this wait returns
    // Abandoned instead of blocking.
    EXPECT_EQ(mutex.wait(), NamedMutex::Wait::Abandoned);
    // Abandoned counts as granted: this thread now holds it, and a second wait is an ordinary one.
    EXPECT_FALSE(freeForOthers(name));
    EXPECT_EQ(mutex.wait(), NamedMutex::Wait::Acquired);
    mutex.release();
    // Two releases match the two grants, the abandoned one and the ordinary one.
    mutex.release();
    EXPECT_TRUE(freeForOthers(name));
}

TEST(Win32NamedMutex, TheProgramsMutexNamesAreKernelObjectsOfThatName) {
    // OpenMutexW finds the mutex under the exact name passed, so NamedMutex adds no prefix or
    // namespace to it.
    NamedMutex db("MURALTO_DBMutex");
    ASSERT_TRUE(db.valid());
    HANDLE h = ::OpenMutexW(SYNCHRONIZE, FALSE, L"MURALTO_DBMutex");
    EXPECT_NE(h, nullptr);
    ::CloseHandle(h);
}

// A TEMP value and the data folder expected from it.
struct TempCase {
    const char* temp;
    const char* folder;
};

TEST(Win32OwnerLock, OneHolderAtATimeAndOnePlacePerFolder) {
    wintest::TempFolder dir;
    const std::string data = dir.path() + "Muralto\\";
    const platform::OwnerPlace place = platform::ownerPlaceFor(data);
    ASSERT_FALSE(place.lockFile.empty());
    // Another spelling of the same folder meets the same owner; another folder does not.
    EXPECT_EQ(platform::ownerPlaceFor(dir.path() + "muralto").serverName, place.serverName);
    EXPECT_NE(platform::ownerPlaceFor(dir.path() + "Other\\").serverName, place.serverName);

    platform::OwnerLock first(place.lockFile);
    // Two OwnerLock objects on one file in one process: the second gets Busy, so the lock is held
    // per object, and release lets the other take it.
    platform::OwnerLock second(place.lockFile);
    EXPECT_EQ(first.tryTake(), platform::OwnerLock::Try::Taken);
    EXPECT_EQ(second.tryTake(), platform::OwnerLock::Try::Busy);
    first.release();
    EXPECT_EQ(second.tryTake(), platform::OwnerLock::Try::Taken);
}

TEST(Win32DataFolder, TempWithOrWithoutItsBackslashGivesOneBeforeMuralto) {
    // The expected folders show that a backslash is added after TEMP only when the value does not
    // already end with one: "C:\\Temp\\" gives "C:\\Temp\\Muralto\\", and an empty value gives the
    // same result as an unset one.
    const TempCase cases[] = {
        {"C:\\Users\\Ann\\AppData\\Local\\Temp", "C:\\Users\\Ann\\AppData\\Local\\Temp\\Muralto\\"},
        {"C:\\Temp\\", "C:\\Temp\\Muralto\\"},
        {"D:\\", "D:\\Muralto\\"},
        {"", "\\Muralto\\"},
    };
    // The environment variable is changed for the whole process, so its value is saved and written
    // back at the end.
    const std::string saved = platform::win32::environment(L"TEMP");
    for (const TempCase& c : cases) {
        ::SetEnvironmentVariableW(L"TEMP", widen(c.temp).c_str());
        EXPECT_EQ(platform::dataFolderFromEnvironment(), c.folder) << "TEMP=" << c.temp;
    }
    ::SetEnvironmentVariableW(L"TEMP", nullptr);
    // Passing nullptr above removes TEMP, which gives a data folder with no drive or directory
    // before it.
    EXPECT_EQ(platform::dataFolderFromEnvironment(), "\\Muralto\\") << "TEMP unset";
    ::SetEnvironmentVariableW(L"TEMP", widen(saved).c_str());
}

TEST(Win32Settings, TheIniFileIsInTheUsersApplicationData) {
    const std::string saved = platform::win32::environment(L"APPDATA");
    ::SetEnvironmentVariableW(L"APPDATA", L"C:\\Users\\Ann\\AppData\\Roaming");
    // The path joins APPDATA, a "muralto" folder and "muralto.ini".
    EXPECT_EQ(platform::Settings::configFilePath(), "C:\\Users\\Ann\\AppData\\Roaming\\muralto\\muralto.ini");
    ::SetEnvironmentVariableW(L"APPDATA", widen(saved).c_str());
}

// The http open command as HKEY_CLASSES_ROOT shows it, changed for the test and put back afterwards.
class Win32DefaultBrowser : public ::testing::Test {
protected:
    // A key relative to HKEY_CLASSES_ROOT; the value read and written is its default value (name
    // nullptr).
    static constexpr const wchar_t* kKey = L"http\\shell\\open\\command";
    void SetUp() override {
        wchar_t value[4096];
        DWORD bytes = sizeof value;
        DWORD type = 0;
        // RRF_RT_ANY accepts any type and RRF_NOEXPAND keeps REG_EXPAND_SZ text unexpanded; the
        // size comes back in bytes, and the trailing zeros are dropped because store writes a
        // terminator again.
        if (::RegGetValueW(HKEY_CLASSES_ROOT, kKey, nullptr, RRF_RT_ANY | RRF_NOEXPAND, &type, value, &bytes) ==
            ERROR_SUCCESS) {
            saved_ = std::wstring(value, bytes / sizeof(wchar_t));
            while (!saved_->empty() && saved_->back() == L'\0') {
                saved_->pop_back();
            }
            // The type is saved so that TearDown writes the value back with the type it had.
            savedType_ = type;
        }
    }
    void TearDown() override {
        // When nothing could be read in SetUp, TearDown deletes the key instead of leaving the
        // test's value behind.
        if (saved_) {
            store(savedType_, *saved_);
        } else {
            ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L"http\\shell\\open\\command");
        }
    }
    void store(DWORD type, const std::wstring& value) {
        HKEY key = nullptr;
        // Inside this void helper a failing ASSERT returns from store only, not from the test.
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CLASSES_ROOT, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // Stored with its terminating zero, as programs store text.
        ::RegSetValueExW(key, nullptr, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(key);
    }

private:
    std::optional<std::wstring> saved_;
    DWORD savedType_ = REG_SZ;
};

TEST_F(Win32DefaultBrowser, TheRegisteredCommandComesBackAsStored) {
    const std::wstring commands[] = {
        L"\"C:\\Program Files\\Mozilla Firefox\\firefox.exe\" -osint -url \"%1\"",
        L"C:\\Browsers\\Web Browser\\browser.exe %1",
        L"\"C:\\Program Files\\Br\u00f6wser\\br\u00f6wser.exe\" \"%1\"",
    };
    for (const std::wstring& command : commands) {
        store(REG_SZ, command);
        // The non-ASCII path checks that the command comes back as the same text after the UTF-16
        // conversion.
        EXPECT_EQ(platform::RegistryDefaultBrowser().command(), narrow(command));
    }
    store(REG_EXPAND_SZ, L"%ProgramFiles%\\Browser\\browser.exe");
    EXPECT_EQ(platform::RegistryDefaultBrowser().command(), "%ProgramFiles%\\Browser\\browser.exe")
        << "handed on unexpanded";
}

TEST_F(Win32DefaultBrowser, AnEmptyOrMissingOrNonTextCommandIsNone) {
    // An empty string counts as no command at all.
    store(REG_SZ, L"");
    EXPECT_EQ(platform::RegistryDefaultBrowser().command(), std::nullopt) << "empty";
    HKEY key = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CLASSES_ROOT, kKey, 0, KEY_WRITE, &key), ERROR_SUCCESS);
    // A REG_DWORD value in place of text must also give no command.
    const DWORD number = 1;
    ::RegSetValueExW(key, nullptr, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    ::RegCloseKey(key);
    EXPECT_EQ(platform::RegistryDefaultBrowser().command(), std::nullopt) << "a number";
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, kKey);
    ::RegDeleteKeyW(HKEY_CLASSES_ROOT, kKey);
    EXPECT_EQ(platform::RegistryDefaultBrowser().command(), std::nullopt) << "no key";
}

TEST(Win32Wallpaper, TheBitmapBecomesTheWallpaperAsTheSystemReportsIt) {
    wintest::TempFolder folder;
    // A 2x2 24-bit bitmap.
    std::string bmp = "BM";
    // Both helpers append little-endian bytes, the order a BMP file stores its numbers in.
    const auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bmp += static_cast<char>((v >> (8 * i)) & 0xff);
        }
    };
    const auto put16 = [&](std::uint16_t v) {
        bmp += static_cast<char>(v & 0xff);
        bmp += static_cast<char>(v >> 8);
    };
    // The 14-byte file header: total size 70 (14 + 40 header bytes, then 16 pixel bytes), two
    // reserved zero words, and pixel data at offset 54.
    put32(54 + 16);
    put32(0);
    put32(54);
    // The 40-byte info header: width 2, height 2, one plane, 24 bits per pixel, no compression, 16
    // bytes of pixels, 2835 pixels per metre on each axis, and no palette.
    put32(40);
    put32(2);
    put32(2);
    put16(1);
    put16(24);
    put32(0);
    put32(16);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    // Each row is 2 pixels of 3 bytes, 6 bytes padded to 8, so two rows take 16 bytes.
    bmp += std::string(16, '\x40');
    // The space and the UTF-8 é in the name check that the path survives the wide conversion and
    // that current() reports the same bytes.
    const std::string path = folder.path() + "Wall paper \xc3\xa9.bmp";
    ASSERT_TRUE(wintest::writeFile(path, bmp));
    platform::SystemParametersWallpaper().set(path);
    EXPECT_EQ(platform::SystemParametersWallpaper::current(), path);
}

std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(widen(path).c_str());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Starts the helper through the launcher with the arguments after FILE written as they are, and returns
// what the helper read: the C runtime's arguments, "--", CommandLineToArgvW's.
std::vector<std::string> launchAndRead(const std::string& arguments, const std::string& folder) {
    const std::string file = folder + "args.txt";
    // FILE is quoted so that a folder with spaces stays one argument; the arguments are appended
    // as given, so each test controls the exact command-line text.
    const std::string line = "\"" + narrow(wintest::selfPath()) + "\" --write-args \"" + file + "\" " + arguments;
    if (!platform::CreateProcessLauncher().start(line, folder)) {
        return {"not started"};
    }
    // Polls for up to 600 times 100 ms, 60 seconds; the helper's move makes the file appear only
    // when it is complete.
    for (int i = 0; i < 600 && !platform::files::isFile(file); ++i) {
        ::Sleep(100);
    }
    std::vector<std::string> lines = readLines(file);
    // The file is removed so that the next launch into the same folder does not find the old one.
    platform::files::remove(file);
    return lines;
}

TEST(Win32ProcessLauncher, TheProgramGetsTheArgumentsThatSplitCommandLineReads) {
    wintest::TempFolder folder;
    const std::string lines[] = {
        R"(plain "with space" "say \"hi\"" tail\\ "back\\" a\\\"b)",
        R"(C:\Program\ Files "C:\dir\\" "a""b" "")",
    };
    for (const std::string& arguments : lines) {
        // A program name is put first for splitCommandLine and then dropped; only the C runtime's
        // reading, the part before "--", is compared with it.
        std::vector<std::string> expected = platform::splitCommandLine("program " + arguments);
        expected.erase(expected.begin());
        std::vector<std::string> got = launchAndRead(arguments, folder.path());
        const auto separator = std::find(got.begin(), got.end(), "--");
        ASSERT_NE(separator, got.end()) << arguments;
        EXPECT_EQ(std::vector<std::string>(got.begin(), separator), expected) << arguments;
    }
}

TEST(Win32ProcessLauncher, QuotedArgumentsArriveUnchangedUnderBothReadings) {
    wintest::TempFolder folder;
    const std::vector<std::string> arguments = {
        "plain",    "with space", "say \"hi\"", "C:\\dir\\",         "C:\\dir with space\\",
        "a\\\\\"b", "",           "\t",         "http://x/?a=1&b=2",
    };
    std::string line;
    for (const std::string& a : arguments) {
        line += platform::quoteArgument(a) + " ";
    }
    std::vector<std::string> expected = arguments;
    expected.push_back("--");
    // With quoteArgument, both readings must give back the list unchanged: the arguments, "--",
    // then the same arguments again.
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(launchAndRead(line, folder.path()), expected);
}

TEST(Win32ProcessLauncher, AProgramThatDoesNotExistIsNotStarted) {
    EXPECT_FALSE(platform::CreateProcessLauncher().start("\"C:\\no such folder\\none.exe\" \"http://x/\"", ""));
    // An empty command line does not start anything either.
    EXPECT_FALSE(platform::CreateProcessLauncher().start("", ""));
}

TEST(Win32Files, FoldersListingAndMovesFollowTheirRules) {
    wintest::TempFolder folder;
    const std::string deep = folder.path() + "a\\b c\\d\\";
    ASSERT_TRUE(platform::files::createFolderWithParents(deep));
    for (const char* name : {"b.jpg", "A.jpg", "c.txt", "a.JPG"}) {
        ASSERT_TRUE(wintest::writeFile(deep + name, name));
    }
    // The expectation shows the pattern is matched with case, leaving out a.JPG, and that the
    // names come in byte order, A.jpg before b.jpg.
    EXPECT_EQ(platform::files::list(deep, "*.jpg"), (std::vector<std::string>{"A.jpg", "b.jpg"}));
    EXPECT_EQ(platform::files::folderOf(deep + "b.jpg"), deep);
    // renameNoReplace refuses an existing target, while rename replaces it, so A.jpg then holds
    // b.jpg's bytes.
    EXPECT_FALSE(platform::files::renameNoReplace(deep + "b.jpg", deep + "A.jpg"));
    EXPECT_TRUE(platform::files::rename(deep + "b.jpg", deep + "A.jpg"));
    std::string bytes, reason;
    ASSERT_TRUE(platform::files::readWhole(deep + "A.jpg", bytes, reason)) << reason;
    EXPECT_EQ(bytes, "b.jpg");
    EXPECT_FALSE(platform::files::copyNoOverwrite(deep + "c.txt", deep + "A.jpg"));
    EXPECT_TRUE(platform::files::copyNoOverwrite(deep + "c.txt", deep + "copy.txt"));
    EXPECT_TRUE(platform::files::isFile(deep + "copy.txt"));
    // isFile is false for a folder.
    EXPECT_FALSE(platform::files::isFile(deep));
}

TEST(Win32AtomicFile, CommitReplacesOrKeepsAndLeavesNoTemporaryBehind) {
    wintest::TempFolder folder;
    const std::string target = folder.path() + "table.wdb";
    std::string reason;
    ASSERT_TRUE(platform::writeFileAtomically(target, "one", reason)) << reason;
    ASSERT_TRUE(platform::writeFileAtomically(target, "two", reason)) << reason;
    platform::AtomicFile keep(target);
    ASSERT_TRUE(keep.open(reason)) << reason;
    std::fputs("three", keep.stream());
    // With Existing::Keep, commit refuses because the target already exists; the file keeps "two"
    // and the temporary is gone from the folder.
    EXPECT_FALSE(keep.commit(reason, platform::AtomicFile::Existing::Keep));
    std::string bytes;
    ASSERT_TRUE(platform::files::readWhole(target, bytes, reason));
    EXPECT_EQ(bytes, "two");
    EXPECT_EQ(platform::files::list(folder.path(), "*"), std::vector<std::string>{"table.wdb"});
}

TEST(Win32AtomicFile, TheCleanUpRemovesTemporariesOfEndedProcessesOnly) {
    wintest::TempFolder folder;
    const std::string ours = ".a.jpg.part-" + std::to_string(::GetCurrentProcessId()) + "-abcdef";
    // No process has this id (ids are multiples of 4 and far smaller).
    const std::string theirs = ".b.jpg.part-999999998-abcdef";
    ASSERT_TRUE(wintest::writeFile(folder.path() + ours, "x"));
    ASSERT_TRUE(wintest::writeFile(folder.path() + theirs, "x"));
    // Temporary names carry the writer's process id: only the one whose id names no running
    // process is removed and reported, and this process's own stays.
    EXPECT_EQ(platform::removeAbandonedTemporaries(folder.path()), std::vector<std::string>{theirs});
    EXPECT_TRUE(platform::files::isFile(folder.path() + ours));
}

} // namespace
