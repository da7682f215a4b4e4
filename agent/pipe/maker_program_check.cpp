#include "agent/pipe/internal/maker_program_check.h"

#include "common/signing/publisher_signature.h"

namespace torva::nexory {

bool isMakerSignedProgram(const std::string& programPath) { return isMakerSignedFile(programPath); }

}  // namespace torva::nexory
