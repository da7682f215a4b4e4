#include "common/tvrc/tvrc_wipe.h"

#include <sodium.h>

namespace tvrc {

void wipe(void* data, std::size_t length) noexcept
{
    if (data != nullptr && length > 0)
        sodium_memzero(data, length);
}

void wipeBytes(std::vector<std::uint8_t>& bytes) noexcept
{
    wipe(bytes.data(), bytes.size());
    bytes.clear();
}

void wipeBytes(std::string& text) noexcept
{
    wipe(text.data(), text.size());
    text.clear();
}

} // namespace tvrc
