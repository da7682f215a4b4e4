#include "support/version_resources.h"

#include "support/update_packages.h"

#include <algorithm>

namespace testing_support {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void pad4(Bytes& b) {
    while (b.size() % 4 != 0) b.push_back(0);
}

// Header, key, value, children; wLength written last.
Bytes node(const std::u16string& key, const Bytes& value, std::uint16_t valueLength, bool text,
           const std::vector<Bytes>& children = {}) {
    Bytes b;
    put16(b, 0);
    put16(b, valueLength);
    put16(b, text ? 1 : 0);
    for (const char16_t c : key) put16(b, c);
    put16(b, 0);
    pad4(b);
    b.insert(b.end(), value.begin(), value.end());
    for (const auto& child : children) {
        pad4(b);
        b.insert(b.end(), child.begin(), child.end());
    }
    b[0] = static_cast<std::uint8_t>(b.size() & 0xFF);
    b[1] = static_cast<std::uint8_t>(b.size() >> 8);
    return b;
}

Bytes textNode(const std::u16string& key, const std::u16string& value) {
    Bytes v;
    for (const char16_t c : value) put16(v, c);
    put16(v, 0);
    return node(key, v, static_cast<std::uint16_t>(value.size() + 1), true);
}

}  // namespace

std::vector<std::uint8_t> versionBlockWithStrings(std::uint16_t major, std::uint16_t minor, std::uint16_t patch,
                                                  std::uint16_t build, const std::u16string& company,
                                                  const std::u16string& product) {
    const Bytes fixed = versionBlock(major, minor, patch, build);
    const Bytes fixedValue(fixed.begin() + 40, fixed.begin() + 92);
    const Bytes table =
        node(u"040904b0", {}, 0, true, {textNode(u"CompanyName", company), textNode(u"ProductName", product)});
    const Bytes strings = node(u"StringFileInfo", {}, 0, true, {table});
    const Bytes translation = node(u"Translation", {0x09, 0x04, 0xB0, 0x04}, 4, false);
    const Bytes vars = node(u"VarFileInfo", {}, 0, true, {translation});
    return node(u"VS_VERSION_INFO", fixedValue, 52, false, {strings, vars});
}

std::vector<std::uint8_t> releaseVersionBlock(std::uint16_t major, std::uint16_t minor, std::uint16_t patch,
                                              std::uint16_t build,
                                              const std::vector<std::pair<std::u16string, std::u16string>>& strings) {
    const Bytes fixed = versionBlock(major, minor, patch, build);
    Bytes fixedValue(fixed.begin() + 40, fixed.begin() + 92);
    // dwProductVersionMS and LS repeat dwFileVersionMS and LS.
    std::copy(fixedValue.begin() + 8, fixedValue.begin() + 16, fixedValue.begin() + 16);
    std::vector<Bytes> texts;
    for (const auto& [key, value] : strings) texts.push_back(textNode(key, value));
    const Bytes table = node(u"040904b0", {}, 0, true, texts);
    const Bytes stringInfo = node(u"StringFileInfo", {}, 0, true, {table});
    const Bytes translation = node(u"Translation", {0x09, 0x04, 0xB0, 0x04}, 4, false);
    const Bytes vars = node(u"VarFileInfo", {}, 0, true, {translation});
    return node(u"VS_VERSION_INFO", fixedValue, 52, false, {stringInfo, vars});
}

}  // namespace testing_support
