#pragma once
// System parameters of the signed-in user (SystemParametersInfo). Only the
// one the application reads is played: whether client-area animations are on.
#include <optional>

namespace platform {

// SPI_GETCLIENTAREAANIMATION: true when animations are on (the default),
// false when the user switched them off; no value when the query fails.
std::optional<bool> clientAreaAnimation();

}  // namespace platform
