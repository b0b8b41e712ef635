/*
 * Reads and writes the outbox file, a JSON object holding the pending bookings, the running
 * interval and the record of delivered bookings. read() reads every entry through Entry, which
 * checks each member's type and throws DamagedFile. A file that cannot be read as a whole is put
 * aside and the outbox starts empty. A file with some unreadable entries is copied aside and its
 * readable part written in its place; when that fails, the bookings wait in _heldBack and go into
 * every write until takeHeldBack releases them. Members this code does not read, at the top level
 * and in bookings and the running interval, are written back unchanged; write() skips the disk
 * when its text matches what it last wrote.
 */
#include "app/booking/outbox_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <initializer_list>

#include "app/booking/booking_rules.h"
#include "app/json/parse_json.h"
#include "app/remote/jira_protocol.h"
#include "app/settings/settings_store.h"
#include "base/console.h"

namespace kestro::app::booking {

namespace {

// These names are the file's format: renaming one makes existing files lose that member, and a
// file that lacks a required member gets that entry read as damaged.
constexpr const char* kBookings = "bookings";
constexpr const char* kRunning = "running";
constexpr const char* kDelivered = "delivered";
constexpr const char* kIssue = "issue";
constexpr const char* kSeconds = "seconds";
constexpr const char* kAuthor = "author";  // the account's address
constexpr const char* kAuthorName = "authorName";
constexpr const char* kTokenTag = "tokenTag";
constexpr const char* kIntervalStart = "intervalStart";
constexpr const char* kIntervalEnd = "intervalEnd";
constexpr const char* kStarted = "started";
constexpr const char* kUnsettledSince = "unsettledSince";
constexpr const char* kEmptyLookUps = "emptyLookUps";
constexpr const char* kLastLookUpAt = "lastLookUpAt";
constexpr const char* kJiraFailures = "jiraFailures";
constexpr const char* kFailingSince = "failingSince";
constexpr const char* kHold = "hold";
constexpr const char* kLastStatus = "lastStatus";
constexpr const char* kOtherWorklogs = "otherWorklogs";
// An earlier version's: when the first request went out, and whether Jira refused it.
constexpr const char* kFirstAttemptAt = "firstAttemptAt";
constexpr const char* kRefused = "refused";
// The running interval's own.
constexpr const char* kStartedAt = "startedAt";
constexpr const char* kReachedAt = "reachedAt";
// A delivered booking's own.
constexpr const char* kDeliveredAt = "deliveredAt";

// Must hold every name that entryOf writes for a booking. A name left out would be read back into
// otherMembers and, written after the known members, would overwrite the current value with the
// stale one. The earlier version's two names are listed so they are read, and are not copied on
// into otherMembers.
constexpr std::initializer_list<const char*> kBookingMembers = {
    kIssue,        kSeconds, kAuthor,         kAuthorName,    kTokenTag,       kIntervalStart,
    kIntervalEnd,  kStarted, kUnsettledSince, kEmptyLookUps,  kLastLookUpAt,   kJiraFailures,
    kFailingSince, kHold,    kLastStatus,     kOtherWorklogs, kFirstAttemptAt, kRefused};
// The same rule as for bookings, for the running interval's members.
constexpr std::initializer_list<const char*> kRunningMembers = {
    kIssue, kStartedAt, kReachedAt, kAuthor, kAuthorName, kTokenTag, kStarted};

struct HoldName {
    Hold hold;
    const char* name;
};
// A Hold not listed here is written without a hold member and reads back as Booking's default
// hold; a listed name that is misspelled in the file makes the booking damaged.
constexpr HoldName kHoldNames[] = {
    {Hold::Refused, "refused"},      {Hold::ListRefused, "list_refused"},
    {Hold::Failing, "failing"},      {Hold::CannotTell, "cannot_tell"},
    {Hold::NoAccount, "no_account"},
};

// UTC with milliseconds, "2026-12-16T10:15:30.123Z": readable, and as exact as the
// elapsed seconds are measured.
std::string timeText(base::Instant instant) {
    // duration_cast truncates toward zero, so anything finer than a millisecond is lost, and a
    // write followed by a read gives the same millisecond.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(milliseconds.count(), Qt::UTC)
        .toString(Qt::ISODateWithMs)
        .toStdString();
}

// Its own type lets read() catch a bad entry alone and skip just it, while any other base::Error
// reaches the catch around the whole document.
class DamagedFile : public base::Error {
public:
    using base::Error::Error;
};

// A linear search; the lists hold fewer than twenty names.
bool known(const std::string& name, std::initializer_list<const char*> members) {
    for (const char* member : members) {
        if (name == member) {
            return true;
        }
    }
    return false;
}

// Reads the members of one entry, each checked for its type; a member that is absent
// gives the default.
class Entry {
public:
    // A non-object entry throws here, so it counts as one unreadable entry.
    Entry(const nlohmann::ordered_json& entry, const char* what) : _entry(entry), _what(what) {
        if (!entry.is_object()) {
            throw DamagedFile(std::string(what) + " is not an object");
        }
    }

