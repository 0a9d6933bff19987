#include "platform/gui/QtMessageSink.h"

#include "platform/Text.h"

#include <QMessageBox>

namespace platform {

void QtMessageSink::show(Kind kind, const std::string& text) {
    QMessageBox box(kind == Kind::Error ? QMessageBox::Critical : QMessageBox::Information, QStringLiteral("Muralto"),
                    fromCp1252(text), QMessageBox::Ok);
    box.exec();
}

} // namespace platform
