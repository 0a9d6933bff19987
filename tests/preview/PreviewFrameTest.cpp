// The preview window as a window, wired to a pointer the test places, a recording browser launcher and the
// simulator: its frame and looks, the fading wired to the window's notifications, activation, the labels,
// the hover effect and snapping. The fading's own rules are tested on WindowFader directly.
#include "PreviewTestEnv.h"
#include "library/ClientFactory.h"
#include "preview/BrowserLaunch.h"
#include "preview/ClickLabel.h"
#include "preview/u_preview.h"
#include "service/Flickr.h"
#include "support/FixedPointerState.h"
#include "support/RecordingMessageSink.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QMessageBox>
#include <QPointer>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <set>

using previewtest::Env;
using testsupport::photoIdAt;
using testsupport::positionOf;
using testsupport::Quirk;

namespace {

const QColor kSilver(0xC0, 0xC0, 0xC0);

// Where each slot's thumbnail sits, by slot number - 1.
const QPoint kSlotPlaces[TF_Preview::kSlotCount] = {
    {12, 29},   {124, 29},  {236, 29},  {12, 125},  {124, 125}, {236, 125}, {12, 221},
    {124, 221}, {236, 221}, {12, 317},  {124, 317}, {236, 317}, {12, 415},  {124, 415},
    {236, 415}, {349, 274}, {464, 274}, {576, 274}, {349, 372}, {464, 372}, {576, 372},
};
// Slots of page 1 whose photo fails in the simulator.
const std::set<int> kFailingSlots = {positionOf(Quirk::NoUrls) + 1, positionOf(Quirk::NoSizes) + 1,
                                     positionOf(Quirk::ThumbNotJpeg) + 1, positionOf(Quirk::InfoFails) + 1};

class FakeDefaultBrowser : public platform::DefaultBrowser {
public:
    std::optional<std::string> command() override { return std::string("\"/opt/webbrowser/bin/browser\" \"%1\""); }
};

class RecordingLauncher : public platform::ProcessLauncher {
public:
    bool start(const std::string& commandLine, const std::string& workingDir) override {
        starts.emplace_back(commandLine, workingDir);
        return true;
    }
    std::vector<std::pair<std::string, std::string>> starts;
};

// Records every message and, when asked to, also shows it in a real message box as the program does, which
// a user (the test) has to close.
class BoxSink : public testsupport::RecordingMessageSink {
public:
    void show(Kind kind, const std::string& text) override {
        RecordingMessageSink::show(kind, text);
        if (realBoxes) {
            QMessageBox box(QMessageBox::Critical, QStringLiteral("Muralto"), QString::fromStdString(text),
                            QMessageBox::Ok);
            box.exec();
        }
    }
    bool realBoxes = false;
};

// Clicks OK in every message box that opens, as a user does, counting them.
class BoxCloser : public QObject {
public:
    BoxCloser() {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box != nullptr && box->isVisible() && box != closing_) {
                    closing_ = box;
                    ++closed;
                    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
                    return;
                }
            }
        });
        timer_.start();
    }
    int closed = 0;

private:
    QTimer timer_;
    QPointer<QMessageBox> closing_;
};

// The window as the program makes it, with a pointer the test places (outside the window to begin with).
class Frame {
public:
    explicit Frame(Env& env, bool placesItself = true, std::function<bool()> minimiseCarriedOut = {}) {
        pointer->pos = QPoint(-50, -50);
        TF_Preview::Options o;
        o.state = &env.state();
        o.messages = &messages;
        o.settings = env.settings;
        o.getFlickr = [this, &env] {
            if (failClients) {
                throw std::runtime_error("no client today");
            }
            return library::makeFlickrClient(env.settings);
        };
        o.changeWallpaper = [](const std::string&) {};
        o.pointer = pointer;
        o.browser = std::make_shared<preview::BrowserLauncher>(messages, std::make_shared<FakeDefaultBrowser>(),
                                                               launcher, "http://home.example/");
        o.startSystemMove = [this] { ++systemMoves; };
        o.opacitySupported = true; // as on X11: the alpha the window gets is checked below
        o.placesItself = placesItself;
        o.minimiseCarriedOut = std::move(minimiseCarriedOut);
        o.closeMainWindow = [this] {
            closedWhileVisible.push_back(form->isVisible());
            closedWhileFading.push_back(form->FadingOut());
        };
        form = std::make_unique<TF_Preview>(std::move(o));
    }
    ~Frame() {
        form.reset();
        QGuiApplication::restoreOverrideCursor();
        previewtest::waitForDownloadThreads();
    }

