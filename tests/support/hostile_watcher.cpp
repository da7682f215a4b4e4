#include "support/hostile_watcher.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <string_view>
#include <thread>

namespace testing_support {
namespace {

void markEntry(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct ::flock l {};
    l.l_type = F_RDLCK;
    l.l_whence = SEEK_SET;
    l.l_start = std::int64_t{1} << 62;  // every share marker of the file layer
    l.l_len = 0;
    (void)::fcntl(fd, F_OFD_SETLK, &l);
    // Kept open: the marks last as long as the descriptor.
}

void raceSet(const std::string& folder, std::string_view name) {
    const auto dot = name.rfind('.');
    const auto dash = name.find('-');
    if (dot == std::string_view::npos || dash == std::string_view::npos || dot - dash != 33) return;
    const std::string stem(name.substr(0, dot));
    for (const char* extension : {".version", ".sig", ".zip"}) {
        const int fd = ::open((folder + "/" + stem + extension).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
    }
}

}  // namespace

bool startHostileWatch(const std::string& hostFolder) {
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, hostFolder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) return false;
    std::thread([watch, hostFolder] {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            if (n <= 0) continue;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) {
                    const std::string name(event->name);
                    if (event->mask & IN_MOVED_TO) raceSet(hostFolder, name);
                    markEntry(hostFolder + "/" + name);
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }).detach();
    return true;
}

}  // namespace testing_support
