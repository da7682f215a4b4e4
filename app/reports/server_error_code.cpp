#include "app/reports/server_error_code.h"

namespace torva::nexory {

std::string serverErrorCode(std::string_view body) {
    if (body.size() <= 5) return {};
    const auto key = body.find("\"code\"");
    if (key == std::string_view::npos) return {};
    const auto colon = body.find(':', key + 6);
    if (colon == std::string_view::npos) return {};
    const auto quote = body.find('"', colon + 1);
    if (quote == std::string_view::npos) return {};
    std::string code;
    for (std::size_t i = quote + 1; i < body.size() && body[i] != '"' && code.size() < 64; ++i) {
        const char c = body[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return {};
        code += c;
    }
    return code;
}

}  // namespace torva::nexory
