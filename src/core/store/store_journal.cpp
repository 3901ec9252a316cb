/*
 * Notes how the store looked before it changed and packs the difference into a StoreChange that
 * can be undone and redone. The StoreJournal hooks keep the first earlier state of each kind and
 * record they are told about, so they must be called around the change itself. take compares those
 * states with the live store, builds patches for both directions and starts the journal afresh.
 * revert and reapply both run through move, which checks the store against the expected shape
 * before it writes. The journal belongs to the calling thread.
 */
#include "core/store/store_journal.h"

#include "core/store/database.h"
#include "core/store/record_kinds.h"

#include <QHash>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace core {

// Changes to these kinds are still recorded and undone, but on their own they do not make a change
// effective.
bool isDerivedKind(const QString& kind) {
    return kind == records::VIEWER_DATA || kind == records::VIEWER_CHILDS ||
           kind == records::NAVIGATION;
}

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// A record of a kind list by identity: a list by its object, anything else
// (which a store of the right shape does not hold) by its value.
std::size_t identityOf(const Value& v) {
    // Two separate lists with equal fields have different identities, and a record edited in place
    // keeps its own.
    return v.isList() ? reinterpret_cast<std::uintptr_t>(v.listPtr().get()) : identityHash(v);
}

bool samePlace(const Value& a, const Value& b) {
    if (a.isList() || b.isList())
        return a.isList() && b.isList() && a.listPtr() == b.listPtr();
    return identical(a, b);
}

// Each step mixes in the hash so far, so the order of the records counts as well as their
// identity. The length goes into the seed, which gives an empty stretch a definite hash too.
std::size_t middleHash(const List& list, std::size_t start, std::size_t length) {
    std::size_t h = (length + 1) * 0x9e3779b97f4a7c15ULL;
    for (std::size_t i = start; i < start + length; ++i)
        h ^= identityOf(list[i]) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

bool sameFields(const List& a, const List& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!identical(a[i], b[i]))
            return false;
    }
    return true;
}

std::size_t approxBytes(const Value& v);

// An estimate for the change's byte count, not an exact size. Spare capacity is added because the
// list holds that memory as well.
std::size_t approxBytes(const List& l) {
    std::size_t n = 48 + (l.capacity() - l.size()) * sizeof(Value);
    for (const Value& item : l)
        n += approxBytes(item);
    return n;
}

std::size_t approxBytes(const Value& v) {
    std::size_t n = sizeof(Value);
    switch (v.type()) {
        case Value::Type::Text:
            // Text is stored as UTF-16, two bytes for each unit, so "ABC" adds 6 bytes to the
            // fixed part.
            n += 32 + 2 * static_cast<std::size_t>(v.text().size());
            break;
        case Value::Type::List:
            n += approxBytes(v.list());
            break;
        case Value::Type::Dict:
            n += 64;
            for (const auto& [key, item] : v.dict())
                n += sizeof(QString) + 32 + 2 * static_cast<std::size_t>(key.size()) +
                     approxBytes(item);
            break;
        default:
            break;
    }
    return n;
}

// What the journal holds of one kind: its list before the first change, or,
// while records were only appended, the live list and how many records it
// had then.
struct Capture {
    ListPtr list;
    ListPtr live;
    std::size_t length = 0;
    bool lazy = false;

    const List& before() const { return lazy ? *live : *list; }
    std::size_t beforeSize() const { return lazy ? length : list->size(); }
    // Takes the first `length` records of `from` (the live list, or what it
    // held just before it was replaced) as the list before.
    void own(List from) {
        // `length` must still be the size noted before the first append. If the kind held 3
        // records and 2 were appended, the 5 are cut back to the first 3. From then on beforeSize
        // reads the size of the owned list.
        from.erase(from.begin() + static_cast<std::ptrdiff_t>(length), from.end());
        list = std::make_shared<List>(std::move(from));
        live.reset();
        lazy = false;
    }
};

// Holding the shared pointer keeps the record's object alive, so its address stays a valid key in
// recordIndex until the journal restarts.
struct TouchedRecord {
    ListPtr record;
    List before;
};

