/*
 * Checks that a text kept as a list of parts behaves like one flat QString, whichever part a
 * position falls in. The first test compares sizes, slices, searches and UTF-8 with the flattened
 * string. The second follows copies that are changed after they were made.
 */
#include "core/log/shared_text.h"

#include <gtest/gtest.h>

using core::SharedText;

namespace {

// A text of shared and copied parts, with a pair of surrogates split
// between two of them and a lone one at the end.
SharedText mixed(const QString& shared) {
    SharedText t(QStringLiteral("ab\n"));
    t.appendShared(shared);
    t += QStringLiteral("c\nd");
    // With the QChar(0xDE00) that opens the next part this makes one character, U+1F600, so its
    // UTF-8 form needs both parts.
    t += QString(QChar(0xD83D));
    t.appendShared(QString(QChar(0xDE00)) + QStringLiteral("\xe4\n"));
    t.appendShared(shared);
    t += QString(QChar(0xD800));
    return t;
}

}  // namespace

TEST(SharedText, ReadsAsTheWholeString) {
    const QString shared = QStringLiteral("x = %1\n").arg(1);
    const SharedText t = mixed(shared);
    const QString whole = t.toString();
    ASSERT_EQ(whole.size(), t.size());
    EXPECT_EQ(t, whole);
    EXPECT_EQ(t.toUtf8(), whole.toUtf8());
    // Goes through each range, the empty ones included, so some cut the surrogate pair in half.
    for (qsizetype from = 0; from <= whole.size(); ++from) {
        for (qsizetype to = from; to <= whole.size(); ++to) {
            ASSERT_EQ(t.utf8(from, to), whole.mid(from, to - from).toUtf8()) << from << " " << to;
            ASSERT_EQ(t.mid(from, to - from), whole.mid(from, to - from));
        }
        ASSERT_EQ(t.indexOf(u'\n', from), whole.indexOf(u'\n', from));
        if (from < whole.size()) {
            ASSERT_EQ(t.at(from), whole[from]);
        }
    }
    // The shared parts are the string itself, not copies.
    int sharing = 0;
    for (const QString& part : t.parts())
        sharing += part.isSharedWith(shared);
    // mixed appends the string twice, and neither may be merged into a neighbour.
    EXPECT_EQ(sharing, 2);
}

TEST(SharedText, CopiesKeepTheirOwnText) {
    SharedText a(QStringLiteral("one"));
    SharedText b = a;
    EXPECT_TRUE(b.isSharedWith(a));
    // The first append ends the sharing, so the later change to a does not show in b.
    b += QStringLiteral(" two");
    a += QStringLiteral(" three");
    EXPECT_EQ(a, QStringLiteral("one three"));
    EXPECT_EQ(b, QStringLiteral("one two"));
    EXPECT_FALSE(b.isSharedWith(a));
    SharedText c;
    c += b;
    c += a;
    EXPECT_EQ(c.toString(), QStringLiteral("one twoone three"));
    EXPECT_EQ(b, QStringLiteral("one two"));
    c.clear();
    EXPECT_TRUE(c.isEmpty());
}
