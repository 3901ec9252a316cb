// Fernet tokens: 0x80, 64-bit time, 16-byte IV, AES-128-CBC ciphertext with
// PKCS7 padding, HMAC-SHA256 over all of it; URL-safe base64 with padding.
#include "database/command_error.h"
#include "database/configuration.h"
#include "database/generator.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <ctime>
#include <memory>

namespace core {

// The cached key bytes; empty means not loaded, and fileKey() then asks Configuration.
QByteArray Generator::DECODE_KEY;

namespace {

constexpr int kKeyBytes = 32;
// The key is used in halves: the first 16 bytes sign, the last 16 encrypt.
constexpr int kHalf = 16;
constexpr int kHeader = 1 + 8 + 16;  // version, time, IV
constexpr int kMac = 32;
constexpr unsigned char kVersion = 0x80;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Gives each alphabet character its 6-bit value and all other bytes -1, which the decoder takes as
// "skip".
constexpr std::array<signed char, 256> makeDecodeTable() {
    std::array<signed char, 256> t{};
    for (auto& v : t)
        v = -1;
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    return t;
}
constexpr std::array<signed char, 256> kDecode = makeDecodeTable();

// Each started group of three bytes gives four characters, so the size is known ahead: 4 bytes
// give (4 + 2) / 3 * 4 = 8. One leftover byte fills two characters and two '=': 0x4D becomes
// "TQ==".
QByteArray base64UrlEncode(const unsigned char* data, qsizetype n) {
    QByteArray out;
    out.resize((n + 2) / 3 * 4);
    char* o = out.data();
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t v =
            (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8) | data[i + 2];
        *o++ = kAlphabet[(v >> 18) & 63];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = kAlphabet[v & 63];
    }
    if (n - i == 1) {
        const std::uint32_t v = std::uint32_t(data[i]) << 16;
        *o++ = kAlphabet[(v >> 18) & 63];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = '=';
        *o++ = '=';
    } else if (n - i == 2) {
        const std::uint32_t v = (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8);
        *o++ = kAlphabet[(v >> 18) & 63];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = '=';
    }
    return out;
}

[[noreturn]] void notAToken() {
    throw CommandError(QStringLiteral("NOT A FILE OF THIS KEY"));
}

// Characters outside the alphabet (line ends and the like) are skipped;
// padding may only close the text.
QByteArray base64UrlDecode(QByteArrayView text) {
    QByteArray out;
    // An upper bound; the true size is set at the end, since skipped characters yield no bytes.
    out.resize(text.size() / 4 * 3 + 3);
    unsigned char* o = reinterpret_cast<unsigned char*>(out.data());
    std::uint32_t acc = 0;
    int bits = 0;
    bool padding = false;
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '=') {
            padding = true;
            continue;
        }
        const int v = kDecode[c];
        if (v < 0)
            continue;
        if (padding)
            notAToken();
        // acc gathers 6 bits per character and gives up a byte once 8 are there. For "TQ==", T
        // (19) leaves 6 bits, Q (16) makes 12; the upper 8 are 0x4D and 4 stay over. Bits pushed
        // out at the top of acc belong to bytes already written.
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *o++ = static_cast<unsigned char>(acc >> bits);
        }
    }
    if (bits >= 6)
        notAToken();  // a lone trailing character holds no byte
    out.resize(reinterpret_cast<char*>(o) - out.data());
    return out;
}

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// Signs with the first half of the key; mac must have room for kMac bytes.
void hmacSha256(const QByteArray& key, const unsigned char* data, std::size_t n,
                unsigned char* mac) {
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.constData(), kHalf, data, n, mac, &len) || len != kMac) {
        throw CommandError(QStringLiteral("ENCRYPTION FAILED"));
    }
}

}  // namespace

// Loads the key when none is cached and checks its size at each call, so encoding and decoding
// both stop with a CommandError before doing any work without a 32-byte key. The reference is to
// the cached member itself, which reset() empties.
const QByteArray& Generator::fileKey() {
    if (DECODE_KEY.isEmpty())
        DECODE_KEY = Configuration::fileKey();
    if (DECODE_KEY.size() != kKeyBytes) {
        throw CommandError(QStringLiteral(
            "NO FILE KEY CONFIGURED - RUN: corvane-batch config init (or config set-key)"));
    }
    return DECODE_KEY;
}

