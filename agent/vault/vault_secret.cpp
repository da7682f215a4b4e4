/*
 * Gives each secret block one owner: allocSecret hands it out, a move empties the source, and
 * freeSecret, which the destructor also calls, clears the pointer so the block is not freed twice.
 */
#include "agent/vault/vault_secret.h"

#include <sodium.h>

#include "agent/vault/vault_error.h"

namespace torva::vault {

void requireCrypto() {
    // sodium_init returns 1 when it has already run, so only a negative result is a failure.
    if (sodium_init() < 0) fail("Vault crypto initialization failed");
}

Secret::~Secret() { freeSecret(*this); }

Secret::Secret(Secret&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
}

Secret& Secret::operator=(Secret&& other) noexcept {
    if (this != &other) {
        // The old block must go first, or overwriting data_ would leak it unwiped.
        freeSecret(*this);
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

Secret allocSecret(std::size_t size) {
    requireCrypto();
    auto* memory = static_cast<std::uint8_t*>(sodium_malloc(size));
    if (memory == nullptr) fail("Vault secret allocation failed");
    // sodium_malloc tries to lock but ignores a refusal; a secret that may be
    // paged out is not acceptable.
    if (sodium_mlock(memory, size) != 0) {
        sodium_free(memory);
        fail("Vault secret memory could not be locked");
    }
    // sodium_malloc fills new memory with 0xdb bytes, not zeros.
    sodium_memzero(memory, size);
    Secret secret;
    secret.data_ = memory;
    secret.size_ = size;
    return secret;
}

void freeSecret(Secret& secret) noexcept {
    if (secret.data_ == nullptr) return;
    sodium_memzero(secret.data_, secret.size_);
    sodium_free(secret.data_);  // unlocks and wipes again
    secret.data_ = nullptr;
    secret.size_ = 0;
}

}  // namespace torva::vault