    // Tells only whether the member is present: a member set to null counts as present.
    bool has(const char* name) const { return _entry.contains(name); }

    // Absent and optional gives an empty text; present but not a string, null included, is damage.
    std::string text(const char* name, bool required = false) const {
        const auto member = find(name, required);
        if (!member) {
            return {};
        }
        if (!member->is_string()) {
            throw damaged(name, "is not a text");
        }
        return member->get<std::string>();
    }

    // Absent gives 0; a fraction such as 3.5, or a number written as text, is damage.
    std::int64_t count(const char* name, bool required = false) const {
        const auto member = find(name, required);
        if (!member) {
            return 0;
        }
        if (!member->is_number_integer()) {
            throw damaged(name, "is not a whole number");
        }
        return member->get<std::int64_t>();
    }

    // Takes only ISO text with milliseconds allowed; anything else, or a date that is not valid,
    // is damage. The range is checked on the UTC date, since that is the form timeText writes
    // back. The result is milliseconds since the epoch. Called with `required`, it never returns
    // none: an absent member throws, and a present one either parses or throws.
    std::optional<base::Instant> instant(const char* name, bool required = false) const {
        const auto member = find(name, required);
        if (!member) {
            return std::nullopt;
        }
        const QDateTime parsed =
            member->is_string()
                ? QDateTime::fromString(QString::fromStdString(member->get<std::string>()),
                                        Qt::ISODateWithMs)
                : QDateTime();
        // A time whose year in UTC is out of 1 to 9999 could not be written back.
        const QDate utcDate = parsed.isValid() ? parsed.toUTC().date() : QDate();
        // Qt has no year 0, so `year() < 1` rules out every year before 1.
        if (!utcDate.isValid() || utcDate.year() < 1 || utcDate.year() > 9999) {
            throw damaged(name, "is not a time");
        }
        return base::Instant(std::chrono::milliseconds(parsed.toMSecsSinceEpoch()));
    }

    // Absent gives false; the only reader is the earlier version's refused flag.
    bool flag(const char* name) const {
        const auto member = find(name, false);
        if (!member) {
            return false;
        }
        if (!member->is_boolean()) {
            throw damaged(name, "is not true or false");
        }
        return member->get<bool>();
    }

    // The pointer points into the entry and stays valid only as long as the JSON that Entry reads.
    const nlohmann::ordered_json* find(const char* name, bool required) const {
        const auto member = _entry.find(name);
        if (member == _entry.end()) {
            if (required) {
                throw damaged(name, "is missing");
            }
            return nullptr;
        }
        return &*member;
    }

