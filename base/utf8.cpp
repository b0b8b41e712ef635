/*
 * Decoding into QString replaces invalid sequences, and encoding back yields valid UTF-8.
 */
#include "base/utf8.h"

#include <QString>

namespace kestro::base {

std::string toValidUtf8(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

}  // namespace kestro::base
