#pragma once
// A file or folder of the machine the diagnostic reads, named by its
// Windows-form path (UTF-8). The diagnostic reads the computer only through
// the stand-in machine's layer, so its files are paths of that machine, never
// host paths. The empty file names nothing.
#include <string>
#include <string_view>

namespace torva::nexory::diagnostic {

class File {
public:
    File() = default;
    explicit File(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }
    bool isEmpty() const { return path_.empty(); }

    // `relative` may hold several names separated by "/" or "\"; the
    // child's path uses backslashes. The empty file has no children.
    File child(std::string_view relative) const;
    File parent() const;
    std::string name() const;

    bool isFile() const;
    bool isFolder() const;

    // Same path, ignoring ASCII case and the kind of separator.
    bool operator==(const File& other) const;

private:
    std::string path_;
};

}  // namespace torva::nexory::diagnostic
