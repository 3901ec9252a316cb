// Fernet tokens: 0x80, 64-bit time, 16-byte IV, AES-128-CBC ciphertext with
// PKCS7 padding, HMAC-SHA256 over all of it; URL-safe base64 with padding.
#include "core/files/configuration.h"
#include "core/files/generator.h"
#include "core/store/command_error.h"
#include "core/store/value_literal.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace core {

// The key as read from the configuration, shared by all encoding and decoding until reset() clears
// it.
QByteArray Generator::DECODE_KEY;

namespace {

constexpr int kKeyBytes = 32;
// The key serves as two: the first 16 bytes authenticate, the last 16 encrypt. Encoding and
// decoding must split it the same way.
constexpr int kHalf = 16;
constexpr int kHeader = 1 + 8 + 16;  // version, time, IV
constexpr int kMac = 32;
constexpr unsigned char kVersion = 0x80;

// The position of a character is its six-bit value; "-" for 62 and "_" for 63 make it the URL-safe
// form.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Inverts the alphabet at compile time, with -1 for a byte outside it. The "=" is among those, so
// the decoder must test for padding before it looks a character up.
constexpr std::array<signed char, 256> makeDecodeTable() {
    std::array<signed char, 256> t{};
    for (auto& v : t)
        v = -1;
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    return t;
}
constexpr std::array<signed char, 256> kDecode = makeDecodeTable();

// Writes the base64 of n bytes to `o` ((n + 2) / 3 * 4 characters); only
// the end of the whole text may be a partial group.
// The two characters of every 12 bits: half the lookups of one per 6 bits.
const std::array<std::uint16_t, 4096>& pairTable() {
    // A static local is initialised once even when two threads arrive together, which matters
    // because writer threads encode as well.
    static const auto table = [] {
        std::array<std::uint16_t, 4096> t{};
        for (int v = 0; v < 4096; ++v) {
            const char pair[2] = {kAlphabet[v >> 6], kAlphabet[v & 63]};
            // Copied as bytes, so the two characters keep their order in memory on any machine, as
            // long as they are copied out the same way.
            std::memcpy(&t[v], pair, 2);
        }
        return t;
    }();
    return table;
}

// The caller provides the room, (n + 2) / 3 * 4 characters, and no terminator is written. The
// bytes of "Man" are 0x4D616E: the upper 12 bits, 0x4D6, give "TW" and the lower, 0x16E, give
// "Fu".
void base64UrlEncodeTo(const unsigned char* data, qsizetype n, char* o) {
    const auto& pairs = pairTable();
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t v =
            (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8) | data[i + 2];
        std::memcpy(o, &pairs[v >> 12], 2);
        std::memcpy(o + 2, &pairs[v & 4095], 2);
        o += 4;
    }
    // One byte left fills two characters and takes "=="; two bytes fill three and take one "=".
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
}

QByteArray base64UrlEncode(const unsigned char* data, qsizetype n) {
    QByteArray out;
    // Rounds up to whole groups: 4 bytes give 6 / 3 * 4 = 8 characters.
    out.resize((n + 2) / 3 * 4);
    base64UrlEncodeTo(data, n, out.data());
    return out;
}

// Bad base64, a wrong length or version, a failed MAC and bad padding all end in this one message.
[[noreturn]] void notAToken() {
    throw CommandError(QStringLiteral("NOT A FILE OF THIS KEY"));
}

// Characters outside the alphabet (line ends and the like) are skipped;
// padding may only close the text.
QByteArray base64UrlDecode(QByteArrayView text) {
    QByteArray out;
    // An upper bound, cut to the true size at the end. Seven characters reserve 1 * 3 + 3 = 6
    // bytes and fill 5.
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
        // Bits already written out stay in the upper part of acc and fall off the top in time;
        // just the lowest `bits` ones are still to be used. For "TWE=" the count goes 6, 12, 4,
        // 10, 2, which writes two bytes.
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *o++ = static_cast<unsigned char>(acc >> bits);
        }
    }
    // A last group of two characters leaves 4 bits and one of three leaves 2, so 6 can come from a
    // single character alone.
    if (bits >= 6)
        notAToken();  // a lone trailing character holds no byte
    out.resize(reinterpret_cast<char*>(o) - out.data());
    return out;
}

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// Authenticates with the first half of the key. `mac` must have room for kMac bytes.
void hmacSha256(const QByteArray& key, const unsigned char* data, std::size_t n,
                unsigned char* mac) {
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.constData(), kHalf, data, n, mac, &len) || len != kMac) {
        throw CommandError(QStringLiteral("ENCRYPTION FAILED"));
    }
}

}  // namespace