    // Builds a message such as `a booking's "seconds" is not a whole number`. It returns rather
    // than throws, so callers write `throw read.damaged(...)`.
    DamagedFile damaged(const char* name, const char* problem) const {
        return DamagedFile(std::string(_what) + "'s \"" + name + "\" " + problem);
    }

private:
    // A reference: an Entry must not outlive the JSON it was made from, and each use here keeps it
    // local to one function.
    const nlohmann::ordered_json& _entry;
    const char* _what;
};

// Issue, seconds, author and both interval ends are required; every other member falls back to its
// default. The `*` on the required instants cannot meet an empty optional, because instant()
// throws instead.
Booking bookingOf(const nlohmann::ordered_json& entry) {
    const Entry read(entry, "a booking");
    Booking booking;
    booking.issueKey = read.text(kIssue, true);
    booking.seconds = read.count(kSeconds, true);
    booking.account.emailAddress = read.text(kAuthor, true);
    booking.account.name = read.text(kAuthorName);
    booking.tokenTag = read.text(kTokenTag);
    booking.intervalStart = *read.instant(kIntervalStart, true);
    booking.intervalEnd = *read.instant(kIntervalEnd, true);
    booking.started = read.text(kStarted);
    // unsettledSince wins when present; otherwise the earlier version's firstAttemptAt is used;
    // with neither, there is none.
    booking.unsettledSince =
        read.has(kUnsettledSince) ? read.instant(kUnsettledSince) : read.instant(kFirstAttemptAt);
    // Counts from a hand-edited file are clamped rather than rejected: 250 look-ups become 100,
    // and -3 becomes 0.
    booking.emptyLookUps =
        static_cast<int>(std::clamp<std::int64_t>(read.count(kEmptyLookUps), 0, 100));
    booking.lastLookUpAt = read.instant(kLastLookUpAt);
    booking.jiraFailures =
        static_cast<int>(std::clamp<std::int64_t>(read.count(kJiraFailures), 0, 1'000'000));
    booking.failingSince = read.instant(kFailingSince);
    // A status outside 0 to 999 is clamped to the nearer end: 1000 becomes 999.
    booking.lastStatus =
        static_cast<int>(std::clamp<std::int64_t>(read.count(kLastStatus), 0, 999));
    // A hold member must name a listed hold, even when it is empty. Without one, the earlier
    // version's refused flag gives Refused. When both are present, the hold member wins and the
    // flag is not read.
    if (read.has(kHold)) {
        const std::string hold = read.text(kHold);
        const auto named = std::find_if(std::begin(kHoldNames), std::end(kHoldNames),
                                        [&](const HoldName& h) { return hold == h.name; });
        if (named == std::end(kHoldNames)) {
            throw read.damaged(kHold, "names no reason to wait");
        }
        booking.hold = named->hold;
    } else if (read.flag(kRefused)) {
        booking.hold = Hold::Refused;
    }
    // Must be a list of strings; a single member that is not a string makes the whole booking
    // damaged.
    if (const auto* others = read.find(kOtherWorklogs, false)) {
        if (!others->is_array()) {
            throw read.damaged(kOtherWorklogs, "is not a list");
        }
        for (const auto& id : *others) {
            if (!id.is_string()) {
                throw read.damaged(kOtherWorklogs, "holds something not an id");
            }
            booking.otherWorklogs.insert(id.get<std::string>());
        }
    }
    // Every member not in kBookingMembers is kept as it is, for entryOf to write back.
    for (const auto& [name, value] : entry.items()) {
        if (!known(name, kBookingMembers)) {
            booking.otherMembers[name] = value;
        }
    }
    return booking;
}

// The three required members come first. Optional ones are written only when they are non-empty,
// set or non-zero, and reading back an absent one gives the same empty, zero or none.
nlohmann::ordered_json entryOf(const Booking& booking) {
    nlohmann::ordered_json entry = {{kIssue, booking.issueKey},
                                    {kSeconds, booking.seconds},
                                    {kAuthor, booking.account.emailAddress}};
    const auto optionalText = [&entry](const char* name, const std::string& value) {
        if (!value.empty()) {
            entry[name] = value;
        }
    };
    const auto optionalTime = [&entry](const char* name, const std::optional<base::Instant>& at) {
        if (at) {
            entry[name] = timeText(*at);
        }
    };
    optionalText(kAuthorName, booking.account.name);
    optionalText(kTokenTag, booking.tokenTag);
    entry[kIntervalStart] = timeText(booking.intervalStart);
    entry[kIntervalEnd] = timeText(booking.intervalEnd);
    optionalText(kStarted, booking.started);
    optionalTime(kUnsettledSince, booking.unsettledSince);
    if (booking.emptyLookUps > 0) {
        entry[kEmptyLookUps] = booking.emptyLookUps;
    }
    optionalTime(kLastLookUpAt, booking.lastLookUpAt);
    if (booking.jiraFailures > 0) {
        entry[kJiraFailures] = booking.jiraFailures;
    }
    optionalTime(kFailingSince, booking.failingSince);
    for (const HoldName& named : kHoldNames) {
        if (named.hold == booking.hold) {
            entry[kHold] = named.name;
        }
    }
    if (booking.lastStatus != 0) {
        entry[kLastStatus] = booking.lastStatus;
    }
    if (!booking.otherWorklogs.empty()) {
        entry[kOtherWorklogs] = booking.otherWorklogs;
    }
    // Written last, so a name held here would replace a known member written above;
    // kBookingMembers keeps that from happening.
    for (const auto& [name, value] : booking.otherMembers.items()) {
        entry[name] = value;
    }
    return entry;
}

// Unlike a booking's, the author here is optional. Unknown members go into `others`, which read()
// holds as _runningOtherMembers, since RunningInterval has no place for them.
RunningInterval runningOf(const nlohmann::ordered_json& entry, nlohmann::ordered_json& others) {
    const Entry read(entry, "the running interval");
    RunningInterval running;
    running.issueKey = read.text(kIssue, true);
    running.startedAt = *read.instant(kStartedAt, true);
    running.reachedAt = *read.instant(kReachedAt, true);
    running.account.emailAddress = read.text(kAuthor);
    running.account.name = read.text(kAuthorName);
    running.tokenTag = read.text(kTokenTag);
    running.started = read.text(kStarted);
    for (const auto& [name, value] : entry.items()) {
        if (!known(name, kRunningMembers)) {
            others[name] = value;
        }
    }
    return running;
}

// `started` is always written here, even when empty; the unknown members follow, last.
nlohmann::ordered_json entryOf(const RunningInterval& running,
                               const nlohmann::ordered_json& others) {
    nlohmann::ordered_json entry = {{kIssue, running.issueKey},
                                    {kStartedAt, timeText(running.startedAt)},
                                    {kReachedAt, timeText(running.reachedAt)},
                                    {kAuthor, running.account.emailAddress}};
    if (!running.account.name.empty()) {
        entry[kAuthorName] = running.account.name;
    }
    if (!running.tokenTag.empty()) {
        entry[kTokenTag] = running.tokenTag;
    }
    entry[kStarted] = running.started;
    for (const auto& [name, value] : others.items()) {
        entry[name] = value;
    }
    return entry;
}

// `started` is required and must parse as remote::parseJiraTime reads it. startedAt is not stored
// in the file: it is derived from `started` on each read, so the two always agree. Members this
// reader does not know are not kept and vanish on the next write.
DeliveredBooking deliveredOf(const nlohmann::ordered_json& entry) {
    const Entry read(entry, "a delivered booking");
    DeliveredBooking delivered;
    delivered.issueKey = read.text(kIssue, true);
    delivered.seconds = read.count(kSeconds, true);
    delivered.account.emailAddress = read.text(kAuthor, true);
    delivered.account.name = read.text(kAuthorName);
    delivered.tokenTag = read.text(kTokenTag);
    delivered.started = read.text(kStarted, true);
    const auto startedAt = remote::parseJiraTime(delivered.started);
    if (!startedAt) {
        throw read.damaged(kStarted, "is not a time in Jira's form");
    }
    delivered.startedAt = *startedAt;
    delivered.deliveredAt = *read.instant(kDeliveredAt, true);
    return delivered;
}

// No startedAt is written, since deliveredOf derives it from `started`.
nlohmann::ordered_json entryOf(const DeliveredBooking& delivered) {
    nlohmann::ordered_json entry = {{kIssue, delivered.issueKey},
                                    {kSeconds, delivered.seconds},
                                    {kAuthor, delivered.account.emailAddress}};
    if (!delivered.account.name.empty()) {
        entry[kAuthorName] = delivered.account.name;
    }
    if (!delivered.tokenTag.empty()) {
        entry[kTokenTag] = delivered.tokenTag;
    }
    entry[kStarted] = delivered.started;
    entry[kDeliveredAt] = timeText(delivered.deliveredAt);
    return entry;
}

}  // namespace

// The file sits beside the settings file. Empty when the settings have no path; read() then gives
// nothing, and write() fails.
QString OutboxFile::defaultFilePath() {
    const QString settings = settings::SettingsStore::defaultFilePath();
    return settings.isEmpty() ? QString()
                              : QFileInfo(settings).dir().filePath(QStringLiteral("outbox.json"));
}

OutboxFile::OutboxFile(QString path) : _path(std::move(path)) {}

// Clears everything an earlier read left, so no held-back booking or unknown member carries over
// from another read.
OutboxContents OutboxFile::read() {
    _otherMembers = nlohmann::ordered_json::object();
    _runningOtherMembers = nlohmann::ordered_json::object();
    _damagedInPlace = false;
    _copiedAside = false;
    _heldBack.clear();
    _onDisk.reset();
    if (_path.isEmpty()) {
        return {};
    }
    // Removes what earlier interrupted writes left behind before reading; each removal is only
    // logged.
    for (const QString& removed : files::removeInterruptedWrites(_path)) {
        base::consoleLine("Removed " + removed.toStdString() +
                          ", left by an interrupted write of the bookings");
    }
    QFile file(_path);
    if (!file.exists()) {
        return {};
    }
    // A file that exists but cannot be opened is handled like a damaged one: it is put aside with
    // nothing kept, and the outbox starts empty.
    if (!file.open(QIODevice::ReadOnly)) {
        moveAside(file.errorString().toStdString(), {});
        return {};
    }
    const QByteArray bytes = file.readAll();
    file.close();
    OutboxContents contents;
    std::string damage;
    // What the file holds: its bookings, and the running interval as one to be.
    std::size_t entries = 0;
    try {
        // DamagedFile thrown below, and any base::Error from parsing, reach the catch around the
        // whole document, which puts the file aside as a whole.
        auto document = json::parseJson<nlohmann::ordered_json>(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        if (!document.is_object() || !document.contains(kBookings) ||
            !document[kBookings].is_array()) {
            throw DamagedFile("it holds no list of bookings");
        }
        entries = document[kBookings].size();
        // A bad entry is skipped and only the first message is kept; the remaining entries are
        // still read.
        for (const auto& entry : document[kBookings]) {
            try {
                contents.bookings.push_back(bookingOf(entry));
            } catch (const DamagedFile& e) {
                damage = damage.empty() ? e.what() : damage;
            }
        }
        // A null running member counts as none, and it is not counted among the entries.
        if (document.contains(kRunning) && !document[kRunning].is_null()) {
            ++entries;
            try {
                contents.running = runningOf(document[kRunning], _runningOtherMembers);
            } catch (const DamagedFile& e) {
                damage = damage.empty() ? e.what() : damage;
            }
        }
        // An earlier version's file has none: nothing was delivered that it knows of.
        if (document.contains(kDelivered)) {
            // A delivered member that is not a list damages the whole file, not just one entry.
            if (!document[kDelivered].is_array()) {
                throw DamagedFile("its record of delivered bookings is not a list");
            }
            entries += document[kDelivered].size();
            for (const auto& entry : document[kDelivered]) {
                try {
                    contents.delivered.push_back(deliveredOf(entry));
                } catch (const DamagedFile& e) {
                    damage = damage.empty() ? e.what() : damage;
                }
            }
        }
        // With the three known members erased, only unknown top-level members remain; they are
        // kept and written back by write().
        document.erase(kBookings);
        document.erase(kRunning);
        document.erase(kDelivered);
        _otherMembers = std::move(document);
    } catch (const base::Error& e) {
        // Nothing of the file is used: moveAside, with no contents, renames it out of the way.
        moveAside(e.what(), {});
        return {};
    }
    if (!damage.empty()) {
        // What can be read is still worked off; the file as it was is kept for whoever
        // wants to see what the rest was.
        const std::size_t readable =
            contents.bookings.size() + (contents.running ? 1 : 0) + contents.delivered.size();
        // For example, 10 bookings, a running interval and 5 delivered make 16 entries; with 2
        // bad, the reason ends "2 of 16 bookings cannot be read". moveAside copies the file aside
        // and writes the 14 readable ones in its place, and returns false when either step fails.
        if (!moveAside(damage + "; " + std::to_string(entries - readable) + " of " +
                           std::to_string(entries) + " bookings cannot be read",
                       contents)) {
            // Sent now and read again from the same file next time, they would be booked
            // twice: they wait in the file until a write has put them back, the interval
            // as what it came to, so that a task of this run cannot take its place.
            _heldBack = std::move(contents.bookings);
            // The interval becomes its booking through bookingOfInterval; one under a minute gives
            // none and is dropped.
            if (contents.running) {
                if (auto booked = bookingOfInterval(*contents.running)) {
                    _heldBack.push_back(std::move(*booked));
                }
            }
            // Jira has those already: nothing of them can go twice.
            OutboxContents delivered;
            // Only the delivered record goes to the outbox; the bookings stay in _heldBack.
            delivered.delivered = std::move(contents.delivered);
            return delivered;
        }
    }
    return contents;
}

// Builds the whole document, held-back bookings included, and writes it only when its text differs
// from what was last written.
std::optional<files::WriteFailure> OutboxFile::write(const OutboxContents& contents) {
    using Kind = files::WriteFailure::Kind;
    // The outbox says once why its bookings cannot be kept; a retry need not say it again.
    if (_path.isEmpty()) {
        // Without a path nothing is written, and every call gives this same failure.
        return files::WriteFailure{Kind::NoPermission,
                                   QStringLiteral("no application data folder is known")};
    }
    // The damaged file is still in place and no copy of it exists yet, because moveAside could not
    // put it aside; it is tried again here, so the file is never overwritten before a copy or a
    // rename exists.
    if (_damagedInPlace && !_copiedAside) {
        // Renamed when nothing of it is held back: a file that cannot even be read cannot
        // be copied.
        const QString aside = putAside(!_heldBack.empty());
        if (aside.isEmpty()) {
            return files::WriteFailure{
                Kind::Other,
                _path + QStringLiteral(" holds a damaged file that could not be put aside")};
        }
        base::consoleLine("The damaged bookings file " + _path.toStdString() + " is kept as " +
                          aside.toStdString() + " now");
    }
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    document[kBookings] = nlohmann::ordered_json::array();
    // Held-back bookings go before this run's, and every write carries them until takeHeldBack
    // hands them over.
    for (const Booking& booking : _heldBack) {
        document[kBookings].push_back(entryOf(booking));
    }
    for (const Booking& booking : contents.bookings) {
        document[kBookings].push_back(entryOf(booking));
    }
    if (contents.running) {
        document[kRunning] = entryOf(*contents.running, _runningOtherMembers);
    }
    // The delivered member is left out when the record is empty.
    if (!contents.delivered.empty()) {
        document[kDelivered] = nlohmann::ordered_json::array();
        for (const DeliveredBooking& delivered : contents.delivered) {
            document[kDelivered].push_back(entryOf(delivered));
        }
    }
    // These cannot clash with the members above, since read() erased those names from what it
    // kept.
    for (const auto& [name, value] : _otherMembers.items()) {
        document[name] = value;
    }
    // With `replace`, text that is not valid UTF-8 is written with replacement characters instead
    // of making dump throw; the output has an indent of two and ends with a newline.
    std::string text =
        document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
    // _onDisk holds the text last written successfully; read() and a failed write clear it, so the
    // write after either always reaches the disk.
    if (_onDisk == text) {
        return std::nullopt;
    }
    if (auto failure = files::writeWholeFile(_path, QByteArray::fromStdString(text))) {
        // What the disk holds now is not known.
        _onDisk.reset();
        return failure;
    }
    // A write has now replaced whatever damaged file was in place, which lets takeHeldBack release
    // the held-back bookings.
    _onDisk = std::move(text);
    _damagedInPlace = false;
    return std::nullopt;
}

// Gives nothing while the damaged file is still in place. Otherwise it hands over the held-back
// bookings and clears them, so from then on the caller's contents must carry them, or the next
// write leaves them out.
std::list<Booking> OutboxFile::takeHeldBack() {
    if (_damagedInPlace) {
        return {};
    }
    return std::exchange(_heldBack, {});
}

// Takes the first free name: path.damaged, then path.damaged.1, .2 and so on; with the first two
// taken, it takes .damaged.2. On failure it returns an empty name and changes no state.
QString OutboxFile::putAside(bool copy) {
    QString aside = _path + QStringLiteral(".damaged");
    for (int number = 1; QFile::exists(aside); ++number) {
        aside = _path + QStringLiteral(".damaged.") + QString::number(number);
    }
    if (!(copy ? QFile::copy(_path, aside) : QFile::rename(_path, aside))) {
        return {};
    }
    _copiedAside = true;
    // Renamed, the damaged file is no longer where the next run looks.
    _damagedInPlace = copy;
    return aside;
}

// Returns true when the file is out of the way and either nothing was readable or `kept` now
// stands in its place. On false, read() holds the bookings back. The write() called here writes
// `kept` alone, since _heldBack is still empty: read() cleared it at the start and fills it only
// after this returns.
bool OutboxFile::moveAside(const std::string& reason, const OutboxContents& kept) {
    _damagedInPlace = true;
    const std::size_t readable =
        kept.bookings.size() + (kept.running ? 1 : 0) + kept.delivered.size();
    // Copied when some of it is kept: until that is on disk in its place, the file itself
    // stays where the next run looks.
    const QString aside = putAside(readable > 0);
    const std::string cannot =
        "The bookings file " + _path.toStdString() + " cannot be read (" + reason + ")";
    // Neither copied nor renamed: _damagedInPlace stays set and _copiedAside does not, so the next
    // write() tries to put the file aside again before it writes anything.
    if (aside.isEmpty()) {
        base::consoleLine(cannot + " nor put aside; it is left as it is" +
                          (readable == 0 ? std::string()
                                         : ", and the " + std::to_string(readable) +
                                               " readable one(s) wait in it until it can be"));
        return false;
    }
    // A rename was done, so the path is free and nothing needs to be written now.
    if (readable == 0) {
        base::consoleLine(cannot + "; it is kept as " + aside.toStdString() +
                          " and the outbox starts empty");
        return true;
    }
    // If this write fails, the copy already exists: _copiedAside is set and _damagedInPlace stays
    // set, so a later write() goes straight to overwriting the file in place.
    if (const auto failure = write(kept)) {
        base::consoleLine(cannot + "; it is kept as " + aside.toStdString() + ", and the " +
                          std::to_string(readable) +
                          " readable one(s) wait in it until it can be written (" +
                          failure->reason.toStdString() + ")");
        return false;
    }
    base::consoleLine(cannot + "; it is kept as " + aside.toStdString() +
                      " and the outbox starts with the " + std::to_string(readable) +
                      " readable one(s)");
    return true;
}

}  // namespace kestro::app::booking