struct Journal {
    bool enabled = false;
    QStringList keysAtStart;
    QString nameAtStart;
    // The hash has no order of its own. This list keeps the kinds in the order they were first
    // touched, and take follows it.
    std::vector<QString> order;
    QHash<QString, Capture> kinds;
    std::vector<TouchedRecord> records;
    std::unordered_map<const List*, std::size_t> recordIndex;
};

// Per thread: only a thread that enabled it (the window's) records.
thread_local Journal journal;

QStringList currentKeys() {
    return Database::list_of_tags.isDict() ? Database::list_of_tags.dict().keys() : QStringList();
}

const List& emptyList() {
    // Static, so that the reference handed out stays valid after the call.
    static const List empty;
    return empty;
}

// A kind that is absent, or is not a list, reads as empty. Callers can therefore compare a new or
// removed kind like any other.
const List& liveList(const QString& kind) {
    const Value& store = Database::list_of_tags;
    if (!store.isDict())
        return emptyList();
    const Value* v = store.dict().find(kind);
    return v && v->isList() ? v->list() : emptyList();
}

// The pieces that build to[ts, ts + tl) out of from[fs, fs + fl): runs of
// records found there, and the others as values of the patch.
StoreChange::Patch buildPatch(const List& from, std::size_t fs, std::size_t fl, const List& to,
                              std::size_t ts, std::size_t tl) {
    StoreChange::Patch patch;
    // Nothing to build: a patch without pieces makes the stretch vanish.
    if (tl == 0)
        return patch;
    // Each record's first place in `from`; further places of the same record
    // (a list holding one record twice) chained in order.
    std::unordered_map<const void*, std::size_t> head;
    std::vector<std::size_t> next;
    if (fl > 0) {
        head.reserve(fl);
        next.assign(fl, kNone);
        // Walking backwards leaves each head at the record's first place, with next leading to the
        // later ones. For A B A, the head of A is 0, next[0] is 2 and next[2] is kNone.
        for (std::size_t j = fl; j-- > 0;) {
            const Value& v = from[fs + j];
            if (!v.isList())
                continue;
            auto [at, inserted] = head.try_emplace(v.listPtr().get(), j);
            if (!inserted) {
                next[j] = at->second;
                at->second = j;
            }
        }
    }
    auto& pieces = patch.pieces;
    for (std::size_t i = 0; i < tl; ++i) {
        const Value& v = to[ts + i];
        std::size_t match = kNone;
        if (v.isList() && !head.empty()) {
            const auto at = head.find(v.listPtr().get());
            if (at != head.end() && at->second != kNone) {
                match = at->second;
                // Each place is used once. Building A A A out of A B A copies places 0 and 2, and
                // the third A goes into the patch as a value.
                at->second = next[match];
            }
        }
        if (match != kNone) {
            // A match right behind the last copied run lengthens that run. Building C A B out of A
            // B C gives two copies, one record from 2 and two records from 0. Places count from
            // fs, not from the start of the list.
            if (!pieces.empty() && pieces.back().copy &&
                pieces.back().start + pieces.back().length == match) {
                ++pieces.back().length;
            } else {
                pieces.push_back({true, match, 1});
            }
        } else {
            // Values are appended in the order they are needed, so neighbouring ones share one
            // piece. Its start is the size of patch.values before the push.
            if (!pieces.empty() && !pieces.back().copy)
                ++pieces.back().length;
            else
                pieces.push_back({false, patch.values.size(), 1});
            patch.values.push_back(v);
        }
    }
    return patch;
}

