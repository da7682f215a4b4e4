#pragma once
// What the build tools share: reading their "--name value" arguments, reading
// a host file whole, and writing one under a temporary name that is then moved
// into place, so a reader never sees half a file.
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

namespace torva::nexory::tool_files {

struct Option {
    std::string_view name;   // "--out"
    std::string* value;
    bool* given = nullptr;  // set when the option is there, even with an empty value
};

// Every argument after the program's name must be one of `options` followed
// by its value; false otherwise.
inline bool readOptions(int argc, char** argv, std::initializer_list<Option> options) {
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) return false;
        const std::string_view arg = argv[i];
        const Option* match = nullptr;
        for (const Option& option : options)
            if (option.name == arg) match = &option;
        if (match == nullptr) return false;
        *match->value = argv[i + 1];
        if (match->given != nullptr) *match->given = true;
    }
    return true;
}

inline bool readWhole(const std::filesystem::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return !in.bad();
}

inline std::string_view asText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

struct Written {
    enum class Failure { none, writing, moving };
    Failure failure = Failure::none;
    std::filesystem::path temp;
    std::error_code error;  // of the write or of the move
    explicit operator bool() const { return failure == Failure::none; }
};

// Writes `parts` one after the other to "<path><tempSuffix>" and renames it
// over `path`; the temporary file is removed on failure. With `modeOf`, the
// file takes that file's permissions (a program stays runnable).
inline Written writeReplacing(const std::filesystem::path& path, std::initializer_list<std::string_view> parts,
                              std::string_view tempSuffix,
                              const std::optional<std::filesystem::path>& modeOf = std::nullopt) {
    namespace fs = std::filesystem;
    Written written;
    written.temp = path.string() + std::string(tempSuffix);
    {
        std::ofstream out(written.temp, std::ios::binary | std::ios::trunc);
        for (const std::string_view part : parts) out.write(part.data(), static_cast<std::streamsize>(part.size()));
        out.flush();
        if (!out) {
            // What the stream met, for the tool's message (a full disk, a folder it cannot write).
            written.error = std::error_code(errno, std::generic_category());
            std::error_code ec;
            fs::remove(written.temp, ec);
            written.failure = Written::Failure::writing;
            return written;
        }
    }
    std::error_code ec;
    if (modeOf) fs::permissions(written.temp, fs::status(*modeOf, ec).permissions(), ec);
    fs::rename(written.temp, path, written.error);
    if (written.error) {
        fs::remove(written.temp, ec);
        written.failure = Written::Failure::moving;
    }
    return written;
}

}  // namespace torva::nexory::tool_files
