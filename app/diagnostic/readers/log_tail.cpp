/*
 * Reduces a program log to its newest lines. lastLines feeds the lines in order through
 * collapseLine, which keeps in RepeatState the finished lines and the key of the previous one.
 * Folding comes first and the limits after it, so a long run of repeats costs a single line of the
 * quota.
 */
#include <algorithm>

#include "app/diagnostic/readers/daw_files.h"
#include "app/diagnostic/readers/log_scans.h"
#include "app/diagnostic/base/text_helpers.h"

namespace torva::nexory::diagnostic {
namespace {

constexpr std::size_t lineBytes = 300;

// What makes two lines the same event: the text after the date and time
// of day, or after the first word of an undated line.
std::string keyOf(std::string_view line) {
    // The 19 bytes are the date, a space and the time of day: "2024-03-07 14:15:09 saved ms=12"
    // gives " saved ms=12", which takeMs then makes " saved".
    if (line.size() > 20 && startsWithDate(line) && line[10] == ' ') return std::string(line.substr(19));
    const std::size_t space = line.find(' ');
    return std::string(space == std::string_view::npos ? line : line.substr(space));
}

}  // namespace

bool collapseLine(RepeatState& state, std::string_view line) {
    if (line.empty()) return true;
    std::string key = keyOf(line);
    const std::int64_t ms = state.fold ? takeMs(key) : -1;
    // The test for no lines is needed: previousKey starts empty, and a first line such as "start
    // ms=5" has an empty key too.
    if (state.fold && !state.lines.empty() && key == state.previousKey) {
        ++state.count;
        std::string copy(line);
        if (ms >= 0) {
            if (state.smallest < 0 || state.smallest > ms) state.smallest = ms;
            if (state.largest < ms) state.largest = ms;
            // After 12 and then 30 the line shows " ms=12..30"; equal figures stay as they are.
            if (state.smallest != state.largest) {
                const std::string figure = " ms=" + std::to_string(ms);
                if (const std::size_t at = copy.find(figure); at != std::string::npos)
                    copy.replace(at, figure.size(),
                                 " ms=" + std::to_string(state.smallest) + ".." + std::to_string(state.largest));
            }
        }
        // The count is added after the cut, so a long line cannot lose it.
        state.lines.back() = shortened(cleanText(copy), lineBytes) + " (x" + std::to_string(state.count) + ")";
        return true;
    }
    state.previousKey = std::move(key);
    state.count = 1;
    state.smallest = state.largest = ms;
    state.lines.push_back(shortened(cleanText(line), lineBytes));
    return true;
}

std::vector<std::string> lastLines(std::string_view text, std::size_t maxLines, std::size_t maxBytes, bool fold) {
    RepeatState state;
    state.fold = fold;
    for (const auto line : textLines(text))
        if (!collapseLine(state, line)) break;
    std::vector<std::string>& lines = state.lines;
    if (lines.size() > maxLines) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(maxLines));
    std::size_t total = 0;
    std::size_t keep = 0;
    // Stops at the first line that does not fit, so what stays has no gaps: with maxBytes 10 and
    // three lines of 4 bytes, the last two stay.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (total + it->size() + 1 > maxBytes) break;
        total += it->size() + 1;
        ++keep;
    }
    lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(keep));
    // lines is a reference into state, so without the move the vector would be copied.
    return std::move(lines);
}

}  // namespace torva::nexory::diagnostic
