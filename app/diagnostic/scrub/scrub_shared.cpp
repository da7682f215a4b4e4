// What the passes and the pipeline share: case-folded matching, character
// counts, the count of replacements by kind and the project labels. Kept
// apart from the pipeline so that the passes depend on it and not on the
// pipeline that runs them.
#include <algorithm>

#include "app/diagnostic/scrub/internal/scrub_passes.h"
#include "app/diagnostic/scrub/scrubber.h"
#include "app/diagnostic/base/text_helpers.h"

namespace torva::nexory::diagnostic {
namespace scrub {

bool startsWithNoCase(std::string_view text, std::size_t pos, std::string_view word) {
    if (pos > text.size() || text.size() - pos < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        unsigned char a = at(text, pos + i);
        unsigned char b = static_cast<unsigned char>(word[i]);
        if (isUpper(a)) a = static_cast<unsigned char>(a - 'A' + 'a');
        if (isUpper(b)) b = static_cast<unsigned char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

bool equalsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && startsWithNoCase(a, 0, b); }

int characterCount(std::string_view text) {
    int n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

void count(Scrubber& scrubber, const char* key) { ++scrubber.counts[key]; }

}  // namespace scrub

using namespace scrub;

std::string projectLabel(Scrubber& scrubber, std::string_view name, std::string_view extension, bool sure) {
    const std::string kind = lowerAscii(extension);
    const std::string key = std::string(name) + "." + kind;
    auto found = scrubber.projectNumbers.find(key);
    if (found == scrubber.projectNumbers.end()) {
        MaskedProject project;
        project.length = characterCount(name);
        project.accents = std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        project.special = std::any_of(name.begin(), name.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return b < 0x80 && !isAlnum(b) && b != ' ' && b != '-' && b != '.' && b != '_';
        });
        project.sure = sure;
        project.kind = kind;
        scrubber.projects.push_back(std::move(project));
        found = scrubber.projectNumbers.emplace(key, static_cast<int>(scrubber.projects.size())).first;
    }
    count(scrubber, "project");
    return "[Projet " + std::to_string(found->second) + "]." + kind;
}

}  // namespace torva::nexory::diagnostic
