#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace core {

// A long text held as a list of parts. A part appended with appendShared is
// kept by reference, not copied: a run text repeats each wrapped script for
// every atto that runs it, and as one string it would hold every copy (tens
// of megabytes at a few thousand attos, and the time to copy them). Copies
// of a SharedText share its parts; appending to one leaves the others as
// they were.
class SharedText {
  public:
    SharedText() = default;
    SharedText(const QString& whole);  // NOLINT: a plain text is a text of one part
    SharedText(const char* whole) : SharedText(QString::fromUtf8(whole)) {}

    qsizetype size() const { return d_ ? d_->size : 0; }
    bool isEmpty() const { return size() == 0; }
    void clear() { d_.reset(); }

    // Appends a copy of `more` (short texts, written into the last part).
    SharedText& operator+=(const QString& more);
    SharedText& operator+=(const SharedText& more);
    // Appends `part` itself as a part of its own.
    void appendShared(const QString& part);

    // The whole text as one string (a copy).
    QString toString() const;
    // The text from `from` on, `n` characters at most (a copy).
    QString mid(qsizetype from, qsizetype n = -1) const;
    // The UTF-8 of text[from, to), and of the whole text, as
    // QString::toUtf8 gives for the whole string.
    QByteArray utf8(qsizetype from, qsizetype to) const;
    QByteArray toUtf8() const { return utf8(0, size()); }
    // Where `c` first stands from `from` on; -1 when nowhere.
    qsizetype indexOf(QChar c, qsizetype from = 0) const;
    bool contains(QChar c) const { return indexOf(c) >= 0; }
    // The character at `at` (0 <= at < size()).
    QChar at(qsizetype at) const;

    // The characters of text[from, to) where they lie within one part; null
    // when the range crosses parts. Ranges of a part that several places
    // share give the same address.
    const QChar* within(qsizetype from, qsizetype to) const;

    // The parts in order.
    const std::vector<QString>& parts() const;
    // Whether `other` is this very text (a copy of it not appended to since).
    bool isSharedWith(const SharedText& other) const { return d_ == other.d_; }
    bool operator==(const SharedText& other) const;
    bool operator==(const QString& other) const;

  private:
    struct Data {
        std::vector<QString> parts;
        std::vector<qsizetype> ends;  // where each part ends in the text
        qsizetype size = 0;
        bool lastOwned = false;  // the last part may be appended to
    };
    // The data, made this text's own before it changes.
    Data& own();
    // The part that holds position `at` (< size()).
    std::size_t partAt(qsizetype at) const;

    std::shared_ptr<Data> d_;
};

}  // namespace core
