#pragma once

#include <cstdint>
#include <string>

#include "base/clock.h"

namespace kestro::app::away {

// The answers of the question, in the order of its buttons.
inline constexpr const char* kCountAnswer = "Учесть";
inline constexpr const char* kSkipAnswer = "Не учитывать";

// "12:03": hours and minutes of a local time, two digits each.
std::string hourAndMinute(base::LocalTime at);

// "Вы отсутствовали с 12:03 до 13:10 (67 мин). Учесть это время в задаче KT-2?"
std::string question(base::LocalTime begin, base::LocalTime end, std::int64_t minutes,
                     const std::string& issueKey);

}  // namespace kestro::app::away
