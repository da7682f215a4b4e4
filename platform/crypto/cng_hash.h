#pragma once
// SHA-256 as Windows code gets it from CNG (BCryptCreateHash on the
// "SHA256" provider, BCryptHashData, BCryptFinishHash): fed piece by piece,
// finished once. Played by OpenSSL's libcrypto, which uses the processor's
// SHA instructions where there are some, as CNG does.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace platform::cng {

class Sha256Hash {
public:
    Sha256Hash();
    ~Sha256Hash();
    Sha256Hash(Sha256Hash&&) noexcept;
    Sha256Hash& operator=(Sha256Hash&&) = delete;  // a hash is fed where it was made

    void update(std::span<const std::uint8_t> bytes);
    // The digest of everything fed; the object is then spent (feeding it
    // again starts a new digest).
    std::array<std::uint8_t, 32> finish();
    // BCryptDuplicateHash: a hash of everything fed so far that goes on on
    // its own, so one pass over bytes yields the digest of a part of them
    // and of the whole.
    Sha256Hash duplicate() const;

private:
    struct State;
    explicit Sha256Hash(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace platform::cng