// The fields that say where a record belongs (all but the last) and the
// last, as the unsaved-changes marker reads a record.
std::size_t keyHash(const List& fields) {
    // A record with a single field has no separate value, so that field serves as its key.
    const std::size_t keys = fields.size() > 1 ? fields.size() - 1 : fields.size();
    std::size_t h = keys * 0x9e3779b97f4a7c15ULL;
    for (std::size_t i = 0; i < keys; ++i)
        h ^= identityHash(fields[i]) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

// Whether two stretches of one kind hold the same work: the same records,
// where the records under one key (all fields but the last) keep their
// order and the order between keys does not count. `before` reads records
// changed in place as they were.
bool sameWork(const List& before, const List& after, const StoreChange::KindPatch& p,
              const std::function<const List*(const Value&)>& before_content) {
    // Pairing entries one by one below needs equal lengths.
    if (p.beforeLength != p.afterLength)
        return false;
    struct Entry {
        std::size_t hash;
        const List* fields;
        const Value* value;
    };
    auto entries = [&](const List& list, bool isBefore, std::size_t length) {
        std::vector<Entry> out;
        out.reserve(length);
        for (std::size_t i = p.prefix; i < p.prefix + length; ++i) {
            const Value& v = list[i];
            // Only the before side goes through before_content. Without it, a record edited in
            // place would show its new fields on both sides and look unchanged.
            const List* fields = v.isList() ? (isBefore ? before_content(v) : &v.list()) : nullptr;
            out.push_back({fields ? keyHash(*fields) : identityHash(v), fields, &v});
        }
        // Sorting by key hash removes the order between keys, and a stable sort keeps the order
        // under one key. [K, a], [L, b] therefore equals [L, b], [K, a], while [K, a], [K, b]
        // differs from [K, b], [K, a].
        std::stable_sort(out.begin(), out.end(),
                         [](const Entry& a, const Entry& b) { return a.hash < b.hash; });
        return out;
    };
    const std::vector<Entry> b = entries(before, true, p.beforeLength);
    const std::vector<Entry> a = entries(after, false, p.afterLength);
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (b[i].hash != a[i].hash)
            return false;
        // Equal hashes are no proof, so the fields are compared in full as well.
        if (b[i].fields && a[i].fields) {
            if (!sameFields(*b[i].fields, *a[i].fields))
                return false;
        } else if (b[i].fields || a[i].fields || !identical(*b[i].value, *a[i].value)) {
            return false;
        }
    }
    return true;
}

// Looks for the same object by address; a list with equal fields does not count.
bool listContains(const List& list, const List* record) {
    for (const Value& v : list) {
        if (v.isList() && &v.list() == record)
            return true;
    }
    return false;
}

}  // namespace

QStringList StoreChange::kinds() const {
    QStringList out;
    for (const KindPatch& p : kinds_)
        out.push_back(p.kind);
    // A record edited in place has no kind patch of its own, so its kind is read from its first
    // field as it stands now. Kinds already listed are not repeated.
    for (const RecordSwap& s : records_) {
        if (!s.record->empty() && s.record->front().isText() &&
            !out.contains(s.record->front().text()))
            out.push_back(s.record->front().text());
    }
    return out;
}

bool StoreChange::revert() {
    return move(true);
}

bool StoreChange::reapply() {
    return move(false);
}

