#include "core/scripting/section_compiler.h"

#include "core/scripting/disk_cache.h"
#include "core/scripting/shaped_code.h"

#include <openssl/evp.h>

#include <QHash>
#include <QSet>
#include <QStringView>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <list>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace py = pybind11;

namespace core {

namespace {

// A compiled piece at line 1, and what the run needs to know of its top
// level.
struct Piece {
    PyObject* code = nullptr;  // owned by whoever holds the Piece
    bool annotations = false;  // makes __annotations__ first
    bool globals = false;      // declares names global
};

// Pieces by flags and text, least recently used first out; at most
// kSectionCacheBytes of text. Texts that did not compile by themselves are
// remembered by a hash: a wrong guess only joins a piece with the next.
class SectionCache {
  public:
    static constexpr qsizetype kSectionCacheBytes = 256 * 1024 * 1024;

    const Piece* find(const QByteArray& key) {
        const auto at = entries_.find(key);
        if (at == entries_.end())
            return nullptr;
        order_.splice(order_.end(), order_, at->second.place);
        return &at->second.piece;
    }
    bool failed(const QByteArray& key) const { return failed_.contains(qHash(key, seed_)); }
    void noteFailed(const QByteArray& key) {
        if (failed_.size() > 100000)
            failed_.clear();
        failed_.insert(qHash(key, seed_));
    }
    void clear() {
        for (auto& [key, entry] : entries_)
            Py_DECREF(entry.piece.code);
        entries_.clear();
        order_.clear();
        failed_.clear();
        bytes_ = 0;
    }
    void add(const QByteArray& key, const Piece& piece) {
        if (key.size() > kSectionCacheBytes)
            return;
        while (!order_.empty() && bytes_ + key.size() > kSectionCacheBytes) {
            const auto oldest = entries_.find(order_.front());
            bytes_ -= oldest->first.size();
            Py_DECREF(oldest->second.piece.code);
            entries_.erase(oldest);
            order_.pop_front();
        }
        Py_INCREF(piece.code);
        order_.push_back(key);
        entries_.emplace(key, Entry{piece, std::prev(order_.end())});
        bytes_ += key.size();
    }

