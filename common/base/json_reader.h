#pragma once
// The one reader of JSON that comes from outside (store answers, tokens,
// plug-in identity records). It never recurses, so no text can exhaust a
// stack; it refuses what a juce::var cannot hold exactly instead of bending
// it: integers beyond 64 bits, non-finite numbers, invalid UTF-8, NUL
// characters and empty member names; and a text of more distinct member
// names than its bound, since every name goes into the process-wide pool.
#include <cstddef>
#include <string>
#include <string_view>

#include <juce_core/juce_core.h>

namespace torva::nexory::json {

struct Limits {
    std::size_t maxBytes = 8u << 20;
    int maxDepth = 64;  // objects and arrays open at once; the outermost counts 1
    // Distinct member names of the whole text. The most a text the programs
    // read may hold is a catalogue answer's or page's two appearances, each
    // at most 65536 bytes of compact JSON (about 8600 distinct names at
    // most), beside products of a few hundred names: twice that leaves room.
    std::size_t maxNames = 32768;
};

// ok false: value is void and error says what was refused, and where.
struct Parsed {
    bool ok = false;
    juce::var value;
    std::string error;
};

// One whole JSON value (RFC 8259) and nothing after it but white space.
// null reads as void; integers read as int when they fit 32 bits, else as
// int64; numbers with a fraction or an exponent read as double; a repeated
// member name keeps its last value, in the place of its first.
Parsed parseStrict(std::string_view text, const Limits& limits = {});

// The UTF-8 bytes a juce::String holds, for parseStrict.
inline std::string_view utf8View(const juce::String& text) {
    return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
}

}  // namespace torva::nexory::json
