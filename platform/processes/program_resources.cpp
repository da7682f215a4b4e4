/*
 * Keeps one process-wide list of resources, searched in order under a mutex and matched by type
 * and by name ignoring case. Only the span is stored, so the registered bytes must outlive their
 * use.
 */
#include "platform/processes/program_resources.h"

#include <mutex>
#include <vector>

#include "platform/base/win_path.h"

namespace platform {
namespace {

struct Entry {
    ResourceType type;
    std::string name;
    ResourceBytes bytes;
};

struct Table {
    std::mutex lock;
    std::vector<Entry> entries;
};

// Function-local, so that registrations from any source's static
// initialisation find it made.
Table& table() {
    static Table t;
    return t;
}

}  // namespace

void registerResource(ResourceType type, std::string_view name, ResourceBytes bytes) {
    Table& t = table();
    std::lock_guard guard(t.lock);
    for (auto& e : t.entries)
        if (e.type == type && equalsIgnoreCase(e.name, name)) {
            // Replacing in place keeps the entry's position and its first spelling in
            // resourceNames.
            e.bytes = bytes;
            return;
        }
    t.entries.push_back(Entry{type, std::string(name), bytes});
}

Result<ResourceBytes> findResource(ResourceType type, std::string_view name) {
    Table& t = table();
    std::lock_guard guard(t.lock);
    // Separates the two failures: 1814 when the type has other names, 1813 when it has no entry.
    bool typeSeen = false;
    for (const auto& e : t.entries) {
        if (e.type != type) continue;
        typeSeen = true;
        if (equalsIgnoreCase(e.name, name)) return e.bytes;
    }
    return Result<ResourceBytes>::failure(typeSeen ? errorResourceNameNotFound : errorResourceTypeNotFound);
}

std::vector<std::string> resourceNames(ResourceType type) {
    Table& t = table();
    std::lock_guard guard(t.lock);
    std::vector<std::string> names;
    for (const auto& e : t.entries)
        if (e.type == type) names.push_back(e.name);
    return names;
}

Result<ResourceBytes> findResource(ResourceType type, unsigned id) {
    // Number 101 is looked up as "#101". The lock is taken in the other overload, since std::mutex
    // cannot be locked twice by one thread.
    return findResource(type, "#" + std::to_string(id));
}

}  // namespace platform
