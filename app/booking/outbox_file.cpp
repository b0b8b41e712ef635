#include "app/booking/outbox_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/files/whole_file.h"
#include "app/json/parse_json.h"
#include "app/settings/settings_store.h"
#include "base/console.h"

namespace kestro::app::booking {

namespace {

constexpr const char* kBookings = "bookings";
constexpr const char* kIssue = "issue";
constexpr const char* kSeconds = "seconds";
constexpr const char* kAuthor = "author";
constexpr const char* kIntervalStart = "intervalStart";
constexpr const char* kIntervalEnd = "intervalEnd";
constexpr const char* kFirstAttemptAt = "firstAttemptAt";
constexpr const char* kRefused = "refused";
constexpr const char* kOtherWorklogs = "otherWorklogs";

// UTC with milliseconds, "2026-12-16T10:15:30.123Z": readable, and as exact as the
// elapsed seconds are measured.
std::string timeText(base::Instant instant) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(milliseconds.count(), Qt::UTC)
        .toString(Qt::ISODateWithMs)
        .toStdString();
}

class DamagedFile : public base::Error {
public:
    using base::Error::Error;
};

base::Instant instantOf(const nlohmann::ordered_json& booking, const char* name) {
    const auto member = booking.find(name);
    if (member == booking.end() || !member->is_string()) {
        throw DamagedFile(std::string("a booking has no \"") + name + "\" time");
    }
    const QDateTime parsed = QDateTime::fromString(
        QString::fromStdString(member->get<std::string>()), Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        throw DamagedFile(std::string("a booking's \"") + name + "\" is not a time");
    }
    return base::Instant(std::chrono::milliseconds(parsed.toMSecsSinceEpoch()));
}

Booking bookingOf(const nlohmann::ordered_json& entry) {
    if (!entry.is_object()) {
        throw DamagedFile("a booking is not an object");
    }
    Booking booking;
    const auto issue = entry.find(kIssue);
    const auto seconds = entry.find(kSeconds);
    const auto author = entry.find(kAuthor);
    if (issue == entry.end() || !issue->is_string() || seconds == entry.end() ||
        !seconds->is_number_integer() || author == entry.end() || !author->is_string()) {
        throw DamagedFile("a booking lacks its issue, seconds or author");
    }
    booking.issueKey = issue->get<std::string>();
    booking.seconds = seconds->get<std::int64_t>();
    booking.authorEmail = author->get<std::string>();
    booking.intervalStart = instantOf(entry, kIntervalStart);
    booking.intervalEnd = instantOf(entry, kIntervalEnd);
    if (entry.contains(kFirstAttemptAt)) {
        booking.firstAttemptAt = instantOf(entry, kFirstAttemptAt);
    }
    if (const auto refused = entry.find(kRefused); refused != entry.end()) {
        if (!refused->is_boolean()) {
            throw DamagedFile("a booking's \"refused\" is not true or false");
        }
        booking.refused = refused->get<bool>();
    }
    if (const auto others = entry.find(kOtherWorklogs); others != entry.end()) {
        if (!others->is_array()) {
            throw DamagedFile("a booking's \"otherWorklogs\" is not a list");
        }
        for (const auto& id : *others) {
            if (!id.is_string()) {
                throw DamagedFile("a booking's \"otherWorklogs\" holds something not an id");
            }
            booking.otherWorklogs.insert(id.get<std::string>());
        }
    }
    for (const auto& [name, value] : entry.items()) {
        if (name != kIssue && name != kSeconds && name != kAuthor && name != kIntervalStart &&
            name != kIntervalEnd && name != kFirstAttemptAt && name != kRefused &&
            name != kOtherWorklogs) {
            booking.otherMembers[name] = value;
        }
    }
    return booking;
}

nlohmann::ordered_json entryOf(const Booking& booking) {
    nlohmann::ordered_json entry = {{kIssue, booking.issueKey},
                                    {kSeconds, booking.seconds},
                                    {kAuthor, booking.authorEmail},
                                    {kIntervalStart, timeText(booking.intervalStart)},
                                    {kIntervalEnd, timeText(booking.intervalEnd)}};
    if (booking.firstAttemptAt) {
        entry[kFirstAttemptAt] = timeText(*booking.firstAttemptAt);
    }
    entry[kRefused] = booking.refused;
    if (!booking.otherWorklogs.empty()) {
        entry[kOtherWorklogs] = booking.otherWorklogs;
    }
    for (const auto& [name, value] : booking.otherMembers.items()) {
        entry[name] = value;
    }
    return entry;
}

}  // namespace