    // Shows the window and waits for its activation, which loads the page.
    void showActive() {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    // Waits for the fade-in to end.
    void waitFadedIn() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !timer("BlendInTimer")->isActive(); }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return timer("BlendoutTimer")->isActive(); }));
    }
    QTimer* timer(const char* name) const { return form->findChild<QTimer*>(QLatin1String(name)); }
    // The alpha the window was given, as the toolkit keeps it.
    int windowAlpha() const { return qRound(form->windowOpacity() * 255); }
    template <typename T = QWidget> T* control(const char* name) const {
        T* found = form->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QLabel* label(const char* name) const { return control<QLabel>(name); }
    // The thumbnail of a slot, found by its tag.
    preview::ClickLabel* thumbnail(int slot) const {
        for (auto* candidate : form->findChildren<preview::ClickLabel*>()) {
            if (candidate->objectName().startsWith("Image") && candidate->property("tag").toInt() == slot) {
                return candidate;
            }
        }
        ADD_FAILURE() << "no thumbnail for slot " << slot;
        return nullptr;
    }

    std::shared_ptr<testsupport::FixedPointerState> pointer = std::make_shared<testsupport::FixedPointerState>();
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    BoxSink messages;
    bool failClients = false;
    int systemMoves = 0;
    std::vector<bool> closedWhileVisible;
    std::vector<bool> closedWhileFading;
    std::unique_ptr<TF_Preview> form;
};

TEST(PreviewFrame, AFramelessFixedWindowWithItsTimersAndLabelsInPlace) {
    Env env;
    Frame f(env);
    const TF_Preview& form = *f.form;
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(form.isWindow());
    EXPECT_EQ(form.minimumSize(), QSize(693, 509));
    EXPECT_EQ(form.maximumSize(), QSize(693, 509));
    EXPECT_EQ(form.windowTitle(), "Muralto");
    EXPECT_EQ(form.font().family(), "Tahoma");
    EXPECT_EQ(form.font().pixelSize(), 11);
    EXPECT_EQ(form.palette().color(QPalette::Window), form.palette().color(QPalette::Base));
    EXPECT_EQ(f.windowAlpha(), 1);

    struct TimerCase {
        const char* name;
        int interval;
    };
    for (const TimerCase& t : {TimerCase{"BlendInTimer", 20}, {"BlendoutTimer", 3000}, {"HighlightTimer", 100}}) {
        ASSERT_NE(f.timer(t.name), nullptr) << t.name;
        EXPECT_EQ(f.timer(t.name)->interval(), t.interval) << t.name;
        EXPECT_FALSE(f.timer(t.name)->isActive()) << t.name;
    }

    struct LabelCase {
        QLabel* label;
        QRect place;
        const char* text;
        const char* family;
        int pixels;
        bool bold;
        Qt::CursorShape cursor;
    };
    const LabelCase labels[] = {
        {f.label("lTitle"), {8, 4, 207, 19}, "Muralto", "Arial", 16, true, Qt::ArrowCursor},
        {f.label("Label1"), {657, 1, 9, 19}, "_", "Arial", 16, true, Qt::PointingHandCursor},
        {f.label("lExit"), {675, 1, 9, 19}, "x", "Arial", 16, true, Qt::PointingHandCursor},
        {f.label("lFlickr"), {349, 489, 80, 12}, "(powered by Flickr)", "Arial", 9, false, Qt::ArrowCursor},
    };
    for (const LabelCase& c : labels) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.label->geometry(), c.place);
        EXPECT_EQ(c.label->text(), c.text);
        EXPECT_EQ(c.label->font().family(), c.family);
        EXPECT_EQ(c.label->font().pixelSize(), c.pixels);
        EXPECT_EQ(c.label->font().bold(), c.bold);
        EXPECT_EQ(c.label->cursor().shape(), c.cursor);
    }
    // Sized to its text with the right edge at 666, however wide the font draws it.
    EXPECT_EQ(f.label("lInfo1")->text(), "Click to Download and Install as Wallpaper");
    EXPECT_EQ(f.label("lInfo1")->x() + f.label("lInfo1")->width(), 666);
    EXPECT_EQ(f.label("lInfo1")->y(), 241);
}

