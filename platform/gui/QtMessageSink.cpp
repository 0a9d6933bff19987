/*
 * Error gets the critical icon, Plain no icon and any other kind the information icon; the text is
 * read as Windows-1252, and exec() blocks until the box is closed.
 */
#include "platform/gui/QtMessageSink.h"

#include "platform/Text.h"

#include <QMessageBox>

namespace platform {

void QtMessageSink::show(Kind kind, const std::string& text) {
    QMessageBox::Icon icon = QMessageBox::Information;
    if (kind == Kind::Error) {
        icon = QMessageBox::Critical;
    } else if (kind == Kind::Plain) {
        icon = QMessageBox::NoIcon;
    }
    QMessageBox box(icon, QStringLiteral("Muralto"), fromCp1252(text), QMessageBox::Ok);
    box.exec();
}

} // namespace platform
