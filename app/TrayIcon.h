#pragma once

#include <QObject>

class QMenu;
class QSystemTrayIcon;

// The program's icon in the desktop's system tray, when the desktop has one. Its menu is the main window's
// popup menu, which nothing else opens: it is how a user gets the preview window back after hiding it, or
// ends the program. Without a tray nothing is created.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QMenu* menu, QObject* parent = nullptr);

    // True when the desktop has a tray and the icon is shown there.
    bool shown() const { return icon_ != nullptr; }

private:
    QSystemTrayIcon* icon_ = nullptr;
};
