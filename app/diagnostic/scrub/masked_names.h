#pragma once
// The names that must not appear in a report, gathered once per run, and the
// statistics kept of each masked project file.
#include <string>
#include <vector>

namespace torva::nexory::diagnostic {

struct MaskedNames {
    std::vector<std::string> homes;   // home folder paths, each written "~"
    std::string userName;             // the account's logon name
    std::vector<std::string> people;  // display name, registered owner
    std::vector<std::string> hosts;   // the computer's names
    std::vector<std::string> ids;     // long identifiers of the machine
    std::string ownHost;              // host of the store's web API: its addresses keep their host
};

struct MaskedProject {
    int length = 0;        // UTF-8 characters of the name
    bool accents = false;  // a byte of 0x80 or more
    bool special = false;  // an ASCII byte other than letters, digits, space, "-", "." and "_"
    bool sure = false;     // the name's start was found at a clear separator
    std::string kind;      // the extension, lower case
};

struct Env;

}  // namespace torva::nexory::diagnostic

namespace torva::nexory::diagnostic::platform {

// The account's homes, names, the computer's names, the machine's
// identifier and the store's host, for the privacy scrubber.
MaskedNames maskedNames(const Env& env);

}  // namespace torva::nexory::diagnostic::platform
