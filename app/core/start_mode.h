#pragma once
// How the program starts and what a second start asks of the running one,
// read from the command line (the whole argument text, without the program
// path). The switch tests are "contains" tests on that text; a command line
// of any shape gives an answer.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

namespace torva::nexory {

enum class ProductLinkKind { none = 0, product = 1, refused = 2 };

struct ProductLink {
    ProductLinkKind kind = ProductLinkKind::none;
    juce::String productId;  // set for a product
};

// The tokens of a command line: split at blanks, tabs and line breaks, a
// double-quoted part staying within its token; each trimmed and without its
// enclosing quotes.
std::vector<juce::String> commandTokens(const juce::String& commandLine);

// "--product" followed by the id, or a token starting with
// "harbelle-nexory://product/" (letter case ignored) followed by the id,
// whichever comes first. An id is 1 to 64 ASCII letters, digits, ".", "_"
// and "-", beginning with a letter or digit; anything else is refused.
ProductLink parseProductLink(const juce::String& commandLine);
bool validProductId(const juce::String& id);

struct StartMode {
    bool startVisible = true;
    juce::String requestedProduct;
};

// The first start: hidden with "--login" unless a product is asked; hidden
// again when an update left a "relaunch-hidden" marker of age 0 to 899 s.
StartMode startModeOf(const juce::String& commandLine, std::optional<std::int64_t> relaunchMarkerAgeSeconds);

// Reads and deletes "relaunch-hidden": its age in seconds (now minus its
// last write time) when it is a file of the user's own; deleted whatever it is.
std::optional<std::int64_t> takeRelaunchMarker(std::int64_t nowSeconds);

// What the running program does for a second start's command line.
struct SecondStart {
    bool show = false;
    juce::String product;  // set when a product is asked
};
SecondStart secondStartOf(const juce::String& commandLine);

// The process id named by "--after-update=<pid>", if any: the digits
// right after it, at most nine of them; none for 0 or no digit.
std::optional<std::uint32_t> afterUpdateProcess(const juce::String& commandLine);

}  // namespace torva::nexory