  private:
    struct Entry {
        Piece piece;
        std::list<QByteArray>::iterator place;
    };
    std::unordered_map<QByteArray, Entry> entries_;
    std::list<QByteArray> order_;
    QSet<size_t> failed_;
    const size_t seed_ = 0x5eC7105;
    qsizetype bytes_ = 0;
};

SectionCache& sectionCache() {
    static auto* cache = new SectionCache;
    return *cache;
}

// Whether the top level of a piece declares a name global. Such a statement
// is an error when the name was used before it anywhere in the text, which
// only the whole text can tell. Read from the piece's symbol table, made
// only for the rare piece that has the word at all.
bool declaresGlobal(const QByteArray& text) {
    if (!text.contains("global"))
        return false;
    static PyObject* check = [] {
        PyObject* scope = PyDict_New();
        PyDict_SetItemString(scope, "__builtins__", PyEval_GetBuiltins());
        PyObject* done = PyRun_String(
            "def declares_global(text):\n"
            "    import symtable\n"
            "    try:\n"
            "        table = symtable.symtable(text, '<string>', 'exec')\n"
            "    except Exception:\n"
            "        return True\n"
            "    return any(s.is_declared_global() for s in table.get_symbols())\n",
            Py_file_input, scope, scope);
        Py_XDECREF(done);
        PyObject* fn = PyDict_GetItemString(scope, "declares_global");  // borrowed
        Py_XINCREF(fn);
        Py_DECREF(scope);
        PyErr_Clear();
        return fn;
    }();
    if (!check)
        return true;
    PyObject* result =
        PyObject_CallFunction(check, "s#", text.constData(), static_cast<Py_ssize_t>(text.size()));
    const int truth = result ? PyObject_IsTrue(result) : 1;
    Py_XDECREF(result);
    PyErr_Clear();
    return truth != 0;
}

// What the top level of a compiled piece does that pieces must know of.
Piece describe(PyObject* code, const QByteArray& text) {
    Piece piece{code};
    if (PyObject* bytes = PyCode_GetCode(reinterpret_cast<PyCodeObject*>(code))) {
        const auto* ops = reinterpret_cast<const unsigned char*>(PyBytes_AS_STRING(bytes));
        const Py_ssize_t units = std::min<Py_ssize_t>(PyBytes_GET_SIZE(bytes) / 2, 8);
        for (Py_ssize_t k = 0; k < units; ++k)
            piece.annotations = piece.annotations || ops[2 * k] == setupAnnotationsOpcode();
        Py_DECREF(bytes);
    }
    PyErr_Clear();
    piece.globals = declaresGlobal(text);
    return piece;
}

// The code moved down by `lines` lines, functions and classes in it too.
PyObject* shiftedCode(PyObject* code, int lines) {
    auto* c = reinterpret_cast<PyCodeObject*>(code);
    PyObject* consts = PyObject_GetAttrString(code, "co_consts");
    if (!consts)
        return nullptr;
    PyObject* newConsts = nullptr;
    const Py_ssize_t n = PyTuple_GET_SIZE(consts);
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = PyTuple_GET_ITEM(consts, i);
        if (!PyCode_Check(item))
            continue;
        if (!newConsts) {
            // A copy: the cached code's own constants must stay as they are.
            newConsts = PyTuple_New(n);
            if (!newConsts)
                break;
            for (Py_ssize_t k = 0; k < n; ++k) {
                PyObject* kept = PyTuple_GET_ITEM(consts, k);
                Py_INCREF(kept);
                PyTuple_SET_ITEM(newConsts, k, kept);
            }
        }
        PyObject* moved = shiftedCode(item, lines);
        if (!moved) {
            Py_CLEAR(newConsts);
            break;
        }
        Py_DECREF(PyTuple_GET_ITEM(newConsts, i));
        PyTuple_SET_ITEM(newConsts, i, moved);
    }
    if (PyErr_Occurred()) {
        Py_DECREF(consts);
        return nullptr;
    }
    PyObject* replace = PyObject_GetAttrString(code, "replace");
    PyObject* args = PyTuple_New(0);
    PyObject* kwargs = PyDict_New();
    PyObject* first = PyLong_FromLong(c->co_firstlineno + lines);
    PyObject* out = nullptr;
    if (replace && args && kwargs && first &&
        PyDict_SetItemString(kwargs, "co_firstlineno", first) == 0 &&
        (!newConsts || PyDict_SetItemString(kwargs, "co_consts", newConsts) == 0))
        out = PyObject_Call(replace, args, kwargs);
    Py_XDECREF(first);
    Py_XDECREF(kwargs);
    Py_XDECREF(args);
    Py_XDECREF(replace);
    Py_XDECREF(newConsts);
    Py_DECREF(consts);
    return out;
}

bool isBlank(char16_t c) {
    return c == ' ' || c == '\t' || c == '\f';
}

bool isNameChar(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c >= 0x80;
}

// Whether the text from `at` on begins with the word `word` (not a longer
// name).
bool startsWithWord(QStringView rest, QLatin1StringView word) {
    return rest.startsWith(word) &&
           (rest.size() == word.size() || !isNameChar(rest[word.size()].unicode()));
}

// Whether a piece may start at `offset` (a line start where the text before
// ends at the top level): its first statement must begin at the left
// margin and stand on its own. An else, elif, except or finally would
// belong to the statement before; a leading string would become the
// piece's docstring; a future import would count as the start of a file.
bool opensStatementIn(QStringView text, qsizetype offset, qsizetype* reached) {
    const qsizetype end = text.size();
    struct Reach {
        qsizetype* to;
        const qsizetype& line;
        ~Reach() { *to = std::max(*to, line); }
    };
    auto at = [&text](qsizetype i) { return text[i].unicode(); };
    qsizetype line = offset;
    const Reach reach{reached, line};
    while (line < end) {
        qsizetype first = line;
        while (first < end && isBlank(at(first)))
            ++first;
        if (first == end)
            return true;
        if (at(first) == '\n' || at(first) == '\r' || at(first) == '#') {
            // A blank or comment line: go on with the next.
            qsizetype stop = first;
            while (stop < end && at(stop) != '\n' && at(stop) != '\r')
                ++stop;
            line = stop == end ? end : stop + 1;
            continue;
        }
        if (first != line)
            return false;  // an indented line goes on with the block before
        const QStringView rest = text.mid(line);
        for (const char* word : {"else", "elif", "except", "finally"}) {
            if (startsWithWord(rest, QLatin1StringView(word)))
                return false;
        }
        qsizetype quote = line;
        while (quote < end && quote - line < 2 && at(quote) < 0x80 &&
               std::strchr("rRbBuUfF", static_cast<char>(at(quote))) && at(quote) != 0)
            ++quote;
        if (quote < end && (at(quote) == '"' || at(quote) == '\''))
            return false;
        if (startsWithWord(rest, QLatin1StringView("from"))) {
            qsizetype name = line + 4;
            while (name < end && (isBlank(at(name)) || at(name) == '\\' || at(name) == '\n'))
                ++name;
            if (text.mid(name).startsWith(QLatin1StringView("__future__")))
                return false;
        }
        return true;
    }
    return true;
}

// The same for a run text, read through a window from `offset` on that
// grows while the answer could depend on what lies past it.
bool opensStatement(const SharedText& text, qsizetype offset) {
    for (qsizetype n = 512;; n *= 8) {
        const QString window = text.mid(offset, n);
        qsizetype reached = 0;
        const bool opens = opensStatementIn(window, 0, &reached);
        if (offset + window.size() >= text.size() || reached + 64 < window.size())
            return opens;
    }
}

// A coding declaration on the first two lines makes the interpreter read the
// whole text in that coding; the pieces after the first are read as UTF-8.
// Any comment there that names a coding counts.
bool declaresCoding(QStringView source) {
    qsizetype lineStart = 0;
    for (int line = 0; line < 2 && lineStart < source.size(); ++line) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < source.size() && source[lineEnd] != u'\n' && source[lineEnd] != u'\r')
            ++lineEnd;
        const QStringView text = source.mid(lineStart, lineEnd - lineStart);
        if (text.trimmed().startsWith(u'#') && text.contains(QLatin1StringView("coding")))
            return true;
        lineStart = lineEnd + (source.mid(lineEnd, 2) == u"\r\n" ? 2 : 1);
    }
    return false;
}

