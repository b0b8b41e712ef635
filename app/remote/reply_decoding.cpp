#include "app/remote/reply_decoding.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <algorithm>

#include "app/json/parse_json.h"

namespace kestro::app::remote {

namespace {

enum class Charset { Utf8, Ascii, Latin1 };

std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\"");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\"");
    return text.substr(first, last - first + 1);
}

Charset charsetOf(std::string_view contentType) {
    const std::string type = lowered(contentType);
    std::string_view rest(type);
    // Parameters follow the media type, each after a ';'.
    for (auto semicolon = rest.find(';'); semicolon != std::string_view::npos;
         semicolon = rest.find(';')) {
        rest = rest.substr(semicolon + 1);
        const std::string_view parameter = rest.substr(0, rest.find(';'));
        const auto equals = parameter.find('=');
        if (equals == std::string_view::npos || trimmed(parameter.substr(0, equals)) != "charset") {
            continue;
        }
        const std::string_view name = trimmed(parameter.substr(equals + 1));
        if (name == "utf-8" || name == "utf8") {
            return Charset::Utf8;
        }
        if (name == "us-ascii" || name == "ascii") {
            return Charset::Ascii;
        }
        return Charset::Latin1;
    }
    return Charset::Latin1;
}

}  // namespace

std::string decodeBody(std::string_view contentType, std::string_view body) {
    const QByteArrayView bytes(body.data(), static_cast<qsizetype>(body.size()));
    switch (charsetOf(contentType)) {
        case Charset::Utf8: {
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = decoder.decode(bytes);
            if (decoder.hasError()) {
                throw FormatError("The reply is not valid UTF-8");
            }
            return text.toStdString();
        }
        case Charset::Ascii:
            if (std::any_of(body.begin(), body.end(), [](char c) { return (c & 0x80) != 0; })) {
                throw FormatError("The reply is not valid US-ASCII");
            }
            return std::string(body);
        case Charset::Latin1:
            break;
    }
    return QString::fromLatin1(bytes).toStdString();
}

nlohmann::json parseJsonReply(const HttpResponse& response, std::string_view request) {
    const std::string ofRequest =
        " (" + std::string(request) + ", status " + std::to_string(response.status) + ")";
    std::string text;
    try {
        text = decodeBody(response.contentType, response.body);
    } catch (const FormatError& e) {
        throw FormatError(e.what() + ofRequest);
    }
    try {
        return json::parseJson<nlohmann::json>(text);
    } catch (const json::JsonError& e) {
        throw FormatError("The reply is not JSON" + ofRequest + ": " + e.what());
    }
}

}  // namespace kestro::app::remote
