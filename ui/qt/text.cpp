#include "text.h"

#include <QStringDecoder>

#include "cp1252.h"

namespace velkor::qt {

QString WindowText(const std::string& text) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString decoded = utf8.decode(QByteArrayView(text.data(), qsizetype(text.size())));
    if (!utf8.hasError()) {
        return decoded;
    }
    return QString::fromStdString(Cp1252ToUtf8(text));
}

}  // namespace velkor::qt
