/*
 * Builds and compares Windows paths as text, and asks the platform layer whether they exist as
 * files or folders.
 */
#include "app/diagnostic/base/machine_file.h"

#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory::diagnostic {

// Empty names between separators are skipped: "C:\a" with "b//c/" gives "C:\a\b\c". A base that
// already ends in a separator, such as "C:\", gets no second one. Names are appended as they
// stand, so ".." is not resolved.
File File::child(std::string_view relative) const {
    if (path_.empty()) return {};
    std::string out = path_;
    std::size_t at = 0;
    while (at < relative.size()) {
        std::size_t end = relative.find_first_of("/\\", at);
        if (end == std::string_view::npos) end = relative.size();
        if (end > at) {
            if (!out.ends_with('\\') && !out.ends_with('/')) out += '\\';
            out.append(relative.substr(at, end - at));
        }
        at = end + 1;
    }
    return File(std::move(out));
}

File File::parent() const {
    const std::string parent = ::platform::parentPath(path_);
    return parent.empty() ? File() : File(parent);
}

std::string File::name() const {
    // Trailing separators go first, so "C:\a\b\" gives "b" and "C:\" gives "C:".
    std::string_view text = path_;
    while (text.size() > 1 && (text.back() == '\\' || text.back() == '/')) text.remove_suffix(1);
    const std::size_t slash = text.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}


bool File::isFile() const { return !path_.empty() && ::platform::fileExists(path_); }

bool File::isFolder() const { return !path_.empty() && ::platform::folderExists(path_); }

bool File::operator==(const File& other) const {
    // An empty file equals only another empty file; pathsEqual sees non-empty paths only.
    if (path_.empty() || other.path_.empty()) return path_.empty() && other.path_.empty();
    return ::platform::pathsEqual(path_, other.path_);
}

}  // namespace torva::nexory::diagnostic
