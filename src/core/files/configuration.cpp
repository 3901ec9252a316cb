/*
 * Keeps the installation's file key, access codes and user names in one INI file, which is opened
 * anew by each call that reads or writes it. Calls that deal with the key or the codes first check
 * who could change the file and its folder, and throw if others could. Writers then create the
 * file or narrow its mode, store the value, sync, and narrow the mode again. Codes are stored as
 * salted hashes together with their iteration count, and a typed code is checked by hashing it
 * again with the stored salt and count.
 */
#include "core/files/configuration.h"

#include "core/files/file_owner.h"

#include "core/store/command_error.h"
#include "core/store/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <future>
#include <optional>
#include <system_error>
#include <vector>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace core {

namespace {

// Written into each stored code, so a new value applies to codes set from then on, while older
// entries are still checked with their own count.
constexpr int kIterations = 100000;
constexpr int kSaltBytes = 16;
// Entries whose hash has another length are rejected on reading, so changing this would disable
// the codes already stored.
constexpr int kHashBytes = 32;
const QByteArray::Base64Options kKeyEncoding = QByteArray::Base64UrlEncoding;

QString levelGroup(int level) {
    return QStringLiteral("level%1").arg(level);
}

// Called by the setters before they touch the file, so a wrong level cannot create a stray group
// in it.
void checkLevel(int level) {
    if (level < 0 || level >= Configuration::kLevels) {
        throw CommandError(QStringLiteral("ACCESS LEVELS ARE 0 TO 5, NOT %1").arg(level));
    }
}

QByteArray pbkdf2(const QByteArray& secret, const QByteArray& salt, int iterations) {
    QByteArray out(kHashBytes, '\0');
    // OpenSSL returns 1 on success; anything else must not let the zero-filled buffer pass as a
    // hash.
    if (PKCS5_PBKDF2_HMAC(secret.constData(), static_cast<int>(secret.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), kHashBytes,
                          reinterpret_cast<unsigned char*>(out.data())) != 1) {
        throw CommandError(QStringLiteral("HASHING FAILED"));
    }
    return out;
}

QByteArray randomBytes(int n) {
    QByteArray out(n, '\0');
    // A failure throws, because the zero-filled buffer would otherwise be used as a key or a salt.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), n) != 1) {
        throw CommandError(QStringLiteral("NO RANDOM BYTES AVAILABLE"));
    }
    return out;
}

// Codes are compared in the normal form of typed names: case, blanks and
// punctuation do not matter.
QString normalise(const QString& code) {
    return Database::filterConstantName(code);
}

}  // namespace

namespace {

#ifdef Q_OS_UNIX
// The user's own, or the system administrator's.
bool trustedOwner(uid_t uid) {
    // The effective user counts, since that is the identity the process opens files with.
    return uid == ::geteuid() || uid == 0;
}
#endif

}  // namespace

QString Configuration::untrustedReason() {
#ifdef Q_OS_UNIX
    const QString file = path();
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return {};  // nothing to trust yet; whatever is written is the user's
    // A write bit for group or others is enough to refuse the file: 0644 passes this test, 0664
    // does not. Read bits are the concern of looseModeWarning.
    if (!trustedOwner(st.st_uid) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return QStringLiteral(
                   "SETTINGS REFUSED: %1 (owner %2, mode %3) can be changed by others "
                   "- it must be yours, mode 0600")
            .arg(file, ownerName(st.st_uid), modeText(st.st_mode));
    }
    // Whoever may write the folder may put another file in its place; a
    // sticky folder (/tmp) lets nobody replace another's file.
    const QString folder = QFileInfo(file).absolutePath();
    // The owner test holds for sticky folders too. A folder of mode 1777 owned by root passes, the
    // same folder with mode 0777 is refused.
    if (::stat(QFile::encodeName(folder).constData(), &st) == 0 &&
        (!trustedOwner(st.st_uid) ||
         ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0))) {
        return QStringLiteral(
                   "SETTINGS REFUSED: %1 lies in %2 (owner %3, mode %4), which others "
                   "can change")
            .arg(file, folder, ownerName(st.st_uid), modeText(st.st_mode));
    }
#endif
    return {};
}

void Configuration::requireTrusted() {
    if (const QString reason = untrustedReason(); !reason.isEmpty())
        throw CommandError(reason);
}

