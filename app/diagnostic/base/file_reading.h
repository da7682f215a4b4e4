#pragma once
// Text files read with a byte cap, and folder listings that honour the run's
// stop flag and deadline. Both answer why they read nothing with a word.
#include <cstdint>
#include <string>
#include <vector>

#include "app/diagnostic/base/machine_file.h"

namespace torva::nexory::diagnostic {

struct Env;

struct TextRead {
    std::string text;      // UTF-8 (a UTF-16LE file with its byte order mark is converted)
    std::string why;       // empty when read, else "not-supported", "protected", "absent" or "denied"
    std::int64_t size = 0; // the file's whole length; 0 when it was not opened
};

// At most maxBytes from the start, or from the end: then the first, partial
// line of what was read is dropped.
TextRead readTextFile(const Env& env, const File& file, std::int64_t maxBytes, bool fromEnd);

// The entries directly inside `folder`, at most `cap`, sorted by path
// ignoring case. A remote folder gives the verdict "protected", a missing
// one "absent"; the verdict is written only when one is passed.
std::vector<File> listFolder(const Env& env, const File& folder, int cap, std::string* verdict = nullptr);

}  // namespace torva::nexory::diagnostic
