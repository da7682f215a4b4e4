#pragma once
// One plug-in replacement against a World: check, download, set old copies
// aside, place each format, read the computer again, then keep the result or
// put everything back. It only decides and orders; every effect goes through
// the World, and every step is reported through it.
#include "app/install/replace/replace_model.h"

namespace torva::nexory::replace {

// Runs on the caller's thread. An exception of the World passes on; once
// something may have moved, everything is put back first (except for Cut).
Outcome run(World& world, const Request& request);

}  // namespace torva::nexory::replace