TEST(PreviewFrame, ShowingCentresOnceFadesInFromOneAndEveryActivationReloadsThePage) {
    Env env;
    Frame f(env);
    f.form->show();
    EXPECT_EQ(f.form->Opacity(), 1);
    EXPECT_EQ(f.windowAlpha(), 1);
    EXPECT_TRUE(f.timer("BlendInTimer")->isActive());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(f.form->frameGeometry().center(), screen.center());

    ASSERT_TRUE(QTest::qWaitForWindowActive(f.form.get()));
    ASSERT_NE(f.form->PhotoList(), nullptr) << "activation loads the page";
    EXPECT_EQ(f.label("lPages")->text(), "Page 1 of 3");
    f.waitFadedIn();
    EXPECT_EQ(f.form->Opacity(), 200);
    EXPECT_EQ(f.windowAlpha(), 200);
    const int listRequests = env.requestsFor("flickr.interestingness.getList");
    EXPECT_EQ(listRequests, 1);

    // Another window takes the focus; coming back fetches the page again.
    QWidget other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    f.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.form.get()));
    EXPECT_EQ(env.requestsFor("flickr.interestingness.getList"), 2);

    // A failed load during an activation is shown, and the window stays usable.
    f.failClients = true;
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    f.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.form.get()));
    ASSERT_EQ(f.messages.messages.size(), 1u);
    EXPECT_EQ(f.messages.messages[0].text, "no client today");
    EXPECT_EQ(f.label("lPages")->text(), "Page 1 of 3");

    // A later show keeps the place the window was moved to.
    const QPoint moved = f.form->pos() + QPoint(20, 15);
    f.form->move(moved);
    f.form->hide();
    f.form->show();
    EXPECT_EQ(f.form->pos(), moved);
}

// The service failing: the activation's load shows one box; the focus coming back from it loads nothing, so
// no second box follows; a later activation from outside tries again; the close label then ends the program.
TEST(PreviewFrame, AFailedLoadShowsOneBoxAndTheCloseLabelStillEndsTheProgram) {
    Env env({"--photos", "60", "--faults-on", "rest", "--fail-status", "500"});
    Frame f(env);
    f.messages.realBoxes = true;
    BoxCloser user;
    f.form->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return user.closed == 1; }));
    // The window manager hands the focus back to the window the box came from.
    f.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.form.get())) << "the focus comes back from the box";
    QTest::qWait(200); // any reload the returning focus caused would have asked by now
    EXPECT_EQ(f.messages.messages.size(), 1u);
    EXPECT_EQ(env.requestsFor("flickr.interestingness.getList"), 1);
    EXPECT_EQ(user.closed, 1);

    QWidget other; // another application
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    f.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return user.closed == 2; }));
    f.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.form.get()));
    QTest::qWait(200);
    EXPECT_EQ(env.requestsFor("flickr.interestingness.getList"), 2);
    EXPECT_EQ(f.messages.messages.size(), 2u);

    QTest::mouseClick(f.label("lExit"), Qt::LeftButton);
    EXPECT_EQ(f.closedWhileVisible, std::vector<bool>{false}) << "hidden, then the main window closed";
    EXPECT_EQ(f.messages.messages.size(), 2u);
}

