#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace core {

// Where each mapped value came from: for every machine, tag and member the
// steps that wrote it during the machine's last mapping, in order (a later
// step overrides an earlier one): "DEFAULT TABLE: 400", "ALL SCRIPT 1, line
// 14: addScript(...)", "DATA EDIT". Kept in memory beside the mapping, never
// in a project file.
class Provenance {
  public:
    // On unless CORVANE_PROVENANCE is "off" at start-up; the benchmark turns
    // it off to measure what it costs.
    static bool enabled;

    // A data pass of the machine starts: what it had is forgotten.
    static void beginMachine(const QString& machine);
    // One step after the pass (a data edit); steps are sorted by value only
    // when first asked for.
    static void record(const QString& machine, const QString& tag, const QString& member,
                       const QString& step);
    // A data pass writes many values, so it keeps them in a compact form:
    // the atto (index into `tags`), the member (into `members`) and the
    // step (into `steps`). They come before the machine's other steps.
    struct Pass {
        QStringList tags;
        QStringList members;
        QStringList steps;
        std::vector<std::array<int, 3>> writes;
    };
    static Pass& pass(const QString& machine);

    // The data edits a manifest import wrote (they replace every earlier
    // edit): applying one of them, unchanged, is a MANIFEST IMPORT step.
    static void noteImportedEdit(const QString& machine, const QString& tag, const QString& member,
                                 const QString& value);
    static void forgetImportedEdits();
    // The step of applying a data edit: "MANIFEST IMPORT" or "DATA EDIT".
    static QString editStep(const QString& machine, const QString& tag, const QString& member,
                            const QString& value);

    // The steps that wrote one value, oldest first.
    static QStringList chain(const QString& machine, const QString& tag, const QString& member);
    // "POWER = 5.5 · DEFAULT TABLE: 5.5 · then DATA EDIT", or just the value
    // when nothing wrote it. Script texts show only at the levels that may
    // read them (ALL scripts at 1, default tables at 3); above, the step is
    // named without its text.
    static QString describe(const QString& machine, const QString& tag, const QString& member,
                            const QString& value);
    static void reset();

    // Everything the class keeps, as one value: a background run works on
    // its own and hands it back when it commits.
    struct State;
    static State takeState();
    static void setState(State state);

  private:
    struct Write {
        QString tag;
        QString member;
        QString step;
    };
    using Members = QHash<QString, QStringList>;
    struct Machine {
        Pass pass;
        std::vector<Write> log;         // in the order written, after the pass
        bool passIndexed = false;       // whether `byTag` holds the pass
        std::size_t indexed = 0;        // how much of the log `byTag` holds
        QHash<QString, Members> byTag;  // tag -> member -> steps
    };
    static const Members* membersOf(const QString& machine, const QString& tag);

  public:
    struct State {
        QHash<QString, Machine> writes;
        QHash<QString, QString> importedEdits;
    };

  private:
    static thread_local QHash<QString, Machine> writes_;
    static thread_local QHash<QString, QString> importedEdits_;  // machine, tag, member -> value
};

}  // namespace core
