#pragma once

#include <exception>
#include <stdexcept>
#include <string>

#include "kestro/kestro_base_export.h"

namespace kestro::base {

// The error type of the application's own failures; its text is what the console shows.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text of any error, for the console.
KESTRO_BASE_API std::string describeError(const std::exception_ptr& error);

// An operation that failed while nobody waited for it: the program goes on, the console
// says what happened.
KESTRO_BASE_API void reportUnhandledError(const std::exception_ptr& error);

}  // namespace kestro::base
