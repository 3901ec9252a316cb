#include "database/value_literal.h"

#include <QChar>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#endif

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace core {

// ---------------------------------------------------------------- writer

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Printable ASCII that is written as itself whatever the enclosing quote.
constexpr std::array<bool, 128> makePlainAscii() {
    std::array<bool, 128> t{};
    for (int c = 0x20; c < 0x7f; ++c)
        t[static_cast<std::size_t>(c)] = true;
    // These three need a decision in putText(), as a quote is escaped only when it equals the
    // enclosing one.
    t['\\'] = false;
    t['\''] = false;
    t['"'] = false;
    return t;
}
constexpr std::array<bool, 128> kPlainAscii = makePlainAscii();

// Python's str.isprintable for characters from U+0080 on.
bool isPrintable(char32_t cp) {
    // U+00A0, for one, is a space separator and so is written as \xa0, while an accented letter
    // stays as it is.
    switch (QChar::category(cp)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Separator_Space:
            return false;
        default:
            return true;
    }
}

// Output buffer written through a raw pointer: the hot loops check room
// once per piece, and growth reallocates in place where the allocator can.
class Out {
  public:
    // Bytes already in buf stay, and writing goes on after them. Until the destructor trims it,
    // buf is longer than what has been written, so nothing else may read or resize it meanwhile.
    explicit Out(QByteArray& buf) : buf_(buf), used_(buf.size()) { grow(0); }
    ~Out() { buf_.resize(used()); }

    // May move the buffer, so a pointer from cursor() doesn't hold across this call.
    void reserve(qsizetype n) {
        if (end_ - p_ < n)
            grow(n);
    }
    // The writes below assume reserve() made room.
    void put(char c) { *p_++ = c; }
    void put(const char* s, std::size_t n) {
        std::memcpy(p_, s, n);
        p_ += n;
    }
    template <std::size_t N>
    void putLit(const char (&s)[N]) {
        reserve(N - 1);
        put(s, N - 1);
    }
    char* cursor() { return p_; }
    // Also used to step back: putText() drops what it wrote this way and starts again.
    void advance(char* to) { p_ = to; }

  private:
    qsizetype used() const { return p_ - buf_.data(); }
    // In the constructor p_ is still null, so the old length used_ gives the position; later p_
    // itself does. The size at least doubles, which keeps reallocations few: with 256 bytes full
    // and 10 more wanted it becomes 512.
    void grow(qsizetype n) {
        const qsizetype at = p_ ? used() : used_;
        const qsizetype want =
            std::max<qsizetype>(at + n, std::max<qsizetype>(256, buf_.size() * 2));
        buf_.resize(want);
        p_ = buf_.data() + at;
        end_ = buf_.data() + buf_.size();
        prefault();
    }

    // A whole store runs to tens of megabytes. Touching fresh memory page by
    // page traps once per page, which costs more than writing the bytes;
    // asking the system to map the new room in one call avoids that.
    void prefault() {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
        constexpr std::uintptr_t kPage = 4096;
        // Below 1 MiB of free room (256 pages of 4096 bytes) the call isn't made.
        if (end_ - p_ < static_cast<qsizetype>(256 * kPage))
            return;
        // madvise() wants an aligned start. Rounding the start up and the end down keeps the range
        // within the free room: a start of 0x1001 becomes 0x2000.
        const auto from = (reinterpret_cast<std::uintptr_t>(p_) + kPage - 1) & ~(kPage - 1);
        const auto to = reinterpret_cast<std::uintptr_t>(end_) & ~(kPage - 1);
        // Only a hint: where the call is refused the pages fault in as usual.
        if (to > from)
            madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
    }

    QByteArray& buf_;
    qsizetype used_;
    char* p_ = nullptr;
    char* end_ = nullptr;
};

// Writes the hex digits from the highest down: kind 'x' with 2 digits and U+00A0 gives \xa0. The
// caller has reserved the room.
inline void putHexEscape(Out& out, char kind, char32_t cp, int digits) {
    out.put('\\');
    out.put(kind);
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.put(kHex[(cp >> shift) & 0xf]);
}

// Takes code points from 0x80 on; putText() deals with ASCII itself. U+20AC falls in the
// three-byte branch and gives e2 82 ac.
inline void putUtf8(Out& out, char32_t cp) {
    if (cp < 0x800) {
        out.put(static_cast<char>(0xc0 | (cp >> 6)));
        out.put(static_cast<char>(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
        out.put(static_cast<char>(0xe0 | (cp >> 12)));
        out.put(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
        out.put(static_cast<char>(0x80 | (cp & 0x3f)));
    } else {
        out.put(static_cast<char>(0xf0 | (cp >> 18)));
        out.put(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
        out.put(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
        out.put(static_cast<char>(0x80 | (cp & 0x3f)));
    }
}

// Copies the leading run of plain ASCII (printable, no quote, no backslash)
// narrowed to bytes and returns its length; eight characters at a time.
inline qsizetype copyPlainRun(const char16_t* p, qsizetype n, char* dst) {
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i above = _mm_set1_epi16(0x1f);
    const __m128i below = _mm_set1_epi16(0x7f);
    const __m128i apostrophe = _mm_set1_epi16('\'');
    const __m128i quotation = _mm_set1_epi16('"');
    const __m128i backslash = _mm_set1_epi16('\\');
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // Signed compares: units from 0x8000 on count as negative and fail.
        const __m128i printable =
            _mm_and_si128(_mm_cmpgt_epi16(v, above), _mm_cmplt_epi16(v, below));
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(v, apostrophe), _mm_cmpeq_epi16(v, quotation)),
            _mm_cmpeq_epi16(v, backslash));
        // Stop at the first block holding any unit that needs escaping.
        const __m128i plain = _mm_andnot_si128(special, printable);
        // All 16 mask bits are set only when all eight units passed. A block with one unit that
        // fails is left to the loop below, which copies the units before it one by one.
        if (_mm_movemask_epi8(plain) != 0xffff)
            break;
        // The packed bytes appear twice in the register; storing its low half writes exactly
        // eight.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(v, v));
    }
#endif
    // The test against 0x80 must come first, as the table has only 128 places.
    for (; i < n && p[i] < 0x80 && kPlainAscii[p[i]]; ++i)
        dst[i] = static_cast<char>(p[i]);
    return i;
}

// Alternates between runs of plain characters, copied at once, and single characters that need a
// decision. One reserve covers the whole text, which is why the puts below check nothing; a \U
// escape has ten bytes but stands for two units, so it keeps within six per unit.
void putText(Out& out, const QString& s) {
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    const qsizetype n = s.size();
    // At most six bytes per UTF-16 unit (\u2028), plus the quotes.
    out.reserve(6 * n + 2);
    char* const start = out.cursor();
    // Apostrophes unless the text holds one and no quotation mark. Most texts
    // hold neither, so write with apostrophes and start over in the rare case.
    char quote = '\'';
    // Set at the first apostrophe, so the search for a quotation mark and the restart happen at
    // most once.
    bool quoteDecided = false;
    bool sawQuotation = false;
restart:
    out.put(quote);
    qsizetype i = 0;
    while (i < n) {
        char* dst = out.cursor();
        const qsizetype run = copyPlainRun(p + i, n - i, dst);
        out.advance(dst + run);
        i += run;
        if (i >= n)
            break;
        const char16_t c = p[i];
        if (c < 0x80) {
            switch (c) {
                case '\\':
                    out.put("\\\\", 2);
                    break;
                case '\t':
                    out.put("\\t", 2);
                    break;
                case '\n':
                    out.put("\\n", 2);
                    break;
                case '\r':
                    out.put("\\r", 2);
                    break;
                case '"':
                    sawQuotation = true;
                    if (quote == '"')
                        out.put('\\');
                    out.put('"');
                    break;
                case '\'':
                    // The text it's starts over and comes out as "it's". A text holding both marks
                    // keeps apostrophes outside and gets a backslash before each one inside. A
                    // quotation mark already passed spares the search.
                    if (!quoteDecided) {
                        quoteDecided = true;
                        if (!sawQuotation && !s.contains(u'"')) {
                            quote = '"';
                            out.advance(start);
                            goto restart;
                        }
                    }
                    if (quote == '\'')
                        out.put('\\');
                    out.put('\'');
                    break;
                default:
                    // Control characters without a short form, and 0x7f: a zero character becomes
                    // \x00.
                    putHexEscape(out, 'x', c, 2);
                    break;
            }
            ++i;
            continue;
        }
        char32_t cp = c;
        // A high unit followed by a low one is a single character: d83d de00 makes U+1F600 and
        // moves on by two units.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            cp = QChar::surrogateToUcs4(c, p[i + 1]);
            i += 2;
        } else {
            ++i;  // a lone surrogate stays a character of its own, written escaped
        }
        if (isPrintable(cp)) {
            putUtf8(out, cp);
        } else if (cp < 0x100) {
            putHexEscape(out, 'x', cp, 2);
        } else if (cp < 0x10000) {
            putHexEscape(out, 'u', cp, 4);
        } else {
            putHexEscape(out, 'U', cp, 8);
        }
    }
    out.put(quote);
}

// Gives the form of Python's repr(): the fewest digits that read back as the same number, in plain
// notation for moderate exponents and scientific otherwise. to_chars() supplies the digits; the
// rest places the point.
void putFloat(Out& out, double d) {
    if (std::isnan(d)) {
        // No literal denotes NaN; the text form of "no value" is the honest one.
        out.putLit("None");
        return;
    }
    if (std::isinf(d)) {
        // An overflowing literal reads back as infinity in Python and here.
        if (d < 0) {
            out.putLit("-1e999");
        } else {
            out.putLit("1e999");
        }
        return;
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    const char* p = buf;
    const char* end = res.ptr;
    out.reserve(40);
    if (*p == '-') {
        out.put('-');
        ++p;
    }
    // Shortest round-trip digits and the exponent: d[.ddd]e(+|-)XX
    char digits[32];
    int nd = 0;
    while (p < end && *p != 'e') {
        if (*p != '.')
            digits[nd++] = *p;
        ++p;
    }
    int exp10 = 0;
    // from_chars() accepts no plus sign, so that is stepped over; a minus stays.
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exp10);
    const int decpt = exp10 + 1;  // value = 0.d1d2... * 10^decpt
    // 0.0001 has decpt -3 and stays plain, 0.00001 has -4 and becomes 1e-05. At the other end 1e15
    // has 16 and stays plain, 1e16 has 17 and becomes 1e+16.
    if (decpt > -4 && decpt <= 16) {
        if (decpt <= 0) {
            // 0.00123 has the digits 123 and decpt -2, so two zeros follow the "0.".
            out.put("0.", 2);
            for (int k = 0; k < -decpt; ++k)
                out.put('0');
            out.put(digits, static_cast<std::size_t>(nd));
        } else if (decpt < nd) {
            // The point falls among the digits: 12.5 has 125 and decpt 2.
            out.put(digits, static_cast<std::size_t>(decpt));
            out.put('.');
            out.put(digits + decpt, static_cast<std::size_t>(nd - decpt));
        } else {
            // 1200.0 has the digits 12 and decpt 4, so two zeros fill up the whole part. The ".0"
            // makes it read back as a float, not an integer.
            out.put(digits, static_cast<std::size_t>(nd));
            for (int k = 0; k < decpt - nd; ++k)
                out.put('0');
            out.put(".0", 2);
        }
        return;
    }
    out.put(digits[0]);
    if (nd > 1) {
        out.put('.');
        out.put(digits + 1, static_cast<std::size_t>(nd - 1));
    }
    out.put('e');
    int e = decpt - 1;
    out.put(e < 0 ? '-' : '+');
    if (e < 0)
        e = -e;
    if (e < 10)
        out.put('0');
    char eb[8];
    auto er = std::to_chars(eb, eb + sizeof eb, e);
    out.put(eb, static_cast<std::size_t>(er.ptr - eb));
}

// Goes through lists and dictionaries in their own order, separated as Python prints them. Each
// branch reserves its own room, so nothing has to be reserved beforehand.
void putValue(Out& out, const Value& value) {
    switch (value.type()) {
        case Value::Type::None:
            out.putLit("None");
            return;
        case Value::Type::Bool:
            if (value.toBool()) {
                out.putLit("True");
            } else {
                out.putLit("False");
            }
            return;
        case Value::Type::Int: {
            // A 64-bit integer takes at most 20 characters with its sign.
            out.reserve(24);
            char* p = out.cursor();
            out.advance(std::to_chars(p, p + 24, value.toInt()).ptr);
            return;
        }
        case Value::Type::Float:
            putFloat(out, value.toFloat());
            return;
        case Value::Type::Text:
            putText(out, value.text());
            return;
        case Value::Type::List: {
            out.putLit("[");
            bool first = true;
            for (const Value& v : value.list()) {
                if (!first)
                    out.putLit(", ");
                first = false;
                putValue(out, v);
            }
            out.putLit("]");
            return;
        }
        case Value::Type::Dict: {
            out.putLit("{");
            bool first = true;
            for (const auto& [k, v] : value.dict()) {
                if (!first)
                    out.putLit(", ");
                first = false;
                putText(out, k);
                out.putLit(": ");
                putValue(out, v);
            }
            out.putLit("}");
            return;
        }
    }
}

}  // namespace

// Adds to what out already holds. The array gets its true size only when o is destroyed, at the
// end of this function.
void appendLiteral(QByteArray& out, const Value& value) {
    Out o(out);
    putValue(o, value);
}

QByteArray writeLiteral(const Value& value) {
    QByteArray out;
    appendLiteral(out, value);
    out.squeeze();
    return out;
}

QString literalText(const Value& value) {
    return QString::fromUtf8(writeLiteral(value));
}

// Python's int() of a tag part: blanks around, a sign, decimal digits of
// any script, underscores between digits.
std::optional<long long> parseWholeNumber(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        negative = t[i++] == QLatin1Char('-');
    long long value = 0;
    bool digit = false;
    bool lastUnderscore = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        // An underscore counts only right after a digit: 1_000 gives 1000, while _1 and 1__0 fall
        // through to the digit test and are refused. A trailing one, as in 1_, is caught after the
        // loop.
        if (c == QLatin1Char('_') && digit && !lastUnderscore) {
            lastUnderscore = true;
            continue;
        }
        const int d = c.digitValue();
        // The category keeps out characters such as the superscript two, which have a digit value
        // but aren't decimal digits.
        if (d < 0 || c.category() != QChar::Number_DecimalDigit)
            return std::nullopt;
        // Tested before multiplying, so the next line can't overflow: after 922337203685477580 a 7
        // is taken and an 8 is refused.
        if (value > (std::numeric_limits<long long>::max() - d) / 10)
            return std::nullopt;
        value = value * 10 + d;
        digit = true;
        lastUnderscore = false;
    }
    if (!digit || lastUnderscore)
        return std::nullopt;
    return negative ? -value : value;
}

