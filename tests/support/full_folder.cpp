#include "support/full_folder.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace testing_support {
namespace {

constexpr const char* aclNames[] = {"system.posix_acl_access", "system.posix_acl_default"};

std::vector<char> attributeOf(const std::filesystem::path& path, const char* name) {
    const ssize_t size = ::getxattr(path.c_str(), name, nullptr, 0);
    if (size <= 0) return {};
    std::vector<char> value(static_cast<std::size_t>(size));
    if (::getxattr(path.c_str(), name, value.data(), value.size()) != size) return {};
    return value;
}

}  // namespace

FullFolder::FullFolder(const std::filesystem::path& hostFolder, bool filesStillMade) : folder_(hostFolder) {
    struct stat before {};
    if (::stat(folder_.c_str(), &before) != 0) return;
    std::vector<std::vector<char>> acls;
    for (const char* name : aclNames) acls.push_back(attributeOf(folder_, name));
    // Room for the root and one file: the filler takes the last inode (and,
    // either way, every block).
    const char* options = filesStillMade ? "size=16k" : "size=16k,nr_inodes=2";
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) != 0) return;
    mounted_ = true;
    (void)::chown(folder_.c_str(), before.st_uid, before.st_gid);
    (void)::chmod(folder_.c_str(), before.st_mode & 07777);
    for (std::size_t i = 0; i < acls.size(); ++i)
        if (!acls[i].empty()) (void)::setxattr(folder_.c_str(), aclNames[i], acls[i].data(), acls[i].size(), 0);
    const std::string filler = (folder_ / ".filler").string();
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
}

FullFolder::~FullFolder() {
    if (mounted_) (void)::umount2(folder_.c_str(), MNT_DETACH);
}

}  // namespace testing_support
