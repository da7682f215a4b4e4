#pragma once
// What a window program does with the errors of its display connection. On
// Windows a failed window call returns an error; on the host's X11 display
// an error reaches Xlib's default handler, which ends the process, and a
// toolkit installs its own handlers only for the programs it owns from
// main. A program that starts its windows from its own entry point (the
// bootstrap installer) asks for this once, before it opens the display:
// protocol errors (an atom a missing window manager never made, say) are
// then ignored as the failed call they stand for, and a broken connection
// ends the process at once with `exitCode`, without running the exit-time
// destructors that would touch the dead connection. The library is loaded
// at run time, so programs without windows never need it.
namespace platform {

// False when the display library cannot be loaded (no windows then either).
bool handleDisplayErrors(int exitCode);

}  // namespace platform
