/*
 * Keeps a long text as parts beside a table of their end positions, so a position is found by
 * binary search without joining the parts. Copies share one Data block, and appending goes through
 * own(), which first splits off a block that others hold. Readers turn a text position into a part
 * with partAt, then into an offset by subtracting the part's start, its end less its size. partAt
 * reads the block unchecked, so it needs a position below size().
 */
#include "core/log/shared_text.h"

#include <algorithm>

namespace core {

SharedText::SharedText(const QString& whole) {
    if (!whole.isEmpty())
        *this += whole;
}

SharedText::Data& SharedText::own() {
    // Splitting copies the two lists but not the characters, since QString shares its buffer until
    // one side writes.
    if (!d_)
        d_ = std::make_shared<Data>();
    else if (d_.use_count() > 1)
        d_ = std::make_shared<Data>(*d_);
    return *d_;
}

SharedText& SharedText::operator+=(const QString& more) {
    if (more.isEmpty())
        return *this;
    Data& d = own();
    // Only an owned last part grows in place; writing into a shared one would copy its characters.
    // "ab", appendShared("cd"), then += "ef" gives ends 2, 4, 6; adding "g" extends "ef" and its
    // end to 7.
    if (d.lastOwned) {
        d.parts.back() += more;
        d.ends.back() += more.size();
    } else {
        d.parts.push_back(more);
        d.ends.push_back(d.size + more.size());
        d.lastOwned = true;
    }
    d.size += more.size();
    return *this;
}

SharedText& SharedText::operator+=(const SharedText& more) {
    if (more.isEmpty())
        return *this;
    if (isEmpty()) {
        // Takes the whole block, lastOwned included; the next append to either text splits it in
        // own().
        d_ = more.d_;
        return *this;
    }
    // Short parts are copied into the last one; long ones stay shared.
    const std::vector<QString> added = more.parts();
    // The list was copied first, so a text can be appended to itself without the loop meeting the
    // parts it adds.
    for (std::size_t i = 0; i < added.size(); ++i) {
        if (added[i].size() < 4096)
            *this += added[i];
        else
            appendShared(added[i]);
    }
    return *this;
}

void SharedText::appendShared(const QString& part) {
    if (part.isEmpty())
        return;
    Data& d = own();
    d.parts.push_back(part);
    d.size += part.size();
    d.ends.push_back(d.size);
    d.lastOwned = false;
}

const std::vector<QString>& SharedText::parts() const {
    static const std::vector<QString> none;
    return d_ ? d_->parts : none;
}

std::size_t SharedText::partAt(qsizetype at) const {
    // The first end greater than the position: with ends 3 and 5, position 2 gives part 0 and
    // position 3 part 1.
    return static_cast<std::size_t>(std::upper_bound(d_->ends.begin(), d_->ends.end(), at) -
                                    d_->ends.begin());
}

const QChar* SharedText::within(qsizetype from, qsizetype to) const {
    if (from < 0 || from >= to || to > size())
        return nullptr;
    const std::size_t i = partAt(from);
    if (d_->ends[i] < to)
        return nullptr;
    const QString& part = d_->parts[i];
    return part.constData() + (from - (d_->ends[i] - part.size()));
}

QChar SharedText::at(qsizetype at) const {
    const std::size_t i = partAt(at);
    const QString& part = d_->parts[i];
    return part[at - (d_->ends[i] - part.size())];
}

QString SharedText::toString() const {
    if (!d_)
        return QString();
    if (d_->parts.size() == 1)
        return d_->parts.front();
    QString out;
    out.reserve(d_->size);
    for (const QString& part : d_->parts)
        out += part;
    return out;
}

QString SharedText::mid(qsizetype from, qsizetype n) const {
    const qsizetype to = n < 0 ? size() : std::min(size(), from + n);
    QString out;
    if (from >= to)
        return out;
    out.reserve(to - from);
    // Stops at the first part starting at or after the range's end; the others give only their
    // overlap with it.
    for (std::size_t i = partAt(from); i < d_->parts.size(); ++i) {
        const qsizetype start = d_->ends[i] - d_->parts[i].size();
        if (start >= to)
            break;
        const qsizetype a = std::max(from, start);
        const qsizetype b = std::min(to, d_->ends[i]);
        out += QStringView(d_->parts[i]).mid(a - start, b - a);
    }
    return out;
}

QByteArray SharedText::utf8(qsizetype from, qsizetype to) const {
    to = std::min(to, size());
    QByteArray out;
    if (from >= to)
        return out;
    out.reserve(to - from);
    qsizetype pos = from;
    std::size_t i = partAt(from);
    while (pos < to) {
        // After a split pair, pos may already be at the end of a one-character part, which is
        // skipped here.
        while (d_->ends[i] <= pos)
            ++i;
        const QString& part = d_->parts[i];
        const qsizetype start = d_->ends[i] - part.size();
        QStringView view = QStringView(part).mid(pos - start, std::min(to, d_->ends[i]) - pos);
        const qsizetype next = pos + view.size();
        // Converted apart, each half would become a replacement character. The pair is joined only
        // when its low half is also inside the range.
        if (next < to && view.back().isHighSurrogate() && at(next).isLowSurrogate()) {
            // A pair split between two parts is converted whole.
            out += view.chopped(1).toUtf8();
            const QChar pair[2] = {view.back(), at(next)};
            out += QStringView(pair, 2).toUtf8();
            pos = next + 1;
            continue;
        }
        out += view.toUtf8();
        pos = next;
    }
    return out;
}

qsizetype SharedText::indexOf(QChar c, qsizetype from) const {
    if (from >= size())
        return -1;
    for (std::size_t i = partAt(from); i < d_->parts.size(); ++i) {
        const QString& part = d_->parts[i];
        const qsizetype start = d_->ends[i] - part.size();
        // Only the first part searched can start before `from`; later ones clamp to 0, because
        // QString counts a negative start from the end.
        const qsizetype found = part.indexOf(c, std::max<qsizetype>(0, from - start));
        if (found >= 0)
            return start + found;
    }
    return -1;
}

bool SharedText::operator==(const SharedText& other) const {
    // The cheap tests come first: both strings are built only for separate blocks of equal size.
    return isSharedWith(other) || (size() == other.size() && toString() == other.toString());
}

bool SharedText::operator==(const QString& other) const {
    if (size() != other.size())
        return false;
    qsizetype at = 0;
    for (const QString& part : parts()) {
        if (QStringView(other).mid(at, part.size()) != part)
            return false;
        at += part.size();
    }
    return true;
}

}  // namespace core
