#include "service/MD5.h"

#include <QByteArray>
#include <QCryptographicHash>

namespace service {

std::string MD5(const std::string& bytes) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())), QCryptographicHash::Md5);
    // Lower-case hexadecimal, high nibble first, each byte in digest order.
    return digest.toHex().toStdString();
}

} // namespace service
