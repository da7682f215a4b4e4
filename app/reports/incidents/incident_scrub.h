#pragma once
// Scrubbing of the free texts of incidents before they are stored: home
// folders, the computer's and the user's names, e-mail addresses, bearer
// credentials and other long secrets, IP addresses and DAW project names
// become fixed labels; then the text is cleaned and cut to its budget.
#include <cstddef>
#include <string>
#include <vector>

namespace torva::nexory::incidents {

struct PrivateWords {
    std::vector<std::string> userWords;
    std::vector<std::string> computerWords;
};

// Collected once per launch: the logon name (twice: it is the full user
// name too), the home folder's name, the DNS host name and its first label;
// each trimmed and kept only when longer than 2 characters.
PrivateWords privateWords();

std::string scrubDetail(std::string text, const PrivateWords& words, std::size_t maxBytes);

void maskHomeFolders(std::string& text);
void maskWord(std::string& text, const std::string& word, const char* label);
void maskEmails(std::string& text);
void maskBearer(std::string& text);
void maskIpv6(std::string& text);
void maskIpv4(std::string& text);
void maskProjectNames(std::string& text);

}  // namespace torva::nexory::incidents
