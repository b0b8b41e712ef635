#include "app/booking/booking_rules.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <QTimeZone>

#include "app/remote/http_client.h"
#include "app/remote/jira_protocol.h"

namespace kestro::app::booking {

namespace {

// Jira keeps an address as it was entered; the mail system ignores its case.
bool sameAddress(const std::string& a, const std::string& b) {
    return !a.empty() &&
           QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

std::string Booking::description() const {
    return issueKey + ", " + std::to_string(seconds) + " s";
}

Outcome outcomeOfStatus(int status) {
    if (status >= 200 && status < 300) {
        return Outcome::Booked;
    }
    if (status >= 500) {
        return Outcome::Unknown;
    }
    if (status >= 400 && status != 408 && status != 429) {
        return Outcome::Refused;
    }
    return Outcome::NotSent;
}

Outcome outcomeOfFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const remote::TransportError& e) {
        return e.delivery() == remote::TransportError::Delivery::NotSent ? Outcome::NotSent
                                                                         : Outcome::Unknown;
    } catch (const remote::RequestError&) {
        return Outcome::Refused;
    } catch (...) {
        return Outcome::Unknown;
    }
}

std::optional<base::Instant> parseJiraTime(std::string_view text) {
    QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Qt reads offsets as "+00:00"; Jira writes "+0000".
    static const QRegularExpression compactOffset(QStringLiteral("([+-]\\d\\d)(\\d\\d)$"));
    value.replace(compactOffset, QStringLiteral("\\1:\\2"));
    const QDateTime parsed = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!parsed.isValid() || parsed.timeSpec() == Qt::LocalTime) {
        return std::nullopt;
    }
    return base::Instant(std::chrono::milliseconds(parsed.toMSecsSinceEpoch()));
}

namespace {

// An integer member, 0 when absent; none when it is there but not a count.
std::optional<std::int64_t> countMember(const nlohmann::json& page, const char* name) {
    const auto member = page.find(name);
    if (member == page.end()) {
        return 0;
    }
    if (!member->is_number_integer() || member->get<std::int64_t>() < 0) {
        return std::nullopt;
    }
    return member->get<std::int64_t>();
}

}  // namespace

bool isWorklogPage(const nlohmann::json& page) {
    if (!page.is_object() || !page.contains("worklogs") || !page["worklogs"].is_array()) {
        return false;
    }
    const std::optional<std::int64_t> startAt = countMember(page, "startAt");
    if (!startAt || !page.contains("total")) {
        return startAt.has_value();
    }
    const std::optional<std::int64_t> total = countMember(page, "total");
    // A page that brings nothing while more is said to follow would be asked for forever.
    return total && (!page["worklogs"].empty() || *startAt >= *total);
}

std::optional<std::int64_t> nextWorklogPage(const nlohmann::json& page) {
    const std::int64_t startAt = countMember(page, "startAt").value_or(0);
    const auto size = static_cast<std::int64_t>(page["worklogs"].size());
    // Compared without adding: a reply may give any count, up to the largest there is.
    if (!page.contains("total") || size >= countMember(page, "total").value_or(0) - startAt) {
        return std::nullopt;
    }
    return startAt + size;
}

std::optional<std::string> findBookedWorklog(const nlohmann::json& list, const Booking& booking,
                                             const std::set<std::string>& taken) {
    if (!booking.firstAttemptAt || !list.is_object() || !list.contains("worklogs") ||
        !list["worklogs"].is_array()) {
        return std::nullopt;
    }
    const base::Instant earliest = *booking.firstAttemptAt - kClockSkewAllowance;
    for (const nlohmann::json& worklog : list["worklogs"]) {
        if (!worklog.is_object()) {
            continue;
        }
        const auto text = [&](const nlohmann::json& object, const char* name) -> std::string {
            const auto member = object.find(name);
            return member != object.end() && member->is_string() ? member->get<std::string>()
                                                                 : std::string();
        };
        const auto author = worklog.find("author");
        const auto seconds = worklog.find("timeSpentSeconds");
        const std::optional<base::Instant> started = parseJiraTime(text(worklog, "started"));
        // Ids are strings in Jira's replies; numbers are taken too.
        const auto id = worklog.find("id");
        const std::string idText = id == worklog.end() ? std::string()
                                   : id->is_string()   ? id->get<std::string>()
                                                       : id->dump();
        if (author == worklog.end() || !author->is_object() ||
            !sameAddress(text(*author, "emailAddress"), booking.authorEmail) ||
            seconds == worklog.end() || !seconds->is_number_integer() ||
            seconds->get<std::int64_t>() != booking.seconds ||
            text(worklog, "comment") != remote::kWorklogComment || !started ||
            *started < earliest || idText.empty() || taken.count(idText) > 0) {
            continue;
        }
        return idText;
    }
    return std::nullopt;
}

}  // namespace kestro::app::booking