// "x" while the page is still being fetched: the window goes and the main window closes at once; the load's
// failure afterwards shows nothing, so no box can hold the program up.
TEST(PreviewFrame, TheCloseLabelDuringALoadEndsTheProgramWithoutABox) {
    Env env({"--photos", "60", "--faults-on", "rest", "--fail-status", "500", "--latency", "400"});
    Frame f(env);
    f.messages.realBoxes = true;
    BoxCloser user;
    bool clicked = false;
    QTimer::singleShot(100, [&] {
        clicked = true;
        QTest::mouseClick(f.label("lExit"), Qt::LeftButton);
    });
    f.form->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicked; }));
    EXPECT_EQ(f.closedWhileVisible, std::vector<bool>{false});
    QTest::qWait(600); // the reply has come by now
    EXPECT_TRUE(f.messages.messages.empty());
    EXPECT_EQ(user.closed, 0);
    EXPECT_FALSE(f.form->isVisible());
}

// Where the platform has no translucency (Wayland, here the offscreen platform), the window asks for none:
// the fader runs as ever, the platform is never called.
TEST(PreviewFrame, NoOpacityCallWhereThePlatformHasNone) {
    Env env({"--photos", "0"});
    testsupport::RecordingMessageSink messages;
    TF_Preview::Options o;
    o.state = &env.state();
    o.messages = &messages;
    o.settings = env.settings;
    o.changeWallpaper = [](const std::string&) {};
    o.pointer = std::make_shared<testsupport::FixedPointerState>();
    int complaints = 0;
    static int* counter = nullptr;
    counter = &complaints;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
            if (m.contains(QLatin1String("opacity"))) {
                ++*counter;
            }
        });
    {
        TF_Preview form(std::move(o)); // the offscreen platform: translucency unsupported
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.Opacity() == 200; }));
        form.LastMsgPanelMouseMove();
        EXPECT_EQ(form.Opacity(), 255);
        EXPECT_EQ(form.windowOpacity(), 1.0);
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(complaints, 0);
}

// A dialog of the program goes down with a minimised window, so the window waits for it.
TEST(PreviewFrame, NoAutoMinimiseWhileADialogOfTheProgramIsOpen) {
    Env env;
    Frame f(env);
    f.showActive();
    f.waitFadedIn();
    QTest::mouseClick(f.thumbnail(1), Qt::LeftButton);
    ASSERT_FALSE(f.form->SelectedId().empty());
    bool sawDialog = false;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        sawDialog = true;
        // The pointer is outside; the minimise countdown runs out while the dialog is open.
        f.form->BlendoutTimerTimer();
        EXPECT_FALSE(f.form->isMinimized());
        EXPECT_TRUE(f.timer("BlendoutTimer")->isActive()) << "tried again later";
        QTest::keyClick(dialog, Qt::Key_Escape); // cancelled
    });
    f.form->SavetoDisk1Click();
    ASSERT_TRUE(sawDialog);
    EXPECT_EQ(env.requestsFor("_o.jpg"), 0) << "a cancelled save sends no request";
    f.form->BlendoutTimerTimer();
    EXPECT_TRUE(f.form->isMinimized()) << "once the dialog is closed";
}

TEST(PreviewFrame, MinimisingAndRestoringStartAFadeInAsResizingDoes) {
    Env env;
    Frame f(env);
    f.showActive();
    f.waitFadedIn();
    for (Qt::WindowState state : {Qt::WindowMinimized, Qt::WindowNoState}) {
        f.form->setWindowState(state);
        EXPECT_EQ(f.form->Opacity(), 1) << state;
        EXPECT_TRUE(f.timer("BlendInTimer")->isActive()) << state;
        f.waitFadedIn();
        EXPECT_EQ(f.form->Opacity(), 200) << state;
    }
}

