#pragma once
// Test-side signing of compact JWS tokens (RS256) with a PEM private key,
// playing the store's statement signer.
#include <filesystem>
#include <string>

namespace testing_support {

std::string base64UrlEncode(const std::string& bytes);
// header and payload are JSON texts; the result is header.payload.signature.
std::string signRs256(const std::filesystem::path& privateKeyPem, const std::string& headerJson,
                      const std::string& payloadJson);
// The build's statement keys (made at configure time).
std::filesystem::path statementPrivateKey();
std::filesystem::path legacyPrivateKey();
// The build's client authentication key (hexadecimal, made at configure time).
std::filesystem::path clientAuthKeyFile();

}  // namespace testing_support
