#pragma once
// Secret bytes in guarded memory (guard pages around it), locked out of the
// page file and zero-filled; releasing wipes and frees it.
#include <cstddef>
#include <cstdint>
#include <span>

namespace torva::vault {

class Secret {
public:
    Secret() = default;
    ~Secret();
    Secret(Secret&& other) noexcept;  // a seam only tests use: secrets are made in place
    Secret& operator=(Secret&& other) noexcept;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;

    std::uint8_t* data() noexcept { return data_; }
    const std::uint8_t* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return data_ == nullptr; }
    std::span<std::uint8_t> bytes() noexcept { return {data_, size_}; }
    std::span<const std::uint8_t> bytes() const noexcept { return {data_, size_}; }

private:
    friend Secret allocSecret(std::size_t);
    friend void freeSecret(Secret&) noexcept;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// Throws Error: "Vault crypto initialization failed", "Vault secret
// allocation failed", "Vault secret memory could not be locked".
Secret allocSecret(std::size_t size);
// Wipes and frees; an empty Secret is left as it is.
void freeSecret(Secret& secret) noexcept;

// Initialises libsodium once; throws "Vault crypto initialization failed".
void requireCrypto();

}  // namespace torva::vault
