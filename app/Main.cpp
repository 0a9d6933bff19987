#include "app/CommandLine.h"
#include "app/QuitOnSignal.h"
#include "app/TMainForm.h"
#include "platform/Settings.h"
#include "platform/gui/QtMessageSink.h"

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
    if (command.kind != commandline::Command::Kind::None) {
        return runCommand(argc, argv, command);
    }

    QApplication app(argc, argv);
    // The main window stays hidden; the program ends when it closes, not when the last window hides.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Muralto"));
    QApplication::setApplicationDisplayName(QStringLiteral("Muralto"));

    platform::QtMessageSink messages;
    platform::SystemClock clock;
    TMainForm::Options options;
    options.messages = &messages;
    options.clock = &clock;
    options.settings = platform::Settings::load();

    auto mainForm = std::make_unique<TMainForm>(std::move(options));
    QuitOnSignal quitOnSignal;
    QObject::connect(&quitOnSignal, &QuitOnSignal::quitRequested, mainForm.get(), &TMainForm::Exit1Click);
    QObject::connect(mainForm.get(), &TMainForm::closed, &app, &QApplication::quit, Qt::QueuedConnection);

    int code = QApplication::exec();
    mainForm.reset(); // FormDestroy: save the table, clean the folder
    return code;
}
