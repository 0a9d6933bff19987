// Photo ids from the service that are no plain file names ("../../escaped", "sub/dir", "with space",
// "with\"quote") must never become part of a path: the import refuses them one by one and goes on, and no
// file outside the data folder is made, not even for a moment under a temporary name.
#include "FaultCore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using faulttest::FaultCore;
using Lines = std::vector<std::string>;

const std::vector<std::string> kHostile = {"../../escaped", "sub/dir", "with space", "with\"quote"};

// Watches the folder that holds "TEMP" while the import runs, so that a file made and removed again
// is seen as well; the watcher thread stops with the object.
class Witness {
public:
    explicit Witness(std::string root) : root_(std::move(root)), thread_([this] { watch(); }) {}
    ~Witness() {
        stop_ = true;
        thread_.join();
    }
    std::set<std::string> seen() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

private:
    void watch() {
        while (!stop_) {
            std::error_code ec;
            for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
                 !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
                // Files come and go while we look: every call here takes an error code rather than throw.
                std::error_code relativeError;
                const auto name = std::filesystem::relative(it->path(), root_, relativeError);
                if (!relativeError) {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    seen_.insert(name.string());
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::string root_;
    std::mutex mutex_;
    std::set<std::string> seen_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(HostileIds, TheImportRefusesEachAndTouchesNothingOutsideTheDataFolder) {
    FaultCore f({{"--hostile-ids", "--photos", "2", "--original-size", "1600x1200"}});
    f.start(library::WallpaperDataSet());
    const std::string dataFolder = (std::filesystem::relative(f.folder(), f.root()) / "").string();
    const std::set<std::string> before = f.everything();
    {
        Witness witness(f.root());
        f.core().SaveInteresting();
        for (const std::string& name : witness.seen()) {
            EXPECT_TRUE(before.count(name) != 0 || name.rfind(dataFolder, 0) == 0) << name;
        }
    }
    Lines expected = {"Downloading to " + f.folder()};
    for (const std::string& id : kHostile) {
        expected.push_back("Error: the service sent a photo id that cannot be a file name: " + id);
    }
    expected.insert(expected.end(),
                    {"52000000001_o.jpg", "OK.", "52000000002_o.jpg", "OK.", "------------------------------"});
    EXPECT_EQ(f.takeLog(), expected);
    EXPECT_EQ(f.table().rowCount(), 2u);
    for (const std::string& id : kHostile) {
        EXPECT_FALSE(f.table().findById(id)) << id;
        // Where the id would have led, had it been joined with the data folder.
        EXPECT_FALSE(std::filesystem::exists(f.folder() + id + "_o.jpg")) << id;
    }

    // The listing shows them as text only, and the next wallpaper comes from the ordinary photos.
    f.core().GetInteresting("");
    const Lines list = f.takeLog();
    ASSERT_EQ(list.size(), 5u + 2 * (kHostile.size() + 2) + 1);
    EXPECT_EQ(list[5].rfind("../../escaped   - ", 0), 0u) << list[5];
    f.core().NextWallpaper();
    EXPECT_TRUE(f.takeLog().empty());
    EXPECT_EQ(f.desktop().paths, Lines{f.folder() + "52000000001_o.jpg.bmp"});
}

} // namespace
