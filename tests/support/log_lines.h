#pragma once
// The log lines a program part wrote through its hook, safe to read while
// its worker thread still writes.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

struct LogLines {
    std::mutex mutex;
    std::vector<std::string> lines;
    void add(const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    }
    bool has(const std::string& line) {
        std::lock_guard lock(mutex);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    bool hasPart(const std::string& part) {
        std::lock_guard lock(mutex);
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    int count(const std::string& line) {
        std::lock_guard lock(mutex);
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    std::string all() {
        std::lock_guard lock(mutex);
        std::string text;
        for (const auto& l : lines) text += l + "\n";
        return text;
    }
};

}  // namespace testing_support
