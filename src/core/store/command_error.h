#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace core {

// A command that cannot go on throws this; the entry point that started the
// command (menu entry, button, batch command) catches it and reports the
// message. `silent` marks failures the window reports with no message.
class CommandError : public std::exception {
  public:
    explicit CommandError(QString message, bool silent = false)
        : message_(std::move(message)), utf8_(message_.toUtf8()), silent_(silent) {}
    const char* what() const noexcept override { return utf8_.constData(); }
    const QString& message() const { return message_; }
    bool silent() const { return silent_; }

  private:
    QString message_;
    QByteArray utf8_;
    bool silent_;
};

// The access level is above what an operation needs.
class AccessError : public CommandError {
  public:
    explicit AccessError(int required)
        : CommandError(QStringLiteral("ACCESS LEVEL %1 REQUIRED").arg(required)),
          required_(required) {}
    int required() const { return required_; }

  private:
    int required_;
};

// A save that would replace a project file which changed since this
// session read it, or which another session holds open. The caller may ask
// the user and save again with the matching override.
class SaveRefused : public CommandError {
  public:
    enum class Reason {
        Changed,  // the file is not as this session last read or wrote it
        Locked,   // another session has the project open
    };
    SaveRefused(Reason reason, QString path, QString message)
        : CommandError(std::move(message)), reason_(reason), path_(std::move(path)) {}
    Reason reason() const { return reason_; }
    // The file the save would have replaced.
    const QString& path() const { return path_; }

  private:
    Reason reason_;
    QString path_;
};

}  // namespace core
