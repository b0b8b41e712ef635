/*
 * Writes one diagnostic line to standard output and flushes it at once.
 */
#include "base/console.h"

#include <iostream>

namespace kestro::base {

void consoleLine(std::string_view line) {
    std::cout << line << '\n' << std::flush;
}

}  // namespace kestro::base