// The text NA comes out bare, without quotes or escapes; a list still comes out as its literal,
// [1, 2].
QString plainText(const Value& value) {
    return value.isText() ? value.text() : literalText(value);
}

// ---------------------------------------------------------------- reader

LiteralError::LiteralError(int line, int column, const QString& what)
    : ValueError(QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(what)),
      line_(line),
      column_(column) {}

namespace {

// Cursor and cache point into the input, which must outlive the Reader; the values it returns hold
// their own texts. Each read method starts with p_ on the first character of its part and leaves
// it just behind the last. A failure throws, and whatever is half read goes away with the Reader.
class Reader {
  public:
    explicit Reader(std::string_view text)
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {
        if (text.size() >= kInternMinInput)
            interned_.resize(kInternSlots);
    }

    // Blank input is refused, and so is a second value: "1 2" fails at the 2.
    Value readDocument() {
        skipBlanks();
        if (p_ == end_)
            fail(p_, "expected a value, found the end of the text");
        Value v = readValue(0);
        skipBlanks();
        if (p_ != end_)
            fail(p_, QStringLiteral("expected the end of the text, found %1").arg(describe(p_)));
        return v;
    }

  private:
    // Texts this short are shared between equal occurrences: keys and
    // markers such as 'NA' repeat thousands of times in a project. A small
    // direct-mapped cache keeps the recent ones without growing.
    static constexpr std::size_t kInternMax = 32;
    // Must stay a power of two, since slotOf() masks with it.
    static constexpr std::size_t kInternSlots = 4096;
    struct InternSlot {
        std::string_view raw;
        QString text;
    };

