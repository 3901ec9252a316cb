// Undo and redo over long random runs of the store's own operations, as the
// window's commands call them: undoing everything gives back the starting
// store byte for byte and redoing everything the final one; any interleaving
// of undo, redo, new commands, page visits and saves agrees with a model of
// the history kept here (the store's text, the step names on offer, the
// unsaved-changes marker).
#include "core/mapping/edits.h"
#include "core/model/attos.h"
#include "core/model/database_config.h"
#include "core/model/globals.h"
#include "core/run_world.h"
#include "core/process_state.h"
#include "core/store/database.h"
#include "core/store/undo_history.h"
#include "core/store/value_literal.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <thread>

using core::Database;
using core::FrameAttos;
using core::FrameDatabaseConfig;
using core::FrameEdits;
using core::FrameEditsConfig;
using core::FrameGlobals;
using core::List;
using core::UndoHistory;
using core::Value;
using Outcome = UndoHistory::Result::Outcome;

namespace {

using Rng = std::mt19937;

Value rec(std::initializer_list<Value> fields) {
    return Value::makeList(fields);
}

// Order counts in this text, so comparing two of them also catches records that came back in
// another place.
std::string store() {
    return core::writeLiteral(Database::list_of_tags).toStdString();
}

// Gives 0 to n - 1. n must be at least 1: for 0 the unsigned n - 1 wraps to the largest value, so
// callers check for emptiness first.
int below(Rng& rng, std::size_t n) {
    return static_cast<int>(std::uniform_int_distribution<std::size_t>(0, n - 1)(rng));
}

// Needs a list that is not empty, as below does.
template <class T>
const T& pick(Rng& rng, const QList<T>& from) {
    return from[below(rng, static_cast<std::size_t>(from.size()))];
}

QStringList names(const QString& list) {
    return FrameDatabaseConfig::definitionNames(list);
}

// The features dict is field 4; freshAttos and the move command reach it by that index.
Value atto(const QString& machine, const QString& component, const QString& tag, int x, int y) {
    return rec({"MACHINES", machine, component, tag,
                Value::makeDict({{"TEXT", tag}, {"X", x}, {"Y", y}, {"LAYER", "1"}})});
}

// The records a page shows of a machine's attos, each built afresh from its
// features as the canvas does.
List freshAttos(const QString& machine) {
    List out;
    for (const Value& r : Database::get_root_matrix({"MACHINES", machine})) {
        const List& f = r.list();
        // Lists and dicts are shared by reference, so a command that changed the stored record
        // directly would alter the store before storeAttos is called. The new outer list and new
        // dict keep such edits apart until then.
        out.push_back(rec({f[0], f[1], f[2], f[3], Value::makeDict(f[4].dict())}));
    }
    return out;
}

// Fixture that supplies a filled store and a set of random commands on it. A test draws commands
// through command(), which brackets each one as a single history step, and may mix in visitPage(),
// which leaves no named step.
class UndoProperty : public ::testing::Test {
  protected:
    // Three machines of pumps and valves, settings, looks, edit-enabled
    // members with edits; opened as saved.
    void SetUp() override {
        Database::reset();
        Database::PASSWORD_ENABLE = 0;
        Database::PROJECT_FILE_NAME = "P";
        // The history is off outside these tests: TearDown disables it again and puts the default
        // limits back.
        UndoHistory::enable(true);
        // Every step of the run stays within reach.
        UndoHistory::setLimits({100000, std::size_t(1) << 34});
        for (const char* m : {"M1", "M2", "M3"})
            add({"ADD", "MACHINE", m});
        for (const char* c : {"PUMP", "VALVE"})
            add({"ADD", "COMPONENT", c});
        for (const char* d : {"SPEED", "LEVEL"})
            add({"ADD", "DATA", d});
        for (const char* s : {"VOLTAGE", "FREQUENCY"})
            add({"ADD", "SETTINGS", s});
        add({"CONFIGURATION", "FILE_NAME", "P"});
        add({"CONFIG EDITS", "PUMP", "SPEED", "YES"});
        add({"CONFIG EDITS", "VALVE", "LEVEL", "YES"});
        add({"VISUALIZATION", "PUMP", Value::makeDict({{"NICKNAME", "PMP"}})});
        for (const char* m : {"M1", "M2", "M3"}) {
            // Gives each machine four pumps and four valves. For M1 and i = 2 the pump is
            // M1_01_PMP_02 at X 80, Y 20 with SPEED 200, and the valve M1_02_VLV_02 sits at X 80,
            // Y 80.
            for (int i = 1; i <= 4; ++i) {
                const QString tag = QStringLiteral("%1_01_PMP_0%2").arg(m).arg(i);
                add(atto(m, "PUMP", tag, 40 * i, 20));
                add({"DATA EDITS", m, "PUMP", tag, "SPEED", QString::number(100 * i)});
                add(atto(m, "VALVE", QStringLiteral("%1_02_VLV_0%2").arg(m).arg(i), 40 * i, 80));
            }
            add({"MACHINE SETTINGS", m, "VOLTAGE", "400"});
        }
        // Runs before the history starts, so that whatever it writes belongs to the starting store
        // and not to a step.
        FrameDatabaseConfig::cleanConfigurationVisualization();
        // The history starts empty and the store is marked saved at that point, which is why the
        // tests expect no unsaved changes after undoing everything.
        UndoHistory::startFresh(true);
        Database::markSaved();
    }
    // Also called by hand between seeds, so it must leave a state from which SetUp can start
    // again.
    void TearDown() override {
        UndoHistory::enable(false);
        UndoHistory::setLimits({});
        core::resetProcessState();
    }