// The first two lines of a run text (and a little more).
QString firstLines(const SharedText& text) {
    for (qsizetype n = 4096;; n *= 8) {
        const QString head = text.mid(0, n);
        if (head.size() >= text.size() || head.count(u'\n') + head.count(u'\r') >= 3)
            return head;
    }
}

// The line feeds in `view`: eight characters at a time where the processor
// allows, as run texts of a large plant are tens of megabytes.
qsizetype lineFeedsIn(QStringView view) {
    const char16_t* p = view.utf16();
    const char16_t* const end = p + view.size();
    qsizetype n = 0;
#if defined(__SSE2__)
    const __m128i feed = _mm_set1_epi16('\n');
    while (end - p >= 8) {
        // At most 255 rounds of 8 per tally: each 16-bit lane counts one per
        // round, and the lanes are summed before they could overflow.
        __m128i tally = _mm_setzero_si128();
        for (int round = 0; round < 255 && end - p >= 8; ++round, p += 8) {
            const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            tally = _mm_sub_epi16(tally, _mm_cmpeq_epi16(chars, feed));
        }
        alignas(16) std::uint16_t lanes[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), tally);
        for (const std::uint16_t lane : lanes)
            n += lane;
    }
#endif
    for (; p < end; ++p)
        n += *p == u'\n';
    return n;
}

// Counts line breaks as the interpreter does ("\n", "\r\n" and a lone
// "\r") from the start of a text to positions that only grow.
class LineCounter {
  public:
    explicit LineCounter(const SharedText& text)
        : text_(text), withReturns_(text.contains(u'\r')) {}
    // The line (from 1) that position `to` is on.
    long long lineAt(qsizetype to) {
        const std::vector<QString>& parts = text_.parts();
        while (at_ < to && part_ < parts.size()) {
            const QString& part = parts[part_];
            const qsizetype end = start_ + part.size();
            const qsizetype stop = std::min(to, end);
            const QStringView view = QStringView(part).mid(at_ - start_, stop - at_);
            if (!withReturns_) {
                line_ += lineFeedsIn(view);
            } else {
                for (qsizetype p = 0; p < view.size(); ++p) {
                    const char16_t c = view[p].unicode();
                    const qsizetype next = at_ + p + 1;
                    line_ += c == '\n' ||
                             (c == '\r' && (next == text_.size() || text_.at(next) != u'\n'));
                }
            }
            at_ = stop;
            if (at_ == end) {
                start_ = end;
                ++part_;
            }
        }
        return line_;
    }

