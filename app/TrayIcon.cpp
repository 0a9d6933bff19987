#include "app/TrayIcon.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

TrayIcon::TrayIcon(QMenu* menu, QObject* parent) : QObject(parent) {
    if (menu == nullptr || !QSystemTrayIcon::isSystemTrayAvailable()) {
        return;
    }
    icon_ = new QSystemTrayIcon(QApplication::windowIcon(), this);
    icon_->setToolTip(QStringLiteral("Muralto"));
    icon_->setContextMenu(menu);
    // A plain click opens the same menu as the context click, since the tray is the only way to it.
    connect(icon_, &QSystemTrayIcon::activated, this, [menu](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            menu->popup(QCursor::pos());
        }
    });
    icon_->show();
}
