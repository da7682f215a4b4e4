// The grant text: reading and writing "HNGRANT1" and its key=value lines.
#include "common/grants/grant.h"

namespace torva::nexory::updates::grant {

namespace {

std::string_view kindWord(Kind kind) {
    switch (kind) {
    case Kind::install: return "install";
    case Kind::remove: return "remove";
    case Kind::legacy: return "legacy";
    }
    return "";
}

}  // namespace

bool takeKey(std::map<std::string, std::string>& fields, const std::string& key, std::string& value,
               bool required) {
    // The value is moved out and the entry erased, so what remains in the map after parsing is
    // exactly the set of unknown or misplaced keys.
    const auto it = fields.find(key);
    if (it == fields.end()) return !required;
    value = std::move(it->second);
    fields.erase(it);
    return true;
}

std::optional<Grant> parseGrant(std::string_view text) {
    // The required final line feed also guarantees that each search for a line end in the loop
    // succeeds, so end is never npos.
    if (text.empty() || text.size() > maxTextBytes || text.back() != '\n') return std::nullopt;
    std::map<std::string, std::string> fields;
    bool first = true;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (first) {
            if (line != magicLine) return std::nullopt;
            first = false;
            continue;
        }
        // The first "=" splits the line, so a value may contain further ones or be empty
        // ("archive="), but a key may not be empty.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0) return std::nullopt;
        // emplace keeps the first entry and reports a repeated key, which voids the text instead
        // of letting one of two values win.
        if (!fields.emplace(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1))).second)
            return std::nullopt;
    }
    if (first) return std::nullopt;

    Grant g;
    std::string kind, issued;
    if (!takeKey(fields, "kind", kind, true) || !takeKey(fields, "name", g.name, true) ||
        !takeKey(fields, "issued", issued, true))
        return std::nullopt;
    if (kind == "install") {
        g.kind = Kind::install;
        // All six keys must be present, even archive, whose value alone may be empty. For the
        // other kinds these keys stay in the map and fail the leftover check.
        for (auto [key, field] : {std::pair{"product", &g.product}, {"build", &g.build}, {"version", &g.version},
                                  {"format", &g.format}, {"binary", &g.binary}, {"archive", &g.archive}})
            if (!takeKey(fields, key, *field, true)) return std::nullopt;
    } else if (kind == "remove") {
        g.kind = Kind::remove;
    } else if (kind == "legacy") {
        g.kind = Kind::legacy;
    } else {
        return std::nullopt;
    }
    for (auto [key, flag] : {std::pair{"older", &g.older}, {"replace", &g.replace}}) {
        // Without this test an absent flag would fail below, because takeKey accepts a missing
        // optional key and leaves the value empty. Absence means false; "older=0" is malformed.
        if (fields.count(key) == 0) continue;
        std::string value;
        takeKey(fields, key, value, false);
        if (g.kind != Kind::install || value != "1") return std::nullopt;
        *flag = true;
    }
    if (!fields.empty()) return std::nullopt;
    // Twelve digits give at most 999999999999, so the sum below cannot overflow. A sign or a space
    // is refused by the digit test.
    if (issued.empty() || issued.size() > 12) return std::nullopt;
    std::int64_t number = 0;
    for (const char c : issued) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    g.issued = number;
    return g;
}

// Values are written unescaped, so a line feed inside one would start a new line when read back.
// Call isWellFormed first: its character rules exclude that.
std::string Grant::text() const {
    std::string out;
    out.append(magicLine).push_back('\n');
    const auto line = [&out](std::string_view key, std::string_view value) {
        out.append(key).push_back('=');
        out.append(value).push_back('\n');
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
        // A false flag is left out altogether, since parseGrant accepts no value but "1".
        if (older) line("older", "1");
        if (replace) line("replace", "1");
    }
    line("issued", std::to_string(issued));
    return out;
}

}  // namespace torva::nexory::updates::grant
