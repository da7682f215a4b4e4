#include "support/former_releases.h"

#include "support/pe_image_writer.h"

namespace testing_support {

std::vector<std::uint8_t> formerReleaseImage(const std::string& productId, const std::string& formatId,
                                             const std::string& version) {
    const std::string label = "Torva former edition " + productId + " " + formatId + " " + version;
    PeImage image;
    image.sections.push_back({".text", std::vector<std::uint8_t>(512, 0xC3), std::nullopt});
    image.sections.push_back({".rdata", std::vector<std::uint8_t>(label.begin(), label.end()), std::nullopt});
    return buildPeImage(image);
}

std::string formerReleaseVersion(int n) { return "1." + std::to_string(n) + ".0"; }

}  // namespace testing_support
