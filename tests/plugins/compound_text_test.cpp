// COMPOUND_TEXT as older programs name their windows in it. The Cyrillic, Greek and
// Japanese case is the bytes that Xlib itself wrote for xprop (XmbTextListToTextProperty in
// a UTF-8 locale); the others are built from the encoding's escapes.
#include "plugins/active_window/compound_text.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"

namespace kestro::plugins {
namespace {

using namespace std::string_literals;

// Each case feeds its bytes to compoundTextToUtf8 and compares the whole result. The loop also
// checks that no case, even a broken or cut-off one, yields text that base::toValidUtf8 would
// change.
TEST(CompoundText, EachSetAsUtf8AndWhatCannotBeNamedAsReplacement) {
    // One row: name labels failures, bytes is the COMPOUND_TEXT input, and text is the UTF-8
    // expected.
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    // The body of an extended segment is the set's name, then \x02, then its text. Its length goes
    // in two bytes of seven bits each, with the top bit set: 10 + 1 + 16 bytes of UTF-8 make 27,
    // which is written as 0x80 then 0x9b.
    const std::string iso10646 = "iso10646-1\x02"s + "Задача ✓";
    // Literals are split where a hex escape is followed by a hex digit, as with \x9b before 2,
    // since \x9b2 would be read as one escape. The s suffix makes each literal a std::string of
    // all its bytes.
    const Case cases[] = {
        {"as Xlib writes Cyrillic, Greek and Japanese",
         "\x1b\x2d\x4c\xbe\xe2\xe7\xf1\xe2\x20vinor_\x20\x1b\x2d\x46\xc5\xeb\xeb\xdc\xe4\xe1\x20"
         "\x1b\x24\x28\x42\x46\x7c\x4b\x5c"s,
         "Отчёт vinor_ Ελλάδα \uFFFD\uFFFD"},
        {"ASCII alone", "Terminal", "Terminal"},
        {"Latin-1 in the upper half until an escape says otherwise", "Caf\xe9 cr\xe8me"s,
         "Café crème"},
        {"Greek, then Latin-1 again", "\x1b-F\xdc\x1b-A\xe1"s, "άá"},
        {"ASCII back after a set of two bytes", "\x1b$(B\x46\x7c\x1b(Bmain"s, "\uFFFDmain"},
        {"a UTF-8 segment", "\x1b%GПривет ✓\x1b%@!"s, "Привет ✓!"},
        {"a UTF-8 segment that never ends", "\x1b%GЁлка"s, "Ёлка"},
        {"invalid UTF-8 in a UTF-8 segment", "\x1b%G\xff\x1b%@ok"s, "\uFFFDok"},
        {"an extended segment in UTF-8",
         "\x1b%/1"s + static_cast<char>(0x80 + iso10646.size() / 128) +
             static_cast<char>(0x80 + iso10646.size() % 128) + iso10646 + "!",
         "Задача ✓!"},
        {"an extended segment of a set not read",
         "\x1b%/2\x80\x09"
         "big5-0\x02\xa4\xa4!"s,
         "\uFFFD!"},
        {"an extended segment longer than the text",
         "\x1b%/1\x80\x7f"
         "iso10646-1\x02ok"s,
         "ok"},
        {"an escape cut off at the end", "abc\x1b("s, "abc"},
        {"a length cut off at the end", "abc\x1b%/1\x80"s, "abc"},
        {"controls other than newline and tab dropped",
         "a\x01"
         "b\x85"
         "c\nd\te\x7f"s,
         "abc\nd\te"},
        {"changes of direction dropped",
         "\x9b"
         "2]abc\x9b]"s,
         "abc"},
        {"an unknown set of one byte in GL", "\x1b(Ixy"s, "\uFFFD\uFFFD"},
        {"an undefined place of a known set", "\x1b-H\xa1"s, "\uFFFD"},
        {"nothing", "", ""},
    };
    for (const Case& c : cases) {
        // Names the failing row in gtest's output.
        SCOPED_TRACE(c.name);
        const std::string text = compoundTextToUtf8(c.bytes);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(base::toValidUtf8(text), text);
    }
}

}  // namespace
}  // namespace kestro::plugins