QString Configuration::looseModeWarning() {
#ifdef Q_OS_UNIX
    struct stat st {};
    const QString file = path();
    // The octal mask 077 covers every right of group and others: 0640 leaves 040 and warns, 0600
    // leaves 0 and does not. A file that does not exist gives no warning.
    if (::stat(QFile::encodeName(file).constData(), &st) == 0 && (st.st_mode & 077) != 0) {
        return QStringLiteral(
                   "warning: %1 has mode %2: the file key and the access code hashes "
                   "should be readable by its owner only (chmod 600)")
            .arg(file, modeText(st.st_mode));
    }
#endif
    return {};
}

QString Configuration::path() {
    // Read on each call, and an empty variable counts as unset.
    const QString fromEnv = qEnvironmentVariable("CORVANE_CONFIG");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/corvane/corvane.ini");
}

// Makes sure the folder and the file exist and that the file has mode 0600. It clears the very
// write bits that requireTrusted looks for, so callers must run that check first.
void Configuration::secureFile() {
    const QString p = path();
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile file(p);
    if (!file.exists()) {
        // Created empty and owner-only before any secret goes into it.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            throw CommandError(QStringLiteral("CONFIGURATION NOT WRITABLE: %1").arg(p));
        }
        file.close();
    }
    // Also reached for a file that was there before, whose mode may be wider.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QByteArray Configuration::keyFromText(const QByteArray& text) {
    const QByteArray trimmed = text.trimmed();
    // 32 bytes make ten full groups of three and a rest of two, so eleven groups of four
    // characters, 44 with one closing "=".
    if (trimmed.size() != 44)
        return {};
    auto decoded = QByteArray::fromBase64Encoding(
        trimmed, kKeyEncoding | QByteArray::AbortOnBase64DecodingErrors);
    // The length of the text does not settle the length of the key: 44 characters without padding
    // give 33 bytes, and with "==" they give 31.
    if (!decoded || decoded.decoded.size() != 32)
        return {};
    return decoded.decoded;
}

QByteArray Configuration::newKeyText() {
    return randomBytes(32).toBase64(kKeyEncoding);
}

// Empty stands for a missing key as well as for one that does not parse; Generator::fileKey turns
// both into an error for the user.
QByteArray Configuration::fileKey() {
    requireTrusted();
    QSettings settings(path(), QSettings::IniFormat);
    return keyFromText(settings.value(QStringLiteral("file/key")).toByteArray());
}

void Configuration::setFileKey(const QByteArray& key) {
    if (key.size() != 32)
        throw CommandError(QStringLiteral("A FILE KEY HAS 32 BYTES"));
    // The check comes before secureFile, which would narrow the mode and so hide that others could
    // write the file until now.
    requireTrusted();
    secureFile();
    QSettings settings(path(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("file/key"), QString::fromLatin1(key.toBase64(kKeyEncoding)));
    // Forces the write now, so that a failure shows in status() and can be reported. Left to the
    // destructor, it would go unnoticed.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        throw CommandError(QStringLiteral("CONFIGURATION NOT WRITABLE: %1").arg(path()));
    }
    // Repeated because the sync may have written the file anew.
    secureFile();
}

// An existing key is kept and just the file mode is narrowed. A stored key that keyFromText
// rejects reads as empty, so it is replaced like a missing one.
bool Configuration::init() {
    if (!fileKey().isEmpty()) {
        secureFile();
        return false;
    }
    setFileKey(keyFromText(newKeyText()));
    return true;
}

void Configuration::setCode(int level, const QString& code) {
    checkLevel(level);
    const QString normal = normalise(code);
    if (normal.isEmpty())
        throw CommandError(QStringLiteral("AN ACCESS CODE NEEDS AT LEAST ONE LETTER"));
    // Salt and hash are made before the settings are touched, so a failure here leaves the old
    // code in force. A fresh salt per call gives two levels with the same code different hashes.
    const QByteArray salt = randomBytes(kSaltBytes);
    const QByteArray hash = pbkdf2(normal.toUtf8(), salt, kIterations);
    requireTrusted();
    secureFile();
    QSettings settings(path(), QSettings::IniFormat);
    // Four fields joined by "$", a character base64 does not use, so storedCode can split the text
    // again without escaping.
    settings.setValue(
        levelGroup(level) + QStringLiteral("/code"),
        QStringLiteral("pbkdf2-sha256$%1$%2$%3")
            .arg(kIterations)
            .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64())));
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        throw CommandError(QStringLiteral("CONFIGURATION NOT WRITABLE: %1").arg(path()));
    }
    secureFile();
}