bool StoreChange::move(bool toBefore) {
    // The two directions must alternate: revert works only while the change is applied, reapply
    // only after a revert.
    if (toBefore != applied_)
        return false;
    Value& store = Database::list_of_tags;
    if (!store.isDict())
        return false;
    Dict& kinds = store.dict();
    // This pass and the key check below only read. A mismatch in any kind returns false before
    // anything has been written.
    for (const KindPatch& p : kinds_) {
        const Value* v = kinds.find(p.kind);
        if (v && !v->isList())
            return false;
        const List& live = v ? v->list() : emptyList();
        // Going back, the live list should hold the stretch as it was after the change; going
        // forward, as it was before.
        const std::size_t middle = toBefore ? p.afterLength : p.beforeLength;
        if (live.size() != p.prefix + middle + p.suffix ||
            middleHash(live, p.prefix, middle) != (toBefore ? p.afterHash : p.beforeHash)) {
            return false;
        }
    }
    // The comparison includes the order of the keys, since the key list is rebuilt in order below.
    if (keysChanged_ && kinds.keys() != (toBefore ? keysAfter_ : keysBefore_))
        return false;

    for (const KindPatch& p : kinds_) {
        // An absent kind is made here; its place is set with the others below.
        List& live = Database::kindList(store, p.kind);
        const Patch& patch = toBefore ? p.toBefore : p.toAfter;
        const auto at = [](auto it, std::size_t n) { return it + static_cast<std::ptrdiff_t>(n); };
        // Copy pieces read from the live list, so the new list is completed beside it and moved in
        // only at the end.
        List out;
        out.reserve(p.prefix + (toBefore ? p.beforeLength : p.afterLength) + p.suffix);
        out.insert(out.end(), live.begin(), at(live.begin(), p.prefix));
        for (const Piece& piece : patch.pieces) {
            if (piece.copy) {
                const auto from = at(live.begin(), p.prefix + piece.start);
                out.insert(out.end(), from, at(from, piece.length));
            } else {
                const auto from = at(patch.values.begin(), piece.start);
                out.insert(out.end(), from, at(from, piece.length));
            }
        }
        out.insert(out.end(), live.end() - static_cast<std::ptrdiff_t>(p.suffix), live.end());
        live = std::move(out);
    }
    // The swap leaves the replaced fields in `other`, ready for the opposite direction. The record
    // object stays the same, so whoever shares it sees the change too.
    for (RecordSwap& s : records_)
        std::swap(*s.record, s.other);
    if (keysChanged_) {
        // The dictionary is rebuilt from the wanted key list, which sets the order and drops kinds
        // not in it. Undoing the creation of a kind first empties its list above, then removes its
        // key here. A wanted key without a value gets an empty list.
        std::vector<Dict::Entry> entries;
        for (const QString& key : toBefore ? keysBefore_ : keysAfter_) {
            const Value* v = kinds.find(key);
            entries.emplace_back(key, v ? *v : Value::makeList());
        }
        kinds = Dict::fromUniqueEntries(std::move(entries));
    }
    if (nameChanged_)
        Database::PROJECT_FILE_NAME = toBefore ? nameBefore_ : nameAfter_;
    applied_ = !toBefore;
    return true;
}

void StoreJournal::enable(bool on) {
    // Restarting in both cases means recording begins from the store as it is now, and switching
    // off lets go of everything held.
    journal.enabled = on;
    restart();
}

bool StoreJournal::enabled() {
    return journal.enabled;
}

void StoreJournal::recordWillChange(const Value& record) {
    if (!journal.enabled || !record.isList())
        return;
    const List* key = &record.list();
    // Only the first call between two restarts counts. A later one would store a half-changed
    // record as the earlier state.
    if (journal.recordIndex.count(key))
        return;
    journal.recordIndex.emplace(key, journal.records.size());
    // Must run before the edit. The deep copy also protects nested values, which a shared copy
    // would let the edit reach.
    journal.records.push_back({record.listPtr(), record.deepCopy().list()});
}

// Call before appending. Just the list's pointer and size are kept, so an append costs no copy:
// with 100 records noted, whatever comes later lies at index 100 or beyond. A kind already
// captured keeps its older state.
void StoreJournal::kindWillGrow(const QString& kind, const Value& list) {
    if (!journal.enabled || !list.isList() || journal.kinds.contains(kind))
        return;
    Capture c;
    c.lazy = true;
    c.live = list.listPtr();
    c.length = list.list().size();
    journal.kinds.insert(kind, std::move(c));
    journal.order.push_back(kind);
}

// `old` must be the content the kind had just before the replacement, as it becomes the state to
// return to.
void StoreJournal::kindReplaced(const QString& kind, List&& old) {
    if (!journal.enabled)
        return;
    const auto at = journal.kinds.find(kind);
    if (at != journal.kinds.end()) {
        // Only appends came before: the replaced list still starts with
        // what the kind held.
        if (at->lazy)
            at->own(std::move(old));
        // A capture that already owns its list is older than `old`, so `old` is dropped.
        return;
    }
    Capture c;
    c.list = std::make_shared<List>(std::move(old));
    journal.kinds.insert(kind, std::move(c));
    journal.order.push_back(kind);
}

