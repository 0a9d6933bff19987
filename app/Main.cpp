#include "app/CommandLine.h"
#include "app/GuiProgram.h"
#include "app/ProgramOptions.h"
#include "app/QuitOnSignal.h"
#include "app/Screenshot.h"
#include "platform/Settings.h"
#include "platform/gui/Display.h"
#include "platform/gui/QtMessageSink.h"
#include "preview/u_preview.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>

#include <cstdlib>
#include <iostream>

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

int runCommand(int argc, char** argv, const commandline::Command& command) {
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

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const auto command = commandline::parse(args);
    const bool screenshot = command.kind == commandline::Command::Kind::Screenshot;
    if (command.kind != commandline::Command::Kind::None && !screenshot) {
        return runCommand(argc, argv, command);
    }

    std::string why;
    if (!chooseDisplay(why)) {
        std::cerr << "muralto: no display to show the window on: " << why << std::endl;
        return 1;
    }
    QApplication app(argc, argv);
    setUpGuiApplication();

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

    QuitOnSignal quitOnSignal;
    QObject::connect(&quitOnSignal, &QuitOnSignal::quitRequested, mainForm, &TMainForm::Exit1Click);
    QObject::connect(mainForm, &TMainForm::closed, &app, &QApplication::quit, Qt::QueuedConnection);

    int code = QApplication::exec();
    shot.reset();
    program.reset(); // FormDestroy: save the table, clean the folder
    return code != 0 ? code : screenshotStatus;
}