QString OutboxFile::defaultFilePath() {
    const QString settings = settings::SettingsStore::defaultFilePath();
    return settings.isEmpty() ? QString()
                              : QFileInfo(settings).dir().filePath(QStringLiteral("outbox.json"));
}

OutboxFile::OutboxFile(QString path) : _path(std::move(path)) {}

std::list<Booking> OutboxFile::read() {
    _otherMembers = nlohmann::ordered_json::object();
    _damagedInPlace = false;
    if (_path.isEmpty()) {
        return {};
    }
    for (const QString& removed : files::removeInterruptedWrites(_path)) {
        base::consoleLine("Removed " + removed.toStdString() +
                          ", left by an interrupted write of the bookings");
    }
    QFile file(_path);
    if (!file.exists()) {
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        moveAside(file.errorString().toStdString(), {});
        return {};
    }
    const QByteArray bytes = file.readAll();
    file.close();
    std::list<Booking> bookings;
    std::string damage;
    std::size_t entries = 0;
    try {
        auto document = json::parseJson<nlohmann::ordered_json>(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        if (!document.is_object() || !document.contains(kBookings) ||
            !document[kBookings].is_array()) {
            throw DamagedFile("it holds no list of bookings");
        }
        entries = document[kBookings].size();
        for (const auto& entry : document[kBookings]) {
            try {
                bookings.push_back(bookingOf(entry));
            } catch (const DamagedFile& e) {
                damage = damage.empty() ? e.what() : damage;
            }
        }
        document.erase(kBookings);
        _otherMembers = std::move(document);
    } catch (const base::Error& e) {
        moveAside(e.what(), {});
        return {};
    }
    if (!damage.empty()) {
        // The readable bookings are still worked off; the file as it was is kept for
        // whoever wants to see what the others were.
        moveAside(damage + "; " + std::to_string(entries - bookings.size()) + " of " +
                      std::to_string(entries) + " bookings cannot be read",
                  bookings);
        if (_damagedInPlace) {
            // Sent now and read again from the same file next time, they would be booked
            // twice.
            return {};
        }
    }
    return bookings;
}

bool OutboxFile::write(const std::list<Booking>& bookings) {
    if (_path.isEmpty()) {
        base::consoleLine("Cannot keep the bookings on disk: no application data folder is known");
        return false;
    }
    if (_damagedInPlace) {
        base::consoleLine("Not writing the bookings to " + _path.toStdString() +
                          ": it holds a damaged file that could not be moved aside");
        return false;
    }
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    document[kBookings] = nlohmann::ordered_json::array();
    for (const Booking& booking : bookings) {
        document[kBookings].push_back(entryOf(booking));
    }
    for (const auto& [name, value] : _otherMembers.items()) {
        document[name] = value;
    }
    const std::string text =
        document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
    if (const auto error = files::writeWholeFile(_path, QByteArray::fromStdString(text))) {
        base::consoleLine("Cannot keep the bookings in " + _path.toStdString() + ": " +
                          error->toStdString());
        return false;
    }
    return true;
}

void OutboxFile::moveAside(const std::string& reason, const std::list<Booking>& kept) {
    QString aside = _path + QStringLiteral(".damaged");
    for (int number = 1; QFile::exists(aside); ++number) {
        aside = _path + QStringLiteral(".damaged.") + QString::number(number);
    }
    _damagedInPlace = !QFile::rename(_path, aside);
    if (_damagedInPlace) {
        base::consoleLine("The bookings file " + _path.toStdString() + " cannot be read (" +
                          reason + ") nor moved aside; it is left as it is");
        return;
    }
    base::consoleLine("The bookings file " + _path.toStdString() + " cannot be read (" + reason +
                      "); it is kept as " + aside.toStdString() +
                      (kept.empty() ? std::string(" and the outbox starts empty")
                                    : " and the outbox starts with the " +
                                          std::to_string(kept.size()) + " readable one(s)"));
    if (!kept.empty()) {
        write(kept);
    }
}

}  // namespace kestro::app::booking
