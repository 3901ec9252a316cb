#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

namespace core {

// Installation settings kept outside any project: the file key and, per
// access level, a user name and an access code. The file is an INI file at
// $CORVANE_CONFIG or in the user's configuration folder, readable by its
// owner only. Codes are kept only as salted PBKDF2-HMAC-SHA256 hashes.
class Configuration {
  public:
    static constexpr int kLevels = 6;

    static QString path();

    // The 32-byte key, or empty when none is configured (or it is damaged).
    static QByteArray fileKey();
    static void setFileKey(const QByteArray& key);
    // A fresh random key in its 44-character text form.
    static QByteArray newKeyText();
    // Parses the 44-character URL-safe base64 form; empty when invalid.
    static QByteArray keyFromText(const QByteArray& text);
    // Creates the file with a fresh key if it has none; true when it made one.
    static bool init();

    // The code is stored in its normalised form's hash. Throws CommandError
    // when the code has no letter (it could never be typed to match).
    static void setCode(int level, const QString& code);
    static bool hasCode(int level);
    // Whether the typed text, normalised, is the level's code.
    static bool codeMatches(int level, const QString& normalisedCode);
    // The lowest level whose code the typed text, normalised, is.
    static std::optional<int> levelOfCode(const QString& normalisedCode);

    static void setUser(int level, const QString& name);
    // The configured user name, or "LEVEL n".
    static QString userName(int level);

    // Settings decide who may do what: a file (or a folder holding it) that
    // anyone but the user, or the system's administrator, could change is
    // not used. The reason, naming the file, its owner and mode, or empty
    // when the file can be trusted (or is not there yet).
    static QString untrustedReason();
    // Throws CommandError with that reason.
    static void requireTrusted();
    // For `config show`: what is wrong with a file that others can read
    // (the key and the code hashes are the owner's only); empty when the
    // mode is owner-only.
    static QString looseModeWarning();

  private:
    static void secureFile();
};

}  // namespace core
