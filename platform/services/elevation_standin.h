#pragma once
// The consent prompt of elevated starts, as the stand-in machine plays it:
// a setting of the machine rather than a dialog on a secure desktop.
#include <string>

#include "platform/base/win_error.h"

namespace platform {

// The prompt's answer: declined, or approved by an administrator account of
// the machine (an interactive user who is a member of Administrators), as
// whom the elevated program then runs. A machine where nobody answered
// declines.
struct ElevationAnswer {
    bool approved = false;
    std::string account;  // "DOMAIN\\name" or a bare name
};

// Kept in <root>/machine/elevation.txt ("approve <account>" or "decline").
ElevationAnswer elevationAnswer();
WinCode setElevationAnswer(const ElevationAnswer& answer);

}  // namespace platform
