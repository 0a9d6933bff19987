// The preview window of the real program on a private X server, driven with synthetic pointer input as a
// person would use it, and a second copy started on the same data folder.
#include "Desktop.h"
#include "library/TableFile.h"
#include "platform/Files.h"
#include "support/PhotoService.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

const QRgb kSilver = qRgb(0xC0, 0xC0, 0xC0);
const QRgb kWhite = qRgb(0xFF, 0xFF, 0xFF);
const QRgb kUnavailable = qRgb(0xE8, 0xE8, 0xE8);
const QPoint kFirstSlotCentre(12 + 50, 29 + 40);
const QRect kLargeImagePanel(369, 29, 297, 212);
const QPoint kCloseLabel(675 + 4, 1 + 9);
const QPoint kBareBackground(300, 490);
const std::string kFirstPhoto = testsupport::photoIdAt(0);

// A point just inside the top left corner of one of the slots 1 to 15, which stand in five rows of three.
QPoint slotCorner(int slot) {
    static const int kRowTops[] = {29, 125, 221, 317, 415};
    return {12 + 112 * ((slot - 1) % 3) + 3, kRowTops[(slot - 1) / 3] + 3};
}

// The program's visible top-level windows (the preview window; the main window stays hidden).
QStringList visibleWindows(const QProcessEnvironment& env) {
    QByteArray out;
    if (e2e::tryTool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Muralto$"}, env, &out) != 0) {
        return {};
    }
    return QString::fromLatin1(out).split('\n', Qt::SkipEmptyParts);
}

// Gives the window the input focus unless it has it, as a window manager does with a window it maps: the
// window's activation loads its page. A bare X server hands the focus only to a window that asks while it is
// already mapped, so a window shown at once may miss it.
void focus(const QProcessEnvironment& env, const QString& window) {
    QByteArray focused;
    e2e::tryTool(QStringLiteral("xdotool"), {"getwindowfocus"}, env, &focused);
    if (focused.trimmed() != window.toLatin1()) {
        e2e::runTool(QStringLiteral("xdotool"), {"windowfocus", "--sync", window}, env);
    }
}

// Moves the pointer to a point of the window, and clicks the left button there.
void pointAt(const QProcessEnvironment& env, const QString& window, QPoint at) {
    e2e::runTool(QStringLiteral("xdotool"),
                 {"mousemove", "--sync", "--window", window, QString::number(at.x()), QString::number(at.y())}, env);
}
void clickAt(const QProcessEnvironment& env, const QString& window, QPoint at) {
    pointAt(env, window, at);
    e2e::runTool(QStringLiteral("xdotool"), {"click", "1"}, env);
}

// The share of the points of a picture that the window shows at its own size with its top left at origin,
// counting only the part that falls inside the frame.
double shareShowing(const QImage& window, const QImage& picture, QPoint origin, const QRect& frame) {
    int same = 0, all = 0;
    for (int y = 2; y < picture.height() - 2; y += 6) {
        for (int x = 2; x < picture.width() - 2; x += 6) {
            if (!frame.contains(origin + QPoint(x, y))) {
                continue;
            }
            ++all;
            same += e2e::closeColours(window.pixel(origin + QPoint(x, y)), picture.pixel(x, y), 24) ? 1 : 0;
        }
    }
    return all == 0 ? 0 : double(same) / all;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        v.push_back(l);
    }
    return v;
}

// The program under a private X server against a simulator with the default catalogue.
class PreviewWindowRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(x_.display().empty());
        env_ = user_.environment(x_.display());
        env_.insert("MURALTO_REST_ENDPOINT", QString::fromStdString(service_.baseUrl()));
        env_.insert("MURALTO_IMAGE_HOST", QString::fromStdString(service_.baseUrl()));
    }

    std::unique_ptr<e2e::Child> startProgram() {
        auto program = std::make_unique<e2e::Child>(QStringLiteral(MURALTO_BIN), QStringList{}, env_);
        EXPECT_TRUE(program->started());
        return program;
    }

    // Requests of one REST method the simulator has answered.
    int restCalls(const std::string& method) const {
        const auto all = service_.requests();
        return int(std::count_if(all.begin(), all.end(), [&](const testsupport::ServiceRequest& r) {
            return r.target.find("method=" + method) != std::string::npos;
        }));
    }

    e2e::XServer x_{1920, 1080};
    testsupport::PhotoService service_;
    e2e::User user_;
    QProcessEnvironment env_;
};