const QByteArray& Generator::fileKey() {
    // The window's thread and the script thread may both ask first.
    static std::mutex loading;
    {
        std::lock_guard lock(loading);
        // An empty result is not remembered as an answer: the next call reads the configuration
        // again, so a key set in the meantime is found without a restart.
        if (DECODE_KEY.isEmpty())
            DECODE_KEY = Configuration::fileKey();
    }
    if (DECODE_KEY.size() != kKeyBytes) {
        throw CommandError(QStringLiteral(
            "NO FILE KEY CONFIGURED - RUN: corvane-batch config init (or config set-key)"));
    }
    return DECODE_KEY;
}

namespace {

struct MacCtxFree {
    void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};
struct MacFree {
    void operator()(EVP_MAC* m) const { EVP_MAC_free(m); }
};

// HMAC-SHA256 fed piece by piece.
class StreamingHmac {
  public:
    // Failures here and in update are kept in ok_ and come out in final, so callers need to check
    // that one result.
    explicit StreamingHmac(const QByteArray& key) {
        mac_.reset(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
        if (mac_)
            ctx_.reset(EVP_MAC_CTX_new(mac_.get()));
        char digest[] = "SHA256";
        // The length 0 tells OpenSSL to measure the string itself. It keeps a pointer to the
        // array, which therefore has to live until the init call below is done.
        OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0),
                               OSSL_PARAM_construct_end()};
        ok_ = ctx_ &&
              EVP_MAC_init(ctx_.get(), reinterpret_cast<const unsigned char*>(key.constData()),
                           kHalf, params) == 1;
    }
    void update(const unsigned char* data, std::size_t n) {
        ok_ = ok_ && EVP_MAC_update(ctx_.get(), data, n) == 1;
    }
    bool final(unsigned char* mac) {
        std::size_t len = 0;
        return ok_ && EVP_MAC_final(ctx_.get(), mac, &len, kMac) == 1 && len == kMac;
    }

  private:
    std::unique_ptr<EVP_MAC, MacFree> mac_;
    // Declared after mac_, so the context is destroyed before the algorithm it was made from.
    std::unique_ptr<EVP_MAC_CTX, MacCtxFree> ctx_;
    bool ok_ = false;
};

// Below this size a second thread costs more than it saves.
constexpr qsizetype kPipelineBytes = 4 * 1024 * 1024;
// Pieces need not be multiples of 16 or 3: the cipher context holds an open block and carry_ an
// open base64 group until the next piece.
constexpr qsizetype kPipelinePiece = 1024 * 1024;

// The time and IV that open a token.
void tokenHeader(unsigned char* p) {
    // Byte 0 is the version, bytes 1 to 8 the time and bytes 9 to 24 the IV, 25 in all. The cipher
    // setups read the IV from offset 9.
    p[0] = kVersion;
    const std::uint64_t now = static_cast<std::uint64_t>(std::time(nullptr));
    // Highest byte first: i = 0 shifts by 56, i = 7 by 0.
    for (int i = 0; i < 8; ++i)
        p[1 + i] = static_cast<unsigned char>(now >> (56 - 8 * i));
    // A fresh IV for each token makes equal texts encrypt differently under the same key.
    if (RAND_bytes(p + 9, 16) != 1)
        throw CommandError(QStringLiteral("ENCRYPTION FAILED"));
}

}  // namespace

