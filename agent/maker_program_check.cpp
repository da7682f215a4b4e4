#include "agent/maker_program_check.h"

namespace torva::nexory {

bool isMakerSignedProgram(const std::string& programPath) {
    // Until the publisher signature check is part of the build no program
    // counts as the maker's: every client is a host, which can ask nothing
    // the desktop application alone may ask.
    (void)programPath;
    return false;
}

}  // namespace torva::nexory
