// The undo history on the store's own operations: each kind of change goes
// back and comes again byte for byte, a step keeps only what changed, the
// unsaved-changes marker follows the history, and a store changed around
// the history is noticed rather than damaged.
#include "core/store/undo_history.h"
#include "core/store/database.h"
#include "core/store/store_journal.h"
#include "core/store/value_literal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using core::Database;
using core::List;
using core::StoreJournal;
using core::UndoHistory;
using core::Value;
using Outcome = UndoHistory::Result::Outcome;

namespace {

// Database and UndoHistory are static and outlive a test, so both ends of the fixture put them
// back. TearDown also restores the default limits, without which the lowered limits of one test
// would cut the history of the next.
class History : public ::testing::Test {
  protected:
    void SetUp() override {
        Database::reset();
        UndoHistory::enable(true);
    }
    void TearDown() override {
        UndoHistory::enable(false);
        UndoHistory::setLimits({});
        Database::reset();
    }

    static Value rec(std::initializer_list<Value> fields) { return Value::makeList(fields); }
    static void add(std::initializer_list<Value> fields) {
        Database::add_tag_to_Database(rec(fields));
    }
    // The whole store as one text. It shows the order of kinds and of records too, so comparing
    // two of these catches a change put back in the wrong place.
    static std::string store() { return core::writeLiteral(Database::list_of_tags).toStdString(); }
    // One command of the window, as the command guard brackets it.
    static void command(const QString& name, const std::function<void()>& work) {
        UndoHistory::beginCommand();
        work();
        // An empty name makes the work silent: it is recorded, but forms no step that undo or redo
        // would name.
        UndoHistory::endCommand(name);
    }
};

}  // namespace

TEST_F(History, EveryKindOfChangeGoesBackAndComesAgainExactly) {
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a root replaced",
         [] {
             Database::replace_root_matrix({"ADD", "MACHINE"}, {rec({"ADD", "MACHINE", "M9"})});
         }},
        {"a root's records reordered and moved first",
         [] {
             List machines = Database::get_root_matrix({"ADD", "MACHINE"});
             std::reverse(machines.begin(), machines.end());
             Database::replace_root_matrix({"ADD", "MACHINE"}, machines);
         }},
        {"records appended",
         [] {
             add({"ADD", "DATA", "SPEED"}), add({"ADD", "DATA", "LEVEL"});
         }},
        {"appended, then the kind rewritten",
         [] {
             add({"ADD", "COMPONENT", "VALVE"});
             Database::replace_root_matrix({"ADD", "COMPONENT"}, {});
         }},
        {"a record changed in place, nested",
         [] {
             // The list is a copy but its records are still the store's, so the edit through atto
             // reaches the store. It changes field 3 and, inside the dict in field 4, X from 5 to
             // 99; the undo has to restore both levels.
             const Value atto = Database::get_root_matrix({"MACHINES"}).front();
             Database::editRecord(atto, [](core::List& f) {
                 f.at(4).dict().set("X", 99);
                 f[3] = "T_02_P_01";
             });
         }},
        {"a kind made by a read, one by a write",
         [] {
             // Neither LIBRARY nor GENESCRIPTS is in the starting store, so the undo must take
             // away the kinds themselves; an empty list left behind would show in the compared
             // text.
             Database::get_root_matrix({"LIBRARY"});
             add({"GENESCRIPTS", "G", "PUMP", "x = 1"});
         }},
        {"the project renamed",
         [] {
             // The name lives outside list_of_tags, where store() cannot see it, so the loop
             // checks it on its own after the undo.
             Database::PROJECT_FILE_NAME = "Q";
             Database::replace_root_matrix({"CONFIGURATION", "FILE_NAME"},
                                           {rec({"CONFIGURATION", "FILE_NAME", "Q"})});
         }},
        {"the whole store replaced, some kinds shared",
         [] {
             core::Dict kinds = Database::list_of_tags.dict();
             kinds.set("MACHINES", Value::makeList());
             kinds.set("NEW", Value::makeList({rec({"NEW", 1})}));
             const Value next = Value::makeDict(std::move(kinds));
             // Has to come before the assignment, which goes past the journal: this call is how
             // the history learns of the new store.
             StoreJournal::storeWillBeReplaced(next);
             Database::list_of_tags = next;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Database::reset();
        UndoHistory::enable(true);
        add({"ADD", "MACHINE", "M1"});
        add({"ADD", "COMPONENT", "PUMP"});
        add({"ADD", "MACHINE", "M2"});
        add({"MACHINES", "M1", "PUMP", "T_01_P_01", Value::makeDict({{"X", 5}, {"Y", "7"}})});
        add({"CONFIGURATION", "FILE_NAME", "P"});
        Database::PROJECT_FILE_NAME = "P";
        // The setup was added outside a command. This empty unnamed one closes it off, so undo
        // must come back to `before` with the setup still in place.
        command({}, [] {});
        const std::string before = store();
        command("CHANGE", c.change);
        const std::string after = store();
        // A change that did nothing would pass the rest without testing it.
        ASSERT_NE(before, after);
        for (int round = 0; round < 2; ++round) {
            const UndoHistory::Result undone = UndoHistory::undo();
            EXPECT_EQ(undone.outcome, Outcome::Done);
            EXPECT_EQ(store(), before);
            EXPECT_EQ(Database::PROJECT_FILE_NAME, "P");
            EXPECT_EQ(UndoHistory::redo().outcome, Outcome::Done);
            EXPECT_EQ(store(), after);
        }
    }
}

