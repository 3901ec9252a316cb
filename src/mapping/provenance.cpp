#include "mapping/provenance.h"

namespace core {

namespace {
bool enabledAtStart() {
    const QByteArray setting = qgetenv("CORVANE_PROVENANCE").trimmed().toLower();
    return !(setting == "0" || setting == "off" || setting == "no");
}
}  // namespace

bool Provenance::enabled = enabledAtStart();
QHash<QString, QHash<QString, Provenance::Members>> Provenance::writes_;

void Provenance::beginMachine(const QString& machine) {
    writes_.remove(machine);
}

void Provenance::record(const QString& machine, const QString& tag, const QString& member,
                        const QString& step) {
    if (enabled)
        writes_[machine][tag][member].push_back(step);
}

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
    for (qsizetype i = 0; i < steps.size(); ++i)
        out += (i == 0 ? QStringLiteral(" \u00b7 ") : QStringLiteral(" \u00b7 then ")) + steps[i];
    return out;
}

void Provenance::reset() {
    writes_.clear();
}

}  // namespace core
