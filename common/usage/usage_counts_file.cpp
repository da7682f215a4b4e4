#include "common/usage/usage_counts_file.h"

#include <vector>

namespace usage {
namespace {

constexpr std::string_view sectionPrefix = "a ";

// Lines at each line feed; a line feed at the very end starts no further line.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

struct Section {
    std::string userKey;
    std::string body;
};

void closeSection(const std::optional<Section>& section, std::string_view currentDay, UserCounts& users) {
    if (!section) return;
    std::string text = "usage/1 ";
    text += currentDay;
    text += '\n';
    text += section->body;
    ParsedCounts parsed = parseCounts(text);
    if (parsed.ok) users[section->userKey] = std::move(parsed.days);
}

}  // namespace

std::string writeCountsFile(const UserCounts& users, std::string_view currentDay) {
    std::string output(countsFileHeader);
    output += '\n';
    for (const auto& [userKey, days] : users) {
        if (!isUserKey(userKey)) continue;
        output += sectionPrefix;
        output += userKey.empty() ? std::string_view("-") : std::string_view(userKey);
        output += '\n';
        const std::string text = writeCounts(days, currentDay, countsFileLimit);
        const std::size_t headerEnd = text.find('\n');
        if (headerEnd != std::string::npos) output.append(text, headerEnd + 1, std::string::npos);
    }
    return output;
}

bool readCountsFile(std::string_view text, std::optional<std::uint64_t> fileSize, std::string_view currentDay,
                    UserCounts& users) {
    if (!fileSize || *fileSize > countsFileLimit || text.size() > countsFileLimit) return false;
    const auto lines = splitLines(text);
    if (lines.empty() || lines.front() != countsFileHeader) return false;

    // The valid section being collected; lines before the first section line
    // and lines of a section with a bad key have none and are skipped.
    std::optional<Section> section;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.substr(0, sectionPrefix.size()) == sectionPrefix) {
            closeSection(section, currentDay, users);
            section.reset();
            std::string_view key = line.substr(sectionPrefix.size());
            if (key == "-") key = {};
            if (isUserKey(key)) section = Section{std::string(key), {}};
            continue;
        }
        if (!section) continue;
        section->body += line;
        section->body += '\n';
    }
    closeSection(section, currentDay, users);
    return true;
}

}  // namespace usage
