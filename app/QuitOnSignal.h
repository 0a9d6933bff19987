#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT, SIGTERM and SIGHUP (on Windows Ctrl-C, Ctrl-Break and the console's closing) into an
// orderly close of a window, so that a program stopped from a terminal or by the session still saves its
// table and cleans its folder.
class QuitOnSignal : public QObject {
    Q_OBJECT
public:
    explicit QuitOnSignal(QObject* parent = nullptr);
    ~QuitOnSignal() override;

signals:
    void quitRequested();

private:
    QSocketNotifier* notifier_ = nullptr;
};
