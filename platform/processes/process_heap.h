#pragma once
// The process heap. A Windows process has one heap that all its threads
// share, and HeapCompact gives its free memory back. glibc instead gives
// threads arenas of their own (up to eight per core) and keeps every page an
// arena has touched, so a service that runs a thread per connection settles
// megabytes above its idle size after a burst of clients and creeps up under
// steady load although it holds no more data.
namespace platform {

// The heap's large blocks as Windows keeps them: a block over 1 MiB (the x64
// heap's threshold) is a mapping of its own, given back to the system the
// moment it is freed. The host's allocator otherwise raises that threshold as
// large blocks come and go and keeps freed ones for later, so a process that
// made and dropped many pictures stays at its peak size. Called once, first
// thing in a program's main.
void useWindowsHeapRules();

// Bounds the heap to `arenas` arenas for the rest of the process's life.
// Called before the program starts its threads; threads then share the
// arenas, each still with its own small cache of freed blocks.
void shareProcessHeap(int arenas);

// HeapCompact: gives the pages of the heap's free blocks back to the system.
// It walks the whole heap: for quiet moments, not for every request.
void compactProcessHeap();

}  // namespace platform
