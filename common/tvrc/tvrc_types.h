#pragma once
// The values that travel in TVRC: request types, reply statuses and the reply record.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace torva::nexory {

// Request type carried in a frame's op. The frame accepts every op from 1 to 29;
// only these are used by this system.
enum class MessageType : std::uint16_t {
    hello = 3,
    reply = 5,
    catalogQuery = 13,
    accountStatus = 15,
    accountLogin = 16,
    accountLogout = 17,
    hostQuery = 19,
    deliveryGrant = 20,
    updateQuery = 22,
    supportToken = 24,
    agentLog = 25,
    installationLink = 26,
    usageQuery = 28,
    usageToken = 29,
};

// Outcome of a request; the wire accepts 0 to 16.
enum class ReplyStatus : std::uint16_t {
    ok = 0,
    needsLogin = 1,
    protocolError = 4,
    integrityFailure = 5,
    timeout = 7,
    needsNetwork = 8,
    clockError = 9,
    agentMissing = 12,
    storageError = 13,
    denied = 14,
    internalError = 15,
    pending = 16,
};

// The answer to every TVRC request, one type on both sides.
struct Reply {
    static constexpr std::size_t nonceSize = 24;

    // Sent, in wire order.
    ReplyStatus status = ReplyStatus::internalError;
    bool affirmative = false;
    std::uint64_t validUntil = 0; // seconds since 1970 UTC, 0 when none
    std::uint64_t number = ~std::uint64_t{0};
    std::uint32_t count = ~std::uint32_t{0};
    std::string code;          // at most 4096 bytes
    std::string account;       // at most 512 bytes
    std::string label;         // at most 128 bytes
    std::string agentVersion;  // at most 128 bytes
    std::array<std::uint8_t, nonceSize> nonce{};
    std::vector<std::uint8_t> payload; // only with status ok and affirmative

    // Never leave the process.
    std::string logReason;
    std::string logAccount;
    std::string logProduct;
    std::int64_t elapsedMs = -1;
    std::string logVersion;
    std::string logFormat;

    Reply() = default;
    Reply(const Reply&) = default;
    Reply(Reply&&) noexcept = default;
    // Assignments and the destructor zero the old payload before the vector
    // gives its memory back, so a token never lingers there.
    Reply& operator=(const Reply& other);
    Reply& operator=(Reply&& other) noexcept;
    ~Reply();
};

} // namespace torva::nexory
