#include "common/base/json_reader.h"

#include "common/base/pooled_names.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace torva::nexory::json {
namespace {

// The library's message without its "[json.exception...] " tag, and with the
// bytes it quotes from the text made printable, since callers may log it.
std::string plainText(std::string_view message) {
    if (!message.empty() && message.front() == '[') {
        const auto end = message.find("] ");
        if (end != std::string_view::npos) message.remove_prefix(end + 2);
    }
    std::string out(message);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    return out;
}

// A DynamicObject's properties hold nothing but their array, so the members
// of an object, whose names the builder has already made unique, can be
// appended without set()'s linear search for each name (n names would cost
// n²/2 comparisons). A standard-layout class and its first member share an
// address, which makes the cast sound; the asserts keep it so.
using NamedValue = juce::NamedValueSet::NamedValue;
static_assert(std::is_standard_layout_v<juce::NamedValueSet>);
static_assert(sizeof(juce::NamedValueSet) == sizeof(juce::Array<NamedValue>));

juce::Array<NamedValue>& membersOf(juce::DynamicObject& object) {
    return *reinterpret_cast<juce::Array<NamedValue>*>(&object.getProperties());
}

// Builds the juce::var as the library's iterative parser reports events, on
// an explicit stack of open containers. Returning false stops the parse.
//
// Member names are only collected while the text is read (their bytes side
// by side) and each object keeps its members in order; once the text has
// ended the names are sorted, each distinct name becomes one
// juce::Identifier (pooled all at once), repeated names within an object are
// merged, and the members are handed to their objects.
class VarBuilder {
public:
    using number_integer_t = std::int64_t;
    using number_unsigned_t = std::uint64_t;
    using number_float_t = double;
    using string_t = std::string;
    using binary_t = nlohmann::json::binary_t;

    VarBuilder(int maxDepth, std::size_t maxNames) : maxDepth_(maxDepth), maxNames_(maxNames) {}

    bool null() { return add(juce::var()); }
    bool boolean(bool value) { return add(juce::var(value)); }

    bool number_integer(std::int64_t value) { return add(integer(value)); }

    bool number_unsigned(std::uint64_t value) {
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return fail("integer out of range");
        return add(integer(static_cast<std::int64_t>(value)));
    }

    // The library hands integers too large for 64 bits over as doubles; the
    // text tells them apart from numbers written with a fraction or exponent.
    bool number_float(double value, const std::string& text) {
        if (text.find_first_of(".eE") == std::string::npos) return fail("integer out of range");
        if (!std::isfinite(value)) return fail("number out of range");
        return add(juce::var(value));
    }

    bool string(std::string& text) {
        if (text.find('\0') != std::string::npos) return fail("NUL character in a text");
        return add(juce::var(juce::String::fromUTF8(text.data(), static_cast<int>(text.size()))));
    }

    bool binary(binary_t&) { return fail("binary value"); }

    bool start_object(std::size_t) { return open(juce::var(new juce::DynamicObject())); }

    bool key(std::string& name) {
        if (name.empty()) return fail("empty member name");
        if (name.find('\0') != std::string::npos) return fail("NUL character in a member name");
        if (nameBytes_.size() + name.size() > std::numeric_limits<std::uint32_t>::max()) return fail("text too large");
        open_.back().key = static_cast<std::uint32_t>(names_.size());
        names_.push_back({static_cast<std::uint32_t>(nameBytes_.size()), static_cast<std::uint32_t>(name.size())});
        nameBytes_ += name;
        return true;
    }

    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(juce::var(juce::Array<juce::var>())); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& problem) {
        return fail(plainText(problem.what()));
    }

    const std::string& error() const { return error_; }

    // Once the whole text was read: the objects take their members; void
    // when the text holds more distinct names than its bound.
    juce::var takeRoot() {
        const auto identifiers = pooledNames();
        if (!identifiers) return {};
        std::vector<std::uint32_t> placeOf(identifiers->size(), unplaced);
        for (auto& done : filled_) fill(*done.object.getDynamicObject(), done.members, *identifiers, placeOf);
        filled_.clear();
        return std::move(root_);
    }

private:
    struct Name {
        std::uint32_t at;
        std::uint32_t length;
    };
    struct Member {
        std::uint32_t name;  // its place in names_ until pooledNames, then its Identifier's
        juce::var value;
    };
    struct Open {
        juce::var container;
        std::uint32_t key = 0;
        std::vector<Member> members;  // objects only
    };
    struct Filled {
        juce::var object;
        std::vector<Member> members;
    };
    static constexpr std::uint32_t unplaced = std::numeric_limits<std::uint32_t>::max();

    static juce::var integer(std::int64_t value) {
        if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
            return juce::var(static_cast<int>(value));
        return juce::var(static_cast<juce::int64>(value));
    }

    std::string_view nameText(std::uint32_t n) const { return {nameBytes_.data() + names_[n].at, names_[n].length}; }

