#include "common/grant.h"

#include <algorithm>

#include "common/plugin_format.h"
#include "common/version_text.h"

namespace torva::nexory::updates::grant {
namespace {

bool isAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isNameCharacter(char c) {
    return isAsciiLetterOrDigit(c) || std::string_view(" &()+,-._").find(c) != std::string_view::npos;
}

bool isLowerHexDigest(std::string_view text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isRequestName(std::string_view name, std::string_view prefix) {
    return name.size() >= 12 && name.starts_with(prefix) && name.ends_with(".req");
}

bool hasNoInstallFields(const Grant& g) {
    return g.product.empty() && g.build.empty() && g.version.empty() && g.format.empty() && g.binary.empty() &&
           g.archive.empty() && !g.older && !g.replace;
}

bool isInstallWellFormed(const Grant& g) {
    constexpr std::string_view prefix = "install-";
    if (!g.name.starts_with(prefix) || g.name.size() <= prefix.size()) return false;
    const std::string_view rest = std::string_view(g.name).substr(prefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || rest.substr(0, dash) != g.format) return false;
    const plugins::PluginFormat* format = plugins::formatById(g.format);
    if (format == nullptr || !plugins::isValidFileName(rest.substr(dash + 1), *format)) return false;
    if (!isValidId(g.product) || g.product.size() > 64 || !isValidId(g.build) || !isValidId(g.version)) return false;
    if (!isLowerHexDigest(g.binary) || (!g.archive.empty() && !isLowerHexDigest(g.archive))) return false;
    return !((g.older || g.replace) && !isLowerHexDigest(g.archive));
}

bool isIssuedText(std::string_view text) {
    return !text.empty() && text.size() <= 12 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "1" sets the flag; any other value, or the flag on another kind, is malformed.
bool takeFlag(std::map<std::string, std::string>& fields, std::string_view key, Kind kind, bool& flag) {
    std::string value;
    if (!takeField(fields, key, value, true)) return true;
    if (kind != Kind::install || value != "1") return false;
    flag = true;
    return true;
}

}  // namespace

std::string_view kindWord(Kind kind) {
    switch (kind) {
    case Kind::install: return "install";
    case Kind::remove: return "remove";
    case Kind::legacy: return "legacy";
    }
    return {};
}

bool isValidId(std::string_view text) {
    return !text.empty() && text.size() <= 96 && isAsciiLetterOrDigit(text.front()) &&
           std::all_of(text.begin(), text.end(), [](char c) { return isAsciiLetterOrDigit(c) || c == '.' || c == '_' || c == '-'; });
}

bool takeField(std::map<std::string, std::string>& fields, std::string_view key, std::string& value, bool required) {
    const auto found = fields.find(std::string(key));
    if (found == fields.end()) return !required;
    value = std::move(found->second);
    fields.erase(found);
    return true;
}

std::optional<Grant> parseGrantRequest(std::string_view bytes) {
    if (bytes.size() > maxTextBytes || bytes.empty() || bytes.back() != '\n') return std::nullopt;
    std::map<std::string, std::string> fields;
    bool first = true;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = bytes.find('\n', at);
        const std::string_view line = bytes.substr(at, end - at);
        at = end + 1;
        if (first) {
            if (line != firstLine) return std::nullopt;
            first = false;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0) return std::nullopt;
        if (!fields.emplace(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1))).second)
            return std::nullopt;
    }

    Grant grant;
    std::string kind;
    std::string issued;
    if (!takeField(fields, "kind", kind, true) || !takeField(fields, "name", grant.name, true) ||
        !takeField(fields, "issued", issued, true))
        return std::nullopt;
    if (kind == "install") {
        grant.kind = Kind::install;
        for (auto [key, field] : std::initializer_list<std::pair<const char*, std::string*>>{{"product", &grant.product}, {"build", &grant.build}, {"version", &grant.version},
                                  {"format", &grant.format}, {"binary", &grant.binary}, {"archive", &grant.archive}})
            if (!takeField(fields, key, *field, true)) return std::nullopt;
    } else if (kind == "remove") {
        grant.kind = Kind::remove;
    } else if (kind == "legacy") {
        grant.kind = Kind::legacy;
    } else {
        return std::nullopt;
    }
    if (!takeFlag(fields, "older", grant.kind, grant.older) || !takeFlag(fields, "replace", grant.kind, grant.replace))
        return std::nullopt;
    if (!fields.empty() || !isIssuedText(issued)) return std::nullopt;
    grant.issued = std::stoll(issued);
    return grant;
}

bool Grant::isWellFormed() const {
    if (name.empty() || name.size() > 160 || !std::all_of(name.begin(), name.end(), isNameCharacter)) return false;
    switch (kind) {
    case Kind::remove: return isRequestName(name, "remove-") && hasNoInstallFields(*this);
    case Kind::legacy: return isRequestName(name, "legacy-") && hasNoInstallFields(*this);
    case Kind::install: return isInstallWellFormed(*this);
    }
    return false;
}

bool Grant::matchesManifest(const InstallManifest& manifest) const {
    if (!isWellFormed()) return false;
    if (kind != Kind::install) return true;
    if (!manifest.present) return false;
    if ((older || replace) && archive.empty()) return false;
    if (!archive.empty()) {
        const auto digest = manifest.digests.find(format);
        return build == manifest.buildId && version == manifest.version && digest != manifest.digests.end() &&
               digest->second == archive;
    }
    const auto order = plugins::compareVersionTexts(version, manifest.version);
    return order.comparable && order.order <= 0;
}

std::string Grant::text() const {
    std::string out(firstLine);
    out += '\n';
    const auto line = [&out](std::string_view key, std::string_view value) {
        out.append(key).append("=").append(value).append("\n");
    };
    line("kind", kindWord(kind));
    line("name", name);
    if (kind == Kind::install) {
        line("product", product);
        line("build", build);
        line("version", version);
        line("format", format);
        line("binary", binary);
        line("archive", archive);
        if (older) line("older", "1");
        if (replace) line("replace", "1");
    }
    line("issued", std::to_string(issued));
    return out;
}

}  // namespace torva::nexory::updates::grant
