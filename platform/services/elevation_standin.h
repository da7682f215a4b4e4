#pragma once
// The consent prompt of elevated starts, as the stand-in machine plays it:
// a setting of the machine rather than a dialog on a secure desktop.
#include <string>

#include "platform/base/win_error.h"

namespace platform {

// The prompt's answer, given for one request as a standard user's prompt
// is on Windows (the administrator's credentials each time, the program
// named): declined, or approved by an administrator account of the machine
// (an interactive user who is a member of Administrators, as whom the
// elevated program then runs) for the account that asks and the program it
// hands over (its file name, or its whole Windows path when the text holds
// a "\"; letter case ignored). One elevation uses the approval up; a
// request it does not name is declined and leaves it in place. A machine
// where nobody answered declines.
struct ElevationAnswer {
    bool approved = false;
    std::string account;    // the approving administrator: "DOMAIN\name" or a bare name
    std::string requester;  // the account that asks: "DOMAIN\name" or a bare name
    std::string program;    // "Harbelle Nexory Installer.exe", or "C:\...\Harbelle Nexory Installer.exe"
};

// Kept in <root>/machine/elevation.txt: "approve", the administrator, the
// requester and the program, separated by tabs; or "decline".
ElevationAnswer elevationAnswer();
WinCode setElevationAnswer(const ElevationAnswer& answer);
// The broker's step once an approval was used: the prompt is answered again
// for the next elevation.
WinCode useElevationAnswer();

}  // namespace platform