    static void add(std::initializer_list<Value> fields) {
        Database::add_tag_to_Database(rec(fields));
    }
    static void add(const Value& record) { Database::add_tag_to_Database(record); }

    // A fresh text for every value a command writes, so that every command
    // changes the user's work.
    QString fresh(const char* prefix) { return prefix + QString::number(++serial_); }

    // One window command, bracketed as the command guard does; returns the
    // name of its step.
    QString command(Rng& rng) {
        // The name is passed only at the end, because a command may find nothing to work on and do
        // another one instead. The same generator picks the command and its details, so one seed
        // fixes the whole run.
        UndoHistory::beginCommand();
        const QString name = commands_[below(rng, commands_.size())](rng);
        UndoHistory::endCommand(name);
        return name;
    }

    // A page opened from the tree: it rewrites derived records only.
    void visitPage(Rng& rng) {
        UndoHistory::beginCommand();
        const QString machine = pick(rng, names("MACHINE"));
        // The fresh text makes the store differ after each visit, so the model has a real change
        // to follow even though no step is added.
        Database::replace_root_matrix(
            {"VIEWER DATA", machine},
            {rec({"VIEWER DATA", machine, "PUMP", "T", Value::makeDict({{"A", fresh("v")}})})});
        FrameDatabaseConfig::cleanConfigurationVisualization();
        // The empty name closes the bracket without offering a step to undo.
        UndoHistory::endCommand({});
    }

    // Saves the edited list as the definitions page does, and purges what
    // the names no longer cover.
    static void saveDefinitions(const QString& list, const List& records) {
        // The list must be selected first, since saveEditedList is given only the records and not
        // the list they belong to.
        FrameDatabaseConfig::selectList(list);
        FrameDatabaseConfig::saveEditedList(records);
        FrameDatabaseConfig::cleanConfigurationVisualization();
        FrameDatabaseConfig::cleanConfigurationDatabase(list);
    }

    QString addMachine() {
        List list = Database::get_root_matrix({"ADD", "MACHINE"});
        list.push_back(rec({"ADD", "MACHINE", fresh("N")}));
        saveDefinitions("MACHINE", list);
        return "ADD MACHINE";
    }

    // Also the fallback for commands that find no attos to work on; the fresh tag makes sure it
    // changes something.
    QString addAtto(Rng& rng) {
        const QString machine = pick(rng, names("MACHINE"));
        const QString component = pick(rng, names("COMPONENT"));
        List attos = freshAttos(machine);
        attos.push_back(atto(machine, component, fresh("A_01_X_"), below(rng, 900), 40));
        FrameAttos::storeAttos(machine, attos);
        return "ADD ATTO";
    }

