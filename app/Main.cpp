#include "app/CommandLine.h"
#include "app/GuiProgram.h"
#include "app/OwnerChannel.h"
#include "app/ProgramOptions.h"
#include "app/QuitOnSignal.h"
#include "app/Screenshot.h"
#include "platform/DataFolder.h"
#include "platform/FolderOwner.h"
#include "platform/RuntimeFolder.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "platform/gui/Display.h"
#include "platform/gui/QtMessageSink.h"
#include "preview/u_preview.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProgressDialog>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

namespace {

// Picks the toolkit's platform for the display that can be opened, so that the toolkit is never handed one
// it cannot open (it ends the process then). X11 comes first, XWayland included: there the window's own
// position and the edge snap work. A platform set by the user (QT_QPA_PLATFORM) is left as it is. False,
// with why, when no display can be opened.
bool chooseDisplay(std::string& why) {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        return true;
    }
    const platform::ReachableDisplay display = platform::findDisplay();
    switch (display.kind) {
    case platform::DisplayKind::X11:
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    case platform::DisplayKind::Wayland:
        if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                               QStringLiteral("/platforms/libqwayland-generic.so"))) {
            why = "this Wayland session needs the toolkit's Wayland plugin (package qt6-wayland)";
            return false;
        }
        qputenv("QT_QPA_PLATFORM", "wayland");
        return true;
    case platform::DisplayKind::System:
        return true;
    case platform::DisplayKind::None:
        break;
    }
    why = display.problem;
    return false;
}

// Where this run meets the other runs of the same data folder.
struct Ownership {
    std::string folder = platform::dataFolderFromEnvironment();
    platform::OwnerPlace place = platform::ownerPlaceFor(folder);
    platform::OwnerLock lock{place.lockFile};
    QString serverName = QString::fromStdString(place.serverName);

    // True when this run owns the folder now, also when the lock cannot be had at all (the run goes on
    // without it, saying so); false while another run holds it.
    bool take() {
        switch (lock.tryTake()) {
        case platform::OwnerLock::Try::Taken:
            return true;
        case platform::OwnerLock::Try::Failed:
            std::cerr << "muralto: warning: the data folder's lock cannot be taken (" << lock.problem()
                      << "): running without it" << std::endl;
            return true;
        case platform::OwnerLock::Try::Busy:
            break;
        }
        return false;
    }
};

// A command goes to the owner of the data folder when one listens (the running window); otherwise this run
// becomes the owner, after waiting for the command line that is. nullopt: this run owns the folder now.
std::optional<int> handOverOrOwn(const std::vector<std::string>& args, Ownership& own) {
    bool told = false;
    while (true) {
        if (const std::optional<int> status = owner::handOver(own.serverName, args, std::cout, std::cerr)) {
            return status;
        }
        if (own.take()) {
            return std::nullopt;
        }
        if (!told) {
            std::cerr << "muralto: waiting for another Muralto run to finish with " << own.folder << std::endl;
            told = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

int runCommand(int argc, char** argv, const commandline::Command& command, const std::vector<std::string>& args) {
    using Kind = commandline::Command::Kind;
    switch (command.kind) {
    case Kind::Help:
        std::cout << commandline::usage();
        return 0;
    case Kind::Version:
        std::cout << "Muralto " << MURALTO_VERSION << " (beta)\n";
        return 0;
    case Kind::Invalid:
        std::cerr << "muralto: " << command.error << "\n\n" << commandline::usage();
        return 2;
    default:
        break;
    }
    Ownership own;
    if (const std::optional<int> status = handOverOrOwn(args, own)) {
        return *status;
    }
    // Only the wallpaper choice asks the display for the screen's size, and only when no screen_size is set;
    // the rest needs no display at all.
    if (command.kind == Kind::Next && !platform::Settings::load().screenSize) {
        std::string why;
        if (!chooseDisplay(why)) {
            std::cout << "Error: the screen's size is unknown: " << why
                      << ". Set the screen_size setting: MURALTO_SCREEN_SIZE=1920x1080, or screen_size=1920x1080 "
                         "under [desktop] in "
                      << platform::Settings::configFilePath() << std::endl;
            return 1;
        }
        QGuiApplication app(argc, argv);
        return commandline::run(command, std::cout, std::cerr);
    }
    QCoreApplication app(argc, argv);
    return commandline::run(command, std::cout, std::cerr);
}

enum class WindowStart { Owner, Forwarded, Cancelled };

// A window loads the table only as its data folder's owner. While a command line owns it, the window waits
// and says why; when another window owns it, that one is brought forward instead (a screenshot run waits).
WindowStart becomeOwner(Ownership& own, bool screenshot) {
    auto attempt = [&]() -> std::optional<WindowStart> {
        if (own.take()) {
            return WindowStart::Owner;
        }
        if (!screenshot) {
            std::ostringstream quiet;
            if (owner::handOver(own.serverName, {"show"}, quiet, quiet)) {
                return WindowStart::Forwarded;
            }
        }
        return std::nullopt;
    };
    if (const std::optional<WindowStart> start = attempt()) {
        return *start;
    }
    QProgressDialog wait(QObject::tr("Another Muralto run is working with the photo table in %1.\n"
                                     "The window opens as soon as it has finished.")
                             .arg(QString::fromStdString(own.folder)),
                         QObject::tr("Cancel"), 0, 0);
    wait.setWindowTitle(QStringLiteral("Muralto"));
    wait.setMinimumDuration(0);
    WindowStart result = WindowStart::Cancelled;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (const std::optional<WindowStart> start = attempt()) {
            result = *start;
            wait.reset();
            wait.close();
        }
    });
    poll.start(200);
    wait.exec();
    return result;
}

} // namespace

