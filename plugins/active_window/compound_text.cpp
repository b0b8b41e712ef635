// What the X Consortium's Compound Text Encoding says of the default state and of the
// escapes that designate sets; this reads what Xlib writes and skips what it cannot name.
#include "plugins/active_window/compound_text.h"

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <cstddef>
#include <string>

#include "base/utf8.h"

namespace kestro::plugins {

namespace {

// The ISO 8859 sets whose upper half (0xA0 to 0xFF) the escape "ESC - F" puts in GR, by
// its final byte F; Qt's converters know them by these names.
struct UpperHalf {
    char final;
    const char* encoding;
};
constexpr UpperHalf kUpperHalves[] = {
    {'A', "ISO-8859-1"}, {'B', "ISO-8859-2"}, {'C', "ISO-8859-3"},
    {'D', "ISO-8859-4"}, {'F', "ISO-8859-7"}, {'G', "ISO-8859-6"},
    {'H', "ISO-8859-8"}, {'L', "ISO-8859-5"}, {'M', "ISO-8859-9"},
};
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// What a half of the code table holds: a set of one byte a character (with its upper
// half known, for GR), or one of one or two bytes a character that cannot be named.
struct Half {
    const UpperHalf* known = nullptr;
    bool ascii = false;
    int bytesPerCharacter = 1;
};

bool isUtf8Name(std::string_view name) {
    std::string lower;
    for (const char c : name) {
        lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return lower == "iso10646-1" || lower == "utf-8";
}

}  // namespace

std::string compoundTextToUtf8(std::string_view bytes) {
    Half gl{nullptr, true, 1};
    Half gr{&kUpperHalves[0], false, 1};  // Latin-1 until an escape says otherwise
    std::string out;
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char byte = at(i);
        if (byte == 0x1B) {
            // ESC, intermediate bytes (0x20 to 0x2F), a final byte (0x30 to 0x7E).
            std::size_t end = i + 1;
            while (end < bytes.size() && at(end) >= 0x20 && at(end) <= 0x2F) {
                ++end;
            }
            if (end >= bytes.size()) {
                break;
            }
            const std::string_view intermediates = bytes.substr(i + 1, end - i - 1);
            const char final = bytes[end];
            i = end + 1;
            if (intermediates == "(") {
                gl = {nullptr, final == 'B' || final == 'J', 1};
            } else if (intermediates == ")") {
                gr = {nullptr, false, 1};
            } else if (intermediates == "-") {
                gr = {nullptr, false, 1};
                for (const UpperHalf& half : kUpperHalves) {
                    if (half.final == final) {
                        gr.known = &half;
                    }
                }
            } else if (intermediates == "$(" || intermediates == "$)") {
                (intermediates[1] == '(' ? gl : gr) = {nullptr, false, 2};
            } else if (intermediates == "%" && final == 'G') {
                // UTF-8 up to ESC % @ or the end.
                const std::size_t close = bytes.find("\x1b%@", i);
                const std::size_t stop = close == std::string_view::npos ? bytes.size() : close;
                out += base::toValidUtf8(bytes.substr(i, stop - i));
                i = close == std::string_view::npos ? bytes.size() : close + 3;
            } else if (intermediates == "%/" && final >= '0' && final <= '4') {
                // An extended segment: two bytes of length, then its set's name, STX and
                // the text.
                if (i + 2 > bytes.size()) {
                    break;
                }
                const std::size_t length = (std::size_t{at(i)} & 0x7F) * 128 + (at(i + 1) & 0x7F);
                i += 2;
                const std::string_view segment =
                    bytes.substr(i, std::min(length, bytes.size() - i));
                i += segment.size();
                const std::size_t stx = segment.find('\x02');
                if (stx != std::string_view::npos && isUtf8Name(segment.substr(0, stx))) {
                    out += base::toValidUtf8(segment.substr(stx + 1));
                } else if (!segment.empty()) {
                    out += kReplacement;
                }
            }
            continue;
        }
        if (byte == 0x9B) {
            // CSI and its parameters: a change of direction, which UTF-8 does not carry.
            ++i;
            while (i < bytes.size() && !(at(i) >= 0x40 && at(i) <= 0x7E)) {
                ++i;
            }
            ++i;
            continue;
        }
        if (byte == '\n' || byte == '\t') {
            out += static_cast<char>(byte);
            ++i;
            continue;
        }
        if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte < 0xA0)) {
            ++i;  // no other control is allowed in the text
            continue;
        }
        const Half& half = byte < 0x80 ? gl : gr;
        if (byte == 0x20 || (half.ascii && byte < 0x80)) {
            out += static_cast<char>(byte);
        } else if (half.known != nullptr && byte >= 0xA0) {
            // A set's positions that hold no character come out as U+FFFD.
            QStringDecoder decoder(half.known->encoding);
            const char one = static_cast<char>(byte);
            out += QString(decoder(QByteArrayView(&one, 1))).toStdString();
        } else {
            out += kReplacement;
        }
        i += byte == 0x20 ? 1 : static_cast<std::size_t>(half.bytesPerCharacter);
    }
    return out;
}

}  // namespace kestro::plugins