    using Step = std::function<QString(Rng&)>;
    // Each entry must change user data and return the name of what it really did, because the
    // tests count one named step per command and compare names. Entries that lack material
    // therefore fall back to adding a machine or an atto.
    const std::vector<Step> commands_{
        [this](Rng&) { return addMachine(); },
        [this](Rng& rng) -> QString {
            // The last machine is never deleted, as other commands pick from the machine names
            // without checking for an empty list.
            List list = Database::get_root_matrix({"ADD", "MACHINE"});
            if (list.size() < 2)
                return addMachine();
            list.erase(list.begin() + below(rng, list.size()));
            saveDefinitions("MACHINE", list);
            return "DELETE MACHINE";
        },
        [this](Rng& rng) -> QString {
            List list = Database::get_root_matrix({"ADD", "MACHINE"});
            if (list.size() < 2)
                return addMachine();
            // Stops one short of the end so that at + 1 is valid: with three machines, at is 0 or
            // 1.
            const int at = below(rng, list.size() - 1);
            std::swap(list[at], list[at + 1]);
            saveDefinitions("MACHINE", list);
            return "MOVE MACHINE";
        },
        [this](Rng& rng) -> QString {
            List list = Database::get_root_matrix({"ADD", "COMPONENT"});
            // With more than one component, deletes in about half the cases; with a single one it
            // adds, so that a name is left for pick.
            if (list.size() > 1 && below(rng, 2) == 0) {
                list.erase(list.begin() + below(rng, list.size()));
                saveDefinitions("COMPONENT", list);
                return "DELETE COMPONENT";
            }
            list.push_back(rec({"ADD", "COMPONENT", fresh("C")}));
            saveDefinitions("COMPONENT", list);
            return "ADD COMPONENT";
        },
        [this](Rng& rng) { return addAtto(rng); },
        [this](Rng& rng) -> QString {
            const QString machine = pick(rng, names("MACHINE"));
            List attos = freshAttos(machine);
            if (attos.empty())
                return addAtto(rng);
            // Moves one or more as one drag does.
            const int first = below(rng, attos.size());
            // The range stays inside the list: with 8 attos and first = 5, count is 1 to 3,
            // reaching index 7 at most.
            const int count = 1 + below(rng, attos.size() - first);
            // At least 1, since a move by 0 would leave the store unchanged and break the rule of
            // one step per command.
            const int dx = 1 + below(rng, 50);
            for (int i = first; i < first + count; ++i) {
                // Edits the fresh copy only; storeAttos below is what brings it into the store.
                // With dx = 7, an atto at 40, 20 goes to 47, 13.
                core::Dict& look = attos[i].list()[4].dict();
                look.set("X", look.at("X").toInt() + dx);
                look.set("Y", look.at("Y").toInt() - dx);
            }
            FrameAttos::storeAttos(machine, attos);
            return "MOVE ATTOS";
        },
        [this](Rng& rng) -> QString {
            const QString machine = pick(rng, names("MACHINE"));
            List attos = freshAttos(machine);
            if (attos.empty())
                return addAtto(rng);
            const int first = below(rng, attos.size());
            // Erases at least one atto and at most those up to the end: with 8 attos and first =
            // 6, the range ends at 7 or 8.
            attos.erase(attos.begin() + first,
                        attos.begin() + first + 1 + below(rng, attos.size() - first));
            FrameAttos::storeAttos(machine, attos);
            return "DELETE ATTOS";
        },
        [this](Rng& rng) -> QString {
            FrameAttos::storeLook(pick(rng, names("COMPONENT")),
                                  {{"NICKNAME", fresh("K")}, {"COLOR", "red"}});
            return "LOOK";
        },
        [this](Rng& rng) -> QString {
            // MATRIX is shared between commands and may date from before an undo or another edit,
            // so it is refreshed before a row is picked from it.
            FrameGlobals::UpdateGlobalMatrix();
            if (FrameGlobals::MATRIX.empty())
                return addMachine();
            FrameGlobals::setSettingAt(below(rng, FrameGlobals::MATRIX.size()), fresh("V"));
            return "EDIT MACHINE SETTINGS";
        },
        [this](Rng& rng) -> QString {
            FrameGlobals::UpdateGlobalMatrix();
            if (FrameGlobals::MATRIX.empty())
                return addMachine();
            // Setting the value and storing it are two calls here, while the single-row edit above
            // needs only setSettingAt.
            FrameGlobals::setSettingForAll(pick(rng, names("SETTINGS")), fresh("W"));
            FrameGlobals::storeSettings();
            return "SET FOR ALL";
        },
        [this](Rng& rng) -> QString {
            FrameEditsConfig::UpdateEditsMatrix(pick(rng, names("COMPONENT")));
            // Needs at least one row in MATRIX. The commands here never delete a DATA definition,
            // so SPEED and LEVEL from SetUp remain.
            FrameEditsConfig::toggleRow(below(rng, FrameEditsConfig::MATRIX.size()));
            FrameEditsConfig::storeRows();
            FrameDatabaseConfig::cleanConfigurationVisualization();
            return "EDIT CONFIG EDITS";
        },
        [this](Rng& rng) -> QString {
            const QString machine = pick(rng, names("MACHINE"));
            for (const QString& component : names("COMPONENT")) {
                const QStringList members = FrameEdits::getEditDatas(component);
                // Takes the first component that has both edit-enabled members and attos on this
                // machine. Added components may have neither, so the loop can run out and fall
                // back to adding an atto.
                if (members.isEmpty() ||
                    Database::get_root_matrix({"MACHINES", machine, component}).empty()) {
                    continue;
                }
                FrameEdits::openEdits(machine, component);
                FrameEdits::setMemberValue(pick(rng, members), fresh("E"));
                return "EDIT DATA EDITS";
            }
            return addAtto(rng);
        },
        // A committed run that rewrites much of the store (an import): it
        // works on a copy on a thread of its own, and the window takes the
        // copy back whole.
        [this](Rng& rng) -> QString {
            const QString machine = pick(rng, names("MACHINE"));
            const QString tag = fresh("I_01_IMP_");
            const int x = below(rng, 500);
            // The copy travels in one variable: captured here, installed on the worker thread,
            // taken back there with the changes, then committed here. The thread uses these locals
            // by reference, so the join must come before the commit and before they go out of
            // scope.
            core::RunWorld world = core::RunWorld::capture();
            std::thread([&] {
                std::move(world).install();
                for (int i = 0; i < 20; ++i) {
                    Database::add_tag_to_Database(
                        atto(machine, "PUMP", tag + QString::number(i), x + i, 5));
                }
                Database::replace_root_matrix({"MACHINE SETTINGS", machine},
                                              {rec({"MACHINE SETTINGS", machine, "VOLTAGE", tag})});
                world = core::RunWorld::take();
            }).join();
            // Happens inside the bracket opened by command(), so the whole import counts as one
            // step.
            std::move(world).commit();
            return "IMPORT";
        },
    };

