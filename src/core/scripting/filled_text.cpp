/*
 * Builds run text by appending and records beside it where each value and comment lies, so that
 * the same text can later be written with placeholders. Every append detaches the shape first,
 * then extends the text, and records a place only while the piece still has a shape. Losing the
 * shape is final: the text goes on growing, but shape() gives null from then on.
 */
#include "core/scripting/filled_text.h"

#include "core/store/value_literal.h"

namespace core {

namespace {

// Deeper than this a literal is compiled as written: the parser refuses
// brackets nested 200 deep, and the piece must fail as its text would.
constexpr int kShapedDepth = 100;

// The outermost value is at depth 0, so a number inside 100 nested lists passes at depth 100 and
// one inside 101 fails. The walk stops there, which also bounds its own recursion.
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

QString FilledText::Shape::code() const {
    QString out;
    out.reserve(text_.size() + 24 * static_cast<qsizetype>(values.size()));
    qsizetype at = 0;
    qsizetype index = 0;
    for (const Place& place : places_) {
        // Places lie in text order and do not overlap, since each is recorded at the end of the
        // text. For `x = 5` with the literal at 4 to 5, this copies `x = ` and then writes
        // `"@CORVANE-VALUE-0@"`.
        out += QStringView(text_).mid(at, place.from - at);
        at = place.to;
        switch (place.hole) {
            case Hole::Quoted:
                out += placeholder(index++);
                break;
            case Hole::Unquoted:
                out += QLatin1Char('"') + placeholder(index++) + QLatin1Char('"');
                break;
            // A comment takes no index, so the placeholder numbers stay in step with `values`.
            case Hole::Comment:
                break;
        }
    }
    out += QStringView(text_).mid(at);
    return out;
}

std::shared_ptr<const FilledText::Shape> FilledText::shape() const {
    if (!shaped_)
        return nullptr;
    // A shape handed out is never changed: every append first gives this
    // text a shape of its own (see detach), so only a shape nobody else
    // holds takes the text here.
    if (shape_->text_.size() != text_.size())
        shape_->text_ = text_;
    return shape_;
}

void FilledText::detach() {
    if (shape_.use_count() > 1)
        shape_ = std::make_shared<Shape>(*shape_);
}

void FilledText::add(QStringView code) {
    detach();
    text_ += code;
}

void FilledText::addValue(const QString& written, Value value, Shape::Hole hole) {
    detach();
    const qsizetype from = text_.size();
    text_ += written;
    // Once false this stays false, and later values skip both checks.
    shaped_ = shaped_ && oneLine(written) && withinDepth(value, 0);
    if (!shaped_)
        return;
    shape_->places_.push_back({from, text_.size(), hole});
    shape_->values.push_back(std::move(value));
}

void FilledText::addQuoted(const QString& text) {
    addValue(doubleQuotedBody(text), Value(text), Shape::Hole::Quoted);
}

void FilledText::addQuoted(QStringView opening, const QString& text, QStringView closing) {
    add(opening);
    addQuoted(text);
    add(closing);
}

void FilledText::addLiteral(const Value& value) {
    addValue(literalText(value), value, Shape::Hole::Unquoted);
}

void FilledText::addComment(const QString& text) {
    detach();
    const qsizetype from = text_.size();
    text_ += text;
    shaped_ = shaped_ && oneLine(text);
    if (shaped_)
        shape_->places_.push_back({from, text_.size(), Shape::Hole::Comment});
}

}  // namespace core
