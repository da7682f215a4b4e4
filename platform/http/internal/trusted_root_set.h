#pragma once
// Internal: the machine's trusted roots as the HTTPS layer hands them to each
// connection. Decoding the PEM text cost every exchange about a millisecond
// of processor time, so a set is decoded once per text and shared by the
// exchanges that read that same text.
#include <curl/curl.h>
#include <openssl/x509.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::http {

class TrustedRootSet {
public:
    using Digest = std::array<std::uint8_t, 32>;

    // Decodes the text as curl decodes a CA blob: every certificate and CRL
    // of its PEM blocks, other text skipped, one damaged block spoiling all.
    TrustedRootSet(std::string_view pem, const Digest& digest);
    ~TrustedRootSet();
    TrustedRootSet(const TrustedRootSet&) = delete;
    TrustedRootSet& operator=(const TrustedRootSet&) = delete;

    const Digest& digest() const { return digest_; }
    // Adds the roots to one connection's own certificate store; false (the
    // exchange then fails as over a bad CA file) when the text held nothing
    // usable. Safe from any number of threads at once.
    bool addTo(X509_STORE* store) const;
    // The TLS sessions and the open connections of exchanges that trust
    // exactly these roots: curl tells them apart by roots it loaded itself,
    // never by roots a callback adds, so neither a session nor a connection
    // made under other roots is ever used again. Null when the roots are
    // unusable or curl could not make one.
    CURLSH* kept() const { return kept_; }

private:
    Digest digest_{};
    // Each PEM block's certificate or CRL, in the text's order (keys and other
    // blocks are let go at once).
    std::vector<std::pair<X509*, X509_CRL*>> items_;
    bool usable_ = false;
    CURLSH* kept_ = nullptr;
    // One lock per kind of shared data: curl may hold the share's own while it takes another.
    mutable std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
};

// The trusted roots as they stand now: the store is read on every call, so a
// change counts at the very next exchange; the set is decoded again only
// when the text differs from the last one's. Exchanges keep the set they
// got for their whole life, whatever replaces it meanwhile.
std::shared_ptr<const TrustedRootSet> currentTrustedRoots();

}  // namespace platform::http