  private:
    const SharedText& text_;
    const bool withReturns_;
    std::size_t part_ = 0;
    qsizetype start_ = 0;  // of part_
    qsizetype at_ = 0;
    long long line_ = 1;
};

// How many line feeds text[from, to) is; -1 when it holds anything else.
int lineFeedsOnly(const SharedText& text, qsizetype from, qsizetype to) {
    if (to < from || to - from > 64)
        return -1;
    for (qsizetype at = from; at < to; ++at) {
        if (text.at(at) != u'\n')
            return -1;
    }
    return static_cast<int>(to - from);
}

// Pieces shorter than this are compiled again rather than kept in a file
// of their own: a file costs about what compiling a short piece costs.
constexpr qsizetype kDiskPieceBytes = 8 * 1024;

// Digests of a text's long parts by where their characters are and how many.
using PartDigests = QHash<std::pair<const void*, qsizetype>, QByteArray>;

// A SHA-256 of the interpreter's version and the parts added.
class Digest {
  public:
    Digest() : context_(EVP_MD_CTX_new()) {
        const char* version = Py_GetVersion();
        done_ = context_ && EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) == 1 &&
                EVP_DigestUpdate(context_, version, std::strlen(version) + 1) == 1;
    }
    ~Digest() { EVP_MD_CTX_free(context_); }
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    // A part, after its length.
    void add(QByteArrayView part) {
        const quint64 length = static_cast<quint64>(part.size());
        done_ = done_ && EVP_DigestUpdate(context_, &length, sizeof length) == 1 &&
                EVP_DigestUpdate(context_, part.data(), part.size()) == 1;
    }
    // A run text as it is held, a part at a time: a long part by its own
    // digest, found once however many places share it (`known` keeps them
    // for one key), a short one by its characters.
    void addText(const SharedText& text, PartDigests* known) {
        for (const QString& part : text.parts()) {
            const QByteArrayView bytes(reinterpret_cast<const char*>(part.constData()),
                                       part.size() * qsizetype(sizeof(QChar)));
            if (part.size() < 4096) {
                add(bytes);
                continue;
            }
            QByteArray& digest = (*known)[{part.constData(), part.size()}];
            if (digest.isEmpty()) {
                Digest d;
                d.add(bytes);
                digest = d.result();
            }
            add("SHARED");
            add(digest);
        }
    }
    // Empty when OpenSSL failed.
    QByteArray result() {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        done_ = done_ && EVP_DigestFinal_ex(context_, out, &size) == 1;
        return done_ ? QByteArray(reinterpret_cast<const char*>(out), size) : QByteArray();
    }

  private:
    EVP_MD_CTX* context_;
    bool done_ = false;
};

// The piece of the run text from `from` to `to` (positions in its text),
// compiled at line 1 with `flags`, from the caches when they hold it. Null
// (no error set) when it does not compile by itself.
Piece compiledPiece(const RunSource& run, qsizetype from, qsizetype to, int flags) {
    QByteArray key = QByteArray::number(flags) + '\n';
    const qsizetype prefix = key.size();
    key += run.utf8(from, to);
    if (const Piece* hit = sectionCache().find(key)) {
        Py_INCREF(hit->code);
        return *hit;
    }
    if (sectionCache().failed(key))
        return {};
    const bool onDisk = key.size() - prefix >= kDiskPieceBytes;
    QByteArray digest;
    if (onDisk) {
        Digest d;
        d.add("PIECE");
        d.add(key);
        digest = d.result();
    }
    PyObject* code = onDisk && !digest.isEmpty() ? diskCache().load(digest) : nullptr;
    if (code && !PyCode_Check(code))
        Py_CLEAR(code);
    if (!code) {
        PyCompilerFlags compilerFlags{};
        compilerFlags.cf_flags = flags;
        compilerFlags.cf_feature_version = PY_MINOR_VERSION;
        code = Py_CompileStringExFlags(key.constData() + prefix, "<string>", Py_file_input,
                                       &compilerFlags, -1);
        if (!code) {
            PyErr_Clear();
            sectionCache().noteFailed(key);
            return {};
        }
        if (onDisk && !digest.isEmpty())
            diskCache().store(digest, code);
    }
    const Piece piece =
        describe(code, QByteArray::fromRawData(key.constData() + prefix, key.size() - prefix));
    sectionCache().add(key, piece);
    return piece;
}

