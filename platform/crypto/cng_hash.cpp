/*
 * Feeds bytes into an OpenSSL SHA-256 context held in a private state object, whose `started` flag
 * says whether a digest is in progress. The constructor starts one and `finish` clears the flag;
 * the next `update`, `finish` or `duplicate` that finds it clear begins a new digest.
 */
#include "platform/crypto/cng_hash.h"

#include <stdexcept>

#include "platform/crypto/openssl_handles.h"

namespace platform::cng {

struct Sha256Hash::State {
    openssl::Owned<EVP_MD_CTX, EVP_MD_CTX_free> context{EVP_MD_CTX_new()};
    bool started = false;

    void start() {
        if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 unavailable");
        started = true;
    }
};

Sha256Hash::Sha256Hash() : state_(std::make_unique<State>()) { state_->start(); }
Sha256Hash::Sha256Hash(std::unique_ptr<State> state) : state_(std::move(state)) {}
Sha256Hash::~Sha256Hash() = default;
Sha256Hash::Sha256Hash(Sha256Hash&&) noexcept = default;

void Sha256Hash::update(std::span<const std::uint8_t> bytes) {
    if (!state_->started) state_->start();
    // An empty span is skipped, so its possibly null pointer never reaches OpenSSL.
    if (!bytes.empty()) EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size());
}

std::array<std::uint8_t, 32> Sha256Hash::finish() {
    if (!state_->started) state_->start();
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(state_->context.get(), digest.data(), &length);
    state_->started = false;
    return digest;
}

Sha256Hash Sha256Hash::duplicate() const {
    auto copy = std::make_unique<State>();
    // A spent hash has no running digest to copy, so its duplicate begins as an empty one.
    if (!state_->started) {
        copy->start();
    } else {
        if (!copy->context || EVP_MD_CTX_copy_ex(copy->context.get(), state_->context.get()) != 1)
            throw std::runtime_error("SHA-256 unavailable");
        copy->started = true;
    }
    return Sha256Hash(std::move(copy));
}

}  // namespace platform::cng