TEST(PreviewFrame, PointerMovesHighlightTheWindowAndTheTimersReadThePointer) {
    Env env;
    Frame f(env);
    f.showActive();
    f.waitFadedIn();
    QWidget* const movers[] = {f.form.get(), f.control("Image1"), f.control("Image9"), f.control("bigImage")};
    for (QWidget* w : movers) {
        SCOPED_TRACE(w->objectName().toStdString());
        f.form->HighlightTimerTimer(); // pointer outside: back to dim
        ASSERT_EQ(f.form->Opacity(), 200);
        QTest::mouseMove(w, QPoint(5, 5));
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.form->Opacity() == 255; }));
        EXPECT_TRUE(f.timer("HighlightTimer")->isActive());
        EXPECT_EQ(f.timer("BlendoutTimer")->interval(), 3000);
    }

    // Busy: the minimise waits and tries again every 100 ms; then it minimises without a fade.
    f.pointer->busy = true;
    f.form->BlendoutTimerTimer();
    EXPECT_FALSE(f.form->isMinimized());
    EXPECT_EQ(f.timer("BlendoutTimer")->interval(), 100);
    f.pointer->busy = false;
    f.form->BlendoutTimerTimer();
    EXPECT_TRUE(f.form->isMinimized());
    EXPECT_EQ(f.timer("BlendoutTimer")->interval(), 1000) << "then checks that the window system heeded it";
}

// A window manager that ignores the minimise and says nothing (sway's XWayland): the toolkit took the minimised
// state on when asked, so the window would count as minimised and stop its timers for good, and a second
// request would change no state and go nowhere. The check drops that state, quietly, and the next visit of the
// pointer brings one more request.
TEST(PreviewFrame, AMinimiseTheWindowSystemIgnoresSilentlyIsDroppedAndAskedAgainAfterAVisit) {
    bool carriedOut = false;
    Env env;
    Frame f(env, true, [&] { return carriedOut; });
    f.showActive();
    f.waitFadedIn();
    int showsSeen = 0;
    QObject::connect(f.timer("BlendInTimer"), &QTimer::timeout, [&] { ++showsSeen; });
    f.form->BlendoutTimerTimer(); // the pointer is outside: asks
    ASSERT_TRUE(f.form->isMinimized());
    ASSERT_EQ(f.timer("BlendoutTimer")->interval(), 1000);
    f.timer("BlendInTimer")->stop(); // the fade-in the asking's state change began
    QTest::qWait(50);
    const int fadeIns = showsSeen;
    f.form->BlendoutTimerTimer(); // the check: still on the screen
    EXPECT_FALSE(f.form->isMinimized()) << "the state nobody carried out is dropped";
    EXPECT_FALSE(f.timer("BlendoutTimer")->isActive()) << "and not asked again meanwhile";
    EXPECT_FALSE(f.timer("BlendInTimer")->isActive()) << "no fade-in: the user restored nothing";
    QTest::qWait(50);
    EXPECT_EQ(showsSeen, fadeIns);

    // The pointer comes and goes: one more request.
    f.pointer->pos = f.form->frameGeometry().center();
    QEnterEvent enter(QPointF(300, 200), QPointF(300, 200), QPointF(300, 200));
    QCoreApplication::sendEvent(f.form.get(), &enter);
    f.form->HighlightTimerTimer();
    EXPECT_TRUE(f.timer("HighlightTimer")->isActive()) << "the window does not count as minimised";
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(f.form.get(), &leave);
    f.form->BlendoutTimerTimer();
    EXPECT_TRUE(f.form->isMinimized()) << "asked again";

    carriedOut = true; // this time it is carried out
    f.form->BlendoutTimerTimer();
    EXPECT_TRUE(f.form->isMinimized());
    EXPECT_FALSE(f.timer("BlendoutTimer")->isActive());
}

// The window's own leave event says the pointer has gone where its position stands still (XWayland over another
// program's surface) or is not known at all (Wayland).
TEST(PreviewFrame, TheWindowsLeaveEventDimsAndMinimisesItWhileThePositionStaysInside) {
    for (const bool known : {true, false}) {
        SCOPED_TRACE(known ? "a frozen global position" : "no global position");
        Env env;
        Frame f(env);
        f.pointer->known = known;
        f.showActive();
        f.waitFadedIn();
        f.pointer->pos = f.form->frameGeometry().center();
        QTest::mouseMove(f.control("Image1"), QPoint(5, 5));
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.form->Opacity() == 255; }));
        f.form->HighlightTimerTimer();
        EXPECT_EQ(f.form->Opacity(), 255) << "still over the window";

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(f.form.get(), &leave);
        f.form->HighlightTimerTimer();
        EXPECT_EQ(f.form->Opacity(), 200);
        EXPECT_FALSE(f.timer("HighlightTimer")->isActive());
        f.form->BlendoutTimerTimer();
        EXPECT_TRUE(f.form->isMinimized());
    }
}

