#include "agent/pipe/host_registry.h"

#include <string_view>

#include "agent/base/agent_files.h"
#include "agent/pipe/process_snapshot.h"
#include "platform/files/files.h"

namespace torva::nexory {
namespace {

// One white-space separated token as an unsigned 64-bit decimal number;
// false at the end of the text or for a token that is no such number.
bool readNumber(std::string_view text, std::size_t& at, std::uint64_t& value) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (at < text.size() && space(text[at])) ++at;
    if (at >= text.size()) return false;
    std::uint64_t number = 0;
    std::size_t digits = 0;
    for (; at < text.size() && !space(text[at]); ++at, ++digits) {
        const char c = text[at];
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (number > (~std::uint64_t{0} - digit) / 10) return false;
        number = number * 10 + digit;
    }
    if (digits == 0) return false;
    value = number;
    return true;
}

}  // namespace

HostRegistry::HostRegistry(std::string filePath, CreationTime creationTime)
    : filePath_(std::move(filePath)), creationTime_(std::move(creationTime)) {
    load();
}

void HostRegistry::load() {
    if (filePath_.empty()) return;
    const auto info = platform::fileInfo(filePath_);
    if (!info || info->kind != platform::EntryKind::file || info->size > maxFileSize) return;
    const auto text = platform::readTextFile(filePath_, maxFileSize);
    if (!text) return;
    std::size_t at = 0;
    while (entries_.size() < maxEntries) {
        std::uint64_t pid = 0;
        std::uint64_t created = 0;
        if (!readNumber(*text, at, pid) || !readNumber(*text, at, created)) break;
        if (pid == 0 || pid > 0xFFFFFFFFull || created == 0) continue;
        entries_[static_cast<std::uint32_t>(pid)] = created;
    }
    prune();
}

bool HostRegistry::prune() {
    bool removed = false;
    for (auto it = entries_.begin(); it != entries_.end();) {
        const std::uint64_t now = creationTime_(it->first);
        if (now == creationTimeUnknown || (now != 0 && now == it->second)) {
            ++it;
        } else {
            it = entries_.erase(it);
            removed = true;
        }
    }
    return removed;
}

void HostRegistry::save() {
    try {
        if (filePath_.empty()) return;
        const std::size_t cut = filePath_.find_last_of('\\');
        if (cut != std::string::npos) (void)platform::createFolders(filePath_.substr(0, cut));
        std::string text;
        for (const auto& [pid, created] : entries_) {
            text += std::to_string(pid);
            text += ' ';
            text += std::to_string(created);
            text += "\r\n";  // the file is a Windows text file
        }
        // A failed write leaves the old file as it was.
        (void)platform::writeFileReplacing(filePath_, text, replacingSuffix);
    } catch (...) {
    }
}

void HostRegistry::registerHost(std::uint32_t processId, std::uint64_t creationTime) {
    if (processId == 0) return;
    if (creationTime == 0) creationTime = creationTime_(processId);
    if (creationTime == 0 || creationTime == creationTimeUnknown) return;
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(processId);
    if (found != entries_.end() && found->second == creationTime) return;
    if (found == entries_.end() && entries_.size() >= maxEntries) {
        prune();
        if (entries_.size() >= maxEntries) entries_.erase(entries_.begin());
    }
    entries_[processId] = creationTime;
    save();
}

std::uint64_t HostRegistry::liveHostCount() {
    std::lock_guard lock(mutex_);
    if (prune()) save();
    return entries_.size();
}

std::map<std::uint32_t, std::uint64_t> HostRegistry::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

}  // namespace torva::nexory
