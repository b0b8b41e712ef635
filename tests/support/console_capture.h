/*
 * Redirects std::cout into an in-memory string stream for the object's lifetime and restores the
 * old buffer on destruction. Each query splits everything captured so far into lines again. Only
 * output written through std::cout is caught.
 */
#pragma once

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace kestro::test {

// Collects what the code under test writes to the console while it lives.
class ConsoleCapture {
public:
    // _buffer is declared before _previous, so it already exists when its buffer is handed to
    // std::cout here.
    ConsoleCapture() : _previous(std::cout.rdbuf(_buffer.rdbuf())) {}
    ~ConsoleCapture() { std::cout.rdbuf(_previous); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream in(_buffer.str());
        for (std::string line; std::getline(in, line);) {
            result.push_back(line);
        }
        return result;
    }

    int count(const std::string& line) const {
        int n = 0;
        for (const auto& l : lines()) {
            n += l == line ? 1 : 0;
        }
        return n;
    }

    bool containsLineStartingWith(const std::string& prefix) const {
        for (const auto& l : lines()) {
            // rfind from position 0 can only match at the start, so this is a prefix test.
            if (l.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }

private:
    std::ostringstream _buffer;
    std::streambuf* _previous;
};

}  // namespace kestro::test
