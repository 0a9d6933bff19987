#include "app/QuitOnSignal.h"
#include "app/TMainForm.h"
#include "platform/Settings.h"
#include "platform/gui/QtMessageSink.h"

#include <QApplication>

int main(int argc, char** argv) {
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
