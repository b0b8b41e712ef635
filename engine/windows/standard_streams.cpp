#include "engine/windows/standard_streams.h"

#include <iostream>

namespace kestro::engine {

void ResyncOutputStreams() {
    // The engine and Qt write through the runtime's streams, which the caller reopened;
    // only the failure states of the C++ streams are left over.
    for (std::ostream* stream : {&std::cout, &std::cerr, &std::clog}) {
        stream->clear();
        stream->flush();
    }
}

}  // namespace kestro::engine
