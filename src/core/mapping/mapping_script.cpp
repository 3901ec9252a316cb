#include "core/mapping/mapping_script.h"

#include "core/log/frame_logs.h"
#include "core/model/attos.h"
#include "core/store/record_kinds.h"
#include "core/store/script_names.h"
#include "core/store/value_literal.h"

#include <QHash>

#include <vector>

namespace core {

using namespace records;

namespace {

// Names between double quotes or in comments are escaped: a name read from
// a file must never end the string or the line.
QString q(const QString& text) {
    return doubleQuotedBody(text);
}

void appendConstant(QString& out, const QString& name) {
    out += name + QStringLiteral(" = \"") + q(name) + QStringLiteral("\"\n");
}

// The part of an atto block before its wrapped table script.
FilledText attoHead(const QString& machine, const Value& dataRow, const Value& childRow) {
    const List& d = dataRow.list();
    const QString component = d[2].text();
    const QString tag = d[3].text();
    const TagParts parts = *FrameAttos::splitTag(tag);
    FilledText out;
    // The check point is one literal: its fixed words and both names escaped.
    out.addQuoted(u"FrameLogs.CHECK_POINT = \"",
                  QStringLiteral("TABLE SCRIPT - ") + component + QStringLiteral(" - ") + tag,
                  u"\"  #ATTO -> ");
    out.addComment(literalText(Value::makeList({d[0], d[1], d[2], d[3]})));
    out.add(u"\nCHILDS = ");
    out.addLiteral(childRow.list()[4]);
    out.add(u" \nATTO = {}\n");
    out.addQuoted(u"ATTO[MACHINE] = \"", machine, u"\"  \n");
    out.addQuoted(u"ATTO[COMPONENT] = \"", component, u"\"  \n");
    out.addQuoted(u"ATTO[NAME] = \"", tag, u"\" \n");
    out.addQuoted(u"ATTO[SUBSYSTEM] = \"", parts.area, u"\"  \n");
    out.addQuoted(u"ATTO[UNIT_NUMBER] = \"", parts.unit, u"\"  \n");
    out.addQuoted(u"ATTO[NICKNAME] = \"", parts.nickname, u"\"  \n");
    out.addQuoted(u"ATTO[SUBUNIT_NUMBER] = \"", parts.subunit, u"\"  \n");
    out.addQuoted(u"ATTO[DISPLAY_NAME] = \"", FrameAttos::displayName(parts), u"\"  \n");
    out.add(u"DATA = ");
    out.addLiteral(d[4]);
    out.add(
        u"\n"
        u"\n"
        u"for key in CHILDS.keys():\n"
        u"    CHILDS[key].append(\"TO_MODIFY\")\n");
    return out;
}

}  // namespace

RunText assembleMappingScript(const MappingScriptInput& in, QStringList* allScripts) {
    RunText run;
    QString out;
    for (const QString& key : ATTO_KEYS)
        appendConstant(out, key);
    // Members and components become names of the script: a name that is not
    // one fails the assembly and is never pasted.
    for (const auto& entry : in.defaultData) {
        requireScriptName(entry.first, CONFIG_DATA);
        appendConstant(out, entry.first);
    }
    for (const QString& c : in.components) {
        requireScriptName(c, CONFIG_COMPONENT);
        appendConstant(out, c);
    }
    out += QStringLiteral("LIST_COMPONENTS = ") + literalText(in.componentList) + QLatin1Char('\n');
    run += out;

    // The nested scans pair every table script with every data row and
    // every children row; indexes give the same pairs in the same order.
    QHash<QString, QList<const Value*>> dataByComponent;
    for (const Value& row : *in.dataRows)
        dataByComponent[row.list()[2].text()].push_back(&row);
    QHash<QString, QList<const Value*>> childrenByTag;
    for (const Value& row : *in.childRows) {
        const List& f = row.list();
        if (f.size() > 4 && f[3].isText())
            childrenByTag[f[3].text()].push_back(&row);
    }

    struct Block {
        const Value* dataRow;
        const Value* childRow;
        qsizetype wrapped;  // index into `wrappers`
    };
    std::vector<Block> blocks;
    QStringList wrappers;
    for (const Value& row : *in.defaultRows) {
        const List& f = row.list();
        if (f.size() < 4 || f[2] != Value(SCRIPT_TYPE_DEFAULT) || !f[1].isText())
            continue;
        const auto data = dataByComponent.constFind(f[1].text());
        if (data == dataByComponent.constEnd())
            continue;
        // Every atto of the component runs the same wrapped table script.
        wrappers.push_back(FrameLogs::getTryText(plainText(f[3]) + QStringLiteral("\n\n")));
        for (const Value* dataRow : *data) {
            const auto children = childrenByTag.constFind(dataRow->list()[3].text());
            if (children == childrenByTag.constEnd())
                continue;
            for (const Value* childRow : *children) {
                blocks.push_back({dataRow, childRow, wrappers.size() - 1});
            }
        }
    }
    // Each atto's head is a part of the text of its own; the wrapped table
    // script it runs is the one part all attos of its component share.
    for (const Block& block : blocks) {
        run.startSection();
        run.appendFilled(attoHead(in.machine, *block.dataRow, *block.childRow));
        run.appendWrapped(wrappers[block.wrapped]);
    }

    for (const Value& row : *in.defaultRows) {
        const List& f = row.list();
        if (f.size() < 4 || f[1] != Value(ALL) || f[2] != Value(SCRIPT_TYPE_DEFAULT))
            continue;
        if (allScripts)
            allScripts->push_back(plainText(f[3]));
        run.startSection();
        run += QStringLiteral("FrameLogs.CHECK_POINT = \"TABLE SCRIPT - ALL \"  ");
        run.appendWrapped(FrameLogs::getTryText(plainText(f[3])));
    }
    return run;
}

}  // namespace core
