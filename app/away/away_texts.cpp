/*
 * Formats the clock times and the question put to the user about a time away, in Russian, from two
 * local times, a count of minutes and an issue key.
 */
#include "app/away/away_texts.h"

#include <chrono>
#include <cstdio>

namespace kestro::app::away {

std::string hourAndMinute(base::LocalTime at) {
    const auto minute = std::chrono::floor<std::chrono::minutes>(at);
    // Subtracting the start of its day leaves the time of day; e.g. 13:10:42 floors to 13:10,
    // giving hours 13 and minutes 10.
    const std::chrono::hh_mm_ss clock(minute - std::chrono::floor<std::chrono::days>(minute));
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()));
    return text;
}

std::string question(base::LocalTime begin, base::LocalTime end, std::int64_t minutes,
                     const std::string& issueKey) {
    return "Вы отсутствовали с " + hourAndMinute(begin) + " до " + hourAndMinute(end) + " (" +
           std::to_string(minutes) + " мин). Учесть это время в задаче " + issueKey + "?";
}

}  // namespace kestro::app::away
