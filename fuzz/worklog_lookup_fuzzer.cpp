// The input is what Jira answers to GET /rest/api/2/issue/{key}/worklog when the outbox
// looks for a booking whose reply was lost, and to a booking itself (its body, its
// Retry-After). Whatever it is, the rules never throw, a page that says more follows always
// moves on (no endless asking), a worklog found for one booking is never found for it again
// once it is known to be taken, and no Retry-After stops the bookings for longer than the
// longest pause.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/booking/booking_rules.h"
#include "app/json/parse_json.h"
#include "fuzz/invariants.h"

namespace {

namespace booking = kestro::app::booking;
using kestro::fuzz::fail;
using kestro::fuzz::require;

booking::Booking lostReply() {
    booking::Booking made;
    made.issueKey = "KT-1";
    made.seconds = 3600;
    made.account = {"ipetrov", "ivan.petrov@kestro.example"};
    // 2026-12-16 10:00 UTC, the corpus's pages are around it.
    made.unsettledSince = kestro::base::Instant(std::chrono::seconds(1797415200));
    made.intervalEnd = *made.unsettledSince;
    made.intervalStart = made.intervalEnd - std::chrono::hours(1);
    made.started = "2026-12-16T12:00:00.000+0300";
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    try {
        static const booking::Booking made = lostReply();
        if (const auto wait = booking::parseRetryAfter(input, *made.unsettledSince)) {
            require(*wait >= kestro::base::Microseconds(0) && *wait <= booking::kLongestPause,
                    "a Retry-After gave a pause out of bounds");
        }
        (void)booking::outcomeOfReply({201, "application/json", std::string(input), ""});
    } catch (const std::exception& e) {
        fail(std::string("reading a booking's reply let an exception escape: ") + e.what());
    }
    nlohmann::json page;
    try {
        page = kestro::app::json::parseJson<nlohmann::json>(input);
    } catch (const kestro::app::json::JsonError&) {
        return 0;
    }
    try {
        if (!booking::isWorklogPage(page)) {
            return 0;
        }
        if (const std::optional<std::int64_t> next = booking::nextWorklogPage(page)) {
            const std::int64_t startAt =
                page.contains("startAt") ? page["startAt"].get<std::int64_t>() : 0;
            require(*next > startAt, "the next page starts where this one did, or before");
        }
        static const booking::Booking made = lostReply();
        std::set<std::string> taken;
        for (;;) {
            const std::optional<std::string> found = booking::findBookedWorklog(page, made, taken);
            if (!found) {
                break;
            }
            require(!found->empty(), "an empty id was taken for the booking");
            require(taken.insert(*found).second, "a worklog known to be taken was found again");
        }
    } catch (const std::exception& e) {
        fail(std::string("the worklog rules let an exception escape: ") + e.what());
    }
    return 0;
}