    const char* begin_;
    const char* p_;
    const char* end_;
    // Only long inputs repeat texts enough to repay the cache.
    static constexpr std::size_t kInternMinInput = 64 * 1024;
    std::vector<InternSlot> interned_;
    // Per nesting level, reused for the elements of the list or dictionary
    // being read, so the final container is allocated once at its size.
    std::vector<List> listScratch_;
    std::vector<std::vector<Dict::Entry>> dictScratch_;
    // hashes[i] belongs to entries[i] of the same depth, so the two must grow and be emptied
    // together.
    std::vector<std::vector<std::size_t>> hashScratch_;

    // Growing the stack may move its inner vectors, so a reference from here must not be kept
    // across readValue().
    template <typename T>
    static std::vector<T>& scratchAt(std::vector<std::vector<T>>& stack, int depth) {
        if (stack.size() <= static_cast<std::size_t>(depth))
            stack.resize(static_cast<std::size_t>(depth) + 1);
        return stack[static_cast<std::size_t>(depth)];
    }

    // The position is worked out only now, by going over the input from its start, so normal
    // reading keeps no line count. A \r\n pair counts as one line break, and so does a lone \r.
    [[noreturn]] void fail(const char* at, const QString& what) const {
        int line = 1;
        const char* lineStart = begin_;
        for (const char* q = begin_; q < at; ++q) {
            if (*q == '\n' || (*q == '\r' && !(q + 1 < at && q[1] == '\n'))) {
                ++line;
                lineStart = q + 1;
            }
        }
        // Columns count characters, not bytes.
        int column = 1;
        // Continuation bytes (10xxxxxx) are passed over, so a two-byte é moves the column on by
        // one.
        for (const char* q = lineStart; q < at; ++q) {
            if ((static_cast<unsigned char>(*q) & 0xc0) != 0x80)
                ++column;
        }
        throw LiteralError(line, column, what);
    }

