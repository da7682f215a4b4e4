#pragma once
// Resources of the running program: FindResource, LoadResource and
// LockResource. On Windows the linker puts them in the program's resource
// section; here the build compiles each into the program
// (nexory_program_resources in cmake/ProgramResources.cmake) and registers
// it under its type and name before main runs. Names are texts or, as on
// Windows, "#" followed by a decimal number for a numbered resource.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace platform {

using ResourceType = std::uint16_t;
inline constexpr ResourceType resourceRcData = 10;      // RT_RCDATA
inline constexpr ResourceType resourceGroupIcon = 14;   // RT_GROUP_ICON

inline constexpr WinCode errorResourceTypeNotFound = 1813;
inline constexpr WinCode errorResourceNameNotFound = 1814;

using ResourceBytes = std::span<const std::uint8_t>;

// The bytes of a resource; they live as long as the program.
Result<ResourceBytes> findResource(ResourceType type, std::string_view name);
Result<ResourceBytes> findResource(ResourceType type, unsigned id);

// EnumResourceNames: the names of every resource of a type, in the order
// they were added.
std::vector<std::string> resourceNames(ResourceType type);

// Adds a resource, replacing one of the same type and name. The build's
// generated sources call it at start-up, for bytes that live as long as the
// program.
void registerResource(ResourceType type, std::string_view name, ResourceBytes bytes);

// Registers at static initialisation, for the generated sources.
struct ResourceRegistration {
    ResourceRegistration(ResourceType type, const char* name, const unsigned char* begin, const unsigned char* end) {
        registerResource(type, name, ResourceBytes(begin, static_cast<std::size_t>(end - begin)));
    }
};

}  // namespace platform
