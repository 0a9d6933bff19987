#include "app/CommandLine.h"
#include "app/QuitOnSignal.h"
#include "app/Screenshot.h"
#include "app/TMainForm.h"
#include "app/TrayIcon.h"
#include "platform/Settings.h"
#include "platform/gui/QtMessageSink.h"
#include "service/Flickr.h"
#include "preview/Resources.h"
#include "preview/u_about.h"
#include "preview/u_preview.h"

#include <QApplication>
#include <QIcon>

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
    preview::initResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/muralto.ico")));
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

    auto mainForm = std::make_unique<TMainForm>(options);

    TF_Preview::Options previewOptions;
    previewOptions.state = &mainForm->state();
    previewOptions.messages = &messages;
    previewOptions.settings = options.settings;
    previewOptions.getFlickr = [form = mainForm.get()] { return form->GetFlickr(); };
    previewOptions.changeWallpaper = [form = mainForm.get()](const std::string& name) { form->ChangeWallpaper(name); };
    // The preview window's close label ends the program by closing the main window.
    previewOptions.closeMainWindow = [form = mainForm.get()] { form->close(); };
    auto preview = std::make_unique<TF_Preview>(std::move(previewOptions));
    preview->show();
    // Activation loads the first page; where no window manager hands out the focus, ask for it.
    preview->activateWindow();
    mainForm->setPreviewWindow(preview.get());

    auto about =
        std::make_unique<TAboutBox>([form = preview.get()](const std::string& address) { form->OpenUrl(address); });
    mainForm->setAboutBox(about.get());

    // The tray is how a user gets a hidden preview window back; a screenshot run needs none.
    std::unique_ptr<TrayIcon> tray;
    if (!screenshot) {
        tray = std::make_unique<TrayIcon>(mainForm->PopupMenu1());
    }
    int screenshotStatus = 0;
    std::unique_ptr<ScreenshotOnLoad> shot;
    if (screenshot) {
        shot = std::make_unique<ScreenshotOnLoad>(
            *preview, QString::fromLocal8Bit(command.file.c_str()),
            [&screenshotStatus, form = mainForm.get()](bool ok, const QString& message) {
                (ok ? std::cout : std::cerr) << (ok ? "" : "muralto: ") << message.toLocal8Bit().toStdString()
                                             << std::endl;
                screenshotStatus = ok ? 0 : 1;
                form->close();
            });
    }

    QuitOnSignal quitOnSignal;
    QObject::connect(&quitOnSignal, &QuitOnSignal::quitRequested, mainForm.get(), &TMainForm::Exit1Click);
    QObject::connect(mainForm.get(), &TMainForm::closed, &app, &QApplication::quit, Qt::QueuedConnection);

    int code = QApplication::exec();
    shot.reset();
    tray.reset();
    // The preview window first: it waits for its download threads, which use the main window's state.
    about.reset();
    preview.reset();
    mainForm.reset(); // FormDestroy: save the table, clean the folder
    return code != 0 ? code : screenshotStatus;
}
