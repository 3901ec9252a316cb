#pragma once

#include "core/store/value.h"

#include <functional>
#include <optional>
#include <string_view>

namespace core {

// The text form of values in files and generated scripts: exactly the
// literal syntax of Python for these types, so `repr` of the same value and
// the written text are the same characters.
// The UTF-8 text; appendLiteral adds to what `out` holds.
void appendLiteral(QByteArray& out, const Value& value);
QByteArray writeLiteral(const Value& value);
// The plain line form of records (the plain copies, `show`): each record's
// literal on a line of its own.
QByteArray plainLines(const List& records);
// The same text in pieces of about `pieceBytes` bytes, handed to `sink` in
// order as they are written (a large store need not be held whole).
void writeLiteralPieces(const Value& value, qsizetype pieceBytes,
                        const std::function<void(QByteArray&&)>& sink);
QString literalText(const Value& value);
// What Python's str() gives: a text as itself, anything else as its literal.
QString plainText(const Value& value);
// A text escaped for use between double quotes (or in a comment) of
// generated script text: backslash, the double quote, tab, line feed,
// carriage return, other control and non-printable characters escaped as the
// literal writer escapes them, so the text reads back as itself and can never
// end the string or the line. Ordinary names come out unchanged.
QString doubleQuotedBody(const QString& text);

// Python's int() of a text: blanks around, a sign, decimal digits of any
// script, underscores between digits; none when it is not a whole number.
std::optional<long long> parseWholeNumber(const QString& text);

// Reading never evaluates anything: only literals of the types above are
// accepted, and anything else fails the whole text.
class LiteralError : public ValueError {
  public:
    LiteralError(int line, int column, const QString& what);
    int line() const { return line_; }
    int column() const { return column_; }

  private:
    int line_;
    int column_;
};

// Nesting deeper than this fails the read instead of exhausting the stack.
inline constexpr int kMaxLiteralDepth = 1000;

// Reads one value from UTF-8 text; surrounding blanks and line breaks are
// allowed, anything after the value is not. Throws LiteralError.
Value readLiteral(std::string_view utf8);
Value readLiteral(const QByteArray& utf8);
Value readLiteral(const QString& text);

}  // namespace core
