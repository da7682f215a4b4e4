#pragma once
// The process heap as Windows keeps it: a block over 1 MiB (the x64 heap's
// threshold) is a mapping of its own, given back to the system the moment
// it is freed. The host's allocator otherwise raises that threshold as
// large blocks come and go and keeps freed ones for later, so a process
// that made and dropped many pictures stays at its peak size.
namespace platform {

// Called once, first thing in a program's main.
void useWindowsHeapRules();

}  // namespace platform