// The pieces of one run that lie within a part many places share (a
// wrapped script every atto of a component runs): found by the part's
// address, not by their text again.
class RepeatedPieces {
  public:
    RepeatedPieces() = default;
    RepeatedPieces(const RepeatedPieces&) = delete;
    RepeatedPieces& operator=(const RepeatedPieces&) = delete;
    ~RepeatedPieces() {
        for (const Piece& piece : std::as_const(known_))
            Py_DECREF(piece.code);
    }

    // As compiledPiece; `flags` must be the same on every call.
    Piece compiled(const RunSource& run, qsizetype from, qsizetype to, int flags) {
        const QChar* at = to - from >= kShortPiece ? run.text.within(from, to) : nullptr;
        if (!at)
            return compiledPiece(run, from, to, flags);
        const auto key = std::make_pair(static_cast<const void*>(at), to - from);
        if (const auto hit = known_.constFind(key); hit != known_.constEnd()) {
            Py_INCREF(hit->code);
            return *hit;
        }
        const Piece piece = compiledPiece(run, from, to, flags);
        if (piece.code) {
            Py_INCREF(piece.code);
            known_.insert(key, piece);
        }
        return piece;
    }

  private:
    // Shorter pieces cost little to find by their text.
    static constexpr qsizetype kShortPiece = 256;
    QHash<std::pair<const void*, qsizetype>, Piece> known_;
};

// A whole compiled run text is kept on disk as one file too, so that a new
// process running an unchanged text reads one file: a tuple of whether
// __annotations__ comes first, then each piece at line 1 and the lines it
// moves down. A piece that many places share (a wrapped script every atto
// runs) is written once and moved down as it is read. Keyed by the text and
// where it is cut.
struct Placed {
    py::object code;  // at line 1
    int shift;
};

QByteArray bundleKey(const RunSource& run, const std::vector<RunSource::Cut>& starts) {
    Digest d;
    d.add("RUN 3");
    d.add(QByteArrayView(reinterpret_cast<const char*>(starts.data()),
                         static_cast<qsizetype>(starts.size() * sizeof(RunSource::Cut))));
    // Parts of the same size at the same place hold the same characters
    // while the text lives.
    PartDigests known;
    d.addText(run.text, &known);
    return d.result();
}

bool loadBundle(const QByteArray& key, std::vector<py::object>* pieces, bool* annotationsFirst) {
    PyObject* bundle = key.isEmpty() ? nullptr : diskCache().load(key);
    if (!bundle)
        return false;
    const Py_ssize_t n = PyTuple_Check(bundle) ? PyTuple_GET_SIZE(bundle) : 0;
    bool fine = n >= 3 && n % 2 == 1 && PyBool_Check(PyTuple_GET_ITEM(bundle, 0));
    for (Py_ssize_t i = 1; fine && i < n; i += 2) {
        PyObject* code = PyTuple_GET_ITEM(bundle, i);
        PyObject* lines = PyTuple_GET_ITEM(bundle, i + 1);
        const long shift =
            PyCode_Check(code) && PyLong_CheckExact(lines) ? PyLong_AsLong(lines) : -1;
        if (shift < 0 || shift > INT_MAX) {
            fine = false;
        } else if (shift == 0) {
            pieces->push_back(py::reinterpret_borrow<py::object>(code));
        } else if (PyObject* moved = shiftedCode(code, static_cast<int>(shift))) {
            pieces->push_back(py::reinterpret_steal<py::object>(moved));
        } else {
            fine = false;
        }
    }
    PyErr_Clear();
    if (fine)
        *annotationsFirst = PyTuple_GET_ITEM(bundle, 0) == Py_True;
    else
        pieces->clear();
    Py_DECREF(bundle);
    return fine;
}

