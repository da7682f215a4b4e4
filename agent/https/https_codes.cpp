// The code word of a web call, and the line a TLS refusal leaves in the log.
#include <cstdio>

#include "agent/base/agent_files.h"
#include "agent/https/https_client.h"
#include "agent/https/internal/https_exchange.h"
#include "agent/log/agent_log_line.h"
#include "common/base/utc_time.h"
#include "platform/files/files.h"

namespace torva::nexory {

std::string serverFailureCode(std::string_view url, std::int32_t status, bool timedOut, bool noAnswer,
                              bool agentStopping) {
    std::string_view rest = url.substr(0, url.find_first_of("?#"));
    if (const auto scheme = rest.find("://"); scheme != std::string_view::npos) rest = rest.substr(scheme + 3);
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);

    std::string word;
    if (const auto slash = rest.find('/'); slash != std::string_view::npos) {
        for (const char c : rest.substr(slash + 1)) {
            if (word.size() >= 24) break;
            if (c >= 'a' && c <= 'z') word.push_back(static_cast<char>(c - 'a' + 'A'));
            else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) word.push_back(c);
            else if (!word.empty() && word.back() != '_') word.push_back('_');
        }
        while (!word.empty() && word.back() == '_') word.pop_back();
    }
    if (word.empty()) word = "SERVEUR";

    if (agentStopping) return word + "_ARRET_DE_L_AGENT";
    if (timedOut) return word + "_DELAI_DEPASSE";
    if (status >= 100 && status <= 599) return word + "_HTTP_" + std::to_string(status);
    if (noAnswer) return word + "_SANS_REPONSE";
    return word + "_REPONSE_ILLISIBLE";
}

std::string tlsRefusalLine(std::int64_t secondsSince1970, std::uint32_t error) {
    char line[160];
    const std::string time = isoUtcTime(secondsSince1970);
    std::snprintf(line, sizeof line, "%s https role=agent status=needsNetwork authorized=0 WINHTTP_TLS_REFUSED_%lu\n",
                  time.c_str(), static_cast<unsigned long>(error));
    return line;
}

// Straight into the file, not through the log writer, so it never rotates it.
void writeTlsRefusalLine(std::uint32_t error) noexcept {
    try {
        const std::string folder = agentLogsFolder();
        if (folder.empty()) return;
        (void)platform::createFolders(folder);
        const std::string line = tlsRefusalLine(logTimeNow(), error);
        (void)platform::appendToFile(folder + "\\" + std::string(agentLogFileName), line);
    } catch (...) {
    }
}

}  // namespace torva::nexory