QByteArray Generator::encodeBytes(QByteArrayView plain) {
    const QByteArray& key = fileKey();
    // PKCS7 adds 1 to 16 bytes, a full block when the text already fits: 5 bytes give 16, and 16
    // give 32.
    const qsizetype cipherLen = (plain.size() / 16 + 1) * 16;
    QByteArray raw;
    raw.resize(kHeader + cipherLen + kMac);
    auto* p = reinterpret_cast<unsigned char*>(raw.data());
    p[0] = kVersion;
    const std::uint64_t now = static_cast<std::uint64_t>(std::time(nullptr));
    // The time goes in with its most significant byte first.
    for (int i = 0; i < 8; ++i)
        p[1 + i] = static_cast<unsigned char>(now >> (56 - 8 * i));
    // The IV sits after the version byte and the 8 time bytes. It is drawn afresh for each token,
    // so the same text encoded twice gives different tokens.
    unsigned char* iv = p + 9;
    if (RAND_bytes(iv, 16) != 1)
        throw CommandError(QStringLiteral("ENCRYPTION FAILED"));

    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len1 = 0;
    int len2 = 0;
    auto* encKey = reinterpret_cast<const unsigned char*>(key.constData()) + kHalf;
    if (!ctx || !EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, encKey, iv) ||
        !EVP_EncryptUpdate(ctx.get(), p + kHeader, &len1,
                           reinterpret_cast<const unsigned char*>(plain.data()),
                           static_cast<int>(plain.size())) ||
        !EVP_EncryptFinal_ex(ctx.get(), p + kHeader + len1, &len2) || len1 + len2 != cipherLen) {
        throw CommandError(QStringLiteral("ENCRYPTION FAILED"));
    }
    // Covers version, time, IV and ciphertext, so it has to wait until all of them are in place.
    hmacSha256(key, p, static_cast<std::size_t>(kHeader + cipherLen), p + kHeader + cipherLen);
    return base64UrlEncode(p, raw.size());
}

QByteArray Generator::decodeBytes(QByteArrayView token) {
    const QByteArray& key = fileKey();
    const QByteArray raw = base64UrlDecode(token);
    const qsizetype cipherLen = raw.size() - kHeader - kMac;
    const auto* p = reinterpret_cast<const unsigned char*>(raw.constData());
    // The length tests come first: a short token makes cipherLen negative, and p[0] is read only
    // once the bytes are known to be there. An empty text makes the smallest token, 25 + 16 + 32 =
    // 73 bytes.
    if (cipherLen < 16 || cipherLen % 16 != 0 || p[0] != kVersion)
        notAToken();
    unsigned char mac[kMac];
    // The MAC is checked before anything is decrypted, so another key or changed bytes end here.
    // CRYPTO_memcmp() takes the same time wherever the first difference lies.
    hmacSha256(key, p, static_cast<std::size_t>(kHeader + cipherLen), mac);
    if (CRYPTO_memcmp(mac, p + kHeader + cipherLen, kMac) != 0)
        notAToken();

    QByteArray plain;
    plain.resize(cipherLen);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len1 = 0;
    int len2 = 0;
    auto* encKey = reinterpret_cast<const unsigned char*>(key.constData()) + kHalf;
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    if (!ctx || !EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, encKey, p + 9) ||
        !EVP_DecryptUpdate(ctx.get(), out, &len1, p + kHeader, static_cast<int>(cipherLen)) ||
        !EVP_DecryptFinal_ex(ctx.get(), out + len1, &len2)) {
        notAToken();
    }
    // The final step has removed the padding, so the text is 1 to 16 bytes shorter than the
    // ciphertext.
    plain.resize(len1 + len2);
    return plain;
}

QString Generator::encodeString(const QString& input_text) {
    return QString::fromLatin1(encodeBytes(input_text.toUtf8()));
}

QString Generator::decodeString(const QString& input_text) {
    const QByteArray plain = decodeBytes(input_text.toLatin1());
    QString text = QString::fromUtf8(plain);
    // Bytes that aren't valid UTF-8 become replacement characters, so converting back gives other
    // bytes; that is how they are noticed.
    if (text.toUtf8() != plain)
        throw CommandError(QStringLiteral("NOT A TEXT IN UTF-8"));
    return text;
}

// With the cached key gone, the next fileKey() asks Configuration again.
void Generator::reset() {
    LAST_PATH.clear();
    DECODE_KEY.clear();
    WORKSPACE_DIR.clear();
}

}  // namespace core
