#pragma once

#include "core/store/value.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

namespace core {

// What the store went through between two points (one command, or what
// happened between commands), kept so that it can be taken back and done
// again exactly: for each kind whose list changed, the stretch that differs
// as pieces of the other side's list and the records only one side holds;
// for each record changed in place its other content; the order of the
// kinds and the project name where they changed. Records that stayed are
// shared with the store, never copied.
class StoreChange {
  public:
    bool empty() const {
        return kinds_.empty() && records_.empty() && !keysChanged_ && !nameChanged_;
    }
    // Whether the user's work changed, as the unsaved-changes marker counts
    // it: the derived kinds (mapped data and children, navigation entries)
    // and where one root's records stand among the others do not count.
    bool effective() const { return effective_; }
    // What keeping the change costs, roughly, in bytes.
    std::size_t bytes() const { return bytes_; }
    // The kinds whose records the change touched.
    QStringList kinds() const;

    // The store as it was before the change, or as the change left it. Each
    // first checks that the store stands where the change left it (or took
    // it from); false, with nothing changed, when it does not.
    bool revert();
    bool reapply();

    // The parts of a change, made by StoreJournal::take.
    // A run of records: `length` records from `start` of the list being
    // rebuilt (copy), or of the patch's own values.
    struct Piece {
        bool copy = false;
        std::size_t start = 0;
        std::size_t length = 0;
    };
    struct Patch {
        std::vector<Piece> pieces;
        List values;
    };
    // One kind: the lists agree on `prefix` records at the start and
    // `suffix` at the end; between them `before` and `after` records, each
    // side rebuilt from the other by its patch. The hashes name the records
    // of each middle by identity, so that a store which went elsewhere is
    // noticed.
    struct KindPatch {
        QString kind;
        std::size_t prefix = 0;
        std::size_t suffix = 0;
        std::size_t beforeLength = 0;
        std::size_t afterLength = 0;
        std::size_t beforeHash = 0;
        std::size_t afterHash = 0;
        Patch toBefore;
        Patch toAfter;
    };
    // A record changed in place: the record, and the content it does not
    // hold now (before the change while applied, after it while reverted).
    struct RecordSwap {
        ListPtr record;
        List other;
    };

  private:
    friend class StoreJournal;
    bool move(bool toBefore);

    std::vector<KindPatch> kinds_;
    std::vector<RecordSwap> records_;
    bool keysChanged_ = false;
    QStringList keysBefore_;
    QStringList keysAfter_;
    bool nameChanged_ = false;
    QString nameBefore_;
    QString nameAfter_;
    bool effective_ = false;
    std::size_t bytes_ = 0;
    bool applied_ = true;
};

// Notes what the store operations are about to change, so that the change
// can be taken as a StoreChange. It records only on a thread that enabled
// it (the window's); elsewhere every note returns at once.
class StoreJournal {
  public:
    static void enable(bool on);
    static bool enabled();

    // Records are about to be appended to the kind's list.
    static void kindWillGrow(const QString& kind, const Value& list);
    // The kind's list was replaced; `old` is what it held.
    static void kindReplaced(const QString& kind, List&& old);
    // The whole store is about to become `next` (a committed run); kinds
    // whose list `next` does not share are kept as they are now.
    static void storeWillBeReplaced(const Value& next);

    // What changed since the last take (or since enabling); the next
    // change starts from the store as it is now.
    static StoreChange take();
    // Forgets what was noted: the store was replaced by another project, or
    // was just put back by an undo.
    static void restart();

  private:
    // Only the store's own writer of in-place changes notes them, so that
    // no change can skip the note (Database::editRecord).
    friend class Database;
    // A record is about to be changed in place: its content is kept once.
    static void recordWillChange(const Value& record);
};

// The kinds derived from the others (mapped data and children, navigation
// entries): they follow the user's work and are not work of their own.
bool isDerivedKind(const QString& kind);

}  // namespace core