TEST_F(History, AStepKeepsOnlyTheRecordsItChanged) {
    for (int i = 0; i < 10000; ++i)
        add({"DATA EDITS", "M1", "PUMP", QStringLiteral("T_%1").arg(i), "SPEED", "NA"});
    UndoHistory::startFresh(true);
    const List rows = Database::get_root_matrix({"DATA EDITS", "M1", "PUMP"});
    // Only field 5 of one row changes, from NA to 1500, but the whole list of 10000 goes back in.
    // Even one byte per row would exceed the 2000 allowed below.
    command("EDIT", [&] {
        Database::setRecordField(rows[5000], 5, "1500");
        Database::replace_root_matrix({"DATA EDITS", "M1", "PUMP"}, rows);
    });
    EXPECT_EQ(UndoHistory::undoName(), "EDIT");
    EXPECT_LT(UndoHistory::bytes(), 2000u);
    // A whole kind moved behind another root keeps where the records stand,
    // not the records.
    add({"DATA EDITS", "M2", "PUMP", "U_1", "SPEED", "NA"});
    command("MOVE", [] {
        Database::replace_root_matrix({"DATA EDITS", "M2"},
                                      Database::get_root_matrix({"DATA EDITS", "M2"}));
    });
    EXPECT_LT(UndoHistory::bytes(), 4000u);
}

TEST_F(History, TheUnsavedMarkerFollowsTheHistory) {
    add({"ADD", "MACHINE", "M1"});
    add({"ADD", "COMPONENT", "PUMP"});
    Database::PROJECT_FILE_NAME = "P";
    // The marker has a third answer: nullopt while there is no saved state to compare with.
    EXPECT_EQ(UndoHistory::unsavedChanges(), std::nullopt) << "nothing saved yet";
    Database::markSaved();
    EXPECT_FALSE(Database::hasUnsavedChanges());

    // Work that only moves a root among the others, or only derived
    // records, is no change and no named step.
    command("SAVE", [] {
        Database::replace_root_matrix({"ADD", "COMPONENT"},
                                      Database::get_root_matrix({"ADD", "COMPONENT"}));
        add({"NAVIGATION", "MACHINES", "M1", "PUMP"});
        add({"VIEWER DATA", "M1", "PUMP", "T", Value::makeDict()});
    });
    EXPECT_FALSE(Database::hasUnsavedChanges());
    EXPECT_EQ(UndoHistory::undoName(), "");

    command("ADD M2", [] { add({"ADD", "MACHINE", "M2"}); });
    command("SWAP", [] {
        List machines = Database::get_root_matrix({"ADD", "MACHINE"});
        std::swap(machines[0], machines[1]);
        Database::replace_root_matrix({"ADD", "MACHINE"}, machines);
    });
    EXPECT_TRUE(Database::hasUnsavedChanges());
    EXPECT_EQ(UndoHistory::undo().name, "SWAP");
    // The marker follows the distance from the save: with SWAP undone, ADD M2 still lies on top of
    // it.
    EXPECT_TRUE(Database::hasUnsavedChanges());
    EXPECT_EQ(UndoHistory::undo().name, "ADD M2");
    EXPECT_FALSE(Database::hasUnsavedChanges()) << "back where it was saved";
    EXPECT_EQ(UndoHistory::redo().name, "ADD M2");
    EXPECT_TRUE(Database::hasUnsavedChanges());
    // The save now holds M1 and M2, one step ahead of the start, so the undo that follows moves
    // away from it and sets the marker.
    Database::markSaved();
    EXPECT_FALSE(Database::hasUnsavedChanges());
    EXPECT_EQ(UndoHistory::undo().name, "ADD M2");
    EXPECT_TRUE(Database::hasUnsavedChanges());

    // A new change while the saved state is ahead leaves it out of reach.
    command("ADD M3", [] { add({"ADD", "MACHINE", "M3"}); });
    EXPECT_EQ(UndoHistory::redoName(), "");
    EXPECT_EQ(UndoHistory::undo().name, "ADD M3");
    // M1 is the only machine again, while the save had M1 and M2, and the step leading there went
    // with the redo list.
    EXPECT_TRUE(Database::hasUnsavedChanges());

    // Another project: nothing to undo, saved as opened, or not saved at all.
    UndoHistory::startFresh(true);
    EXPECT_EQ(UndoHistory::undoName(), "");
    EXPECT_FALSE(Database::hasUnsavedChanges());
    UndoHistory::startFresh(false);
    EXPECT_TRUE(Database::hasUnsavedChanges());
}