// Call while Database::list_of_tags still holds the outgoing store, since its lists are read here.
void StoreJournal::storeWillBeReplaced(const Value& next) {
    if (!journal.enabled || !Database::list_of_tags.isDict())
        return;
    const Dict* nextKinds = next.isDict() ? &next.dict() : nullptr;
    for (const auto& [kind, list] : Database::list_of_tags.dict()) {
        if (!list.isList())
            continue;
        const Value* after = nextKinds ? nextKinds->find(kind) : nullptr;
        // The same list object in both stores means the kind is carried over. Its live pointer
        // stays right, so a lazy capture can remain lazy.
        const bool kept = after && after->isList() && after->listPtr() == list.listPtr();
        const auto at = journal.kinds.find(kind);
        if (at != journal.kinds.end()) {
            // The lazy list may hold appended records, so a copy is taken and cut to the noted
            // length.
            if (at->lazy && !kept)
                at->own(*at->live);
            continue;
        }
        if (kept)
            continue;
        // The list leaves the store whole and nothing changes it any more.
        Capture c;
        // Sharing the pointer is enough here: no copy is made of the outgoing list.
        c.list = list.listPtr();
        journal.kinds.insert(kind, std::move(c));
        journal.order.push_back(kind);
    }
    // Kinds the store gets: they held nothing before.
    if (!nextKinds)
        return;
    for (const auto& [kind, list] : *nextKinds) {
        if (journal.kinds.contains(kind) || Database::list_of_tags.dict().contains(kind))
            continue;
        Capture c;
        // An empty list as the earlier state makes all records of the new kind count as added, so
        // undoing empties it.
        c.list = std::make_shared<List>();
        journal.kinds.insert(kind, std::move(c));
        journal.order.push_back(kind);
    }
}

