#pragma once
// Internal: what the HTTPS layer reads of the machine's network settings.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform::http {

std::filesystem::path trustedRootsFolder();
// The loopback address and port a host name (and port) reaches, if listed.
std::optional<std::pair<std::string, std::uint16_t>> lookUpHost(std::string_view name, std::uint16_t port);
// Every trusted root, concatenated as PEM text.
std::string trustedRootsPem();

}  // namespace platform::http
