/*
 * Appends timing lines and call stacks to one log file, opened on first use and kept open; when it
 * cannot be opened, nothing is written. Lines carry the process id and wall-clock time and are
 * flushed at once.
 */
#pragma once
// TEMPORARY, never committed.
#include <cstdio>
#include <ctime>
#include <execinfo.h>
#include <unistd.h>
namespace zz {
inline long long ns() { timespec t; clock_gettime(CLOCK_REALTIME, &t); return t.tv_sec * 1000000000LL + t.tv_nsec; }
inline FILE* out() { static FILE* f = std::fopen("/tmp/s76p/stamps.log", "a"); return f; }
inline void stamp(const char* what, long long a = 0, long long b = 0) {
    if (FILE* f = out()) { std::fprintf(f, "%d %lld %s %lld %lld\n", (int)getpid(), ns(), what, a, b); std::fflush(f); }
}
inline void trace(const char* what) {
    if (FILE* f = out()) {
        void* frames[14]; int n = backtrace(frames, 14);
        std::fprintf(f, "%d %lld BT %s", (int)getpid(), ns(), what);
        char** s = backtrace_symbols(frames, n);
        for (int i = 1; i < n; ++i) std::fprintf(f, " %s", s[i]);
        std::fprintf(f, "\n"); std::fflush(f);
    }
}
// Logs its lifetime in whole microseconds on destruction: 2,500,000 ns is written as 2500.
struct Span { const char* w; long long t0; Span(const char* w_) : w(w_), t0(ns()) {} ~Span() { stamp(w, (ns() - t0) / 1000, 0); } };
}
