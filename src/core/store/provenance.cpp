/*
 * Remembers, per machine, which steps wrote each member of a tag, and turns that history into a
 * line of text. Writes arrive through record or straight into the structure pass hands out;
 * membersOf sorts them by tag and member only when chain or describe asks. beginMachine drops a
 * machine's history before it is mapped anew, while imported edits are kept apart and outlive it.
 * Both containers are thread-local, so a run on another thread sees them only after
 * ProvenanceField installs a copy there.
 */
#include "core/store/provenance.h"

#include "core/store/database.h"
#include "core/store/state_fields.h"

namespace core {

namespace {
// An unset variable reads as empty and leaves recording on; " OFF " is trimmed and lower-cased to
// "off" and turns it off, but "false" does not.
bool enabledAtStart() {
    const QByteArray setting = qgetenv("CORVANE_PROVENANCE").trimmed().toLower();
    return !(setting == "0" || setting == "off" || setting == "no");
}
}  // namespace

bool Provenance::enabled = enabledAtStart();
// Both travel with a run as the one field ProvenanceField below.
thread_local QHash<QString, Provenance::Machine> Provenance::writes_;
// Both travel with a run as the one field ProvenanceField below.
thread_local QHash<QString, QString> Provenance::importedEdits_;

namespace {

// Where mapped values came from, in the table of the program's state: a run
// carries a copy (implicitly shared, so it detaches only where it writes).
class ProvenanceField final : public StateField {
  public:
    ProvenanceField() : StateField("Provenance", RunTravel::Copied) {}
    // The state is moved out, put back as a copy and returned, so the thread keeps its history and
    // both share the data until one side writes.
    std::any capture(const Database::StoreCopy&) const override {
        Provenance::State state = Provenance::takeState();
        Provenance::setState(state);
        return state;
    }
    std::any take() override { return Provenance::takeState(); }
    void install(std::any&& value) override {
        Provenance::setState(std::any_cast<Provenance::State&&>(std::move(value)));
    }
    void reset() override { Provenance::reset(); }
};
ProvenanceField provenanceField;

}  // namespace

namespace {
// The null character keeps the parts apart: without it "AB" + "C" and "A" + "BC" would give the
// same key.
QString editKey(const QString& machine, const QString& tag, const QString& member) {
    return machine + QChar(0) + tag + QChar(0) + member;
}
}  // namespace

void Provenance::noteImportedEdit(const QString& machine, const QString& tag, const QString& member,
                                  const QString& value) {
    importedEdits_.insert(editKey(machine, tag, member), value);
}

void Provenance::forgetImportedEdits() {
    importedEdits_.clear();
}

// The value must match too: a member imported as 5 and later set to 7 counts as a DATA EDIT, and
// setting it back to 5 credits the import again.
QString Provenance::editStep(const QString& machine, const QString& tag, const QString& member,
                             const QString& value) {
    const auto imported = importedEdits_.constFind(editKey(machine, tag, member));
    return imported != importedEdits_.constEnd() && *imported == value
               ? QStringLiteral("MANIFEST IMPORT")
               : QStringLiteral("DATA EDIT");
}

void Provenance::beginMachine(const QString& machine) {
    writes_.remove(machine);
}

void Provenance::record(const QString& machine, const QString& tag, const QString& member,
                        const QString& step) {
    if (enabled)
        writes_[machine].log.push_back({tag, member, step});
}

// Creates the machine's entry when missing. Don't keep the reference while other machines are
// added, as a growing QHash moves its entries.
Provenance::Pass& Provenance::pass(const QString& machine) {
    return writes_[machine].pass;
}

const Provenance::Members* Provenance::membersOf(const QString& machine, const QString& tag) {
    const auto found = writes_.find(machine);
    if (found == writes_.end())
        return nullptr;
    Machine& m = *found;
    // The pass is indexed once, ahead of the log, so writes added to it after the first lookup
    // stay unseen until beginMachine drops the entry.
    if (!m.passIndexed) {
        const Pass& p = m.pass;
        for (const std::array<int, 3>& w : p.writes)
            m.byTag[p.tags.at(w[0])][p.members.at(w[1])].push_back(p.steps.at(w[2]));
        m.passIndexed = true;
    }
    // Continues where the last lookup stopped: with 3 writes indexed and 5 logged, only the last 2
    // are added, so no step appears twice.
    for (; m.indexed < m.log.size(); ++m.indexed) {
        const Write& w = m.log[m.indexed];
        m.byTag[w.tag][w.member].push_back(w.step);
    }
    const auto members = m.byTag.constFind(tag);
    return members == m.byTag.constEnd() ? nullptr : &*members;
}

QStringList Provenance::chain(const QString& machine, const QString& tag, const QString& member) {
    const Members* members = membersOf(machine, tag);
    return members ? members->value(member) : QStringList();
}

QString Provenance::describe(const QString& machine, const QString& tag, const QString& member,
                             const QString& value) {
    QString out = member + QStringLiteral(" = ") + value;
    const QStringList steps = chain(machine, tag, member);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        QString step = steps[i];
        // Only the levels that may read a script see its text: the ALL
        // scripts are open at level 1, the default tables at level 3.
        const int level = Database::PASSWORD_ENABLE;
        const bool all = step.startsWith(QLatin1String("ALL SCRIPT "));
        // At level 2 "ALL SCRIPT A: text" becomes "ALL SCRIPT A"; the cut is made on a local copy,
        // so the stored step stays whole.
        if ((all && level > 1) || (step.startsWith(QLatin1String("DEFAULT TABLE:")) && level > 3))
            step.truncate(step.indexOf(QLatin1Char(':')));
        out += (i == 0 ? QStringLiteral(" \u00b7 ") : QStringLiteral(" \u00b7 then ")) + step;
    }
    return out;
}

void Provenance::reset() {
    writes_.clear();
    importedEdits_.clear();
}

Provenance::State Provenance::takeState() {
    return {std::move(writes_), std::move(importedEdits_)};
}

// Replaces both containers whole; nothing of this thread's earlier history is merged in.
void Provenance::setState(State state) {
    writes_ = std::move(state.writes);
    importedEdits_ = std::move(state.importedEdits);
}

}  // namespace core
