#pragma once
// System parameters of the signed-in user (SystemParametersInfo). Only the
// one the application reads is played: whether client-area animations are on.
//
// - `clientAreaAnimation` plays SystemParametersInfo with
//   SPI_GETCLIENTAREAANIMATION: animations are on unless
//   `machine/system-parameters.txt` holds the line `client-area-animation=0`;
//   no value without a machine root. The application reads it as the user's
//   reduced-motion wish, at every frame: the file is read again only once it
//   changed (its inode, size or times).
// - `setClientAreaAnimation` (`system_parameters_standin.h`, stand-in only)
//   writes that line, for tests and demo machines; a new machine has no file
//   (animations on).
#include <optional>

namespace platform {

// SPI_GETCLIENTAREAANIMATION: true when animations are on (the default),
// false when the user switched them off; no value when the query fails.
std::optional<bool> clientAreaAnimation();

}  // namespace platform
