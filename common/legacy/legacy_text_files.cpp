/*
 * Reads a file in blocks and passes its bytes one at a time to a line cutter, which holds at most
 * one bounded line and decides at each newline whether to keep it. The reader stops once it has
 * enough lines. Writing is a single call to a platform helper that replaces the file.
 */
#include "common/legacy/legacy_text_files.h"

#include <cstdint>

#include "platform/files/files.h"

namespace torva::nexory::legacywin {
namespace {

// One line as it is read: pending trailing spaces and CRs are held apart,
// and a line that reached the limit is only counted to its end.
class LineCutter {
public:
    explicit LineCutter(std::size_t limit) : limit_(limit) {}

    void add(char c) {
        if (overlong_) return;
        // Spaces and CRs wait here because only a later visible character shows that they belong
        // to the line and are not its tail.
        if (c == ' ' || c == '\r') {
            if (line_.size() + pending_.size() < limit_)
                pending_.push_back(c);
            else
                pendingOverflow_ = true;
            return;
        }
        // With a limit of 4, "abc" is kept (2 + 0 + 1 is below 4) and a fourth character makes the
        // line overlong, so the longest kept line has limit - 1 characters.
        if (pendingOverflow_ || line_.size() + pending_.size() + 1 >= limit_) {
            overlong_ = true;
            return;
        }
        line_ += pending_;
        pending_.clear();
        line_.push_back(c);
    }

    // The finished line when it is kept; resets for the next one.
    bool finish(std::string& out) {
        const bool keep = !overlong_ && !line_.empty();
        if (keep) out = std::move(line_);
        // The move leaves the string in an unspecified state, so it is cleared before the next
        // line is collected.
        line_.clear();
        pending_.clear();
        overlong_ = pendingOverflow_ = false;
        return keep;
    }

private:
    std::size_t limit_;
    std::string line_;
    std::string pending_;
    bool overlong_ = false;
    bool pendingOverflow_ = false;
};

}  // namespace

std::vector<std::string> readTextLines(std::string_view file, std::size_t maxLines, std::size_t lineLimit) {
    std::vector<std::string> lines;
    if (platform::entryKind(file) != platform::EntryKind::file || maxLines == 0) return lines;
    auto opened = platform::openFile(file, platform::accessRead, platform::shareRead,
                                     platform::Disposition::openExisting);
    if (!opened) return lines;
    LineCutter cutter(lineLimit);
    std::vector<std::uint8_t> buffer(65536);
    std::string line;
    while (lines.size() < maxLines) {
        const auto got = opened->read(buffer);
        if (!got || *got == 0) break;
        for (std::size_t i = 0; i < *got && lines.size() < maxLines; ++i) {
            const char c = static_cast<char>(buffer[i]);
            if (c != '\n') {
                cutter.add(c);
                continue;
            }
            if (cutter.finish(line)) lines.push_back(std::move(line));
        }
    }
    // The last line may lack its newline. After a final newline the cutter is empty and adds
    // nothing.
    if (lines.size() < maxLines && cutter.finish(line)) lines.push_back(std::move(line));
    return lines;
}

bool writeTextAtomically(std::string_view file, std::string_view text) {
    return platform::writeFileReplacing(file, text, ".writing") == platform::winerr::success;
}

}  // namespace torva::nexory::legacywin
