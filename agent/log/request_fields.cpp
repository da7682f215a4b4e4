#include "agent/log/request_fields.h"

#include "common/tvrc/tvrc_payloads.h"
#include "common/tvrc/tvrc_types.h"

namespace torva::nexory {

bool isIdentifierUpTo(std::string_view text, std::size_t limit) {
    if (text.empty() || text.size() > limit) return false;
    auto alnum = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    if (!alnum(text[0])) return false;
    for (char c : text)
        if (!alnum(c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

std::string productOfPayload(std::uint16_t type, std::span<const std::uint8_t> payload) {
    if (type != static_cast<std::uint16_t>(MessageType::updateQuery)) return {};
    tvrc::ProductQuery query;
    if (!tvrc::decodeProductQuery(payload, query)) return {};
    std::string product = isIdentifierUpTo(query.productId, 64) ? query.productId : std::string{};
    return product;
}

std::string pluginFormatWord(std::string_view text) {
    std::string word;
    for (char c : text) word += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (const std::size_t dot = word.rfind('.'); dot != std::string::npos) word.erase(0, dot + 1);
    while (!word.empty() && (word.back() == '/' || word.back() == '\\')) word.pop_back();
    if (word == "component" || word == "audiounit" || word == "auv2" || word == "auv3") return "au";
    if (word == "vst" || word == "dll") return "vst2";
    if (word == "aaxplugin") return "aax";
    if (word == "au" || word == "vst3" || word == "vst2" || word == "clap" || word == "aax") return word;
    return {};
}

}  // namespace torva::nexory