TEST(PreviewFrame, AThumbnailGrowsByTwoPixelsUnderThePointerAndReturnsExactly) {
    Env env;
    Frame f(env);
    for (int slot = 0; slot < TF_Preview::kSlotCount; ++slot) {
        preview::ClickLabel* image = f.thumbnail(slot + 1);
        ASSERT_NE(image, nullptr);
        const QRect before = image->geometry();
        EXPECT_EQ(before.topLeft(), kSlotPlaces[slot]);
        QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
        QCoreApplication::sendEvent(image, &enter);
        EXPECT_EQ(image->geometry(), before.adjusted(-2, -2, 2, 2)) << "slot " << slot + 1;
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(image, &leave);
        EXPECT_EQ(image->geometry(), before) << "slot " << slot + 1;
    }
}

TEST(PreviewFrame, TheLeftButtonDownOnTheBackgroundOrTheTitleMovesTheWindow) {
    Env env;
    Frame f(env);
    f.showActive();
    struct Case {
        const char* target; // a control, or the window's own background
        QPoint at;
        Qt::MouseButton button;
        bool moves;
    };
    const Case cases[] = {
        {"TF_Preview", {118, 60}, Qt::LeftButton, true}, // between two thumbnails
        {"TF_Preview", {118, 60}, Qt::RightButton, false}, {"lTitle", {20, 8}, Qt::LeftButton, true},
        {"lTitle", {20, 8}, Qt::MiddleButton, false},      {"Image1", {50, 40}, Qt::LeftButton, false},
        {"bigImage", {50, 40}, Qt::LeftButton, false},     {"NavNext", {5, 5}, Qt::LeftButton, false},
        {"lFlickr", {5, 5}, Qt::LeftButton, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target << ", button " << c.button);
        QWidget* target = std::string(c.target) == "TF_Preview" ? f.form.get() : f.control(c.target);
        f.systemMoves = 0;
        QTest::mousePress(target, c.button, Qt::NoModifier, c.at);
        QTest::mouseRelease(target, c.button, Qt::NoModifier, c.at);
        EXPECT_EQ(f.systemMoves, c.moves ? 1 : 0);
    }
}

TEST(PreviewFrame, TheMinimiseLabelFadesOutIgnoringThePointerThenMinimises) {
    Env env;
    Frame f(env);
    f.showActive();
    f.waitFadedIn();
    bool fadingMidway = false;
    int alphaMidway = 0;
    QTimer::singleShot(60, f.form.get(), [&] {
        fadingMidway = f.form->FadingOut();
        alphaMidway = f.form->Opacity();
        f.form->LastMsgPanelMouseMove();
    });
    QTest::mouseClick(f.label("Label1"), Qt::LeftButton);
    EXPECT_TRUE(fadingMidway);
    EXPECT_GT(alphaMidway, 1);
    EXPECT_LT(alphaMidway, 200);
    EXPECT_FALSE(f.timer("HighlightTimer")->isActive()) << "a move during the fade-out changes nothing";
    EXPECT_TRUE(f.form->isMinimized());
    EXPECT_TRUE(f.form->isVisible());
    EXPECT_FALSE(f.form->FadingOut());
    EXPECT_TRUE(f.closedWhileVisible.empty());
}

TEST(PreviewFrame, TheCloseLabelFadesOutHidesThenClosesTheMainWindow) {
    Env env;
    Frame f(env);
    f.showActive();
    f.waitFadedIn();
    bool visibleWhileFading = false;
    QTimer::singleShot(60, f.form.get(), [&] { visibleWhileFading = f.form->isVisible() && f.form->FadingOut(); });
    QTest::mouseClick(f.label("lExit"), Qt::LeftButton);
    EXPECT_TRUE(visibleWhileFading) << "the fade-out runs before the window hides";
    EXPECT_EQ(f.closedWhileVisible, std::vector<bool>{false});
    EXPECT_EQ(f.closedWhileFading, std::vector<bool>{false});
    EXPECT_FALSE(f.form->isVisible());
    EXPECT_TRUE(f.form->isMinimized()) << "it comes back minimised";
}