TEST_F(PreviewWindowRun, AThumbnailClickShowsTheMediumImageAndAClickOnItInstallsIt) {
    env_.insert("MURALTO_WALLPAPER_COMMAND", QString::fromStdString(user_.writeWallpaperRecorder()) + " {file}");
    auto program = startProgram();
    QStringList windows;
    ASSERT_TRUE(e2e::waitUntil([&] { return !(windows = visibleWindows(env_)).isEmpty(); }, 20000))
        << program->output();
    ASSERT_EQ(windows.size(), 1);
    const QString window = windows.front();
    focus(env_, window);
    // The pointer rests over the window, so it does not minimise itself while the test looks at it.
    pointAt(env_, window, kBareBackground);

    // The first page arrives: a thumbnail in the first slot, the quiet "not available" look (light grey) of
    // the photo without URL entries, whose download ends early.
    const QPoint failedSlotCorner = slotCorner(testsupport::positionOf(testsupport::Quirk::NoUrls) + 1);
    const auto pageShown = [&] {
        const QImage shown = e2e::grabWindow(env_, window);
        if (shown.size() != QSize(693, 509)) {
            return false;
        }
        const QRgb first = shown.pixel(kFirstSlotCentre);
        return first != kSilver && first != kWhite && shown.pixel(failedSlotCorner) == kUnavailable;
    };
    ASSERT_TRUE(e2e::waitUntil(pageShown, 30000)) << program->output();
    const QImage before = e2e::grabWindow(env_, window);
    ASSERT_EQ(before.size(), QSize(693, 509));
    EXPECT_EQ(before.pixel(kLargeImagePanel.center()), kSilver) << "nothing is shown large before a selection";

    clickAt(env_, window, kFirstSlotCentre);
    const std::string medium = user_.dataFolder() + kFirstPhoto + "_m.jpg";
    ASSERT_TRUE(e2e::waitUntil([&] { return platform::files::isFile(medium); }, 20000)) << program->output();
    QImage picture;
    ASSERT_TRUE(e2e::waitUntil([&] { return picture.load(QString::fromStdString(medium)); }, 5000));
    picture = picture.convertToFormat(QImage::Format_RGB32);
    // Centred at its own size on the panel, which cuts off what does not fit.
    const QPoint origin = kLargeImagePanel.topLeft() + QPoint((kLargeImagePanel.width() - picture.width()) / 2,
                                                              (kLargeImagePanel.height() - picture.height()) / 2);
    double share = 0;
    const auto largeShown = [&] {
        share = shareShowing(e2e::grabWindow(env_, window), picture, origin, kLargeImagePanel);
        return share > 0.9;
    };
    EXPECT_TRUE(e2e::waitUntil(largeShown, 10000))
        << "the medium image is not shown large; " << share << " of it matches";

    clickAt(env_, window, kLargeImagePanel.center());
    const auto recorded = [&] {
        return platform::files::isFile(user_.recordFile()) && !testsupport::readFile(user_.recordFile()).empty() &&
               testsupport::readFile(user_.recordFile()).back() == '\n';
    };
    ASSERT_TRUE(e2e::waitUntil(recorded, 30000)) << program->output();
    EXPECT_EQ(lines(testsupport::readFile(user_.recordFile())),
              std::vector<std::string>{user_.dataFolder() + kFirstPhoto + "_o.jpg.bmp"});

    // The close label ends the program, which saves its table on the way out.
    clickAt(env_, window, kCloseLabel);
    ASSERT_EQ(program->wait(30000), 0) << program->output();
    library::WallpaperDataSet table;
    ASSERT_NO_THROW(library::loadTableFile(table, user_.tableFile()));
    int active = 0;
    for (auto row : table.rowsInOrder()) {
        active += table.intValue(row, library::field::isActive) == 1 ? 1 : 0;
    }
    EXPECT_EQ(active, 1);
    const auto row = table.findById(kFirstPhoto);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(table.intValue(*row, library::field::isActive), 1);
    EXPECT_EQ(table.text(*row, library::field::filename), kFirstPhoto + "_o.jpg");
    EXPECT_TRUE(platform::files::isFile(user_.dataFolder() + kFirstPhoto + "_o.jpg.bmp"));
}

