#pragma once
// Whether two stats of a path see the same version of a file: a write in
// place changes its size or times, one moved over it its inode. Readers
// that keep what they parsed read the file again only when this is false.
#include <sys/stat.h>

namespace platform {

inline bool sameFileVersion(const struct ::stat& a, const struct ::stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace platform
