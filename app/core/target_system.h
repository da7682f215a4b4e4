#pragma once
// The system the desktop application is built for. The programs are Windows
// programs; the Linux build plays Windows through the stand-in machine, so
// every branch that differs between Windows and macOS (wording that names
// the system, formats such as "au" that Windows never installs) is taken
// from this constant, never from the host the build runs on.
namespace torva::nexory::target {

inline constexpr bool windows = true;

}  // namespace torva::nexory::target
