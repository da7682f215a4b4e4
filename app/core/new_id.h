#pragma once
#include <string>

namespace torva::nexory {

// A new random identifier: an RFC 4122 version 4 UUID in lower case,
// "xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx".
std::string newId();

}  // namespace torva::nexory
