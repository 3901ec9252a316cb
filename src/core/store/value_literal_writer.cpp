// The writer of the value-literal text form.
#include "core/store/value_literal.h"

#include <QChar>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#endif

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace core {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Printable ASCII that is written as itself whatever the enclosing quote.
constexpr std::array<bool, 128> makePlainAscii() {
    std::array<bool, 128> t{};
    for (int c = 0x20; c < 0x7f; ++c)
        t[static_cast<std::size_t>(c)] = true;
    t['\\'] = false;
    t['\''] = false;
    t['"'] = false;
    return t;
}
constexpr std::array<bool, 128> kPlainAscii = makePlainAscii();

// Python's str.isprintable for characters from U+0080 on.
bool isPrintable(char32_t cp) {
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
// Each use starts in the room the buffer already has, so appending many
// small literals to one buffer (a file of record lines) costs no more than
// writing their bytes.
class Out {
  public:
    explicit Out(QByteArray& buf) : buf_(buf) {
        const qsizetype at = buf_.size();
        buf_.resize(std::max<qsizetype>(buf_.capacity(), at + 256));
        p_ = buf_.data() + at;
        end_ = buf_.data() + buf_.size();
    }
    ~Out() { buf_.resize(used()); }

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
    void advance(char* to) { p_ = to; }

  private:
    qsizetype used() const { return p_ - buf_.data(); }
    void grow(qsizetype n) {
        const qsizetype at = used();
        const qsizetype room = buf_.size();
        buf_.resize(std::max<qsizetype>(at + n, std::max<qsizetype>(256, room * 2)));
        p_ = buf_.data() + at;
        end_ = buf_.data() + buf_.size();
        prefault(buf_.data() + room);
    }

    // A whole store runs to tens of megabytes. Touching fresh memory page by
    // page traps once per page, which costs more than writing the bytes;
    // asking the system to map the new room in one call avoids that. Only
    // the room just added is asked for: what was there is mapped already.
    void prefault(char* fresh) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
        constexpr std::uintptr_t kPage = 4096;
        if (end_ - fresh < static_cast<qsizetype>(256 * kPage))
            return;
        const auto from = (reinterpret_cast<std::uintptr_t>(fresh) + kPage - 1) & ~(kPage - 1);
        const auto to = reinterpret_cast<std::uintptr_t>(end_) & ~(kPage - 1);
        // Only a hint: where the call is refused the pages fault in as usual.
        if (to > from)
            madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
        (void)fresh;
#endif
    }

    QByteArray& buf_;
    char* p_ = nullptr;
    char* end_ = nullptr;
};

inline void putHexEscape(Out& out, char kind, char32_t cp, int digits) {
    out.put('\\');
    out.put(kind);
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.put(kHex[(cp >> shift) & 0xf]);
}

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
        if (_mm_movemask_epi8(plain) != 0xffff)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(v, v));
    }
#endif
    for (; i < n && p[i] < 0x80 && kPlainAscii[p[i]]; ++i)
        dst[i] = static_cast<char>(p[i]);
    return i;
}

