#pragma once
// The one decision that gives a client the desktop application's role: is
// its program file signed by the maker?
#include <string>

namespace torva::nexory {

bool isMakerSignedProgram(const std::string& programPath);

}  // namespace torva::nexory
