/*
 * Answers an IPv4 literal with itself before any table lookup, and turns a miss in lookUpHost into
 * hostNotFound.
 */
#include "platform/http/name_resolution.h"

#include <arpa/inet.h>

#include "platform/http/internal/http_settings.h"

namespace platform::http {

Result<std::vector<std::string>> resolveHostName(std::string_view name, std::uint16_t port) {
    using Answer = Result<std::vector<std::string>>;
    in_addr literal{};
    const std::string text(name);
    if (::inet_pton(AF_INET, text.c_str(), &literal) == 1) return Answer(std::vector<std::string>{text});
    // Passes on the address only; the loopback port found with it is dropped.
    if (const auto listed = lookUpHost(name, port)) return Answer(std::vector<std::string>{listed->first});
    return Answer::failure(hostNotFound);
}

}  // namespace platform::http