    // One Identifier per distinct name; every member's name then numbers its
    // Identifier. None when the names are more than the bound: they would
    // all stay in the process's pool until dropped.
    std::optional<std::vector<juce::Identifier>> pooledNames() {
        // Names hold no NUL, so their first 8 bytes, zero-padded and read
        // big-endian, order them as their bytes do; most comparisons end there.
        struct Key {
            std::uint64_t prefix;
            std::uint32_t name;
        };
        std::vector<Key> order(names_.size());
        for (std::uint32_t n = 0; n < order.size(); ++n) {
            const std::string_view text = nameText(n);
            std::uint64_t prefix = 0;
            for (std::size_t i = 0; i < 8; ++i)
                prefix = prefix << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
            order[n] = {prefix, n};
        }
        std::sort(order.begin(), order.end(), [this](const Key& a, const Key& b) {
            if (a.prefix != b.prefix) return a.prefix < b.prefix;
            return nameText(a.name) < nameText(b.name);
        });
        std::vector<std::uint32_t> distinct(names_.size());
        std::vector<std::string_view> sortedNames;
        for (std::size_t i = 0; i < order.size(); ++i) {
            const std::string_view text = nameText(order[i].name);
            if (i == 0 || order[i].prefix != order[i - 1].prefix || text != sortedNames.back())
                sortedNames.push_back(text);
            distinct[order[i].name] = static_cast<std::uint32_t>(sortedNames.size() - 1);
        }
        if (sortedNames.size() > maxNames_) {
            fail("more than " + std::to_string(maxNames_) + " distinct member names");
            return std::nullopt;
        }
        for (auto& done : filled_)
            for (auto& member : done.members) member.name = distinct[member.name];
        return names::pooledIdentifiers(sortedNames);
    }

    // A repeated name keeps its last value, in the place of its first.
    // `placeOf` (one slot per Identifier, all `unplaced`) is left as it came.
    static void fill(juce::DynamicObject& object, std::vector<Member>& members,
                     const std::vector<juce::Identifier>& identifiers, std::vector<std::uint32_t>& placeOf) {
        std::size_t kept = 0;
        for (std::uint32_t m = 0; m < members.size(); ++m) {
            std::uint32_t& first = placeOf[members[m].name];
            if (first == unplaced) {
                first = m;
                ++kept;
            } else {
                members[first].value = std::move(members[m].value);
                members[m].name = unplaced;  // merged into its first
            }
        }
        auto& properties = membersOf(object);
        properties.ensureStorageAllocated(static_cast<int>(kept));
        for (auto& member : members) {
            if (member.name == unplaced) continue;
            placeOf[member.name] = unplaced;
            properties.add(NamedValue(identifiers[member.name], std::move(member.value)));
        }
    }

    bool fail(const std::string& what) {
        if (error_.empty()) error_ = what;
        return false;
    }

    bool add(juce::var value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return true;
        }
        Open& top = open_.back();
        if (auto* array = top.container.getArray())
            array->add(std::move(value));
        else
            top.members.push_back({top.key, std::move(value)});
        return true;
    }

    bool open(juce::var container) {
        if (static_cast<int>(open_.size()) >= maxDepth_) return fail("nesting too deep");
        open_.push_back({std::move(container), 0, {}});
        return true;
    }

    bool close() {
        Open done = std::move(open_.back());
        open_.pop_back();
        if (!done.members.empty()) filled_.push_back({done.container, std::move(done.members)});
        return add(std::move(done.container));
    }

    int maxDepth_;
    std::size_t maxNames_;
    std::vector<Open> open_;
    std::string nameBytes_;
    std::vector<Name> names_;
    std::vector<Filled> filled_;
    juce::var root_;
    std::string error_;
};

}  // namespace

Parsed parseStrict(std::string_view text, const Limits& limits) {
    Parsed parsed;
    if (text.size() > limits.maxBytes) {
        parsed.error = "text larger than " + std::to_string(limits.maxBytes) + " bytes";
        return parsed;
    }
    // A byte order mark is no part of a JSON text; the library would skip it.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        parsed.error = "byte order mark at the start";
        return parsed;
    }
    // No JSON text holds a raw NUL, and the library would take one for the end.
    if (text.find('\0') != std::string_view::npos) {
        parsed.error = "NUL byte in the text";
        return parsed;
    }
    VarBuilder builder(limits.maxDepth, limits.maxNames);
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                       /*strict=*/true, /*ignore_comments=*/false);
    } catch (const std::bad_alloc&) {
        parsed.error = "out of memory";
        return parsed;
    } catch (const std::exception& problem) {
        parsed.error = problem.what();
        return parsed;
    }
    if (!ok) {
        parsed.error = builder.error().empty() ? std::string("invalid JSON") : builder.error();
        return parsed;
    }
    parsed.value = builder.takeRoot();
    if (!builder.error().empty()) {
        parsed.error = builder.error();
        return parsed;
    }
    parsed.ok = true;
    return parsed;
}

}  // namespace torva::nexory::json