    // SetUp does not reset this, so texts stay distinct across the seeds of one test.
    int serial_ = 0;
};

}  // namespace

TEST_F(UndoProperty, UndoingAllOfALongRunGivesBackTheStartAndRedoingAllTheEnd) {
    // A fixed seed makes a failing run repeatable.
    Rng rng(20261216);
    const std::string start = store();
    QStringList done;
    for (int i = 0; i < 300; ++i)
        done.push_back(command(rng));
    const std::string end = store();
    ASSERT_NE(start, end);
    // Fails if a command changed nothing, was split in two, or was dropped by the limits.
    EXPECT_EQ(UndoHistory::namedSteps(), 300) << "every command is one step";

    // Runs from 299 down to 0, as the last command must be undone first; the names show at which
    // step the order breaks.
    for (qsizetype i = done.size(); i-- > 0;) {
        const UndoHistory::Result undone = UndoHistory::undo();
        ASSERT_EQ(undone.outcome, Outcome::Done) << "step " << i;
        ASSERT_EQ(undone.name, done[i]) << "step " << i;
    }
    // One undo more than there are steps has to report Nothing, and the store compared next must
    // still be the start.
    EXPECT_EQ(UndoHistory::undo().outcome, Outcome::Nothing);
    EXPECT_EQ(store(), start);
    EXPECT_FALSE(Database::hasUnsavedChanges());

    for (qsizetype i = 0; i < done.size(); ++i) {
        const UndoHistory::Result redone = UndoHistory::redo();
        ASSERT_EQ(redone.outcome, Outcome::Done) << "step " << i;
        ASSERT_EQ(redone.name, done[i]) << "step " << i;
    }
    EXPECT_EQ(UndoHistory::redo().outcome, Outcome::Nothing);
    EXPECT_EQ(store(), end);
    EXPECT_TRUE(Database::hasUnsavedChanges());
}