// The window system's close (Alt+F4, a taskbar's "Close") would otherwise only hide the window and leave the
// program running with no window: a second Alt+F4 right after the first closed a message box does that.
TEST(PreviewFrame, TheWindowSystemsCloseEndsTheProgramAsTheCloseLabelDoes) {
    Env env;
    Frame f(env);
    f.showActive();
    f.waitFadedIn();
    bool fadedOut = false;
    QTimer::singleShot(60, f.form.get(), [&] { fadedOut = f.form->isVisible() && f.form->FadingOut(); });
    f.form->close();
    EXPECT_TRUE(fadedOut) << "the fade-out runs before the window hides";
    EXPECT_EQ(f.closedWhileVisible, std::vector<bool>{false}) << "hidden, then the main window closed";
    EXPECT_FALSE(f.form->isVisible());
}

// An enter alone (Wayland may warp the pointer onto the window, which moves nothing) counts as the pointer over
// the window: opaque, and the minimise countdown starts anew from there.
TEST(PreviewFrame, TheWindowsEnterEventHighlightsItWithoutAMove) {
    for (const bool known : {true, false}) {
        SCOPED_TRACE(known ? "a global position" : "no global position");
        Env env;
        Frame f(env);
        f.pointer->known = known;
        f.showActive();
        f.waitFadedIn();
        ASSERT_EQ(f.form->Opacity(), 200);
        f.timer("BlendoutTimer")->stop();
        f.pointer->pos = f.form->frameGeometry().center();
        QEnterEvent enter(QPointF(300, 200), QPointF(300, 200), QPointF(300, 200));
        QCoreApplication::sendEvent(f.form.get(), &enter);
        EXPECT_EQ(f.form->Opacity(), 255);
        EXPECT_TRUE(f.timer("HighlightTimer")->isActive());
        EXPECT_TRUE(f.timer("BlendoutTimer")->isActive());
        EXPECT_EQ(f.timer("BlendoutTimer")->interval(), 3000);
    }
}

TEST(PreviewFrame, TheOwnerLabelOpensTheSelectedPhotosOwnerPageWhenThereIsOne) {
    Env env;
    Frame f(env);
    f.showActive();
    ASSERT_NE(f.form->PhotoList(), nullptr);

    QTest::mouseClick(f.label("lInfo1"), Qt::LeftButton);
    EXPECT_TRUE(f.launcher->starts.empty()) << "nothing selected";

    struct Case {
        int slot;
        bool opens;
    };
    // The photo whose first URL entry is empty has "N/A" for its owner's page.
    for (const Case& c : {Case{1, true}, Case{positionOf(Quirk::FirstUrlEmpty) + 1, false}}) {
        const std::string id = photoIdAt(c.slot - 1);
        SCOPED_TRACE(id);
        f.launcher->starts.clear();
        QTest::mouseClick(f.thumbnail(c.slot), Qt::LeftButton);
        ASSERT_EQ(f.form->SelectedId(), id);
        QTest::mouseClick(f.label("lInfo1"), Qt::LeftButton);
        const std::string ownerUrl = env.field(id, "OwnerURL");
        if (c.opens) {
            ASSERT_EQ(f.launcher->starts.size(), 1u);
            EXPECT_EQ(f.launcher->starts[0].first, "/opt/webbrowser/bin/browser \"" + ownerUrl + "\"");
            EXPECT_EQ(f.launcher->starts[0].second, "/opt/webbrowser/bin/");
        } else {
            EXPECT_EQ(ownerUrl, "N/A");
            EXPECT_TRUE(f.launcher->starts.empty());
        }
    }
    EXPECT_TRUE(f.messages.messages.empty());
}

