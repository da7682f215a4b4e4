#pragma once
// The stored form of the registry: HKLM in the machine root
// ("registry/HKLM.hive"), a user's hive in its account's profile
// ("NTUSER.DAT"; a SID without a profile in "registry/users/<name>.hive"),
// the list of loaded user hives ("registry/loaded-hives.txt"), and the
// in-memory tree a call works on.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_error.h"

namespace platform::reg::detail {

struct StoredValue {
    std::string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

struct Node {
    std::string name;
    std::vector<StoredValue> values;               // in the order first set
    std::vector<std::unique_ptr<Node>> children;   // sorted by name, ignoring case

    Node* child(std::string_view childName) const;
    Node& addChild(std::string_view childName);    // keeps the order
    bool removeChild(std::string_view childName);
    StoredValue* value(std::string_view valueName);
    const StoredValue* value(std::string_view valueName) const;
};

bool sameName(std::string_view a, std::string_view b) noexcept;

std::string serializeHive(const Node& root);
std::optional<Node> parseHive(const std::string& text);

std::filesystem::path registryFolder();
// The file of "HKLM", or of a user hive in "registry/users" (where an earlier
// machine kept every user's hive).
std::filesystem::path hiveFile(std::string_view hive);

// Runs `work` on the hive's tree; saves the tree (under a temporary name,
// then moved into place) when `work` says it changed it. The registry lock
// is held from the read to the save (a caller that cannot take it may
// read, never write). Errors: 3 without a machine root, 1009 for a damaged hive file,
// 1016 when the hive cannot be written.
WinCode withHive(std::string_view hive, const std::function<WinCode(Node& root, bool& changed)>& work);

// Runs `work` on the hive's tree as it stands, for a caller that only reads:
// no lock, since a hive is only ever replaced whole. The same errors as
// `withHive` for a hive it cannot read.
WinCode readHive(std::string_view hive, const std::function<WinCode(const Node& root)>& work);

// The loaded user hives, read as they stand and changed under the registry lock.
std::vector<std::string> readLoadedHives();
WinCode changeLoadedHives(const std::function<bool(std::vector<std::string>&)>& change);

}  // namespace platform::reg::detail
