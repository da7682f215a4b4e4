#pragma once
// The largest answer body each caller of the HTTPS client accepts.
#include <cstdint>

namespace torva::nexory {

inline constexpr std::uint32_t accountAnswerLimit = 65536;
inline constexpr std::uint32_t catalogueAnswerLimit = 2097152;
inline constexpr std::uint32_t shortTokenAnswerLimit = 8192;
inline constexpr std::uint32_t installationLinkAnswerLimit = 2048;

}  // namespace torva::nexory