TEST(PreviewFrame, AWindowMovedNearAnEdgeOfTheWorkAreaSnapsToIt) {
    Env env;
    Frame f(env);
    f.showActive();
    const QRect area = f.form->screen()->availableGeometry();
    struct Case {
        QPoint to;
        QPoint lands;
    };
    const int w = f.form->width();
    const Case cases[] = {
        {{area.left() + 10, area.top() + 40}, {area.left(), area.top() + 40}},
        {{area.left() + 11, area.top() + 40}, {area.left() + 11, area.top() + 40}},
        {{area.right() + 1 - w + 4, area.top() - 6}, {area.right() + 1 - w, area.top()}},
    };
    for (const Case& c : cases) {
        f.form->move(c.to);
        QCoreApplication::processEvents();
        EXPECT_EQ(f.form->pos(), c.lands) << "moved to " << c.to.x() << ", " << c.to.y();
    }
}

// Where the compositor places windows (Wayland) the window neither centres itself nor snaps to an edge: it
// stays where it is put.
TEST(PreviewFrame, AWindowThatDoesNotPlaceItselfIsNeitherCentredNorSnapped) {
    Env env;
    Frame f(env, false);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint first(area.left() + 3, area.top() + 40);
    f.form->move(first);
    f.showActive();
    EXPECT_EQ(f.form->pos(), first);
    const QPoint nearEdge(area.left() + 10, area.top() + 5);
    f.form->move(nearEdge);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.form->pos(), nearEdge);
}

// What a person sees once the first page has arrived: the thumbnails in their places, the failed ones with a
// quiet "not available" and no animation, the empty silver panel and the page label at the bottom right.
TEST(PreviewFrame, TheGrabbedWindowShowsThePageAsAPersonSeesIt) {
    Env env;
    Frame f(env);
    f.showActive();
    ASSERT_NE(f.form->PhotoList(), nullptr);
    const QImage shot = f.form->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(693, 509));
    const QColor background = f.form->palette().color(QPalette::Base);

    auto countIn = [&](const QRect& r, auto&& pred) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                n += pred(QColor(shot.pixel(x, y))) ? 1 : 0;
            }
        }
        return n;
    };
    const auto isPlaceholder = [&](const QColor& c) { return c == kSilver || c == background; };
    for (int slot = 1; slot <= TF_Preview::kSlotCount; ++slot) {
        SCOPED_TRACE(testing::Message() << "slot " << slot);
        const QRect cell(kSlotPlaces[slot - 1], QSize(100, 80));
        const int pictureLike = countIn(cell, [&](const QColor& c) { return !isPlaceholder(c); });
        if (kFailingSlots.count(slot) != 0) {
            // Light grey inside the border with a few grey letters in the middle, nothing moving.
            const QColor quiet(0xE8, 0xE8, 0xE8);
            EXPECT_EQ(QColor(shot.pixel(cell.left() + 2, cell.top() + 2)), quiet);
            EXPECT_EQ(QColor(shot.pixel(cell.left() + 95, cell.top() + 75)), quiet);
            const int letters = countIn(cell, [&](const QColor& c) { return c.lightness() < 0xC0; });
            EXPECT_GT(letters, 20);
            EXPECT_LT(letters, 100 * 80 / 8);
            const QImage later = f.form->grab().toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(later.copy(cell), shot.copy(cell)) << "a failed slot does not animate";
        } else {
            EXPECT_GT(pictureLike, 100 * 80 * 9 / 10) << "a thumbnail fills its slot";
        }
    }
    // The panel of the large image, silver to its edges, on the window's background.
    EXPECT_EQ(countIn(QRect(369, 29, 297, 212), [&](const QColor& c) { return c != kSilver; }), 0);
    EXPECT_EQ(QColor(shot.pixel(368, 100)), background);
    EXPECT_EQ(QColor(shot.pixel(666, 100)), background);

    // Dark text of "Page 1 of 3" ending at x 673, and of the title at the top left.
    const auto dark = [](const QColor& c) { return c.lightness() < 100; };
    EXPECT_EQ(f.label("lPages")->text(), "Page 1 of 3");
    EXPECT_GT(countIn(QRect(610, 488, 63, 13), dark), 20);
    EXPECT_EQ(countIn(QRect(673, 480, 20, 29), dark), 0);
    EXPECT_GT(countIn(QRect(8, 4, 80, 19), dark), 50);
}

} // namespace