    QString describe(const char* at) const {
        if (at >= end_)
            return QStringLiteral("the end of the text");
        const unsigned char c = static_cast<unsigned char>(*at);
        if (c == '\n' || c == '\r')
            return QStringLiteral("a line break");
        if (c < 0x20 || c == 0x7f)
            return QStringLiteral("the control character 0x%1").arg(c, 2, 16, QLatin1Char('0'));
        const char* q = at + 1;
        while (q < end_ && (static_cast<unsigned char>(*q) & 0xc0) == 0x80)
            ++q;
        return QStringLiteral("'%1'").arg(QString::fromUtf8(at, q - at));
    }

    // Line breaks are blanks here, so a literal may run over several lines; inside a text they are
    // refused.
    void skipBlanks() {
        while (p_ < end_) {
            const char c = *p_;
            if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f') {
                ++p_;
            } else {
                break;
            }
        }
    }

    // The first character decides the kind, so p_ must be before end_, which the callers have
    // tested. depth is that of the enclosing container, 0 at the top; a container reads itself one
    // deeper.
    Value readValue(int depth) {
        const char c = *p_;
        switch (c) {
            case '[':
                return readList(depth + 1);
            case '{':
                return readDict(depth + 1);
            case '\'':
            case '"':
                return Value(readText());
            default:
                break;
        }
        if (c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9'))
            return readNumber();
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')
            return readWord();
        fail(p_, QStringLiteral("expected a value, found %1").arg(describe(p_)));
    }

    // Reading recurses with each level, so this limit bounds the stack. It is tested while p_ is
    // still on the bracket, and the error points there.
    void checkDepth(int depth) const {
        if (depth > kMaxLiteralDepth) {
            fail(p_, QStringLiteral("nesting deeper than %1 levels").arg(kMaxLiteralDepth));
        }
    }

    // Gathers the elements in the scratch of this depth, then moves them into a list of the exact
    // size; the emptied scratch keeps its room for the next list at this depth. A comma before the
    // bracket is accepted, as in [1, 2, ], but [,] fails because the comma is no value.
    Value readList(int depth) {
        checkDepth(depth);
        ++p_;  // [
        scratchAt(listScratch_, depth).clear();
        skipBlanks();
        while (true) {
            if (p_ == end_)
                fail(p_, "expected a value or ']', found the end of the text");
            if (*p_ == ']') {
                ++p_;
                // Index afresh: deeper levels may have grown the scratch stack.
                List& items = listScratch_[static_cast<std::size_t>(depth)];
                auto list = std::make_shared<List>(std::make_move_iterator(items.begin()),
                                                   std::make_move_iterator(items.end()));
                items.clear();
                return Value(std::move(list));
            }
            Value v = readValue(depth);
            listScratch_[static_cast<std::size_t>(depth)].push_back(std::move(v));
            skipBlanks();
            if (p_ < end_ && *p_ == ',') {
                ++p_;
                skipBlanks();
                continue;
            }
            // Leaves p_ on the bracket, so that the branch at the top of the loop does the
            // closing.
            if (p_ < end_ && *p_ == ']')
                continue;
            fail(p_, QStringLiteral("expected ',' or ']', found %1").arg(describe(p_)));
        }
    }

    Value readDict(int depth) {
        checkDepth(depth);
        ++p_;  // {
        scratchAt(dictScratch_, depth).clear();
        // Closing a dictionary empties only its entries. Hashes left from an earlier one at this
        // depth must go here, or addEntry() would look up entries that are no longer there.
        scratchAt(hashScratch_, depth).clear();
        skipBlanks();
        while (true) {
            if (p_ == end_)
                fail(p_, "expected a text key or '}', found the end of the text");
            if (*p_ == '}') {
                ++p_;
                auto& entries = dictScratch_[static_cast<std::size_t>(depth)];
                // No key occurs twice at this point, because addEntry() has merged repeated ones.
                auto dict = std::make_shared<Dict>(Dict::fromUniqueEntries(
                    std::vector<Dict::Entry>(std::make_move_iterator(entries.begin()),
                                             std::make_move_iterator(entries.end()))));
                entries.clear();
                return Value(std::move(dict));
            }
            if (*p_ != '\'' && *p_ != '"') {
                fail(p_, QStringLiteral("expected a text key or '}', found %1").arg(describe(p_)));
            }
            QString key = readText();
            skipBlanks();
            if (p_ == end_ || *p_ != ':')
                fail(p_, QStringLiteral("expected ':', found %1").arg(describe(p_)));
            ++p_;
            skipBlanks();
            if (p_ == end_)
                fail(p_, "expected a value, found the end of the text");
            Value v = readValue(depth);
            addEntry(depth, std::move(key), std::move(v));
            skipBlanks();
            if (p_ < end_ && *p_ == ',') {
                ++p_;
                skipBlanks();
                continue;
            }
            if (p_ < end_ && *p_ == '}')
                continue;
            fail(p_, QStringLiteral("expected ',' or '}', found %1").arg(describe(p_)));
        }
    }

    // A repeated key keeps its first place and takes the last value. Keys are
    // compared by hash first: dictionaries of a project have dozens of keys.
    void addEntry(int depth, QString key, Value value) {
        auto& entries = dictScratch_[static_cast<std::size_t>(depth)];
        auto& hashes = hashScratch_[static_cast<std::size_t>(depth)];
        const std::size_t h = qHash(key);
        // {'a': 1, 'b': 2, 'a': 3} ends as a: 3, then b: 2. Different keys can share a hash, so
        // the key is compared as well.
        for (std::size_t i = 0; i < hashes.size(); ++i) {
            if (hashes[i] == h && entries[i].first == key) {
                entries[i].second = std::move(value);
                return;
            }
        }
        hashes.push_back(h);
        entries.emplace_back(std::move(key), std::move(value));
    }

    // Takes the whole word before comparing, so Trueish isn't read as True with something left
    // over, and the error can name it in full.
    Value readWord() {
        const char* start = p_;
        while (p_ < end_ && (std::isalnum(static_cast<unsigned char>(*p_)) || *p_ == '_'))
            ++p_;
        const std::string_view word(start, static_cast<std::size_t>(p_ - start));
        if (word == "True")
            return Value(true);
        if (word == "False")
            return Value(false);
        if (word == "None")
            return Value();
        fail(start, QStringLiteral("expected a value, found the word '%1'")
                        .arg(QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size()))));
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // Checks the form by hand and converts afterwards, since from_chars() would simply stop at the
    // first character it can't use. A point or an exponent makes a float: 1. and 1e5 are floats, 1
    // is an integer. .5 is accepted, a lone point or sign isn't.
    Value readNumber() {
        const char* start = p_;
        const char* q = p_;
        if (*q == '-' || *q == '+')
            ++q;
        const char* digitsStart = q;
        while (q < end_ && isDigit(*q))
            ++q;
        const std::size_t intDigits = static_cast<std::size_t>(q - digitsStart);
        bool isFloat = false;
        std::size_t fracDigits = 0;
        if (q < end_ && *q == '.') {
            isFloat = true;
            ++q;
            const char* f = q;
            while (q < end_ && isDigit(*q))
                ++q;
            fracDigits = static_cast<std::size_t>(q - f);
        }
        if (intDigits == 0 && fracDigits == 0)
            fail(start, QStringLiteral("expected a number, found %1").arg(describe(digitsStart)));
        if (q < end_ && (*q == 'e' || *q == 'E')) {
            isFloat = true;
            const char* e = q;
            ++q;
            if (q < end_ && (*q == '+' || *q == '-'))
                ++q;
            const char* expDigits = q;
            while (q < end_ && isDigit(*q))
                ++q;
            if (q == expDigits)
                fail(e, "expected the digits of an exponent");
        }
        // Refuses 12abc, 1_000 and 1.2.3 outright, where otherwise the first part would be read as
        // a number.
        if (q < end_ && (std::isalnum(static_cast<unsigned char>(*q)) || *q == '_' || *q == '.')) {
            fail(q, QStringLiteral("expected the end of the number, found %1").arg(describe(q)));
        }
        p_ = q;
        // from_chars() takes a minus but no plus.
        const char* from = (*start == '+') ? start + 1 : start;
        if (!isFloat) {
            // Python refuses leading zeros on a non-zero integer ("007").
            if (intDigits > 1 && *digitsStart == '0') {
                // Zeros alone, as in 00, pass and give 0; floats such as 007.5 don't come this
                // way.
                for (const char* z = digitsStart; z < q; ++z) {
                    if (*z != '0')
                        fail(start, "an integer may not begin with 0");
                }
            }
            std::int64_t i = 0;
            auto res = std::from_chars(from, q, i);
            // 9223372036854775808 is an error; it neither wraps round nor turns into a float.
            if (res.ec != std::errc() || res.ptr != q)
                fail(start, "integer out of the 64-bit range");
            return Value(static_cast<long long>(i));
        }
        double d = 0;
        auto res = std::from_chars(from, q, d);
        if (res.ec == std::errc::result_out_of_range) {
            // Overflow gives infinity and underflow zero, as in Python.
            const std::string copy(from, q);
            // from_chars() stores nothing when the number is out of range, so strtod() supplies
            // the limit value; it needs the closing zero byte that the copy has. This is how the
            // writer's 1e999 becomes infinity again.
            d = std::strtod(copy.c_str(), nullptr);
        } else if (res.ec != std::errc() || res.ptr != q) {
            fail(start, "malformed number");
        }
        return Value(d);
    }

