#pragma once
// The one-time values of a sign-in the store binds to this program: the
// PKCE verifier and state (32 random bytes as 64 lower-case hexadecimal
// digits) and the S256 challenge sent in place of the verifier.
#include <string>

namespace torva::nexory::nexoryweb {

// Empty when libsodium cannot start.
std::string randomHex64();

// base64url without padding of the SHA-256 of the verifier's bytes (43
// characters); empty when libsodium cannot start.
std::string codeChallenge(const std::string& verifier);

}  // namespace torva::nexory::nexoryweb
