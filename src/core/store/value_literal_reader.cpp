// The data-only reader of the value-literal text form.
#include "core/store/value_literal.h"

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

LiteralError::LiteralError(int line, int column, const QString& what)
    : ValueError(QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(what)),
      line_(line),
      column_(column) {}

namespace {

// Parses one literal by recursive descent over bytes it does not own. p_ only moves forward, and
// each read method starts at the first character of its construct and leaves p_ just behind it.
// readDocument starts the work, readValue picks a method by the first character, and readList and
// readDict call readValue again one level deeper. Elements gather in scratch vectors, one per
// depth, until the closing bracket turns them into the final container. Errors go through fail,
// which throws, so a partial value is never returned.
class Reader {
  public:
    // The text must outlive the reader, as the pointers and the cached views refer to it. Below 64
    // KiB interned_ stays empty, which makeText takes as the sign to skip the cache.
    explicit Reader(std::string_view text)
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {
        if (text.size() >= kInternMinInput)
            interned_.resize(kInternSlots);
    }
    ~Reader() {
        // What a long list or dictionary left is not kept for the next read.
        constexpr std::size_t kKeep = 4096;
        auto trim = [](auto& stack) {
            for (auto& level : stack) {
                // Capacity is tested, not size, because a finished level is usually cleared
                // already, and clear alone would keep the memory.
                if (level.capacity() > kKeep) {
                    level.clear();
                    level.shrink_to_fit();
                }
            }
        };
        trim(listScratch_);
        trim(dictScratch_);
        trim(hashScratch_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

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
    // Must stay a power of two, because slotOf masks the hash with kInternSlots - 1.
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
    // being read, so the final container is allocated once at its size. They
    // outlive the reader: a file read line by line reuses them for every
    // line instead of growing them anew (reads never nest on one thread).
    struct Scratch {
        std::vector<List> lists;
        std::vector<std::vector<Dict::Entry>> dicts;
        std::vector<std::vector<std::size_t>> hashes;
    };
    static Scratch& scratch() {
        thread_local Scratch kept;
        return kept;
    }
    std::vector<List>& listScratch_ = scratch().lists;
    std::vector<std::vector<Dict::Entry>>& dictScratch_ = scratch().dicts;
    std::vector<std::vector<std::size_t>>& hashScratch_ = scratch().hashes;

    template <typename T>
    static std::vector<T>& scratchAt(std::vector<std::vector<T>>& stack, int depth) {
        // The outermost container has depth 1, so the stack needs depth + 1 levels and level 0
        // holds no elements.
        if (stack.size() <= static_cast<std::size_t>(depth))
            stack.resize(static_cast<std::size_t>(depth) + 1);
        return stack[static_cast<std::size_t>(depth)];
    }

    // Position is worked out only on failure, by scanning from begin_ again, so normal reading
    // keeps no line or column counters.
    [[noreturn]] void fail(const char* at, const QString& what) const {
        int line = 1;
        const char* lineStart = begin_;
        for (const char* q = begin_; q < at; ++q) {
            // CR LF counts as one break: a CR followed by LF is passed over and the LF counts. A
            // lone CR counts by itself.
            if (*q == '\n' || (*q == '\r' && !(q + 1 < at && q[1] == '\n'))) {
                ++line;
                lineStart = q + 1;
            }
        }
        // Columns count characters, not bytes.
        int column = 1;
        for (const char* q = lineStart; q < at; ++q) {
            // Continuation bytes (10xxxxxx) are left out: an error right after a two-byte
            // character that opens the line is at column 2, not 3.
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
        // Takes the continuation bytes along so that the message shows a whole character.
        while (q < end_ && (static_cast<unsigned char>(*q) & 0xc0) == 0x80)
            ++q;
        return QStringLiteral("'%1'").arg(QString::fromUtf8(at, q - at));
    }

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

    // Reads *p_ unchecked, so callers must rule out the end of the text first. depth is the level
    // of the enclosing container, 0 at the top; only lists and dictionaries add one.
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

    void checkDepth(int depth) const {
        // Level 1000 is still read and level 1001 fails. Callers check before consuming the
        // bracket, so the error points at it.
        if (depth > kMaxLiteralDepth) {
            fail(p_, QStringLiteral("nesting deeper than %1 levels").arg(kMaxLiteralDepth));
        }
    }

    Value readList(int depth) {
        checkDepth(depth);
        ++p_;  // [
        // The scratch outlives the reader, so a read that failed may have left elements at this
        // level; without the clear they would turn up in this list.
        scratchAt(listScratch_, depth).clear();
        skipBlanks();
        while (true) {
            if (p_ == end_)
                fail(p_, "expected a value or ']', found the end of the text");
            // Also reached after a comma, so [1, ] is accepted like [1], while [,] fails in
            // readValue.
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
            if (p_ < end_ && *p_ == ']')
                continue;
            fail(p_, QStringLiteral("expected ',' or ']', found %1").arg(describe(p_)));
        }
    }

    Value readDict(int depth) {
        checkDepth(depth);
        ++p_;  // {
        scratchAt(dictScratch_, depth).clear();
        // hashes[i] belongs to entries[i], so both start empty. Closing a dictionary clears only
        // the entries, which leaves its old hashes to be dropped here.
        scratchAt(hashScratch_, depth).clear();
        skipBlanks();
        while (true) {
            if (p_ == end_)
                fail(p_, "expected a text key or '}', found the end of the text");
            if (*p_ == '}') {
                ++p_;
                auto& entries = dictScratch_[static_cast<std::size_t>(depth)];
                // addEntry has already merged repeated keys, which is what fromUniqueEntries
                // requires of its caller.
                auto dict = std::make_shared<Dict>(Dict::fromUniqueEntries(
                    std::vector<Dict::Entry>(std::make_move_iterator(entries.begin()),
                                             std::make_move_iterator(entries.end()))));
                entries.clear();
                return Value(std::move(dict));
            }
            // Only quoted texts can be keys, so {1: 2} fails here although it is valid Python.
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
        for (std::size_t i = 0; i < hashes.size(); ++i) {
            // Equal hashes do not prove equal keys, so the texts are compared too. Reading {'x':
            // 1, 'y': 2, 'x': 5} overwrites entry 0 and gives x=5, y=2.
            if (hashes[i] == h && entries[i].first == key) {
                entries[i].second = std::move(value);
                return;
            }
        }
        hashes.push_back(h);
        entries.emplace_back(std::move(key), std::move(value));
    }

    Value readWord() {
        const char* start = p_;
        // Takes the whole run before comparing, so True1 is refused as one word instead of being
        // read as True with a rest. Words such as nan and inf are refused as well.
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

    // First finds the extent of the number with q and checks its form, then converts exactly that
    // range. A point or an exponent makes a float: 1 is an integer, while 1. and 1e0 are floats.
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
        // Digits may be missing on one side of the point, as in 5. or .5, but not on both: a lone
        // '-' or '.' stops here.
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
        // Refuses a number that runs straight into more characters: 12abc fails at 'a', 1_000 at
        // '_' and 1.2.3 at the second point.
        if (q < end_ && (std::isalnum(static_cast<unsigned char>(*q)) || *q == '_' || *q == '.')) {
            fail(q, QStringLiteral("expected the end of the number, found %1").arg(describe(q)));
        }
        p_ = q;
        // from_chars accepts a minus sign but no plus sign, so a leading '+' is left out.
        const char* from = (*start == '+') ? start + 1 : start;
        if (!isFloat) {
            // Python refuses leading zeros on a non-zero integer ("007").
            if (intDigits > 1 && *digitsStart == '0') {
                // Zeros alone pass, so 00 and -000 both read as 0.
                for (const char* z = digitsStart; z < q; ++z) {
                    if (*z != '0')
                        fail(start, "an integer may not begin with 0");
                }
            }
            std::int64_t i = 0;
            auto res = std::from_chars(from, q, i);
            // 9223372036854775807 is the largest integer accepted; one more sets the error code
            // and fails, rather than wrapping or becoming a float.
            if (res.ec != std::errc() || res.ptr != q)
                fail(start, "integer out of the 64-bit range");
            return Value(static_cast<long long>(i));
        }
        double d = 0;
        auto res = std::from_chars(from, q, d);
        if (res.ec == std::errc::result_out_of_range) {
            // Overflow gives infinity and underflow zero, as in Python.
            const std::string copy(from, q);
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

    char32_t readHex(const char* escape, int digits) {
        char32_t v = 0;
        for (int k = 0; k < digits; ++k) {
            // The end of the text counts as a bad digit, so a cut-off escape gets the same error,
            // placed at its backslash.
            const int h = (p_ < end_) ? hexValue(*p_) : -1;
            if (h < 0) {
                fail(escape, QStringLiteral("expected %1 hexadecimal digits after \\%2")
                                 .arg(digits)
                                 .arg(QLatin1Char(escape[1])));
            }
            // Each digit adds four bits: \x41 gives 4, then 4 * 16 + 1 = 65, the letter A. Eight
            // digits, the longest form, just fill the 32 bits.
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
            // The smallest code point that needs this many bytes. Anything lower is an overlong
            // form and is refused below: the bytes C0 80 decode to 0, under 0x80.
            char32_t minimum = 0;
            if ((b0 & 0xe0) == 0xc0) {
                len = 2, cp = b0 & 0x1f, minimum = 0x80;
            } else if ((b0 & 0xf0) == 0xe0) {
                len = 3, cp = b0 & 0x0f, minimum = 0x800;
            } else if ((b0 & 0xf8) == 0xf0) {
                len = 4, cp = b0 & 0x07, minimum = 0x10000;
            } else {
                fail(s, "invalid UTF-8 in a text");
            }
            // Checked before the continuation bytes are read, so a sequence cut off by the end of
            // the run does not make the loop read past e.
            if (e - s < len)
                fail(s, "invalid UTF-8 in a text");
            for (int k = 1; k < len; ++k) {
                const unsigned char b = static_cast<unsigned char>(s[k]);
                if ((b & 0xc0) != 0x80)
                    fail(s, "invalid UTF-8 in a text");
                cp = (cp << 6) | (b & 0x3f);
            }
            if (cp < minimum || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
                fail(s, "invalid UTF-8 in a text");
            appendCodePoint(out, cp);
            s += len;
        }
    }

    static void appendCodePoint(QString& out, char32_t cp) {
        if (cp < 0x10000) {
            out.append(QChar(static_cast<char16_t>(cp)));
        } else {
            out.append(QChar(QChar::highSurrogate(cp)));
            out.append(QChar(QChar::lowSurrogate(cp)));
        }
    }

    // Either quote may open a text and the same one must close it; the other stands for itself
    // inside. Only a text without escapes can go through the cache, because its raw bytes then
    // determine the result.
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
            // Bytes below 0x80 mean the same in Latin-1 and UTF-8, so a run of only these can skip
            // the UTF-8 decoding.
            ascii &= static_cast<unsigned char>(c) < 0x80;
            ++p_;
        }
        if (p_ < end_ && *p_ == quote) {
            const std::string_view raw(runStart, static_cast<std::size_t>(p_ - runStart));
            ++p_;
            return makeText(raw, ascii);
        }
        // The scan stopped at an escape, a line break or the end. What was passed so far is
        // converted, and the loop below then adds escapes and plain runs in turn.
        QString out;
        if (ascii) {
            out = QString::fromLatin1(runStart, p_ - runStart);
        } else {
            appendUtf8Run(out, runStart, p_);
        }
        while (true) {
            // A raw line break cannot be part of a text; it has to be written as an escape. The
            // error points at the opening quote, not at where the line ends.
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
            // c is none of the characters the inner loop stops at, so the run has at least one
            // byte and the outer loop moves on.
            const char* s = p_;
            while (p_ < end_ && *p_ != quote && *p_ != '\\' && *p_ != '\n' && *p_ != '\r')
                ++p_;
            appendUtf8Run(out, s, p_);
        }
    }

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
        // UTF-8 never takes fewer bytes than UTF-16 takes units, so the byte count is always
        // enough room.
        s.reserve(static_cast<qsizetype>(raw.size()));
        appendUtf8Run(s, raw.data(), raw.data() + raw.size());
        return s;
    }

    QString makeText(std::string_view raw, bool ascii) {
        if (raw.size() > kInternMax || interned_.empty())
            return decode(raw, ascii);
        // Texts that fall on the same slot replace each other. The comparison of the raw bytes
        // keeps such a clash from returning the wrong text; it only costs a new decoding.
        InternSlot& slot = interned_[slotOf(raw)];
        if (slot.raw.data() && slot.raw == raw)
            return slot.text;
        slot.text = decode(raw, ascii);
        slot.raw = raw;
        // QString is implicitly shared, so the returned copy and later hits use one buffer instead
        // of allocating again.
        return slot.text;
    }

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
                // The two digits name a code point, not a UTF-8 byte: \xe9 gives U+00E9.
                appendCodePoint(out, readHex(escape, 2));
                return;
            case 'u':
                ++p_;
                appendCodePoint(out, readHex(escape, 4));
                return;
            case 'U': {
                ++p_;
                const char32_t cp = readHex(escape, 8);
                // Eight digits can express more than Unicode holds, and the split into surrogates
                // is only meaningful up to this limit.
                if (cp > 0x10ffff)
                    fail(escape, "character code beyond U+10FFFF");
                appendCodePoint(out, cp);
                return;
            }
            default:
                // Any other escaped character stands for itself, backslash kept.
                out.append(QLatin1Char('\\'));
                // p_ stays on the character after the backslash and readText takes it as ordinary
                // text, so \d yields both characters. A line break there still ends in the error
                // for an unclosed text.
                return;
        }
    }
};

}  // namespace

Value readLiteral(std::string_view utf8) {
    return Reader(utf8).readDocument();
}

Value readLiteral(const QByteArray& utf8) {
    return readLiteral(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

Value readLiteral(const QString& text) {
    // Kept in a named local because the view passed on refers to its buffer until the read is
    // done.
    const QByteArray bytes = text.toUtf8();
    return readLiteral(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace core