// Makes a token from a text handed over in pieces: while the caller makes
// the next piece, a thread of its own encrypts, authenticates and encodes
// the last one, so the two cores share a save.
class Generator::TokenWriter {
  public:
    explicit TokenWriter(const QByteArray& key) : key_(key) {
        tokenHeader(header_);
        ctx_.reset(EVP_CIPHER_CTX_new());
        auto* encKey = reinterpret_cast<const unsigned char*>(key.constData()) + kHalf;
        if (!ctx_ ||
            !EVP_EncryptInit_ex(ctx_.get(), EVP_aes_128_cbc(), nullptr, encKey, header_ + 9))
            throw CommandError(QStringLiteral("ENCRYPTION FAILED"));
        // Started last, when header and cipher context are ready. If an exception left the
        // constructor with the thread running, its destruction would end the program.
        thread_ = std::thread([this] { follow(); });
    }
    // Does its work when finish() was not reached, as when making a piece threw. The thread takes
    // up what is still queued and is joined, because destroying a joinable thread terminates the
    // program.
    ~TokenWriter() {
        if (thread_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                ended_ = true;
            }
            more_.notify_one();
            thread_.join();
        }
    }

    // Waits while four pieces are queued, which bounds the memory in use when the caller is faster
    // than the thread.
    void add(QByteArray&& piece) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return queue_.size() < kQueued; });
        queue_.push_back(std::move(piece));
        more_.notify_one();
    }

    // To be called once, after the last add. The join makes it valid to read ok_ and out_ without
    // the lock, since the thread no longer touches them.
    QByteArray finish() {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        more_.notify_one();
        thread_.join();
        if (!ok_)
            throw CommandError(QStringLiteral("ENCRYPTION FAILED"));
        return std::move(out_);
    }

  private:
    static constexpr std::size_t kQueued = 4;

    void follow() {
        StreamingHmac hmac(key_);
        out_.reserve(4 * 1024 * 1024);
        // The MAC covers the bytes of the token before base64, header included, so both consumers
        // are fed the same data in the same order.
        auto sealed = [&](const unsigned char* data, qsizetype n) {
            hmac.update(data, static_cast<std::size_t>(n));
            encode(data, n);
        };
        sealed(header_, kHeader);
        std::vector<unsigned char> cipher;
        bool ok = true;
        for (;;) {
            QByteArray piece;
            {
                std::unique_lock lock(mutex_);
                more_.wait(lock, [this] { return !queue_.empty() || ended_; });
                // The queue is looked at before the end flag counts, so pieces added before
                // finish() are still encrypted.
                if (queue_.empty())
                    break;
                piece = std::move(queue_.front());
                queue_.pop_front();
            }
            room_.notify_one();
            if (!ok)
                continue;  // take up the rest so the caller is not kept waiting
            // An update can also give out a block begun by the piece before, so the output may be
            // longer than this piece by less than 16 bytes.
            cipher.resize(static_cast<std::size_t>(piece.size()) + 16);
            int len = 0;
            ok = EVP_EncryptUpdate(ctx_.get(), cipher.data(), &len,
                                   reinterpret_cast<const unsigned char*>(piece.constData()),
                                   static_cast<int>(piece.size())) == 1;
            if (ok)
                sealed(cipher.data(), len);
        }
        // Room for the last padded block with the MAC right behind it. The block must enter the
        // HMAC before final writes the sum.
        unsigned char tail[16 + kMac];
        int last = 0;
        ok = ok && EVP_EncryptFinal_ex(ctx_.get(), tail, &last) == 1;
        if (ok) {
            hmac.update(tail, static_cast<std::size_t>(last));
            ok = hmac.final(tail + last);
        }
        if (ok) {
            encode(tail, last + kMac);
            // Just the end of the token may be padded, so the open group is closed here, after the
            // MAC has been encoded.
            if (carried_ > 0) {
                const qsizetype at = out_.size();
                out_.resize(at + 4);
                base64UrlEncodeTo(carry_, carried_, out_.data() + at);
            }
        }
        ok_ = ok;
    }

    // Base64 of the token so far; an open group of up to two bytes waits
    // for the next data.
    void encode(const unsigned char* data, qsizetype n) {
        // Fills the open group first. The 25 header bytes leave one carried; 16 cipher bytes then
        // give two to that group, twelve are encoded directly and two are carried.
        while (carried_ > 0 && n > 0) {
            carry_[carried_++] = *data++;
            --n;
            if (carried_ == 3) {
                append(carry_, 3);
                carried_ = 0;
            }
        }
        const qsizetype whole = n / 3 * 3;
        append(data, whole);
        // If bytes are left at this point, the carry was emptied above, so the rest of at most two
        // fits.
        for (qsizetype i = whole; i < n; ++i)
            carry_[carried_++] = data[i];
    }
    // Takes multiples of three, so no padding can get into the middle of the text.
    void append(const unsigned char* data, qsizetype n) {
        const qsizetype at = out_.size();
        out_.resize(at + n / 3 * 4);
        base64UrlEncodeTo(data, n, out_.data() + at);
    }

    // The writer's own copy, so the thread does not depend on the shared key staying as it is.
    QByteArray key_;
    unsigned char header_[kHeader];
    CipherCtx ctx_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable more_;
    std::condition_variable room_;
    std::deque<QByteArray> queue_;
    bool ended_ = false;
    // Set by the thread as its last step and false until then.
    bool ok_ = false;
    QByteArray out_;
    unsigned char carry_[3];
    int carried_ = 0;
};