TEST_F(History, WorkBetweenAnUndoAndTheRedoWaitsAsideAndGoesBackFirst) {
    add({"ADD", "MACHINE", "M1"});
    command({}, [] {});
    command("ADD M2", [] { add({"ADD", "MACHINE", "M2"}); });
    // Silent work after a step is taken back with it and comes back with it.
    command({}, [] { add({"VIEWER DATA", "M2", "P", "T", Value::makeDict({{"A", "1"}})}); });
    const std::string mapped = store();
    // One undo takes back both the unnamed work and ADD M2; the text below shows that not even an
    // empty VIEWER DATA kind remains.
    UndoHistory::undo();
    const std::string start = store();
    EXPECT_EQ(start, "{'ADD': [['ADD', 'MACHINE', 'M1']]}");

    // A page opened after the undo tidies records: the redo takes that back
    // first, then redoes.
    command({}, [] {
        add({"VIEWER DATA", "M1", "P", "T", Value::makeDict()});
        Database::replace_root_matrix({"ADD", "MACHINE"}, {rec({"ADD", "MACHINE", "M1"})});
    });
    // Unnamed work leaves the redo list alone. ADD M2 was recorded on top of `start`, so the redo
    // has to return there before it applies the step.
    EXPECT_EQ(UndoHistory::redoName(), "ADD M2");
    EXPECT_EQ(UndoHistory::redo().name, "ADD M2");
    EXPECT_EQ(store(), mapped);
    EXPECT_EQ(UndoHistory::undo().outcome, Outcome::Done);
    // The tidying does not come back: undo leads to `start`, not to the store as the page left it.
    EXPECT_EQ(store(), start);

    // A named change after an undo drops the redo list.
    command({}, [] { add({"VIEWER DATA", "M1", "P", "U", Value::makeDict()}); });
    const std::string aside = store();
    command("ADD M3", [] { add({"ADD", "MACHINE", "M3"}); });
    EXPECT_EQ(UndoHistory::redoName(), "");
    EXPECT_EQ(UndoHistory::undo().name, "ADD M3");
    EXPECT_EQ(store(), aside) << "the silent work before it stays";
    EXPECT_EQ(UndoHistory::undo().outcome, Outcome::Nothing);
    EXPECT_EQ(store(), aside);
}

TEST_F(History, TheOldestStepsGoFirstWithinTheLimits) {
    // The first limit counts steps, the second bytes; 1 GiB keeps the second out of play here.
    UndoHistory::setLimits({3, std::size_t(1) << 30});
    for (int i = 1; i <= 5; ++i)
        command(QStringLiteral("ADD %1").arg(i), [i] { add({"ADD", "MACHINE", i}); });
    EXPECT_EQ(UndoHistory::namedSteps(), 3);
    // Five steps less the three kept. Reading the count also clears it, hence 0 on the next call.
    EXPECT_EQ(UndoHistory::takeDropped(), 2);
    EXPECT_EQ(UndoHistory::takeDropped(), 0);
    for (const char* name : {"ADD 5", "ADD 4", "ADD 3"})
        EXPECT_EQ(UndoHistory::undo().name, name);
    EXPECT_EQ(UndoHistory::undo().outcome, Outcome::Nothing);
    EXPECT_EQ(store(), "{'ADD': [['ADD', 'MACHINE', 1], ['ADD', 'MACHINE', 2]]}");

    // A step larger than the bytes allowed is not kept at all.
    UndoHistory::setLimits({200, 1000});
    EXPECT_EQ(UndoHistory::namedSteps(), 0) << "the redo list went too";
    command("BIG", [] {
        for (int i = 0; i < 100; ++i)
            add({"ADD", "DATA", QStringLiteral("MEMBER_%1").arg(i)});
    });
    EXPECT_EQ(UndoHistory::undoName(), "");
    // The three steps that were waiting for redo, dropped by the new limits, and BIG itself.
    EXPECT_EQ(UndoHistory::takeDropped(), 4);
}

TEST_F(History, AStoreChangedAroundTheHistoryIsNoticedNotDamaged) {
    add({"ADD", "MACHINE", "M1"});
    command("ADD M2", [] { add({"ADD", "MACHINE", "M2"}); });
    // Written without any operation the journal hears of.
    Database::list_of_tags.dict().at("ADD").list().pop_back();
    const std::string changed = store();
    // ADD M2 left two machine records and now finds one, so undo refuses and leaves the store
    // untouched.
    EXPECT_EQ(UndoHistory::undo().outcome, Outcome::Diverged);
    EXPECT_EQ(store(), changed);
    // After that the history offers no step, since what it recorded describes a store that no
    // longer exists.
    EXPECT_EQ(UndoHistory::undoName(), "");
    EXPECT_EQ(UndoHistory::unsavedChanges(), std::nullopt);
}
