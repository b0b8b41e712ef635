/*
 * Turns a stored exception into console text and reports failures that nobody awaited.
 */
#include "base/error.h"

#include "base/console.h"

namespace kestro::base {

std::string describeError(const std::exception_ptr& error) {
    if (!error) {
        return "no error";
    }
    try {
        // Rethrowing is the only way to reach the type behind an exception_ptr; non-standard
        // exceptions get a fixed text.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

void reportUnhandledError(const std::exception_ptr& error) {
    consoleLine("Unhandled error: " + describeError(error));
}

}  // namespace kestro::base
