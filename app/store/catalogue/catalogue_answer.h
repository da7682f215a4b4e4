#pragma once
// One catalogue page the agent answered, checked and folded into the
// reading. Nothing in the answer is trusted: every member has a default, the
// ids and the cursor are checked, and every product record goes through the
// same record check as in the agent.
#include <atomic>
#include <cstdint>

#include <juce_core/juce_core.h>

#include "app/store/catalogue/account_reading.h"

namespace torva::nexory::catalogue {

inline constexpr std::size_t maxProducts = 500;
inline constexpr std::int64_t maxCursor = 500;
inline constexpr int maxDisplayName = 64;
inline constexpr int maxProductName = 128;

enum PageOutcome : int { nextPage = 0, complete = 1, stop = 2 };

// Folds the page answered for `cursor` into the reading. On nextPage the
// next cursor is set. A refused answer raises std::runtime_error ("Invalid
// catalog", "Invalid product", "Mismatched product", "Catalogue too large",
// "Invalid catalog cursor"), which fails the whole reading.
int readPage(AccountReading& reading, const Reply& reply, std::uint32_t cursor, std::uint32_t& nextCursor,
             const juce::String& downloadOrigin, const std::atomic<bool>* cancel = nullptr);

// The store site origin of an answer when it is an https link with nothing
// after its host (a lone "/" is dropped); else empty.
juce::String originOf(const juce::var& value);

// The JSON text of an agent's field, or void.
juce::var parseField(const std::string& text);

}  // namespace torva::nexory::catalogue