void storeBundle(const QByteArray& key, const std::vector<Placed>& pieces, bool annotationsFirst) {
    if (key.isEmpty())
        return;
    PyObject* bundle = PyTuple_New(2 * static_cast<Py_ssize_t>(pieces.size()) + 1);
    if (!bundle) {
        PyErr_Clear();
        return;
    }
    PyObject* first = annotationsFirst ? Py_True : Py_False;
    Py_INCREF(first);
    PyTuple_SET_ITEM(bundle, 0, first);
    bool fine = true;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        PyObject* code = pieces[i].code.ptr();
        Py_INCREF(code);
        PyTuple_SET_ITEM(bundle, 2 * static_cast<Py_ssize_t>(i) + 1, code);
        PyObject* shift = PyLong_FromLong(pieces[i].shift);
        fine = fine && shift;
        PyTuple_SET_ITEM(bundle, 2 * static_cast<Py_ssize_t>(i) + 2, shift);
    }
    if (fine)
        diskCache().store(key, bundle);
    PyErr_Clear();
    Py_DECREF(bundle);
}

}  // namespace

QByteArray RunSource::utf8(qsizetype from, qsizetype to) const {
    return text.utf8(from, to);
}

RunSource runSource(const RunText& text) {
    RunSource out;
    out.text = text.text;
    out.filled = text.filled;
    const SharedText& s = out.text;
    std::vector<qsizetype> places;
    places.reserve(text.sections.size() + text.cuts.size());
    for (const auto* list : {&text.sections, &text.cuts}) {
        for (const qsizetype at : *list) {
            if (at > 0 && at <= s.size())
                places.push_back(at);
        }
    }
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());

    // Their lines, and whether each is a line start.
    LineCounter counter(s);
    std::vector<long long> lines(places.size());
    std::vector<bool> lineStart(places.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
        lines[i] = counter.lineAt(places[i]);
        const char16_t before = s.at(places[i] - 1).unicode();
        lineStart[i] = before == '\n' ||
                       (before == '\r' && (places[i] == s.size() || s.at(places[i]) != u'\n'));
    }
    auto place = [&places](qsizetype at) {
        return static_cast<std::size_t>(std::lower_bound(places.begin(), places.end(), at) -
                                        places.begin());
    };
    for (const qsizetype at : text.sections) {
        if (at <= 0 || at > s.size()) {
            if (at == 0)
                out.sectionLines.push_back(1);
            continue;
        }
        const std::size_t i = place(at);
        if (lineStart[i])
            out.sectionLines.push_back(lines[i]);
    }
    std::sort(out.sectionLines.begin(), out.sectionLines.end());
    out.sectionLines.erase(std::unique(out.sectionLines.begin(), out.sectionLines.end()),
                           out.sectionLines.end());
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (lineStart[i] && places[i] < s.size())
            out.cuts.push_back({places[i], lines[i]});
    }
    return out;
}

