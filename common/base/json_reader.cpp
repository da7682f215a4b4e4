#include "common/base/json_reader.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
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

// Builds the juce::var as the library's iterative parser reports events, on
// an explicit stack of open containers. Returning false stops the parse.
class VarBuilder {
public:
    using number_integer_t = std::int64_t;
    using number_unsigned_t = std::uint64_t;
    using number_float_t = double;
    using string_t = std::string;
    using binary_t = nlohmann::json::binary_t;

    explicit VarBuilder(int maxDepth) : maxDepth_(maxDepth) {}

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
        open_.back().key = juce::Identifier(juce::String::fromUTF8(name.data(), static_cast<int>(name.size())));
        return true;
    }

    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(juce::var(juce::Array<juce::var>())); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& problem) {
        return fail(plainText(problem.what()));
    }

    const std::string& error() const { return error_; }
    juce::var takeRoot() { return std::move(root_); }

private:
    struct Open {
        juce::var container;
        juce::Identifier key;
    };

    static juce::var integer(std::int64_t value) {
        if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
            return juce::var(static_cast<int>(value));
        return juce::var(static_cast<juce::int64>(value));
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
            top.container.getDynamicObject()->setProperty(top.key, std::move(value));
        return true;
    }

    bool open(juce::var container) {
        if (static_cast<int>(open_.size()) >= maxDepth_) return fail("nesting too deep");
        open_.push_back({std::move(container), {}});
        return true;
    }

    bool close() {
        juce::var done = std::move(open_.back().container);
        open_.pop_back();
        return add(std::move(done));
    }

    int maxDepth_;
    std::vector<Open> open_;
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
    VarBuilder builder(limits.maxDepth);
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
    parsed.ok = true;
    parsed.value = builder.takeRoot();
    return parsed;
}

}  // namespace torva::nexory::json