StoreChange StoreJournal::take() {
    StoreChange change;
    if (!journal.enabled)
        return change;

    // Records changed in place, as they were.
    auto beforeContent = [](const Value& v) -> const List* {
        // Touched records read from their saved copy, the others from the live object, which still
        // holds the earlier fields.
        const auto at = journal.recordIndex.find(&v.list());
        return at != journal.recordIndex.end() ? &journal.records[at->second].before : &v.list();
    };
    for (const QString& kind : journal.order) {
        const Capture& c = journal.kinds[kind];
        const List& before = c.before();
        const std::size_t nb = c.beforeSize();
        const List& after = liveList(kind);
        const std::size_t na = after.size();
        std::size_t prefix = 0;
        // Records are matched by identity. Those edited in place count as equal here and are
        // handled in the record loop further down.
        while (prefix < nb && prefix < na && samePlace(before[prefix], after[prefix]))
            ++prefix;
        if (prefix == nb && prefix == na)
            continue;
        std::size_t suffix = 0;
        // The bounds leave out the prefix, so no record is counted at both ends. From A to A A,
        // with the same record twice, the prefix is 1, the suffix 0, and one record is added.
        while (suffix < nb - prefix && suffix < na - prefix &&
               samePlace(before[nb - 1 - suffix], after[na - 1 - suffix])) {
            ++suffix;
        }
        StoreChange::KindPatch p;
        p.kind = kind;
        p.prefix = prefix;
        p.suffix = suffix;
        p.beforeLength = nb - prefix - suffix;
        p.afterLength = na - prefix - suffix;
        p.beforeHash = middleHash(before, prefix, p.beforeLength);
        p.afterHash = middleHash(after, prefix, p.afterLength);
        p.toAfter = buildPatch(before, prefix, p.beforeLength, after, prefix, p.afterLength);
        p.toBefore = buildPatch(after, prefix, p.afterLength, before, prefix, p.beforeLength);
        // A list rebuilt with equal content still gets its patch but is not effective. Once a kind
        // has proved effective, the costly comparison is skipped for the rest.
        if (!change.effective_ && !isDerivedKind(kind) &&
            !sameWork(before, after, p, beforeContent))
            change.effective_ = true;
        change.bytes_ += sizeof(p) + (p.toAfter.pieces.size() + p.toBefore.pieces.size()) *
                                         sizeof(StoreChange::Piece);
        for (const Value& v : p.toAfter.values)
            change.bytes_ += approxBytes(v);
        for (const Value& v : p.toBefore.values)
            change.bytes_ += approxBytes(v);
        change.kinds_.push_back(std::move(p));
    }

    // A record changed in place counts where the store held it, before or
    // after; a page's row that never reached the store does not.
    std::unordered_map<QString, std::unordered_set<const List*>> members;
    // With more than 8 touched records, a set is built once for each kind asked about; below that,
    // scanning the lists directly avoids building sets.
    const bool many = journal.records.size() > 8;
    auto held = [&](const QString& kind, const List* record) {
        const auto captured = journal.kinds.constFind(kind);
        if (many) {
            auto [at, made] = members.try_emplace(kind);
            if (made) {
                auto add = [&](const List& list, std::size_t n) {
                    for (std::size_t i = 0; i < n; ++i) {
                        if (list[i].isList())
                            at->second.insert(&list[i].list());
                    }
                };
                add(liveList(kind), liveList(kind).size());
                // A lazy capture reads the live list, so the count must be passed to leave out
                // records appended since.
                if (captured != journal.kinds.constEnd())
                    add(captured->before(), captured->beforeSize());
            }
            return at->second.count(record) > 0;
        }
        if (listContains(liveList(kind), record))
            return true;
        if (captured == journal.kinds.constEnd())
            return false;
        const List& before = captured->before();
        for (std::size_t i = 0; i < captured->beforeSize(); ++i) {
            if (before[i].isList() && &before[i].list() == record)
                return true;
        }
        return false;
    };
    for (TouchedRecord& t : journal.records) {
        // Touched but ending with its old fields: there is nothing to undo.
        if (sameFields(*t.record, t.before))
            continue;
        QStringList kinds;
        // The edit may have changed the first field itself, so the kinds named before and after
        // are both searched.
        for (const List* fields : {t.record.get(), &t.before}) {
            if (!fields->empty() && fields->front().isText() &&
                !kinds.contains(fields->front().text()))
                kinds.push_back(fields->front().text());
        }
        bool inStore = false;
        bool derived = true;
        for (const QString& kind : kinds) {
            if (held(kind, t.record.get())) {
                inStore = true;
                // Stays true only if every kind found holding the record is derived; one other
                // kind makes the change effective.
                derived = derived && isDerivedKind(kind);
            }
        }
        if (!inStore)
            continue;
        if (!derived)
            change.effective_ = true;
        change.bytes_ += sizeof(StoreChange::RecordSwap) + approxBytes(t.before);
        // The saved fields are moved out here, so this loop must follow the kind loop, where
        // beforeContent still reads them.
        change.records_.push_back({t.record, std::move(t.before)});
    }

    const QStringList keys = currentKeys();
    // New, removed or reordered keys are recorded for move, but do not by themselves make the
    // change effective.
    if (keys != journal.keysAtStart) {
        change.keysChanged_ = true;
        change.keysBefore_ = journal.keysAtStart;
        change.keysAfter_ = keys;
    }
    if (Database::PROJECT_FILE_NAME != journal.nameAtStart) {
        change.nameChanged_ = true;
        change.nameBefore_ = journal.nameAtStart;
        change.nameAfter_ = Database::PROJECT_FILE_NAME;
        // A changed project file name counts as effective even when no record differs.
        change.effective_ = true;
    }
    if (!change.empty())
        change.bytes_ += sizeof(StoreChange);
    // The store as it is now becomes the new starting point, so the next take covers only what
    // follows.
    restart();
    return change;
}

void StoreJournal::restart() {
    journal.order.clear();
    journal.kinds.clear();
    journal.records.clear();
    journal.recordIndex.clear();
    // Keys are read only while enabled; otherwise no baseline is needed, as take returns before
    // using it.
    journal.keysAtStart = journal.enabled ? currentKeys() : QStringList();
    journal.nameAtStart = Database::PROJECT_FILE_NAME;
}

}  // namespace core
