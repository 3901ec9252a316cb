// A project comparison as text lines grouped by section, or as JSON.
#include "core/exchange/project_diff.h"

#include "core/store/value_literal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace core {

namespace {

// Renders a finished ProjectDiff as UTF-8 bytes for reading or as indented JSON. Both printers
// walk the changes in the order given and neither sort nor regroup them, so the layout depends on
// the order the comparison produced. The text form marks each change with a sign, the JSON form
// with a word, through two parallel mappings that must stay in step.
char signOf(ProjectChange::Change c) {
    switch (c) {
        case ProjectChange::Change::Added:
            return '+';
        case ProjectChange::Change::Removed:
            return '-';
        case ProjectChange::Change::Moved:
            return '>';
        case ProjectChange::Change::Changed:
            break;
    }
    return '~';
}

QString nameOf(ProjectChange::Change c) {
    switch (c) {
        case ProjectChange::Change::Added:
            return QStringLiteral("added");
        case ProjectChange::Change::Removed:
            return QStringLiteral("removed");
        case ProjectChange::Change::Moved:
            return QStringLiteral("moved");
        case ProjectChange::Change::Changed:
            break;
    }
    return QStringLiteral("changed");
}

}  // namespace

QByteArray diffText(const ProjectDiff& diff) {
    QString out;
    QString section;
    for (const ProjectChange& c : diff.changes) {
        // A heading is written when the section differs from the previous change's, so changes of
        // one section must be adjacent or its heading repeats.
        if (c.section != section) {
            section = c.section;
            out += section + QLatin1Char('\n');
        }
        // A changed SETTING with key M, A and values 1 and 2 becomes "  ~ SETTING M A: 1 -> 2".
        out += QStringLiteral("  %1 %2").arg(QLatin1Char(signOf(c.change))).arg(c.kind);
        if (!c.key.isEmpty())
            out += QLatin1Char(' ') + c.key.join(QLatin1Char(' '));
        if (c.change == ProjectChange::Change::Moved)
            out += QStringLiteral(" moved");
        // Both values go through one arg call, so a "%2" inside the old literal is not taken for a
        // placeholder.
        if (c.oldValue && c.newValue)
            out += QStringLiteral(": %1 -> %2").arg(*c.oldValue, *c.newValue);
        else if (c.newValue)
            out += QStringLiteral(": ") + *c.newValue;
        else if (c.oldValue)
            out += QStringLiteral(": ") + *c.oldValue;
        out += QLatin1Char('\n');
        // Six spaces set the script's own + and - lines apart from the change signs, which follow
        // two.
        for (const QString& line : c.textDiff)
            out += QStringLiteral("      ") + line + QLatin1Char('\n');
    }
    return out.toUtf8();
}

QByteArray diffJson(const ProjectDiff& diff) {
    QJsonArray changes;
    for (const ProjectChange& c : diff.changes) {
        QJsonObject o;
        o.insert(QStringLiteral("change"), nameOf(c.change));
        o.insert(QStringLiteral("section"), c.section);
        o.insert(QStringLiteral("kind"), c.kind);
        o.insert(QStringLiteral("key"), QJsonArray::fromStringList(c.key));
        // A missing value is written as null, so "old" and "new" are present in every entry, while
        // "diff" is left out when empty.
        o.insert(QStringLiteral("old"), c.oldValue ? QJsonValue(*c.oldValue) : QJsonValue());
        o.insert(QStringLiteral("new"), c.newValue ? QJsonValue(*c.newValue) : QJsonValue());
        if (!c.textDiff.isEmpty())
            o.insert(QStringLiteral("diff"), QJsonArray::fromStringList(c.textDiff));
        changes.push_back(o);
    }
    QJsonObject top;
    top.insert(QStringLiteral("equal"), diff.equal());
    top.insert(QStringLiteral("changes"), changes);
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

}  // namespace core
