#include "app/CommandLine.h"
#include "app/GuiProgram.h"
#include "app/ProgramOptions.h"
#include "app/QuitOnSignal.h"
#include "app/Screenshot.h"
#include "platform/gui/QtMessageSink.h"
#include "preview/u_preview.h"

#include <QApplication>

#include <cstdlib>
#include <iostream>

namespace {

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
    // Only the wallpaper choice asks the display for the screen's size; the rest needs no display at all.
    const bool display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
    if (command.kind == Kind::Next && display) {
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