TEST_F(PreviewWindowRun, ASecondCopyOnOneDataFolderHandsOverToTheFirstAndEnds) {
    auto first = startProgram();
    QStringList windows;
    ASSERT_TRUE(e2e::waitUntil([&] { return (windows = visibleWindows(env_)).size() == 1; }, 20000)) << first->output();
    focus(env_, windows[0]);
    ASSERT_TRUE(e2e::waitUntil([&] { return restCalls("flickr.photos.getInfo") >= 21; }, 40000))
        << restCalls("flickr.photos.getInfo") << " details requests\n"
        << first->output();

    // The second copy brings the first one's window forward and ends without a window of its own.
    auto second = startProgram();
    EXPECT_EQ(second->wait(30000), 0) << second->output();
    EXPECT_NE(second->output().find("already running"), std::string::npos) << second->output();
    EXPECT_EQ(visibleWindows(env_), windows);

    first->terminate();
    EXPECT_EQ(first->wait(30000), 0) << first->output();
    EXPECT_TRUE(visibleWindows(env_).isEmpty());

    library::WallpaperDataSet table;
    ASSERT_NO_THROW(library::loadTableFile(table, user_.tableFile()));
    EXPECT_TRUE(table.findById(kFirstPhoto).has_value());
    EXPECT_TRUE(table.findById("52000000021").has_value());
    EXPECT_TRUE(platform::files::list(user_.dataFolder(), ".*.part-*").empty());
    EXPECT_TRUE(platform::files::list(user_.dataFolder(), "*.damaged*").empty());
}

} // namespace

namespace {

// The program under a private X server with a window manager (openbox), which hands the focus around as a
// desktop does: to a box when it opens, back to the window it came from when it closes.
class ManagedWindowRun : public PreviewWindowRun {
protected:
    void SetUp() override {
        PreviewWindowRun::SetUp();
        wm_ = std::make_unique<e2e::Child>(QStringLiteral("openbox"), QStringList{"--sm-disable"}, env_);
        ASSERT_TRUE(wm_->started()) << "openbox (scripts/setup installs it)";
        const auto managing = [&] {
            QByteArray out;
            e2e::tryTool(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"}, env_, &out);
            return out.contains("window id");
        };
        ASSERT_TRUE(e2e::waitUntil(managing, 10000)) << wm_->output();
    }

    // The one visible window of that exact title, once there is exactly one.
    QString onlyWindow(const QString& title, int ms) {
        QStringList found;
        const auto one = [&] {
            QByteArray out;
            e2e::tryTool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^" + title + "$"}, env_,
                         &out);
            found = QString::fromLatin1(out).split('\n', Qt::SkipEmptyParts);
            return found.size() == 1;
        };
        return e2e::waitUntil(one, ms) ? found.front() : QString();
    }
    // The windows titled "Muralto": the preview window and any message box.
    int titledMuralto() { return int(visibleWindows(env_).size()); }
    void key(const QString& name) { e2e::runTool(QStringLiteral("xdotool"), {"key", name}, env_); }

