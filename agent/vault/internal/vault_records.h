#pragma once
// The vault's record store: one data-protected file per record in the agent
// account's "TORVA\Nexory\Vault" folder, named by the SHA-256 of the record
// key, replaced atomically. Every operation finds and protects the folder
// again. All of them throw Error.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torva::vault {

inline constexpr std::size_t maxRecordData = 4144;
inline constexpr std::size_t maxRecordFile = 16384;

// The vault folder (Windows form), created and protected.
std::string recordFolder();
// "<folder>\<sha256 of the key's UTF-16LE bytes>.rec".
std::string recordPath(std::u16string_view key);
// The record's data, or empty bytes when it does not exist.
std::vector<std::uint8_t> readRecord(std::u16string_view key);
void writeRecord(std::u16string_view key, std::span<const std::uint8_t> data);
// A missing record is fine.
void removeRecord(std::u16string_view key);

// Widens an ASCII text byte by byte, as record keys are made.
std::u16string widen(std::string_view text);

}  // namespace torva::vault
