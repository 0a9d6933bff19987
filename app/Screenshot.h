#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class TF_Preview;

// Waits until the preview window's first page has fully loaded (a page is held and no download thread has
// run for a while), saves the window as a PNG and reports. When no page starts loading by itself (no
// window manager ever activates the window), it asks for the page itself.
class ScreenshotOnLoad : public QObject {
    Q_OBJECT
public:
    // done(ok, message) runs once: the saved file's path, or what went wrong.
    ScreenshotOnLoad(TF_Preview& preview, QString file, std::function<void(bool, const QString&)> done,
                     QObject* parent = nullptr);

private:
    void poll();
    void finish(bool ok, const QString& message);

    TF_Preview& preview_;
    QString file_;
    std::function<void(bool, const QString&)> done_;
    QTimer timer_;
    int ticks_ = 0;
    int quietTicks_ = 0;
    bool asked_ = false;
    bool finished_ = false;
};