    std::unique_ptr<e2e::Child> wm_;
};

// A new user whose service fails: one box; OK gives the focus back to the window, which asks for nothing
// again and opens no second box; the close label then ends the program.
TEST_F(ManagedWindowRun, AFailingServiceGivesOneBoxAndTheCloseLabelThenEndsTheProgram) {
    testsupport::PhotoService failing({"--faults-on", "rest", "--fail-status", "500"});
    env_.insert("MURALTO_REST_ENDPOINT", QString::fromStdString(failing.baseUrl()));
    auto program = startProgram();
    ASSERT_TRUE(e2e::waitUntil([&] { return titledMuralto() == 2; }, 20000)) << "no box\n" << program->output();
    const auto listRequests = [&] {
        const auto all = failing.requests();
        return int(std::count_if(all.begin(), all.end(), [](const testsupport::ServiceRequest& r) {
            return r.target.find("flickr.interestingness.getList") != std::string::npos;
        }));
    };
    EXPECT_EQ(listRequests(), 1);
    key(QStringLiteral("Return")); // OK
    QStringList left;
    ASSERT_TRUE(e2e::waitUntil([&] { return (left = visibleWindows(env_)).size() == 1; }, 10000));
    const QString window = left.front();
    QThread::msleep(1500); // a reload that the returning focus started would have asked and failed by now
    EXPECT_EQ(listRequests(), 1) << "the focus coming back from the box reloads nothing";
    EXPECT_EQ(titledMuralto(), 1) << "no second box";

    clickAt(env_, window, kCloseLabel);
    EXPECT_EQ(program->wait(30000), 0) << "the close label ends the program\n" << program->output();
}

// Alt+F4 closes the box, and a second Alt+F4 right after it reaches the window, to which the focus came back: the
// program ends rather than hiding its window and running on with none.
TEST_F(ManagedWindowRun, AltF4OnTheBoxThenOnTheWindowEndsTheProgram) {
    testsupport::PhotoService failing({"--faults-on", "rest", "--fail-status", "500"});
    env_.insert("MURALTO_REST_ENDPOINT", QString::fromStdString(failing.baseUrl()));
    auto program = startProgram();
    ASSERT_TRUE(e2e::waitUntil([&] { return titledMuralto() == 2; }, 20000)) << "no box\n" << program->output();
    key(QStringLiteral("alt+F4"));
    ASSERT_TRUE(e2e::waitUntil([&] { return titledMuralto() == 1; }, 10000)) << "the box closed";
    key(QStringLiteral("alt+F4"));
    EXPECT_EQ(program->wait(30000), 0) << "the window's close ends the program\n" << program->output();
}

// "x" while the page is still on its way from a failing service: the program ends, and the failure that
// comes after the window has gone opens no box.
TEST_F(ManagedWindowRun, TheCloseLabelDuringAFailingLoadEndsTheProgram) {
    testsupport::PhotoService failing({"--faults-on", "rest", "--fail-status", "500", "--latency", "1500"});
    env_.insert("MURALTO_REST_ENDPOINT", QString::fromStdString(failing.baseUrl()));
    auto program = startProgram();
    const QString window = onlyWindow(QStringLiteral("Muralto"), 20000);
    ASSERT_FALSE(window.isEmpty()) << program->output();
    ASSERT_TRUE(e2e::waitUntil([&] { return !failing.requests().empty(); }, 10000)) << "the load began";
    clickAt(env_, window, kCloseLabel);
    EXPECT_EQ(program->wait(30000), 0) << "the close label ends the program\n" << program->output();
}

// The save dialog: its caption as given, cancelling it asks the service for nothing, the window does not
// minimise itself under it however long the pointer stays away, and the focus coming back from it loads no
// page. The close label then ends the program.
TEST_F(ManagedWindowRun, TheSaveDialogKeepsTheWindowAndCancellingItAsksForNothing) {
    auto program = startProgram();
    const QString window = onlyWindow(QStringLiteral("Muralto"), 20000);
    ASSERT_FALSE(window.isEmpty()) << program->output();
    pointAt(env_, window, kBareBackground);
    ASSERT_TRUE(e2e::waitUntil([&] { return restCalls("flickr.photos.getInfo") >= 21; }, 30000));
    clickAt(env_, window, kFirstSlotCentre);
    ASSERT_TRUE(
        e2e::waitUntil([&] { return platform::files::isFile(user_.dataFolder() + kFirstPhoto + "_m.jpg"); }, 20000));
    QThread::msleep(500); // the large image is in place
    const int lists = restCalls("flickr.interestingness.getList");
    const size_t requests = service_.requests().size();

    // "Save to Disk..." from the large image's menu.
    pointAt(env_, window, kLargeImagePanel.center());
    e2e::runTool(QStringLiteral("xdotool"), {"click", "3"}, env_);
    QThread::msleep(500);
    key(QStringLiteral("Down"));
    key(QStringLiteral("Down"));
    key(QStringLiteral("Return"));
    const QString dialog = onlyWindow(QStringLiteral("Save Wallpaper to Disk"), 10000);
    ASSERT_FALSE(dialog.isEmpty()) << "no window titled exactly \"Save Wallpaper to Disk\"";

    // The pointer leaves for longer than the minimise countdown.
    e2e::runTool(QStringLiteral("xdotool"), {"mousemove", "--sync", "1800", "1000"}, env_);
    QThread::msleep(4500);
    QByteArray state;
    e2e::tryTool(QStringLiteral("xprop"), {"-id", window, "_NET_WM_STATE"}, env_, &state);
    EXPECT_FALSE(state.contains("_NET_WM_STATE_HIDDEN")) << "minimised under its dialog: " << state.toStdString();
    EXPECT_FALSE(onlyWindow(QStringLiteral("Save Wallpaper to Disk"), 1000).isEmpty()) << "the dialog went";

    e2e::runTool(QStringLiteral("xdotool"), {"windowfocus", "--sync", dialog}, env_);
    key(QStringLiteral("Escape"));
    // Back over the window, so that it does not minimise itself (rightly) before the close label is clicked.
    pointAt(env_, window, kBareBackground);
    ASSERT_TRUE(
        e2e::waitUntil([&] { return onlyWindow(QStringLiteral("Save Wallpaper to Disk"), 100).isEmpty(); }, 10000));
    QThread::msleep(1500);
    EXPECT_EQ(service_.requests().size(), requests) << "cancelling asked the service for nothing";
    EXPECT_EQ(restCalls("flickr.interestingness.getList"), lists) << "the focus coming back loaded no page";

    clickAt(env_, window, kCloseLabel);
    EXPECT_EQ(program->wait(30000), 0) << program->output();
}

} // namespace