bool Configuration::hasCode(int level) {
    requireTrusted();
    QSettings settings(path(), QSettings::IniFormat);
    return settings.contains(levelGroup(level) + QStringLiteral("/code"));
}

namespace {

// A level's stored code: its salt, hash and iterations.
struct StoredCode {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

// Gives nothing for an entry that is missing or malformed. A missing one reads as an empty text,
// which splits into one part instead of four.
std::optional<StoredCode> storedCode(const QSettings& settings, int level) {
    const QStringList parts = settings.value(levelGroup(level) + QStringLiteral("/code"))
                                  .toString()
                                  .split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return std::nullopt;
    bool ok = false;
    StoredCode code;
    code.iterations = parts[1].toInt(&ok);
    if (!ok || code.iterations < 1)
        return std::nullopt;
    code.salt = QByteArray::fromBase64(parts[2].toLatin1());
    code.hash = QByteArray::fromBase64(parts[3].toLatin1());
    // Needed by matches, which compares kHashBytes bytes and would read past the end of a shorter
    // hash.
    if (code.hash.size() != kHashBytes)
        return std::nullopt;
    return code;
}

bool matches(const std::optional<StoredCode>& stored, const QByteArray& typed) {
    if (!stored)
        return false;
    const QByteArray hash = pbkdf2(typed, stored->salt, stored->iterations);
    // Takes the same time wherever the first difference lies, so timing does not tell how much of
    // a hash agreed.
    return CRYPTO_memcmp(hash.constData(), stored->hash.constData(), kHashBytes) == 0;
}

}  // namespace

// The caller must have normalised the text as setCode does, or the right code gives another hash.
bool Configuration::codeMatches(int level, const QString& normalisedCode) {
    if (normalisedCode.isEmpty())
        return false;
    requireTrusted();
    const QSettings settings(path(), QSettings::IniFormat);
    return matches(storedCode(settings, level), normalisedCode.toUtf8());
}

std::optional<int> Configuration::levelOfCode(const QString& normalisedCode) {
    if (normalisedCode.isEmpty())
        return std::nullopt;
    requireTrusted();
    const QSettings settings(path(), QSettings::IniFormat);
    // Filled completely before a thread starts, so the references handed to the threads are not
    // moved by a growing vector.
    std::vector<std::optional<StoredCode>> stored;
    for (int level = 0; level < kLevels; ++level)
        stored.push_back(storedCode(settings, level));
    const QByteArray typed = normalisedCode.toUtf8();
    // Each hash takes tens of milliseconds on purpose: two levels are tried
    // at once, the higher on another thread, and the lower of two matches
    // wins. Where no thread can be had the higher is tried after.
    for (int level = 0; level < kLevels; level += 2) {
        // With six levels the pairs are 0 and 1, 2 and 3, 4 and 5; the test keeps an odd number of
        // levels from reaching past the end.
        const bool pair = level + 1 < kLevels;
        std::future<bool> next;
        if (pair && stored[level + 1]) {
            try {
                next = std::async(std::launch::async, matches, std::cref(stored[level + 1]),
                                  std::cref(typed));
            } catch (const std::system_error&) {
            }
        }
        // A match here ends the search whatever the other thread finds; its
        // future waits for it before `stored` and `typed` go.
        if (matches(stored[level], typed))
            return level;
        // The future is not valid when the level has no stored code or no thread could be started.
        // The call made here instead returns false at once in the first case and does the hashing
        // in the second.
        if (pair && (next.valid() ? next.get() : matches(stored[level + 1], typed)))
            return level + 1;
    }
    return std::nullopt;
}

void Configuration::setUser(int level, const QString& name) {
    checkLevel(level);
    requireTrusted();
    secureFile();
    QSettings settings(path(), QSettings::IniFormat);
    // An empty name brings back the "LEVEL n" text, since userName treats it as not set.
    settings.setValue(levelGroup(level) + QStringLiteral("/user"), name);
    settings.sync();
    secureFile();
}

// Answers with the fallback instead of throwing, so that Database::reset can set a user even when
// the settings are refused.
QString Configuration::userName(int level) {
    // A name from settings others could change is not shown as anyone's.
    if (!untrustedReason().isEmpty())
        return QStringLiteral("LEVEL %1").arg(level);
    QSettings settings(path(), QSettings::IniFormat);
    const QString name = settings.value(levelGroup(level) + QStringLiteral("/user")).toString();
    return name.isEmpty() ? QStringLiteral("LEVEL %1").arg(level) : name;
}

}  // namespace core
