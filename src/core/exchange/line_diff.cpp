// A unified diff of two texts' lines, for scripts and library texts.
#include "core/exchange/project_diff.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace core {

namespace {

// Compares two lists of lines and returns the differences as unified diff text, hunk after hunk,
// or an empty list when nothing differs. unifiedLineDiff turns the lines into numbers, lineEdits
// finds a script of Equal, Delete and Insert steps over them, and the script is then walked to cut
// out hunks with up to `context` unchanged lines around the changes. The steps carry no text:
// positions in both inputs are counted along the script, so it has to cover both texts completely
// and in order.
enum class Op { Equal, Delete, Insert };

// Beyond this many differing lines the middle of two texts is shown as
// replaced whole: still a correct diff, without the quadratic cost.
constexpr int kMaxEdits = 2000;

// The shortest edit script from `a` to `b` (Myers' greedy algorithm, with
// the common beginning and end taken off first).
std::vector<Op> lineEdits(const std::vector<int>& a, const std::vector<int>& b) {
    std::size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix])
        ++prefix;
    // The common end may not reach into the prefix, or a line would count twice: for x, x against
    // x the prefix takes 1, so the suffix stays 0 and n = 1, m = 0.
    std::size_t suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
        ++suffix;
    }
    const int n = static_cast<int>(a.size() - prefix - suffix);
    const int m = static_cast<int>(b.size() - prefix - suffix);
    const int* A = a.data() + prefix;
    const int* B = b.data() + prefix;

    std::vector<Op> middle;
    const int max = n + m;
    if (max > 0) {
        // Diagonal k = x - y lies at v[offset + k]; k runs from -max to max, which leaves one
        // spare place at either end.
        const int offset = max + 1;
        std::vector<int> v(static_cast<std::size_t>(2 * max + 3), 0);
        // trace[d]: the furthest x of each diagonal -d..d before round d.
        std::vector<std::vector<int>> trace;
        int found = -1;
        for (int d = 0; d <= max && d <= kMaxEdits; ++d) {
            trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
            // Steps of 2 keep k at the parity of d, so the neighbours k - 1 and k + 1 still hold
            // the previous round's values although v is updated in place. Coming from k + 1 is an
            // insertion and keeps x, coming from k - 1 is a deletion and adds 1.
            for (int k = -d; k <= d; k += 2) {
                int x = (k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1]))
                            ? v[offset + k + 1]
                            : v[offset + k - 1] + 1;
                int y = x - k;
                while (x < n && y < m && A[x] == B[y]) {
                    ++x;
                    ++y;
                }
                v[offset + k] = x;
                if (x >= n && y >= m) {
                    found = d;
                    break;
                }
            }
            if (found >= 0)
                break;
        }
        // Without the cap a path is found by d = n + m at the latest, since that many steps delete
        // and insert everything.
        if (found < 0) {
            middle.assign(static_cast<std::size_t>(n), Op::Delete);
            middle.insert(middle.end(), static_cast<std::size_t>(m), Op::Insert);
        } else {
            int x = n;
            int y = m;
            for (int d = found; d > 0; --d) {
                const std::vector<int>& before = trace[static_cast<std::size_t>(d)];
                auto at = [&](int k) { return before[static_cast<std::size_t>(k + d)]; };
                const int k = x - y;
                // Repeats the forward choice from the values saved before that round, so the walk
                // back follows the same path. For one changed line (n = m = 1, found = 2) round 2
                // has at(-1) = 0 < at(1) = 1, an Insert from (1, 0), and round 1 gives the Delete
                // from (0, 0).
                const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
                const int prevK = down ? k + 1 : k - 1;
                const int prevX = at(prevK);
                const int prevY = prevX - prevK;
                // A round makes its edit first and then runs along equal lines, so going backwards
                // the equal lines come first.
                while (x > prevX && y > prevY) {
                    middle.push_back(Op::Equal);
                    --x;
                    --y;
                }
                middle.push_back(down ? Op::Insert : Op::Delete);
                x = prevX;
                y = prevY;
            }
            while (x > 0 && y > 0) {
                middle.push_back(Op::Equal);
                --x;
                --y;
            }
            std::reverse(middle.begin(), middle.end());
        }
    }
    std::vector<Op> ops(prefix, Op::Equal);
    ops.insert(ops.end(), middle.begin(), middle.end());
    ops.insert(ops.end(), suffix, Op::Equal);
    return ops;
}

// `start` counts from 0: a start of 4 gives "5,3" for three lines, "5" for one and "4,0" for none.
QString hunkRange(int start, int count) {
    // As diff writes them: the line before an empty range, no count of one.
    const int first = count == 0 ? start : start + 1;
    return count == 1 ? QString::number(first) : QStringLiteral("%1,%2").arg(first).arg(count);
}

}  // namespace

QStringList unifiedLineDiff(const QStringList& before, const QStringList& after, int context) {
    QHash<QString, int> ids;
    // Equal lines share an id, so the edit script compares numbers.
    auto idOf = [&ids](const QString& l) {
        const auto it = ids.constFind(l);
        if (it != ids.constEnd())
            return *it;
        const int id = static_cast<int>(ids.size());
        ids.insert(l, id);
        return id;
    };
    std::vector<int> a;
    std::vector<int> b;
    for (const QString& l : before)
        a.push_back(idOf(l));
    for (const QString& l : after)
        b.push_back(idOf(l));

    // A step with the number of lines of each text used before it. For an Insert, `a` may equal
    // the size of `before`, so its text is read from `after`.
    struct Line {
        Op op;
        int a;
        int b;
    };
    std::vector<Line> lines;
    int ai = 0;
    int bi = 0;
    for (const Op op : lineEdits(a, b)) {
        lines.push_back({op, ai, bi});
        if (op != Op::Insert)
            ++ai;
        if (op != Op::Delete)
            ++bi;
    }

    QStringList out;
    const int count = static_cast<int>(lines.size());
    int from = 0;
    while (from < count) {
        int change = from;
        while (change < count && lines[static_cast<std::size_t>(change)].op == Op::Equal)
            ++change;
        if (change == count)
            break;
        // `from` limits the context at the beginning of the texts; a later change lies more than 2
        // * context equal lines after the previous one, so its context starts past the previous
        // hunk.
        const int start = std::max(from, change - context);
        int last = change;
        // Changes with at most 2 * context equal lines between them share a hunk, as their
        // contexts would touch or overlap: with a context of 3, six equal lines join two changes
        // and seven split them.
        for (int k = change; k < count; ++k) {
            if (lines[static_cast<std::size_t>(k)].op != Op::Equal)
                last = k;
            else if (k - last > 2 * context)
                break;
        }
        const int end = std::min(count, last + context + 1);
        int aCount = 0;
        int bCount = 0;
        QStringList body;
        for (int k = start; k < end; ++k) {
            const Line& l = lines[static_cast<std::size_t>(k)];
            switch (l.op) {
                case Op::Equal:
                    ++aCount;
                    ++bCount;
                    body.push_back(QLatin1Char(' ') + before[l.a]);
                    break;
                case Op::Delete:
                    ++aCount;
                    body.push_back(QLatin1Char('-') + before[l.a]);
                    break;
                case Op::Insert:
                    ++bCount;
                    body.push_back(QLatin1Char('+') + after[l.b]);
                    break;
            }
        }
        const Line& first = lines[static_cast<std::size_t>(start)];
        out.push_back(QStringLiteral("@@ -%1 +%2 @@")
                          .arg(hunkRange(first.a, aCount), hunkRange(first.b, bCount)));
        out += body;
        from = end;
    }
    return out;
}

}  // namespace core
