#pragma once
// What the query and the subscription of the event log share: the channel
// folders, record names and the System filter an XPath query stands for.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace platform::evt::detail {

bool validChannel(std::string_view name);
std::filesystem::path channelFolder(std::string_view channel);
// The record number of "<20 digits>.xml"; none for any other name.
std::optional<std::uint64_t> recordOf(const std::string& fileName);
// Larger files are no events anyone wrote.
inline constexpr std::uint64_t renderLimit = 4u << 20;

struct Filter {
    std::set<std::string> providers;
    std::set<std::uint32_t> eventIds;
    std::optional<std::int64_t> maxAgeMs;

    bool passes(std::string_view xml, std::int64_t nowMs) const;
};

// None for a query that does not begin with "*" or whose parts cannot be read.
std::optional<Filter> parseQuery(std::string_view xpath);

std::int64_t nowMs();

}  // namespace platform::evt::detail
