#include "app/core/user_paths.h"

#include "platform/base/machine.h"
#include "platform/base/win_path.h"

namespace torva::nexory {
namespace {

void replaceIgnoringCase(std::string& text, std::string_view what, std::string_view with) {
    const std::string folded = platform::asciiLower(what);
    std::string result;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.size() - i >= folded.size() && platform::equalsIgnoreCase(std::string_view(text).substr(i, folded.size()), folded)) {
            result += with;
            i += folded.size();
        } else {
            result += text[i++];
        }
    }
    text = std::move(result);
}

// A user name runs to the next separator. It also ends at a character no
// Windows name may hold (a line break, a quote, a colon...): otherwise a path
// that ends a line or a quote would take the next path's prefix into its
// name, and the user name in that next path would go out unhidden.
bool endsName(char c) {
    return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"|?*").find(c) != std::string_view::npos;
}

void hideOtherUsers(std::string& text, std::string_view prefix) {
    std::size_t at = text.find(prefix);
    while (at != std::string::npos) {
        const std::size_t nameStart = at + prefix.size();
        std::size_t nameEnd = nameStart;
        while (nameEnd < text.size() && !endsName(text[nameEnd])) ++nameEnd;
        const std::string_view name = std::string_view(text).substr(nameStart, nameEnd - nameStart);
        if (name == "Shared" || name == "Public") {
            at = text.find(prefix, nameEnd);
            continue;
        }
        constexpr std::string_view hidden = "~other";
        text.replace(at, nameEnd - at, hidden);
        at = text.find(prefix, at + hidden.size());
    }
}

}  // namespace

std::string redactUserPaths(std::string_view text, std::string_view homeFolder) {
    std::string result(text);
    if (homeFolder.size() > 3) replaceIgnoringCase(result, homeFolder, "~");
    for (std::string_view prefix : {"/Users/", "C:\\Users\\", "C:/Users/"}) hideOtherUsers(result, prefix);
    return result;
}

std::string redactUserPaths(std::string_view text) { return redactUserPaths(text, platform::currentProfileFolder()); }

}  // namespace torva::nexory
