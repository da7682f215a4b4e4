#pragma once
// GUIDs: CoCreateGuid (a random version 4 GUID) and StringFromGUID2 (the
// registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case).
#include <array>
#include <cstdint>
#include <string>

#include "platform/base/result.h"

namespace platform {

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};
};

Result<Guid> createGuid();
std::string guidText(const Guid& guid);

}  // namespace platform
