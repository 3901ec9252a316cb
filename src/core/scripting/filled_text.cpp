#include "core/scripting/filled_text.h"

#include "core/store/value_literal.h"

namespace core {

namespace {

// Deeper than this a literal is compiled as written: the parser refuses
// brackets nested 200 deep, and the piece must fail as its text would.
constexpr int kShapedDepth = 100;

bool withinDepth(const Value& value, int depth) {
    if (depth > kShapedDepth)
        return false;
    if (value.type() == Value::Type::List) {
        for (const Value& item : value.list()) {
            if (!withinDepth(item, depth + 1))
                return false;
        }
    } else if (value.type() == Value::Type::Dict) {
        for (const auto& [key, item] : value.dict()) {
            if (!withinDepth(item, depth + 1))
                return false;
        }
    }
    return true;
}

bool oneLine(QStringView text) {
    return !text.contains(u'\n') && !text.contains(u'\r');
}

}  // namespace

QString FilledText::placeholder(qsizetype index) {
    return QStringLiteral("@CORVANE-VALUE-%1@").arg(index);
}

void FilledText::add(QStringView code) {
    text_ += code;
    shape_->code += code;
}

void FilledText::addValue(const QString& written, const Value& value, bool quoted) {
    text_ += written;
    shaped_ = shaped_ && oneLine(written) && withinDepth(value, 0);
    const QString mark = placeholder(static_cast<qsizetype>(shape_->values.size()));
    if (quoted) {
        shape_->code += mark;
    } else {
        shape_->code += QLatin1Char('"') + mark + QLatin1Char('"');
    }
    shape_->values.push_back(value);
}

void FilledText::addQuoted(const QString& text) {
    addValue(doubleQuotedBody(text), Value(text), true);
}

void FilledText::addQuoted(QStringView opening, const QString& text, QStringView closing) {
    add(opening);
    addQuoted(text);
    add(closing);
}

void FilledText::addLiteral(const Value& value) {
    addValue(literalText(value), value, false);
}

void FilledText::addComment(const QString& text) {
    text_ += text;
    shaped_ = shaped_ && oneLine(text);
}

}  // namespace core
