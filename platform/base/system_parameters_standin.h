#pragma once
// Stand-in only: sets the system parameters a test or a demo machine plays.
namespace platform {

// Writes "client-area-animation=1" or "=0" into machine/system-parameters.txt.
// A seam only tests use (machine set-up).
bool setClientAreaAnimation(bool on);
// A seam only tests use: how many times the parameters file was read.
long systemParameterReads();

}  // namespace platform
