/*
 * Holds the tag store, a dict from kind to a list of records, and carries out its lookups,
 * changes, copies and restores. Lookups and changes reach a kind through kindList, which makes a
 * missing one, and select records by a root: the leading fields that must match. Replacements and
 * additions in the main store are reported to StoreJournal and, while STORE_TRACE is set, appended
 * to that trace, which replayStoreTrace can carry out again.
 */
#include "core/store/database.h"

#include "core/store/command_error.h"
#include "core/store/store_journal.h"
#include "core/store/value_literal.h"

#include <QSet>

#include <unordered_map>
#include <utility>
#include <vector>

namespace core {

void Database::noteRecordChange(const Value& record) {
    StoreJournal::recordWillChange(record);
}

// These four are shared by all threads, unlike the stores below, of which each thread has its own.
QString Database::PROJECT_FILE_NAME;
int Database::PASSWORD_ENABLE = 5;
QString Database::USER;
bool Database::OPEN_BY_TAG = false;
// Per thread: the store; a run carries it whole, beside the table (RunWorld).
thread_local Value Database::list_of_tags = Value::makeDict();
// Per thread: the store being read from a file, carried with the store.
thread_local Value Database::list_of_tags_temp = Value::makeDict();
// Per thread: set only around a run whose changes another process replays.
thread_local List* Database::STORE_TRACE = nullptr;

Database::Snapshot Database::takeSnapshot() {
    // Records are shared by reference: only a deep copy stays as it was.
    return {list_of_tags.deepCopy(), list_of_tags_temp.deepCopy()};
}

void Database::restoreSnapshot(Snapshot snapshot) {
    // The journal must hear of this while the old store is still in place; after the next line
    // that state is gone and snapshot.tags has been moved from.
    StoreJournal::storeWillBeReplaced(snapshot.tags);
    list_of_tags = std::move(snapshot.tags);
    list_of_tags_temp = std::move(snapshot.tagsTemp);
}

namespace {

// Copies a store kind by kind and record by record, noting each record.
Value copyKinds(const Value& store, QHash<const void*, Value>& records) {
    if (!store.isDict())
        return store.deepCopy();
    Dict kinds;
    kinds.reserve(store.dict().size());
    for (const auto& [kind, list] : store.dict()) {
        if (!list.isList()) {
            kinds.set(kind, list.deepCopy());
            continue;
        }
        List copied;
        copied.reserve(list.list().size());
        for (const Value& record : list.list()) {
            Value copy = record.deepCopy();
            // Keyed by the address of the original's field list: a record is found by identity,
            // not content, and the map holds only while the originals stay alive.
            if (record.isList())
                records.insert(&record.list(), copy);
            copied.push_back(std::move(copy));
        }
        kinds.set(kind, Value::makeList(std::move(copied)));
    }
    return Value::makeDict(std::move(kinds));
}

}  // namespace

Database::StoreCopy Database::copyStore() {
    StoreCopy copy;
    copy.tags = copyKinds(list_of_tags, copy.records);
    copy.tagsTemp = copyKinds(list_of_tags_temp, copy.records);
    return copy;
}

// A value that is itself a copied record gives the copy's own record, so it stays shared with the
// copied store. Any other value, even a list equal to a record, gets a fresh deep copy.
Value Database::inCopy(const Value& value, const StoreCopy& copy) {
    if (value.isList()) {
        const auto at = copy.records.constFind(&value.list());
        if (at != copy.records.constEnd())
            return *at;
    }
    return value.deepCopy();
}

List Database::inCopy(const List& values, const StoreCopy& copy) {
    List out;
    out.reserve(values.size());
    for (const Value& v : values)
        out.push_back(inCopy(v, copy));
    return out;
}

// Returns the list itself, to read or change in place. A missing kind is added empty, so even a
// lookup can add a kind to the store.
List& Database::kindList(Value& store, const QString& kind) {
    Dict& kinds = store.dict();
    // The address test keeps uses of the temporary store out of the trace.
    if (STORE_TRACE && &store == &list_of_tags) {
        // The first use of each kind in a trace: a kind a read makes (an
        // empty one) takes its place among the kinds where it was first
        // used, in a replay too. A new trace starts empty.
        static thread_local QSet<QString> used;
        if (STORE_TRACE->empty())
            used.clear();
        if (!used.contains(kind)) {
            used.insert(kind);
            STORE_TRACE->push_back(Value(kind));
        }
    }
    if (Value* list = kinds.find(kind))
        return list->list();
    kinds.set(kind, Value::makeList());
    return kinds.at(kind).list();
}

// The root must equal the record's first fields: root [K, A] covers [K, A, 1] but neither [K, B,
// 1] nor the shorter [K]. An empty root covers every list record.
bool Database::isUnderRoot(const Value& record, const List& root) {
    if (!record.isList())
        return false;
    const List& fields = record.list();
    if (fields.size() < root.size())
        return false;
    for (std::size_t i = 0; i < root.size(); ++i) {
        if (fields[i] != root[i])
            return false;
    }
    return true;
}

// Checks the length before a caller indexes the fields: a value that is no list, or has fewer than
// `count` fields, throws a CommandError that quotes it. Longer records pass.
const List& Database::fieldsOf(const Value& record, std::size_t count) {
    if (!record.isList() || record.list().size() < count) {
        throw CommandError(QStringLiteral("MALFORMED RECORD %1: IT NEEDS %2 FIELDS")
                               .arg(literalText(record))
                               .arg(count));
    }
    return record.list();
}

bool Database::isUnderRoot(const QStringList& path, const List& root) {
    if (static_cast<std::size_t>(path.size()) < root.size())
        return false;
    for (std::size_t i = 0; i < root.size(); ++i) {
        if (Value(path[static_cast<qsizetype>(i)]) != root[i])
            return false;
    }
    return true;
}

// The new records go in front and the untouched ones follow in their old order. With [K, A, 1] and
// [K, B, 2] stored, root [K, A] and matrix {[K, A, 9]} leave [K, A, 9], [K, B, 2]. An empty matrix
// just removes. The root needs at least the kind as its first field.
void Database::replace_root_matrix(const List& root, const List& tag_matrix) {
    const QString& kind = root.at(0).text();
    List& records = kindList(list_of_tags, kind);
    List kept;
    kept.reserve(records.size());
    for (const Value& r : records) {
        if (!isUnderRoot(r, root))
            kept.push_back(r);
    }
    List result;
    result.reserve(tag_matrix.size() + kept.size());
    result.insert(result.end(), tag_matrix.begin(), tag_matrix.end());
    result.insert(result.end(), std::make_move_iterator(kept.begin()),
                  std::make_move_iterator(kept.end()));
    // The result is complete before it is swapped in, and the same step hands the old list to the
    // journal.
    StoreJournal::kindReplaced(kind, std::exchange(records, std::move(result)));
    if (STORE_TRACE)
        STORE_TRACE->push_back(
            Value::makeList({Value::makeList(root), Value::makeList(tag_matrix)}));
}

List Database::get_root_matrix(const List& root) {
    const List& records = kindList(list_of_tags, root.at(0).text());
    List out;
    for (const Value& r : records) {
        if (isUnderRoot(r, root))
            out.push_back(r);
    }
    return out;
}

// One field of each matching record, in store order and with duplicates kept.
List Database::get_root_list(const List& root, std::size_t index) {
    const List matrix = get_root_matrix(root);
    List out;
    out.reserve(matrix.size());
    for (const Value& r : matrix)
        out.push_back(r.at(index));
    return out;
}

void Database::add_tag_to_Database(const Value& tag) {
    const QString& kind = tag.at(0).text();
    List& records = kindList(list_of_tags, kind);
    // kindList has just made the kind if it was missing, so find cannot give null here. The
    // journal is told before the list grows.
    StoreJournal::kindWillGrow(kind, *list_of_tags.dict().find(kind));
    records.push_back(tag);
    // The tag is wrapped in a list of one, so that a tag of two fields is not taken for a [root,
    // matrix] step on replay.
    if (STORE_TRACE)
        STORE_TRACE->push_back(Value::makeList({tag}));
}

// Steps are told apart by form: a text makes sure the kind exists, two fields are a root and its
// matrix, one field is an added tag. They must run in order, since each replacement acts on what
// the earlier steps left.
void Database::replayStoreTrace(const List& trace) {
    for (const Value& step : trace) {
        if (step.isText()) {
            kindList(list_of_tags, step.text());
            continue;
        }
        const List& fields = step.list();
        if (fields.size() == 2)
            replace_root_matrix(fields[0].list(), fields[1].list());
        else if (fields.size() == 1)
            add_tag_to_Database(fields[0]);
    }
}

namespace {

// The fields that say where a record belongs: all but the last.
std::size_t placeHash(const Value& record) {
    if (!record.isList())
        return identityHash(record);
    const List& fields = record.list();
    std::size_t h = fields.size();
    // With the last field left out, [K, A, 1] and [K, A, 2] hash alike; keepStoredRecords tells
    // them apart with identical().
    for (std::size_t i = 0; i + 1 < fields.size(); ++i)
        h ^= identityHash(fields[i]) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

}  // namespace

// Gives back `fresh` with the same contents and order, but each record identical to a stored one
// is swapped for that stored value, so unchanged records keep their identity.
List Database::keepStoredRecords(const List& stored, List fresh) {
    if (stored.empty())
        return fresh;
    std::unordered_multimap<std::size_t, std::size_t> byPlace;
    byPlace.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i)
        byPlace.emplace(placeHash(stored[i]), i);
    std::vector<bool> used(stored.size(), false);
    for (Value& record : fresh) {
        auto [from, to] = byPlace.equal_range(placeHash(record));
        for (auto it = from; it != to; ++it) {
            // Each stored record is handed out once: if two equal fresh records meet one stored
            // match, the first takes it and the second stays as it is.
            if (!used[it->second] && identical(stored[it->second], record)) {
                used[it->second] = true;
                record = stored[it->second];
                break;
            }
        }
    }
    return fresh;
}

// Neither the journal nor the trace hears of additions to the temporary store.
void Database::add_tag_to_Database_temp(const Value& tag) {
    kindList(list_of_tags_temp, tag.at(0).text()).push_back(tag);
}

// Drops everything before the first letter, then keeps letters, numbers and underscores: "12_ab
// c-3" becomes "ABC3". Text without a letter gives an empty name.
QString Database::filterConstantName(const QString& input_string) {
    QString kept;
    bool started = false;
    const qsizetype n = input_string.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = input_string[i].unicode();
        // A surrogate pair is tested as one character, and its second half is skipped. A lone
        // surrogate is no letter or number, so it is dropped.
        if (QChar::isHighSurrogate(c) && i + 1 < n && input_string[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), input_string[i + 1].unicode());
            ++i;
        }
        if (!started) {
            if (!QChar::isLetter(c))
                continue;
            started = true;
        }
        if (QChar::isLetterOrNumber(c) || c == U'_') {
            if (QChar::requiresSurrogates(c)) {
                kept.append(QChar(QChar::highSurrogate(c)));
                kept.append(QChar(QChar::lowSurrogate(c)));
            } else {
                kept.append(QChar(static_cast<char16_t>(c)));
            }
        }
    }
    // Upper-casing the whole text applies the one-to-many mappings (ß -> SS).
    return kept.toUpper();
}

bool Database::textLess(const QString& a, const QString& b) {
    // UTF-16 order differs from code-point order only where a surrogate meets
    // a unit from U+E000 on; lift surrogates above those to compare right.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x == y)
            continue;
        auto lift = [](char16_t c) -> std::uint32_t {
            // Surrogates move to F800-FFFF and the units from E000 on to D800-F7FF. So U+FF5E
            // (F75E after the shift) sorts before U+1F600, whose first unit D83D becomes F83D.
            return QChar::isSurrogate(c) ? c + 0x2000u : (c >= 0xe000 ? c - 0x800u : c);
        };
        return lift(x) < lift(y);
    }
    // With no difference in the common part, the shorter text comes first; equal texts give false,
    // as a strict order needs.
    return a.size() < b.size();
}

}  // namespace core