// Long texts go through the writer thread, shorter ones are encoded in one buffer here; both give
// the same token format.
QByteArray Generator::encodeBytes(QByteArrayView plain) {
    const QByteArray& key = fileKey();
    if (plain.size() >= kPipelineBytes) {
        TokenWriter writer(key);
        for (qsizetype at = 0; at < plain.size(); at += kPipelinePiece) {
            // The pieces are views: `plain` outlives the writer.
            writer.add(QByteArray::fromRawData(plain.data() + at,
                                               std::min(kPipelinePiece, plain.size() - at)));
        }
        return writer.finish();
    }
    // The padding adds 1 to 16 bytes, a whole block when the text already fills its last one: 15
    // bytes become 16, and 16 become 32.
    const qsizetype cipherLen = (plain.size() / 16 + 1) * 16;
    const qsizetype rawLen = kHeader + cipherLen + kMac;
    QByteArray raw;
    raw.resize(rawLen);
    auto* p = reinterpret_cast<unsigned char*>(raw.data());
    tokenHeader(p);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    auto* encKey = reinterpret_cast<const unsigned char*>(key.constData()) + kHalf;
    int len1 = 0;
    int len2 = 0;
    if (!ctx || !EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, encKey, p + 9) ||
        !EVP_EncryptUpdate(ctx.get(), p + kHeader, &len1,
                           reinterpret_cast<const unsigned char*>(plain.data()),
                           static_cast<int>(plain.size())) ||
        !EVP_EncryptFinal_ex(ctx.get(), p + kHeader + len1, &len2) || len1 + len2 != cipherLen) {
        throw CommandError(QStringLiteral("ENCRYPTION FAILED"));
    }
    // Computed after encryption, over header and ciphertext, and placed directly behind them.
    hmacSha256(key, p, static_cast<std::size_t>(kHeader + cipherLen), p + kHeader + cipherLen);
    return base64UrlEncode(p, rawLen);
}

QByteArray Generator::encodeValue(const Value& value) {
    TokenWriter writer(fileKey());
    // The literal is written and encrypted side by side, without the whole text in one buffer. If
    // writing throws, the writer's destructor ends the thread.
    writeLiteralPieces(value, kPipelinePiece,
                       [&writer](QByteArray&& piece) { writer.add(std::move(piece)); });
    return writer.finish();
}

QByteArray Generator::decodeBytes(QByteArrayView token) {
    const QByteArray& key = fileKey();
    const QByteArray raw = base64UrlDecode(token);
    const qsizetype cipherLen = raw.size() - kHeader - kMac;
    const auto* p = reinterpret_cast<const unsigned char*>(raw.constData());
    // The length tests come first: a token that is too short makes cipherLen small or negative and
    // is rejected before p[0] is read. The shortest one accepted has 25 + 16 + 32 = 73 bytes.
    if (cipherLen < 16 || cipherLen % 16 != 0 || p[0] != kVersion)
        notAToken();
    unsigned char mac[kMac];
    hmacSha256(key, p, static_cast<std::size_t>(kHeader + cipherLen), mac);
    // Checked before anything is decrypted, so a wrong key or an altered token stops here. The
    // time in the header is covered by the MAC but not compared with the clock, so tokens do not
    // expire.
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
    // Drops the padding, for which the buffer had room.
    plain.resize(len1 + len2);
    return plain;
}

QString Generator::encodeString(const QString& input_text) {
    // Base64 is plain ASCII, so the conversion loses nothing.
    return QString::fromLatin1(encodeBytes(input_text.toUtf8()));
}

QString Generator::decodeString(const QString& input_text) {
    const QByteArray plain = decodeBytes(input_text.toLatin1());
    QString text = QString::fromUtf8(plain);
    // Invalid UTF-8 is replaced while converting, so the text no longer encodes to the same bytes.
    // The comparison turns such a silent change into an error.
    if (text.toUtf8() != plain)
        throw CommandError(QStringLiteral("NOT A TEXT IN UTF-8"));
    return text;
}

void Generator::reset() {
    // With the cached key gone, the next fileKey() reads the configuration again.
    DECODE_KEY.clear();
    WORKSPACE_DIR.clear();
}

}  // namespace core
