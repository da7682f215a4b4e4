#include "support/former_releases.h"

#include <charconv>

#include "support/pe_image_writer.h"
#include "support/version_resources.h"

namespace testing_support {
namespace {

// The leading numbers of a version text ("1.4.0", "9.9.9-private"), up to four.
std::vector<std::uint16_t> versionNumbers(const std::string& version) {
    std::vector<std::uint16_t> numbers;
    const char* at = version.data();
    const char* end = version.data() + version.size();
    while (at < end && numbers.size() < 4) {
        std::uint16_t number = 0;
        const auto [next, error] = std::from_chars(at, end, number);
        if (error != std::errc()) break;
        numbers.push_back(number);
        if (next == end || *next != '.') break;
        at = next + 1;
    }
    numbers.resize(4, 0);
    return numbers;
}

std::vector<std::uint8_t> sectionData(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> data = bytes;
    while (data.size() % 16 != 0) data.push_back(0);
    return data;
}

}  // namespace

std::vector<std::uint8_t> formerReleaseImage(const std::string& productId, const std::string& formatId,
                                             const std::string& version) {
    const std::string label = "Torva former edition " + productId + " " + formatId + " " + version;
    // The former releases carry their version as the maker's resource
    // compiler wrote it, as any Windows plug-in does.
    const auto n = versionNumbers(version);
    const std::u16string versionText(version.begin(), version.end());
    const auto block = releaseVersionBlock(n[0], n[1], n[2], n[3],
                                           {{u"CompanyName", u"Torva"},
                                            {u"ProductName", std::u16string(productId.begin(), productId.end())},
                                            {u"ProductVersion", versionText}});
    PeImage image;
    image.sections.push_back({".text", std::vector<std::uint8_t>(512, 0xC3), std::nullopt});
    image.sections.push_back({".rdata", std::vector<std::uint8_t>(label.begin(), label.end()), std::nullopt});
    image.sections.push_back({".rsrc", sectionData(block), std::nullopt});
    return buildPeImage(image);
}

std::string formerReleaseVersion(int n) { return "1." + std::to_string(n) + ".0"; }

}  // namespace testing_support
