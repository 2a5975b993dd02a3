#include "tools/filelist/key_file.h"

#include <algorithm>
#include <cstring>

#include "update/list/manifest_signature.h"

namespace {

const char kBegin[] = "-----BEGIN PRIVATE KEY-----\n";
const char kEnd[] = "-----END PRIVATE KEY-----\n";

// PrivateKeyInfo { 0, { id-ecPublicKey, prime256v1 }, OCTET STRING { ECPrivateKey { 1, d, [1] point } } }
const unsigned char kBeforeScalar[] = {0x30, 0x81, 0x87, 0x02, 0x01, 0x00, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86,
                                       0x48, 0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d,
                                       0x03, 0x01, 0x07, 0x04, 0x6d, 0x30, 0x6b, 0x02, 0x01, 0x01, 0x04, 0x20};
const unsigned char kBeforePoint[] = {0xa1, 0x44, 0x03, 0x42, 0x00, 0x04};
const size_t kScalarBytes = 32;
const size_t kDerBytes = sizeof(kBeforeScalar) + kScalarBytes + sizeof(kBeforePoint) + kPublicPointBytes;
const size_t kLineLength = 64;

}  // namespace

bool ParseKeyFile(const std::string& text, std::string* privateScalar, std::string* point) {
    std::string body = text;
    body.erase(std::remove(body.begin(), body.end(), '\r'), body.end());
    if (body.compare(0, std::strlen(kBegin), kBegin) != 0 || body.size() < std::strlen(kBegin) + std::strlen(kEnd) ||
        body.compare(body.size() - std::strlen(kEnd), std::string::npos, kEnd) != 0)
        return false;
    body = body.substr(std::strlen(kBegin), body.size() - std::strlen(kBegin) - std::strlen(kEnd));
    body.erase(std::remove(body.begin(), body.end(), '\n'), body.end());
    std::string der;
    if (!DecodeBase64(body, &der) || der.size() != kDerBytes ||
        std::memcmp(der.data(), kBeforeScalar, sizeof(kBeforeScalar)) != 0 ||
        std::memcmp(der.data() + sizeof(kBeforeScalar) + kScalarBytes, kBeforePoint, sizeof(kBeforePoint)) != 0)
        return false;
    *privateScalar = der.substr(sizeof(kBeforeScalar), kScalarBytes);
    *point = der.substr(kDerBytes - kPublicPointBytes);
    return true;
}

std::string FormatKeyFile(const std::string& privateScalar, const std::string& point) {
    const std::string der = std::string(reinterpret_cast<const char*>(kBeforeScalar), sizeof(kBeforeScalar)) +
                            privateScalar +
                            std::string(reinterpret_cast<const char*>(kBeforePoint), sizeof(kBeforePoint)) + point;
    const std::string base64 = EncodeBase64(der);
    std::string text = kBegin;
    for (size_t i = 0; i < base64.size(); i += kLineLength)
        text += base64.substr(i, kLineLength) + "\n";
    return text + kEnd;
}
