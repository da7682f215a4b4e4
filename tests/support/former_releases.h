#pragma once
// Binaries of the maker's former editions for the legacy tests: small PE
// images without the identity section, with the version resource of their
// release, one per (product, format, version).
// They are deterministic, so the local test build's known-release table
// lists their SHA-256 digests (common/legacy/legacy_known_releases.cpp).
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// The former release image of a product id ("sonwick"), a format id
// ("vst3", "vst2", "clap", "aax") and a version text ("1.4.0").
std::vector<std::uint8_t> formerReleaseImage(const std::string& productId, const std::string& formatId,
                                             const std::string& version);

// The version text of the n-th (0-based) known release of a product and
// format in the test build's table: "1.<n>.0".
std::string formerReleaseVersion(int n);

}  // namespace testing_support
