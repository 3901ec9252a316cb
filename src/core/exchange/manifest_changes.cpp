// What a manifest import changes, told apart from what it only pins: every
// cell of a workbook becomes a data edit, but most hold the value the atto
// has already.
#include "core/exchange/project_diff.h"

#include "core/store/database.h"
#include "core/store/record_kinds.h"
#include "core/store/value_literal.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace core {

using namespace records;

namespace {

const QString kDataEdits = QStringLiteral("DATA EDITS");
const QString kDataValue = QStringLiteral("DATA VALUE");
const QString kDataEdit = QStringLiteral("DATA EDIT");

// Sections that come after the data edits in a comparison.
const QStringList kLaterSections{QStringLiteral("CONFIG EDITS"), QStringLiteral("TABLES"),
                                 QStringLiteral("SCRIPTS"), QStringLiteral("OTHER RECORDS")};

bool isKind(const Value& record, const QString& kind, std::size_t fields) {
    return isRecord(record) && record.list().size() == fields && record.at(0).text() == kind;
}

QString attoKey(const Value& machine, const Value& tag) {
    return plainText(machine) + QChar(0) + plainText(tag);
}

QString literal(const Value& v) {
    return QString::fromUtf8(writeLiteral(v));
}

// What one atto holds now: its mapped data and its data edits.
struct AttoNow {
    const Dict* mapped = nullptr;
    QHash<QString, Value> edits;
    // The members the workbook gives it (only for attos with edits now).
    QSet<QString> kept;
};

}  // namespace

QString pinnedLine(qsizetype count) {
    return QStringLiteral("%1 VALUES PINNED AS DATA EDITS, UNCHANGED").arg(count);
}

ManifestChanges manifestChanges(const List& before, const List& after, const List& mapped) {
    // Everything but the data edits compares record by record.
    auto withoutEdits = [](const List& records) {
        List out;
        out.reserve(records.size());
        for (const Value& r : records) {
            if (!isRecord(r) || r.at(0).text() != DATA_EDITS)
                out.push_back(r);
        }
        return out;
    };
    const ProjectDiff others = diffRecords(withoutEdits(before), withoutEdits(after));

    // Mapped data counts for the attos there are now; an older mapping may
    // have left data of attos deleted since.
    QSet<QString> attos;
    for (const Value& r : before) {
        if (isKind(r, MACHINES, 5))
            attos.insert(attoKey(r.at(1), r.at(3)));
    }
    QHash<QString, AttoNow> now;
    for (const Value& r : mapped) {
        if (isKind(r, VIEWER_DATA, 5) && r.at(4).isDict()) {
            const QString key = attoKey(r.at(1), r.at(3));
            if (attos.contains(key))
                now[key].mapped = &r.at(4).dict();
        }
    }
    for (const Value& r : before) {
        if (isKind(r, DATA_EDITS, 6))
            now[attoKey(r.at(1), r.at(3))].edits.insert(plainText(r.at(4)), r.at(5));
    }

    ManifestChanges out;
    QList<ProjectChange> values;
    // Records of one atto come together: its entry is looked up once.
    QString lastKey;
    AttoNow* atto = nullptr;
    for (const Value& r : after) {
        if (!isKind(r, DATA_EDITS, 6))
            continue;
        const QString key = attoKey(r.at(1), r.at(3));
        if (key != lastKey || !atto) {
            lastKey = key;
            const auto it = now.find(key);
            atto = it == now.end() ? nullptr : &*it;
        }
        const QString member = plainText(r.at(4));
        const Value* today = nullptr;
        if (atto) {
            if (!atto->edits.isEmpty()) {
                atto->kept.insert(member);
                const auto edit = atto->edits.constFind(member);
                if (edit != atto->edits.constEnd())
                    today = &*edit;
            }
            if (!today && atto->mapped)
                today = atto->mapped->find(member);
        }
        if (today && plainText(*today) == plainText(r.at(5))) {
            out.pinned.push_back(r);
            continue;
        }
        ProjectChange c;
        c.change = today ? ProjectChange::Change::Changed : ProjectChange::Change::Added;
        c.section = kDataEdits;
        c.kind = kDataValue;
        c.key = {plainText(r.at(1)), plainText(r.at(3)), member};
        if (today)
            c.oldValue = literal(*today);
        c.newValue = literal(r.at(5));
        values.push_back(std::move(c));
    }
    // A data edit the workbook does not hold goes: the mapping's value comes back.
    for (const Value& r : before) {
        if (!isKind(r, DATA_EDITS, 6))
            continue;
        const auto atto = now.constFind(attoKey(r.at(1), r.at(3)));
        if (atto != now.constEnd() && atto->kept.contains(plainText(r.at(4))))
            continue;
        ProjectChange c;
        c.change = ProjectChange::Change::Removed;
        c.section = kDataEdits;
        c.kind = kDataEdit;
        c.key = {plainText(r.at(1)), plainText(r.at(3)), plainText(r.at(4))};
        c.oldValue = literal(r.at(5));
        values.push_back(std::move(c));
    }
    std::stable_sort(values.begin(), values.end(),
                     [](const ProjectChange& a, const ProjectChange& b) {
                         for (qsizetype i = 0; i < std::min(a.key.size(), b.key.size()); ++i) {
                             if (a.key[i] != b.key[i])
                                 return Database::textLess(a.key[i], b.key[i]);
                         }
                         return Database::textLess(a.kind, b.kind);
                     });

    // The data values take the place of the data edits among the sections.
    qsizetype at = 0;
    while (at < others.changes.size() && !kLaterSections.contains(others.changes[at].section))
        ++at;
    out.changes.changes = others.changes.mid(0, at) + values + others.changes.mid(at);
    return out;
}

QByteArray manifestChangesText(const ManifestChanges& changes, bool listPinned) {
    QByteArray text = diffText(changes.changes);
    text += pinnedLine(changes.pinned.size()).toUtf8() + '\n';
    if (listPinned) {
        for (const Value& r : changes.pinned) {
            text += QStringLiteral("  = %1 %2 %3 %4: %5\n")
                        .arg(kDataValue, plainText(r.at(1)), plainText(r.at(3)), plainText(r.at(4)),
                             literal(r.at(5)))
                        .toUtf8();
        }
    }
    return text;
}

QByteArray manifestChangesJson(const ManifestChanges& changes, bool listPinned) {
    QJsonObject top = QJsonDocument::fromJson(diffJson(changes.changes)).object();
    top.insert(QStringLiteral("pinned_unchanged"), static_cast<qint64>(changes.pinned.size()));
    if (listPinned) {
        QJsonArray pinned;
        for (const Value& r : changes.pinned) {
            QJsonObject o;
            o.insert(QStringLiteral("key"),
                     QJsonArray::fromStringList(
                         {plainText(r.at(1)), plainText(r.at(3)), plainText(r.at(4))}));
            o.insert(QStringLiteral("value"), literal(r.at(5)));
            pinned.push_back(o);
        }
        top.insert(QStringLiteral("pinned"), pinned);
    }
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

}  // namespace core