std::vector<py::object> compileRunText(const RunSource& run, bool usePieces,
                                       bool* annotationsFirst) {
    *annotationsFirst = false;
    const SharedText& source = run.text;
    auto whole = [&run, annotationsFirst]() {
        *annotationsFirst = false;
        std::vector<py::object> out;
        const QByteArray all = run.text.toUtf8();
        if (PyObject* code = Py_CompileString(all.constData(), "<string>", Py_file_input))
            out.push_back(py::reinterpret_steal<py::object>(code));
        return out;
    };
    if (!usePieces || run.cuts.empty() || declaresCoding(firstLines(source)))
        return whole();
    std::vector<RunSource::Cut> starts{{0, 1}};
    for (const RunSource::Cut& cut : run.cuts) {
        if (cut.offset > starts.back().offset && opensStatement(source, cut.offset))
            starts.push_back(cut);
    }
    if (starts.size() == 1)
        return whole();
    const QByteArray bundle = bundleKey(run, starts);
    std::vector<py::object> out;
    if (loadBundle(bundle, &out, annotationsFirst))
        return out;
    std::vector<Placed> placed;

    // The pieces after the first are read as UTF-8 whatever their first
    // lines say, with the future features the first piece turned on.
    int flags = 0;
    // The pieces so far followed by the rest of the text from `start` on,
    // compiled on its true lines (blank lines before it), so that an error
    // is the one the whole text gives, line numbers in its message included.
    auto withRest = [&](RunSource::Cut start) {
        QByteArray rest(static_cast<qsizetype>(start.line - 1), '\n');
        rest += run.utf8(start.offset, source.size());
        PyCompilerFlags compilerFlags{};
        compilerFlags.cf_flags = flags;
        compilerFlags.cf_feature_version = PY_MINOR_VERSION;
        PyObject* code = Py_CompileStringExFlags(rest.constData(), "<string>", Py_file_input,
                                                 &compilerFlags, -1);
        if (!code)
            return std::vector<py::object>{};
        const Piece last = describe(code, rest);
        if (last.globals) {
            Py_DECREF(code);
            return whole();
        }
        out.push_back(py::reinterpret_steal<py::object>(code));
        *annotationsFirst = *annotationsFirst || last.annotations;
        return std::move(out);
    };
    const std::size_t n = starts.size();
    RepeatedPieces repeated;
    auto filled = run.filled.begin();
    for (std::size_t i = 0; i < n;) {
        const qsizetype next = i + 1 < n ? starts[i + 1].offset : source.size();
        const int shift = static_cast<int>(starts[i].line - 1);
        while (filled != run.filled.end() && filled->start < starts[i].offset)
            ++filled;
        if (i > 0 && filled != run.filled.end() && filled->start == starts[i].offset) {
            // A piece written from a shape, up to the next piece or with only
            // line feeds between: the shape's code with its values.
            const int lineFeeds = lineFeedsOnly(source, filled->end, next);
            if (PyObject* code = lineFeeds >= 0
                                     ? shapedCode(*filled->shape, lineFeeds, flags, shift)
                                     : nullptr) {
                // Kept in the bundle on its own lines: no other place runs it.
                placed.push_back({py::reinterpret_borrow<py::object>(code), 0});
                out.push_back(py::reinterpret_steal<py::object>(code));
                ++i;
                continue;
            }
        }
        Piece piece;
        std::size_t j = i + 1;
        for (;;) {
            const qsizetype to = j < n ? starts[j].offset : source.size();
            piece = i > 0 ? repeated.compiled(run, starts[i].offset, to, flags)
                          : compiledPiece(run, starts[i].offset, to, flags);
            if (piece.code)
                break;
            if (j == n) {
                // Neither does the whole text: its error is the first piece's
                // or, after it, that of the rest on its true lines.
                if (i == 0)
                    return whole();
                return withRest(starts[i]);
            }
            // Joined with the next piece, then with twice as many, and so on:
            // a string that runs to the end costs a few passes, not one per piece.
            j = std::min(n, i + 2 * (j - i));
        }
        if (i == 0) {
            flags = (reinterpret_cast<PyCodeObject*>(piece.code)->co_flags & PyCF_MASK) |
                    PyCF_IGNORE_COOKIE;
        } else if (piece.globals) {
            // Whether a later global statement is an error depends on every
            // use of the name before it: only the whole text can tell.
            Py_DECREF(piece.code);
            return whole();
        }
        *annotationsFirst = *annotationsFirst || (i > 0 && piece.annotations);
        PyObject* code = piece.code;
        placed.push_back({py::reinterpret_borrow<py::object>(code), shift});
        if (shift != 0) {
            PyObject* moved = shiftedCode(code, shift);
            Py_DECREF(code);
            if (!moved) {
                PyErr_Clear();
                return whole();
            }
            code = moved;
        }
        out.push_back(py::reinterpret_steal<py::object>(code));
        i = j;
    }
    storeBundle(bundle, placed, *annotationsFirst);
    return out;
}

void clearSectionCache() {
    sectionCache().clear();
    clearShapedCode();
}

}  // namespace core
