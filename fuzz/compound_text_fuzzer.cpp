// The input is a window's WM_NAME in COMPOUND_TEXT, which any program on the display may
// set to any bytes. Whatever it is, the decoding ends, gives valid UTF-8, and grows the text
// at most threefold (no byte becomes more than one character of three bytes).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/invariants.h"
#include "plugins/active_window/compound_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = kestro::plugins::compoundTextToUtf8(bytes);
    kestro::fuzz::require(kestro::fuzz::isValidUtf8(text), "the title is valid UTF-8");
    kestro::fuzz::require(text.size() <= 3 * bytes.size(), "at most three bytes a byte");
    return 0;
}