int main(int argc, char** argv) {
    // Started by cron or a timer, the program has no runtime folder of the session: it takes the one every
    // other copy of the user finds, and so does the toolkit.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        std::string runtime = platform::runtimeFolder();
        if (!runtime.empty()) {
            runtime.pop_back();
            qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
        }
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    const auto command = commandline::parse(args);
    const bool screenshot = command.kind == commandline::Command::Kind::Screenshot;
    if (command.kind != commandline::Command::Kind::None && !screenshot) {
        return runCommand(argc, argv, command, args);
    }

    std::string why;
    if (!chooseDisplay(why)) {
        std::cerr << "muralto: no display to show the window on: " << why << std::endl;
        return 1;
    }
    QApplication app(argc, argv);
    setUpGuiApplication();

    Ownership own;
    switch (becomeOwner(own, screenshot)) {
    case WindowStart::Owner:
        break;
    case WindowStart::Forwarded:
        std::cout << "Muralto is already running: its window was brought forward." << std::endl;
        return 0;
    case WindowStart::Cancelled:
        return 0;
    }

    platform::QtMessageSink messages;
    platform::SystemClock clock;
    GuiProgram::Options options;
    options.messages = &messages;
    options.core = programOptions(clock);
    options.trayIcon = !screenshot;
    auto program = std::make_unique<GuiProgram>(options);
    TMainForm* mainForm = &program->mainForm();

    int screenshotStatus = 0;
    std::unique_ptr<ScreenshotOnLoad> shot;
    if (screenshot) {
        shot =
            std::make_unique<ScreenshotOnLoad>(program->preview(), QString::fromLocal8Bit(command.file.c_str()),
                                               [&screenshotStatus, form = mainForm](bool ok, const QString& message) {
                                                   (ok ? std::cout : std::cerr)
                                                       << (ok ? "" : "muralto: ") << message.toLocal8Bit().toStdString()
                                                       << std::endl;
                                                   screenshotStatus = ok ? 0 : 1;
                                                   form->close();
                                               });
    }

    // Command lines hand their commands to this window from now on.
    TF_Preview* preview = &program->preview();
    owner::CommandServer::Handlers handlers;
    handlers.run = [mainForm](const commandline::Command& c, const commandline::Output& output) {
        bool failed = false;
        mainForm->setLogListener([&](const std::string& line) {
            failed = failed || commandline::isErrorLine(line);
            output.out(platform::fromCp1252(line).toStdString());
        });
        const bool ok = commandline::perform(mainForm->core(), c, output);
        mainForm->setLogListener({});
        return ok && !failed ? 0 : 1;
    };
    handlers.show = [preview] {
        preview->setWindowState(preview->windowState() & ~Qt::WindowMinimized);
        preview->show();
        preview->raise();
        preview->activateWindow();
    };
    handlers.ready = [mainForm] { return !mainForm->busy(); };
    owner::CommandServer server(handlers);
    QString listenProblem;
    if (!screenshot && !server.listen(own.serverName, listenProblem)) {
        std::cerr << "muralto: warning: command lines cannot reach this window (" << listenProblem.toStdString()
                  << "); they wait for it to close" << std::endl;
    }

    QuitOnSignal quitOnSignal;
    QObject::connect(&quitOnSignal, &QuitOnSignal::quitRequested, mainForm, &TMainForm::Exit1Click);
    // exit(), not quit(): a quit first asks every window to close and may be refused; once the main window has
    // closed the program ends, whatever else is open.
    QObject::connect(
        mainForm, &TMainForm::closed, &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);

    int code = QApplication::exec();
    server.close();
    shot.reset();
    program.reset(); // FormDestroy: save the table, clean the folder
    own.lock.release();
    return code != 0 ? code : screenshotStatus;
}