    int hexValue(char c) const {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Takes exactly this many digits and leaves p_ behind them. escape is the place of the
    // backslash: errors point there, and the character after it names the kind.
    char32_t readHex(const char* escape, int digits) {
        char32_t v = 0;
        for (int k = 0; k < digits; ++k) {
            const int h = (p_ < end_) ? hexValue(*p_) : -1;
            if (h < 0) {
                fail(escape, QStringLiteral("expected %1 hexadecimal digits after \\%2")
                                 .arg(digits)
                                 .arg(QLatin1Char(escape[1])));
            }
            v = (v << 4) | static_cast<char32_t>(h);
            ++p_;
        }
        return v;
    }

    // Decodes UTF-8 into out; fails on malformed sequences.
    void appendUtf8Run(QString& out, const char* s, const char* e) {
        while (s < e) {
            const unsigned char b0 = static_cast<unsigned char>(*s);
            if (b0 < 0x80) {
                out.append(QChar(b0));
                ++s;
                continue;
            }
            int len = 0;
            char32_t cp = 0;
            char32_t minimum = 0;
            // The lead byte gives the length, the first bits and the smallest code point that
            // needs this length. For e2 82 ac that is three bytes, and cp goes from 0x2 over 0x82
            // to 0x20ac.
            if ((b0 & 0xe0) == 0xc0) {
                len = 2, cp = b0 & 0x1f, minimum = 0x80;
            } else if ((b0 & 0xf0) == 0xe0) {
                len = 3, cp = b0 & 0x0f, minimum = 0x800;
            } else if ((b0 & 0xf8) == 0xf0) {
                len = 4, cp = b0 & 0x07, minimum = 0x10000;
            } else {
                fail(s, "invalid UTF-8 in a text");
            }
            if (e - s < len)
                fail(s, "invalid UTF-8 in a text");
            for (int k = 1; k < len; ++k) {
                const unsigned char b = static_cast<unsigned char>(s[k]);
                if ((b & 0xc0) != 0x80)
                    fail(s, "invalid UTF-8 in a text");
                cp = (cp << 6) | (b & 0x3f);
            }
            // Refuses forms longer than needed (c0 80 gives 0, below 0x80), codes beyond Unicode,
            // and surrogates, which can enter a text only through an escape.
            if (cp < minimum || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
                fail(s, "invalid UTF-8 in a text");
            appendCodePoint(out, cp);
            s += len;
        }
    }

    // A surrogate given by an escape is stored as the single unit it is; a high and a low one in a
    // row therefore form a normal pair.
    static void appendCodePoint(QString& out, char32_t cp) {
        if (cp < 0x10000) {
            out.append(QChar(static_cast<char16_t>(cp)));
        } else {
            out.append(QChar(QChar::highSurrogate(cp)));
            out.append(QChar(QChar::lowSurrogate(cp)));
        }
    }

    // Only the quote that opened the text closes it. A text without escapes goes to makeText() in
    // one piece; at the first backslash the part so far moves to out, and the second loop takes
    // plain runs and escapes in turn. An unclosed text is reported at its opening quote.
    QString readText() {
        const char quote = *p_;
        const char* open = p_;
        ++p_;
        const char* runStart = p_;
        bool ascii = true;
        // Fast path: no escapes, so the text is the bytes between the quotes.
        while (p_ < end_) {
            const char c = *p_;
            if (c == quote || c == '\\' || c == '\n' || c == '\r')
                break;
            // Notes whether all bytes are below 0x80; such text needs no UTF-8 decoding.
            ascii &= static_cast<unsigned char>(c) < 0x80;
            ++p_;
        }
        if (p_ < end_ && *p_ == quote) {
            const std::string_view raw(runStart, static_cast<std::size_t>(p_ - runStart));
            ++p_;
            return makeText(raw, ascii);
        }
        QString out;
        if (ascii) {
            out = QString::fromLatin1(runStart, p_ - runStart);
        } else {
            appendUtf8Run(out, runStart, p_);
        }
        while (true) {
            if (p_ >= end_ || *p_ == '\n' || *p_ == '\r')
                fail(open, "text not closed on its line");
            const char c = *p_;
            if (c == quote) {
                ++p_;
                return out;
            }
            if (c == '\\') {
                readEscape(out);
                continue;
            }
            const char* s = p_;
            while (p_ < end_ && *p_ != quote && *p_ != '\\' && *p_ != '\n' && *p_ != '\r')
                ++p_;
            appendUtf8Run(out, s, p_);
        }
    }

    // The shift folds bits 29 to 40 onto the 12 bits that the mask keeps.
    static std::size_t slotOf(std::string_view raw) {
        std::uint64_t h = 1469598103934665603ull;  // FNV-1a
        for (char c : raw)
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return static_cast<std::size_t>(h ^ (h >> 29)) & (kInternSlots - 1);
    }

    QString decode(std::string_view raw, bool ascii) {
        if (ascii)
            return QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
        QString s;
        // Enough in all cases, since UTF-16 needs no more units than UTF-8 needs bytes.
        s.reserve(static_cast<qsizetype>(raw.size()));
        appendUtf8Run(s, raw.data(), raw.data() + raw.size());
        return s;
    }

    QString makeText(std::string_view raw, bool ascii) {
        if (raw.size() > kInternMax || interned_.empty())
            return decode(raw, ascii);
        // A text has just one possible slot, and another text found there is replaced. The cache
        // may forget, but it can't mix texts up, because the raw bytes are compared in full.
        InternSlot& slot = interned_[slotOf(raw)];
        // The null test tells an unused slot from one that holds the empty text; their views
        // compare equal.
        if (slot.raw.data() && slot.raw == raw)
            return slot.text;
        slot.text = decode(raw, ascii);
        slot.raw = raw;
        return slot.text;
    }

    // Enters with p_ on the backslash. The known escapes move p_ behind them.
    void readEscape(QString& out) {
        const char* escape = p_;
        ++p_;  // backslash
        if (p_ >= end_)
            fail(escape, "text not closed on its line");
        const char c = *p_;
        switch (c) {
            case '\\':
                out.append(QLatin1Char('\\'));
                ++p_;
                return;
            case '\'':
                out.append(QLatin1Char('\''));
                ++p_;
                return;
            case '"':
                out.append(QLatin1Char('"'));
                ++p_;
                return;
            case 'n':
                out.append(QLatin1Char('\n'));
                ++p_;
                return;
            case 'r':
                out.append(QLatin1Char('\r'));
                ++p_;
                return;
            case 't':
                out.append(QLatin1Char('\t'));
                ++p_;
                return;
            case 'x':
                ++p_;
                appendCodePoint(out, readHex(escape, 2));
                return;
            case 'u':
                ++p_;
                appendCodePoint(out, readHex(escape, 4));
                return;
            case 'U': {
                ++p_;
                const char32_t cp = readHex(escape, 8);
                // Only \U can go this high, and appendCodePoint() would split the number into
                // surrogates without a check.
                if (cp > 0x10ffff)
                    fail(escape, "character code beyond U+10FFFF");
                appendCodePoint(out, cp);
                return;
            }
            default:
                // Any other escaped character stands for itself, backslash kept.
                out.append(QLatin1Char('\\'));
                // p_ stays on the character, so the loop in readText() adds it next: \d gives a
                // backslash and a d, and a line break here still ends in the error for an unclosed
                // text.
                return;
        }
    }
};

}  // namespace

Value readLiteral(std::string_view utf8) {
    return Reader(utf8).readDocument();
}

// The size is passed along, so a zero byte isn't taken for the end of the input.
Value readLiteral(const QByteArray& utf8) {
    return readLiteral(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

Value readLiteral(const QString& text) {
    // Held in a variable because the Reader only points into these bytes and needs them until it
    // has finished.
    const QByteArray bytes = text.toUtf8();
    return readLiteral(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace core
