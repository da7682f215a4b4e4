#pragma once
// Opening an installed program for setting it aside, with the retries the
// program updates share: a program held by another process without delete
// sharing is tried again while the sharing or lock violation lasts.
#include <string>
#include <string_view>

#include "platform/files/files.h"
#include "updater/programs/program_update.h"

namespace torva::nexory::updates {

struct HeldProgram {
    platform::File file;           // open when it succeeded
    platform::WinCode error = 0;   // the last error otherwise
    int attempts = 0;
};

// Up to 25 attempts, 200 ms apart, retrying only on a sharing or lock
// violation. The handle has read and delete access and shares read and delete.
HeldProgram openProgramHeld(const std::string& path, const UpdateSeams& seams);

// Writes a new file with write and delete access, sharing read only, and
// keeps it open; the error when writing or flushing failed (the handle then
// stays open so the file can be removed through it).
platform::WinCode createHeld(const std::string& path, std::span<const std::uint8_t> bytes, platform::File& out);

// Writes a new file without sharing and closes it; on failure it is deleted.
platform::WinCode writeExclusive(const std::string& path, std::span<const std::uint8_t> bytes);

std::string installPath(std::string_view folder, std::string_view name);

}  // namespace torva::nexory::updates
