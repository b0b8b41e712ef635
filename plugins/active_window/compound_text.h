#pragma once

#include <string>
#include <string_view>

namespace kestro::plugins {

// The text of a property in COMPOUND_TEXT, the X11 encoding that switches between
// character sets with ISO 2022 escapes, as valid UTF-8. Older programs (and Xlib's
// XmbSetWMProperties outside Latin-1) name their windows in it. Read: ASCII, the ISO 8859
// sets of 96 characters (Latin, Cyrillic, Greek, Arabic, Hebrew), UTF-8 segments and
// extended segments in UTF-8; a character of any other set becomes U+FFFD.
std::string compoundTextToUtf8(std::string_view bytes);

}  // namespace kestro::plugins
