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

}  // namespace core
