#pragma once

#include "core/store/value.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

namespace core {

// A piece of run text written as fixed code with values in it (an atto's
// block: the same statements for every atto, its own names and data). Next
// to the text it keeps the piece's shape: the same code with each value
// replaced by a numbered placeholder string and each comment's text left
// out. All pieces of one shape compile to the same code but for the
// constants, so the shape is compiled once and each piece's code is that
// code with its values put in the placeholders' places, on the same lines:
// a fraction of the cost of compiling every piece.
//
// The text is exactly what the same appends to a plain string write. A
// piece keeps no shape when a value would not stand on one line (the lines
// would move) or is nested deeper than the interpreter's parser goes.
class FilledText {
  public:
    class Shape {
      public:
        std::vector<Value> values;  // in the order of their placeholders
        // The text with placeholders. It is made when asked for: a run whose
        // compiled pieces come from the disk cache never needs it.
        QString code() const;

      private:
        friend class FilledText;
        enum class Hole : unsigned char { Quoted, Unquoted, Comment };
        struct Place {
            qsizetype from;
            qsizetype to;
            Hole hole;
        };
        QString text_;
        std::vector<Place> places_;  // of the values and comments in the text
    };

    // Code, written as it stands.
    void add(QStringView code);
    // The body of a double-quoted string literal whose quotes the code
    // around it writes; the value is `text` itself.
    void addQuoted(const QString& text);
    // The same between two pieces of code: `opening` ends with the quote,
    // `closing` starts with it.
    void addQuoted(QStringView opening, const QString& text, QStringView closing);
    // A literal of `value`, as literalText writes it.
    void addLiteral(const Value& value);
    // The text of a comment the code before opened.
    void addComment(const QString& text);

    const QString& text() const { return text_; }
    // Null when the piece has no shape.
    std::shared_ptr<const Shape> shape() const;

    // The placeholder of the value at `index`: a string constant no code of
    // the host writes.
    static QString placeholder(qsizetype index);

  private:
    void addValue(const QString& written, Value value, Shape::Hole hole);
    // Gives this text a shape of its own before it changes one handed out.
    void detach();

    QString text_;
    std::shared_ptr<Shape> shape_ = std::make_shared<Shape>();
    bool shaped_ = true;
};

}  // namespace core