TEST_F(UndoProperty, AnyInterleavingAgreesWithAModelOfTheHistory) {
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        // gtest has already run SetUp once for this test; calling it again gives each seed the
        // same fresh store and empty history.
        SetUp();
        Rng rng(seed);
        // The model: for each named step its name and the store before it
        // and after it (with the silent work that followed it); how many
        // are done; where the project was saved (-1: out of reach).
        struct Step {
            QString name;
            std::string before, after;
        };
        std::vector<Step> line;
        // Splits the line into done and undone: line[position - 1] is the next to undo,
        // line[position] the next to redo.
        std::size_t position = 0;
        long saved = 0;
        std::string silentStart = store();

        for (int op = 0; op < 400; ++op) {
            // Out of ten draws, about four are commands, two undos, two redos, one a page visit
            // and one a save.
            const int kind = below(rng, 10);
            std::string expected;
            if (kind < 4) {
                const std::string before = store();
                const QString name = command(rng);
                // A new command discards the undone steps, and a save among them can no longer be
                // reached. Saved at 5 with position 3, the marker becomes -1; saved at 3 or
                // earlier, it stays. This must be decided before position moves on.
                if (saved > static_cast<long>(position))
                    saved = -1;
                line.resize(position);
                // Page visits may have changed the store since the previous step, so its end state
                // is moved up to what the new command found.
                if (position > 0)
                    line[position - 1].after = before;
                line.push_back({name, before, store()});
                ++position;
                expected = store();
            } else if (kind < 6) {
                const UndoHistory::Result r = UndoHistory::undo();
                if (position == 0) {
                    ASSERT_EQ(r.outcome, Outcome::Nothing) << "op " << op;
                    expected = store();
                } else {
                    ASSERT_EQ(r.outcome, Outcome::Done) << "op " << op;
                    // The decrement happens first, so the next line reads the state before the
                    // step just undone.
                    ASSERT_EQ(r.name, line[--position].name) << "op " << op;
                    expected = line[position].before;
                }
            } else if (kind < 8) {
                const UndoHistory::Result r = UndoHistory::redo();
                if (position == line.size()) {
                    ASSERT_EQ(r.outcome, Outcome::Nothing) << "op " << op;
                    expected = store();
                } else {
                    ASSERT_EQ(r.outcome, Outcome::Done) << "op " << op;
                    ASSERT_EQ(r.name, line[position].name) << "op " << op;
                    // Mirrors the undo: position moves on only after the state following the
                    // redone step has been read.
                    expected = line[position++].after;
                }
            } else if (kind < 9) {
                visitPage(rng);
                // Work that changes no user data follows the step before it
                // while nothing waits to be redone; otherwise it is taken
                // back before the next undo or redo.
                if (position == line.size() && position > 0)
                    line[position - 1].after = store();
                expected = store();
            } else {
                Database::markSaved();
                // 0 is a valid place to save, meaning before the first step; -1 matches no
                // position, so the project then counts as changed until the next save.
                saved = static_cast<long>(position);
                expected = store();
            }
            ASSERT_EQ(store(), expected) << "op " << op;
            // The names offered must follow position at both ends: nothing to undo at 0, nothing
            // to redo at the end of the line.
            ASSERT_EQ(UndoHistory::undoName(), position > 0 ? line[position - 1].name : "")
                << "op " << op;
            ASSERT_EQ(UndoHistory::redoName(), position < line.size() ? line[position].name : "")
                << "op " << op;
            // Undoing or redoing back to the saved position has to clear the marker, not only
            // saving again.
            ASSERT_EQ(Database::hasUnsavedChanges(), saved != static_cast<long>(position))
                << "op " << op;
        }
        // Back to the first step: the store as opened, with what pages
        // wrote before any step.
        while (UndoHistory::undo().outcome == Outcome::Done) {
        }
        // The first step's before text was taken just ahead of that command, so it includes page
        // writes made up to then.
        if (!line.empty())
            EXPECT_EQ(store(), line.front().before);
        else
            EXPECT_EQ(store(), silentStart);
        TearDown();
    }
}
