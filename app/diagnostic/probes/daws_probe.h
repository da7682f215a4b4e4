#pragma once
// The "daws" section: which DAWs are installed, where, in which version and
// for which architectures, which of them run and how, found in the
// uninstall entries of three registry views, Ableton Live's own folders and
// the running processes; and the plug-in folders REAPER is told to scan.
#include "app/diagnostic/base/section.h"

namespace torva::nexory::diagnostic::platform {

void daws(Env& env, Section& section);

}  // namespace torva::nexory::diagnostic::platform
