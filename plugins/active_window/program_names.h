#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <utility>

namespace kestro::plugins {

// One running program: a process id is reused once its process has ended, so the process
// is told by its creation time and its executable too.
struct ProgramKey {
    std::uint32_t processId = 0;
    std::uint64_t creationTime = 0;
    std::wstring path;

    bool operator==(const ProgramKey&) const = default;
};

// The names of the programs seen last, each asked of the file system once. Reading the
// version resource of a program on a network share that went away can block for a long
// time, and the foreground window is read on the UI thread every few seconds. A name that
// could not be read is kept as well: asking again would block again.
class ProgramNames {
public:
    using Reader = std::function<std::optional<std::string>(const std::wstring& path)>;

    explicit ProgramNames(Reader read, std::size_t capacity = 32)
        : _read(std::move(read)), _capacity(capacity < 1 ? 1 : capacity) {}

    std::optional<std::string> name(const ProgramKey& key) {
        for (auto entry = _entries.begin(); entry != _entries.end(); ++entry) {
            if (entry->first == key) {
                _entries.splice(_entries.begin(), _entries, entry);
                return _entries.front().second;
            }
        }
        _entries.emplace_front(key, _read(key.path));
        if (_entries.size() > _capacity) {
            _entries.pop_back();
        }
        return _entries.front().second;
    }

private:
    Reader _read;
    std::size_t _capacity;
    // The most recently asked first; a few dozen, so a walk costs nothing beside a window
    // read.
    std::list<std::pair<ProgramKey, std::optional<std::string>>> _entries;
};

}  // namespace kestro::plugins
