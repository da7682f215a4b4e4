#pragma once
// Small helpers for the codec tests: byte building and exception checks.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/tvrc/tvrc.h"

namespace tvrc_testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(std::initializer_list<int> values)
{
    Bytes out;
    for (const int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A counted text written without the writer's checks, for malformed input.
inline Bytes rawText(std::string_view text)
{
    Bytes out;
    tvrc::putU16(out, static_cast<std::uint16_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

inline Bytes u32Bytes(std::uint32_t value)
{
    Bytes out;
    tvrc::putU32(out, value);
    return out;
}

// Runs fn and checks it throws exactly E with the given text.
template <typename E>
void expectThrowText(const std::function<void()>& fn, const std::string& text)
{
    try {
        fn();
        ADD_FAILURE() << "no exception, expected: " << text;
    } catch (const E& e) {
        EXPECT_EQ(std::string(e.what()), text);
        EXPECT_EQ(typeid(e), typeid(E)) << "for " << text;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "wrong exception kind: " << e.what() << ", expected: " << text;
    }
}

} // namespace tvrc_testing