void putText(Out& out, const QString& s) {
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    const qsizetype n = s.size();
    // At most six bytes per UTF-16 unit (\u2028), plus the quotes.
    out.reserve(6 * n + 2);
    char* const start = out.cursor();
    // Apostrophes unless the text holds one and no quotation mark. Most texts
    // hold neither, so write with apostrophes and start over in the rare case.
    char quote = '\'';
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
                    putHexEscape(out, 'x', c, 2);
                    break;
            }
            ++i;
            continue;
        }
        char32_t cp = c;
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
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exp10);
    const int decpt = exp10 + 1;  // value = 0.d1d2... * 10^decpt
    if (decpt > -4 && decpt <= 16) {
        if (decpt <= 0) {
            out.put("0.", 2);
            for (int k = 0; k < -decpt; ++k)
                out.put('0');
            out.put(digits, static_cast<std::size_t>(nd));
        } else if (decpt < nd) {
            out.put(digits, static_cast<std::size_t>(decpt));
            out.put('.');
            out.put(digits + decpt, static_cast<std::size_t>(nd - decpt));
        } else {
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

void appendLiteral(QByteArray& out, const Value& value) {
    Out o(out);
    putValue(o, value);
}

void writeLiteralPieces(const Value& value, qsizetype pieceBytes,
                        const std::function<void(QByteArray&&)>& sink) {
    QByteArray piece;
    auto flush = [&](bool always) {
        if (always || piece.size() >= pieceBytes) {
            sink(std::move(piece));
            piece = QByteArray();
            piece.reserve(pieceBytes + pieceBytes / 4);
        }
    };
    piece.reserve(pieceBytes + pieceBytes / 4);
    // A dictionary of lists (a store) is cut between list elements; anything
    // else is one piece.
    if (!value.isDict()) {
        appendLiteral(piece, value);
        flush(true);
        return;
    }
    piece.append('{');
    bool first = true;
    for (const auto& [k, v] : value.dict()) {
        if (!first)
            piece.append(", ");
        first = false;
        appendLiteral(piece, Value(k));
        piece.append(": ");
        if (!v.isList()) {
            appendLiteral(piece, v);
            flush(false);
            continue;
        }
        piece.append('[');
        bool firstItem = true;
        for (const Value& item : v.list()) {
            if (!firstItem)
                piece.append(", ");
            firstItem = false;
            appendLiteral(piece, item);
            flush(false);
        }
        piece.append(']');
    }
    piece.append('}');
    flush(true);
}

QByteArray plainLines(const List& records) {
    QByteArray text;
    for (const Value& r : records) {
        appendLiteral(text, r);
        text.append('\n');
    }
    return text;
}

QByteArray writeLiteral(const Value& value) {
    QByteArray out;
    appendLiteral(out, value);
    out.squeeze();
    return out;
}

QString literalText(const Value& value) {
    // Written into a buffer the thread keeps, as run texts ask for many
    // small literals; one that grew past a megabyte is let go.
    thread_local QByteArray scratch;
    scratch.resize(0);
    appendLiteral(scratch, value);
    QString text = QString::fromUtf8(scratch);
    if (scratch.capacity() > (1 << 20))
        scratch = QByteArray();
    return text;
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
        if (c == QLatin1Char('_') && digit && !lastUnderscore) {
            lastUnderscore = true;
            continue;
        }
        const int d = c.digitValue();
        if (d < 0 || c.category() != QChar::Number_DecimalDigit)
            return std::nullopt;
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

QString plainText(const Value& value) {
    return value.isText() ? value.text() : literalText(value);
}

QString doubleQuotedBody(const QString& s) {
    QString out;
    out.reserve(s.size() + 8);
    auto hex = [&out](char kind, char32_t cp, int digits) {
        out += QLatin1Char('\\');
        out += QLatin1Char(kind);
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
            out += QLatin1Char(kHex[(cp >> shift) & 0xf]);
    };
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x80) {
            switch (c) {
                case '\\':
                    out += QStringLiteral("\\\\");
                    break;
                case '"':
                    out += QStringLiteral("\\\"");
                    break;
                case '\t':
                    out += QStringLiteral("\\t");
                    break;
                case '\n':
                    out += QStringLiteral("\\n");
                    break;
                case '\r':
                    out += QStringLiteral("\\r");
                    break;
                default:
                    if (c < 0x20 || c == 0x7f)
                        hex('x', c, 2);
                    else
                        out += QChar(c);
            }
            continue;
        }
        char32_t cp = c;
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1].unicode()))
            cp = QChar::surrogateToUcs4(c, s[++i].unicode());
        if (isPrintable(cp)) {
            out += QString::fromUcs4(&cp, 1);
        } else if (cp < 0x100) {
            hex('x', cp, 2);
        } else if (cp < 0x10000) {
            hex('u', cp, 4);
        } else {
            hex('U', cp, 8);
        }
    }
    return out;
}

}  // namespace core
