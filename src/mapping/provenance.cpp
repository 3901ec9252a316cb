/*
 * Keeps, for each machine, tag and member, the ordered list of steps that wrote it, and joins that
 * list into one line of text. beginMachine drops a machine's old lists, record and the pointers
 * from attos give access for adding steps, and chain and describe read them back. A second table
 * holds imported values, which editStep compares with the current one to name the step.
 */
#include "mapping/provenance.h"

namespace core {

namespace {
bool enabledAtStart() {
    // An unset variable reads as empty text, so recording is on by default; " Off " becomes "off"
    // and turns it off.
    const QByteArray setting = qgetenv("CORVANE_PROVENANCE").trimmed().toLower();
    return !(setting == "0" || setting == "off" || setting == "no");
}
}  // namespace

bool Provenance::enabled = enabledAtStart();
QHash<QString, QHash<QString, Provenance::Members>> Provenance::writes_;
QHash<QString, QString> Provenance::importedEdits_;

namespace {
QString editKey(const QString& machine, const QString& tag, const QString& member) {
    // The zero character keeps the parts apart: without it "A1" + "2" and "A" + "12" would share a
    // key.
    return machine + QChar(0) + tag + QChar(0) + member;
}
}  // namespace

void Provenance::noteImportedEdit(const QString& machine, const QString& tag,
                                  const QString& member, const QString& value) {
    importedEdits_.insert(editKey(machine, tag, member), value);
}

void Provenance::forgetImportedEdits() {
    importedEdits_.clear();
}

QString Provenance::editStep(const QString& machine, const QString& tag, const QString& member,
                             const QString& value) {
    const auto imported = importedEdits_.constFind(editKey(machine, tag, member));
    // An import counts only while the value is still the imported one; a different value makes the
    // step a data edit.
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
        writes_[machine][tag][member].push_back(step);
}

// The pointers lead into the hash itself, so they may dangle once another tag is added for this
// machine, or beginMachine or reset drops its entries. A tag listed twice gives the same pointer
// twice.
std::vector<Provenance::Members*> Provenance::attos(const QString& machine,
                                                    const QStringList& tags) {
    QHash<QString, Members>& byTag = writes_[machine];
    for (const QString& tag : tags)
        byTag[tag];  // every entry first: later lookups insert nothing
    std::vector<Members*> out;
    out.reserve(static_cast<std::size_t>(tags.size()));
    for (const QString& tag : tags)
        out.push_back(&byTag[tag]);
    return out;
}

QStringList Provenance::chain(const QString& machine, const QString& tag, const QString& member) {
    return writes_.value(machine).value(tag).value(member);
}

QString Provenance::describe(const QString& machine, const QString& tag, const QString& member,
                             const QString& value) {
    QString out = member + QStringLiteral(" = ") + value;
    const QStringList steps = chain(machine, tag, member);
    // Steps A and B for member M with value 5 give "M = 5 · A · then B"; without steps only "M =
    // 5" remains.
    for (qsizetype i = 0; i < steps.size(); ++i)
        out += (i == 0 ? QStringLiteral(" \u00b7 ") : QStringLiteral(" \u00b7 then ")) + steps[i];
    return out;
}

void Provenance::reset() {
    writes_.clear();
    importedEdits_.clear();
}

}  // namespace core
