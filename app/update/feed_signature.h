#pragma once
// The update feed's signature: one trailing comment
// "<!-- sparkle-signatures: edSignature: <base64> length: <n> -->" whose
// length names the byte offset of the comment itself, and whose Ed25519
// signature covers exactly the bytes before it.
#include <optional>
#include <string_view>

namespace torva::nexory::updates {

inline constexpr std::size_t largestFeed = 1048576u;

// The signed document (a view into `body`: everything before the comment),
// or nothing when the comment is missing, repeated or malformed, its length
// is not its offset, or the signature does not verify with the key.
std::optional<std::string_view> checkFeedSignature(std::string_view body, std::string_view publicKeyText);

}  // namespace torva::nexory::updates
