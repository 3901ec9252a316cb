/*
 * Runs seven checks over a mapped project and gathers what they find in one list. builtinChecks
 * calls them in a fixed order and each appends to the same Findings, so the findings come grouped
 * by check. The checks draw on two sources: the ProjectView they are given, and the raw records
 * that the static ProjectView::recordsOf returns, whose shape has to be tested before a column is
 * read. The library check also looks into the workspace folder when the current level lets a
 * generation read it.
 */
#include "core/checks/builtin_checks.h"

#include "core/checks/script_embedding.h"
#include "core/files/generator.h"
#include "core/store/database.h"
#include "core/store/levels.h"
#include "core/store/record_kinds.h"
#include "core/store/value_literal.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace core {

using namespace records;
using Severity = Finding::Severity;

namespace {

// Gives an empty text when the record is not a list or is too short, so a caller can read a column
// without testing the shape itself.
QString field(const Value& record, std::size_t i) {
    return record.isList() && record.list().size() > i ? plainText(record.list()[i]) : QString();
}

// Sets the three parts that the findings of all the checks here have. The place (machine, tag,
// component, member) and the line keep their defaults until the caller fills in those that apply.
Finding make(Severity severity, const QString& rule, const QString& message) {
    Finding f;
    f.severity = severity;
    f.rule = rule;
    f.message = message;
    return f;
}

// An edit or a value that sets nothing: "NA", or "TO_MODIFY", which keeps
// what the mapping gave.
bool setsNothing(const Value& value) {
    // TO_MODIFY counts as nothing here, but the settings check compares with "NA" alone and so
    // does not use this function.
    return value == Value(DUMMY_TAG) || value == Value(TO_MODIFY_TAG);
}

// ---- Edits that point at what no longer exists

void orphanEdits(const ProjectView& p, Findings& out) {
    for (const Value& r : ProjectView::recordsOf(DATA_EDITS)) {
        // Columns 1 to 5 are machine, component, tag, member and value. The size test has to stay
        // in front of the access to column 5. Edits that set nothing are passed over, since they
        // have no effect to lose.
        if (!r.isList() || r.list().size() < 6 || setsNothing(r.list()[5]))
            continue;
        const QString machine = field(r, 1);
        const QString component = field(r, 2);
        const QString tag = field(r, 3);
        const QString member = field(r, 4);
        // Both texts go in through one arg call, which fills all places in a single pass. Chained
        // calls would also replace a "%2" that happens to stand inside an inserted value.
        const QString edit =
            QStringLiteral("the data edit %1 = %2").arg(member, literalText(r.list()[5]));
        QString why;
        // The tests go from the machine down to the member and stop at the first that fails, so an
        // edit gives at most one finding. The component is compared only once the tag is known to
        // be on the machine; before that the lookup would give an empty text. If T1 is a PUMP on
        // M1, an edit for T1 as a VALVE is reported as "is for T1 as a VALVE, but it is a PUMP".
        if (!p.machineSet.contains(machine)) {
            why = QStringLiteral("%1 is for machine %2, which is not defined").arg(edit, machine);
        } else if (!p.attos.value(machine).contains(tag)) {
            why =
                QStringLiteral("%1 is for %2, which is not on machine %3").arg(edit, tag, machine);
        } else if (p.attos.value(machine).value(tag) != component) {
            why = QStringLiteral("%1 is for %2 as a %3, but it is a %4")
                      .arg(edit, tag, component, p.attos.value(machine).value(tag));
        } else if (!p.memberSet.contains(member)) {
            why = QStringLiteral("%1 sets %2, which is not a data member").arg(edit, member);
        } else {
            // The machine, the tag, its component and the member all still match, so there is
            // nothing to report.
            continue;
        }
        Finding f = make(Severity::Error, QStringLiteral("orphan-data-edit"),
                         why + QStringLiteral(": it is kept and never applied"));
        f.machine = machine;
        f.tag = tag;
        f.component = component;
        f.member = member;
        out.push_back(std::move(f));
    }
    for (const Value& r : ProjectView::recordsOf(CONFIG_EDITS)) {
        // Only a config edit with EDIT_YES in column 3 opens a member for editing. Any other is
        // ignored, even when it names something that is not defined.
        if (!r.isList() || r.list().size() < 4 || r.list()[3] != Value(EDIT_YES))
            continue;
        const QString component = field(r, 1);
        const QString member = field(r, 2);
        QString missing;
        // As with the data edits, one reason is enough: an unknown component hides an unknown
        // member.
        if (!p.componentSet.contains(component))
            missing = QStringLiteral("component %1 is not defined").arg(component);
        else if (!p.memberSet.contains(member))
            missing = QStringLiteral("%1 is not a data member").arg(member);
        else
            continue;
        Finding f = make(Severity::Error, QStringLiteral("orphan-config-edit"),
                         QStringLiteral("the config edit lets %1 > %2 be edited, but %3")
                             .arg(component, member, missing));
        f.component = component;
        f.member = member;
        out.push_back(std::move(f));
    }
}

// ---- Scripts that their embedding in a run text changes

void escapesOf(const QString& script, const QString& name, const QString& component,
               const QString& member, Findings& out) {
    // Makes one finding for each change that the embedding brings. Callers pass an empty component
    // or member where the script belongs to none, and then only the name in the message tells
    // which script is meant.
    for (const EmbeddingChange& change : embeddingChanges(script)) {
        Finding f = make(Severity::Warning, QStringLiteral("script-escape"),
                         QStringLiteral("%1, line %2: %3")
                             .arg(name, QString::number(change.line), change.explanation));
        f.component = component;
        f.member = member;
        f.line = change.line;
        out.push_back(std::move(f));
    }
}

void scriptEscapes(const ProjectView& p, Findings& out) {
    for (const Value& r : ProjectView::recordsOf(DEFAULT_DATA)) {
        if (!r.isList() || r.list().size() < 4)
            continue;
        const QString owner = field(r, 1);
        const QString type = field(r, 2);
        // Column 3 has two shapes in these records. The ALL script is one text, while a
        // component's table is a dict from member to expression. Each expression is passed on by
        // itself, so a reported line counts within that expression and not within the whole table.
        // Tables of components that are not defined are left out.
        if (owner == ALL && type == SCRIPT_TYPE_DEFAULT) {
            escapesOf(plainText(r.list()[3]), QStringLiteral("ALL SCRIPT"), {}, {}, out);
        } else if (type == SCRIPT_TYPE_TABLE && r.list()[3].isDict() &&
                   p.componentSet.contains(owner)) {
            // Each entry goes into the component's table script, which is
            // wrapped like the others.
            for (const auto& [member, expression] : r.list()[3].dict()) {
                escapesOf(plainText(expression),
                          QStringLiteral("the default table of %1, %2").arg(owner, member), owner,
                          member, out);
            }
        }
    }
    for (const Value& r : ProjectView::recordsOf(GENESCRIPTS)) {
        if (!r.isList() || r.list().size() < 4)
            continue;
        const QString generator = field(r, 1);
        const QString component = field(r, 2);
        // A project generation puts INITIALIZE and FINALIZE in unchanged.
        const bool startOrEnd = component == SCRIPT_START || component == SCRIPT_END;
        // Both conditions are needed: in a generator of another type the start and end scripts are
        // checked like the rest.
        if (startOrEnd && p.generatorType.value(generator) == GENERATOR_TYPE_PROJECT)
            continue;
        // The start and end names are markers and not components, so the finding's component stays
        // empty for them.
        escapesOf(plainText(r.list()[3]),
                  QStringLiteral("the genescript %1 > %2").arg(generator, component),
                  startOrEnd ? QString() : component, {}, out);
    }
}

// ---- The mapped values

// What Python's float() reads: a number, not a word ("inf", "nan").
bool looksNumeric(const Value& v) {
    // A stored number passes at once; a text passes only when the whole of it reads as a number.
    if (v.isNumber())
        return true;
    if (!v.isText())
        return false;
    // Static, so the pattern is built once and not for each value. Blanks around the number, a
    // sign, underscores after the first digit and an exponent are accepted: "1_000", " -2.5e3 "
    // and ".5" match, while "12 mm" and "1.2.3" do not.
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?(\\d[\\d_]*\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    return number.match(v.text()).hasMatch();
}

// Works in two passes. The first goes over the rows, reports members without a value and sorts the
// others by kind; the second compares the two kinds for each component and member. The second has
// to wait for the last row, because only then is it known which kind is the unusual one.
void mappedValues(const ProjectView& p, Findings& out) {
    // The components a generator uses: it has a genescript for them.
    QHash<QString, QStringList> usedBy;
    for (const Value& r : ProjectView::recordsOf(GENESCRIPTS)) {
        const QString generator = field(r, 1);
        const QString component = field(r, 2);
        // A generator that is not defined does not count as a user. The contains test keeps a
        // generator with two records for one component from being named twice in the message.
        if (p.generatorSet.contains(generator) && !usedBy.value(component).contains(generator))
            usedBy[component].push_back(generator);
    }
    // Component -> member -> the attos (rows) whose value is a number, a text.
    struct Kinds {
        // Both lists hold indexes into p.dataRows instead of values, so that the second pass can
        // still get at the machine and tag of a row. They are filled in row order, which makes the
        // first entry the earliest row of its kind.
        std::vector<int> numbers;
        std::vector<int> texts;
    };
    QHash<QString, std::vector<Kinds>> kinds;
    const int memberCount = static_cast<int>(p.members.size());
    for (int i = 0; i < static_cast<int>(p.dataRows.size()); ++i) {
        // Unlike the raw records, the rows are read without a test of their shape: each must be a
        // list of at least five columns, with the dict of member values in column 4.
        const List& row = p.dataRows[static_cast<std::size_t>(i)].list();
        const QString machine = plainText(row[1]);
        const QString component = plainText(row[2]);
        const QString tag = plainText(row[3]);
        const Dict& data = row[4].dict();
        const QStringList generators = usedBy.value(component);
        std::vector<Kinds>& perMember = kinds[component];
        // The first row of a component creates its entry and gives it one Kinds for each member;
        // for later rows the size is already right and nothing changes. The reference is taken
        // anew for each row, as adding another component to the hash may move the entries.
        perMember.resize(static_cast<std::size_t>(memberCount));
        for (int m = 0; m < memberCount; ++m) {
            const QString& member = p.members[m];
            const Value* value = data.find(member);
            // A member missing from the dict is treated like one that is set to nothing. The null
            // test must come first, since the second test dereferences the pointer.
            if (!value || setsNothing(*value)) {
                // Without a generator that uses the component, the gap is not reported. Either way
                // the value stays out of the comparison of kinds, so "NA" never counts as a text
                // there.
                if (generators.isEmpty())
                    continue;
                Finding f = make(Severity::Warning, QStringLiteral("unassigned-member"),
                                 QStringLiteral("%1 is %2 after the mapping, and %3 %4 this atto")
                                     .arg(member, value ? plainText(*value) : DUMMY_TAG,
                                          generators.size() == 1
                                              ? QStringLiteral("generator ") + generators.front()
                                              : QStringLiteral("generators ") +
                                                    generators.join(QStringLiteral(", ")),
                                          generators.size() == 1 ? QStringLiteral("uses")
                                                                 : QStringLiteral("use")));
                f.machine = machine;
                f.tag = tag;
                f.component = component;
                f.member = member;
                out.push_back(std::move(f));
                continue;
            }
            // Every value that sets something lands in exactly one of the two lists.
            Kinds& k = perMember[static_cast<std::size_t>(m)];
            (looksNumeric(*value) ? k.numbers : k.texts).push_back(i);
        }
    }
    // The hash gives the components in no fixed order; within a component the findings follow the
    // members and then the rows.
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) {
        for (int m = 0; m < memberCount; ++m) {
            // The index is in range because the first pass gave every entry memberCount places.
            const Kinds& k = it.value()[static_cast<std::size_t>(m)];
            // Values of one kind only are not a mix, and the code below relies on both lists
            // holding at least one row.
            if (k.numbers.empty() || k.texts.empty())
                continue;
            // The fewer stand out; on a tie the texts do.
            const bool textsStandOut = k.texts.size() <= k.numbers.size();
            // With numbers on 9 attos and a text on 1, 1 <= 9 makes the text the odd one, and that
            // single row gets a finding. With 2 of each, 2 <= 2 does the same for both text rows.
            // The rows of the usual kind get none.
            const std::vector<int>& odd = textsStandOut ? k.texts : k.numbers;
            const std::vector<int>& usual = textsStandOut ? k.numbers : k.texts;
            // Column 3 is the tag: the message names the first atto of the usual kind, for the
            // reader to compare with.
            const QString example = plainText(p.dataRows[static_cast<std::size_t>(usual[0])].at(3));
            for (int i : odd) {
                const List& row = p.dataRows[static_cast<std::size_t>(i)].list();
                const QString& member = p.members[m];
                // The result of find may be dereferenced here, because a row is in one of the
                // lists only if its dict held the member in the first pass.
                Finding f = make(
                    Severity::Warning, QStringLiteral("mixed-kinds"),
                    QStringLiteral("%1 is %2 here (%3) but %4 on %5 other %6 %7 (%8 ...)")
                        .arg(member,
                             textsStandOut ? QStringLiteral("a text") : QStringLiteral("a number"),
                             literalText(*row[4].dict().find(member)),
                             textsStandOut ? QStringLiteral("a number") : QStringLiteral("a text"),
                             QString::number(usual.size()), it.key(),
                             usual.size() == 1 ? QStringLiteral("atto") : QStringLiteral("attos"),
                             example));
                f.machine = plainText(row[1]);
                f.tag = plainText(row[3]);
                f.component = it.key();
                f.member = member;
                out.push_back(std::move(f));
            }
        }
    }
}

// ---- Tags on several machines

void sharedTags(const ProjectView& p, Findings& out) {
    // Built from all machines, although findings are made for the checked ones only. A tag on a
    // checked machine is thus noticed also when the other machine that uses it is not being
    // checked.
    QHash<QString, QStringList> machinesOf;
    for (const QString& machine : p.machines) {
        for (const QString& tag : p.tagsOf.value(machine))
            machinesOf[tag].push_back(machine);
    }
    for (const QString& machine : p.checked) {
        for (const QString& tag : p.tagsOf.value(machine)) {
            QStringList others = machinesOf.value(tag);
            // The list includes the machine itself, so a single entry means that no other machine
            // uses the tag.
            if (others.size() < 2)
                continue;
            others.removeAll(machine);
            // Each checked machine gets its own note. With a tag on M1, M2 and M3, all checked,
            // there are three, and the one for M1 names M2 and M3.
            Finding f = make(Severity::Note, QStringLiteral("shared-tag"),
                             QStringLiteral("the tag %1 is also used on %2 %3")
                                 .arg(tag,
                                      others.size() == 1 ? QStringLiteral("machine")
                                                         : QStringLiteral("machines"),
                                      others.join(QStringLiteral(", "))));
            f.machine = machine;
            f.tag = tag;
            f.component = p.attos.value(machine).value(tag);
            out.push_back(std::move(f));
        }
    }
}

// ---- Generators

bool isStartOrEnd(const QString& component) {
    // These names may stand in the component column of a genescript without being defined as
    // components.
    return component == SCRIPT_START || component == SCRIPT_END;
}

// Looks in both directions: first for genescripts whose generator or component is unknown, then
// for pairs of generator and component that have no genescript. The second loop reads the set that
// the first one fills, so their order matters.
void genescripts(const ProjectView& p, Findings& out) {
    QSet<QPair<QString, QString>> present;
    for (const Value& r : ProjectView::recordsOf(GENESCRIPTS)) {
        if (!r.isList() || r.list().size() < 4)
            continue;
        const QString generator = field(r, 1);
        const QString component = field(r, 2);
        // Inserted before the tests, so pairs that get a finding are in the set too. That does not
        // disturb the second loop, which asks only for defined generators and components.
        present.insert({generator, component});
        QString why;
        if (!p.generatorSet.contains(generator))
            why = QStringLiteral("generator %1 is not defined").arg(generator);
        else if (!isStartOrEnd(component) && !p.componentSet.contains(component))
            why = QStringLiteral("component %1 is not defined").arg(component);
        else
            continue;
        Finding f = make(
            Severity::Warning, QStringLiteral("genescript-unknown-component"),
            QStringLiteral("the genescript %1 > %2 never runs: %3").arg(generator, component, why));
        f.component = component;
        out.push_back(std::move(f));
    }
    for (const QString& generator : p.generators) {
        // Only generators of the machine type are expected to cover the components. One with
        // genescripts for 2 of 5 defined components gets 3 notes.
        if (p.generatorType.value(generator) != GENERATOR_TYPE_MACHINE)
            continue;
        for (const QString& component : p.components) {
            if (present.contains({generator, component}))
                continue;
            Finding f = make(Severity::Note, QStringLiteral("genescript-missing"),
                             QStringLiteral("generator %1 has no genescript for %2: its attos "
                                            "get no section")
                                 .arg(generator, component));
            f.component = component;
            out.push_back(std::move(f));
        }
    }
}

// The library file a generation reads, without creating any folder; empty
// when the generator's name cannot be a folder.
QString libraryFile(const QString& generator, const QString& library) {
    // A separator, "." or ".." in place of a folder name would lead the path away from the
    // generator's own folder below the inputs.
    if (generator.isEmpty() || generator.contains(QLatin1Char('/')) ||
        generator.contains(QLatin1Char('\\')) || generator == QLatin1String(".") ||
        generator == QLatin1String("..")) {
        return {};
    }
    // An empty WORKSPACE_DIR stands for the current folder.
    const QString root =
        Generator::WORKSPACE_DIR.isEmpty() ? QDir::currentPath() : Generator::WORKSPACE_DIR;
    return QDir(root).filePath(Database::FOLDER_MAIN + QLatin1Char('/') + Database::FOLDER_INPUTS +
                               QLatin1Char('/') + generator + QLatin1Char('/') + library +
                               QStringLiteral(".py"));
}

void libraries(const ProjectView& p, Findings& out) {
    QHash<QPair<QString, QString>, QString> stored;
    for (const Value& r : ProjectView::recordsOf(LIBRARY)) {
        if (r.isList() && r.list().size() >= 4) {
            const QPair<QString, QString> key{field(r, 1), field(r, 2)};
            // When several records share a generator and a library, the first one counts, because
            // later ones are not inserted.
            if (!stored.contains(key))
                stored.insert(key, plainText(r.list()[3]));
        }
    }
    for (const QString& generator : p.generators) {
        for (const QString& library : LIBRARY_TYPES) {
            // As a generation at this level chooses the text: the file where
            // the level may read it (a missing file comes back from the
            // project's copy), else the project's copy.
            const int bound = library == LIBRARY_API ? levels::LIBRARY_API_FROM_WORKSPACE
                                                     : levels::GENERATE_MACHINE_FILES;
            // Without a record this is an empty text, which leads to a finding unless a file
            // replaces it below.
            QString text = stored.value({generator, library});
            // The file is read when the level is at or below the bound. Once opened, it replaces
            // the project's copy whatever it holds, so a file with only comments gives a finding
            // even if the copy has code. With an unusable name or a file that does not open, the
            // copy stays.
            if (Database::PASSWORD_ENABLE <= bound) {
                QFile file(libraryFile(generator, library));
                if (!file.fileName().isEmpty() && file.open(QIODevice::ReadOnly))
                    text = QString::fromUtf8(file.readAll());
            }
            if (holdsCode(text))
                continue;
            // No place is filled in, so the message alone tells which generator and library are
            // meant.
            Finding f = make(Severity::Warning, QStringLiteral("library-missing"),
                             QStringLiteral("generator %1 has no %2 text: a generation runs "
                                            "without it")
                                 .arg(generator, library));
            out.push_back(std::move(f));
        }
    }
}

// ---- Machine settings

void settings(const ProjectView& p, Findings& out) {
    for (const QString& machine : p.checked) {
        // A machine without any stored settings gives an empty hash here, and so one finding for
        // each setting.
        const QHash<QString, Value> values = p.settingValues.value(machine);
        for (const QString& setting : p.settings) {
            const auto value = values.constFind(setting);
            // Missing means that there is no entry or that the entry is "NA"; TO_MODIFY passes as
            // a value.
            if (value != values.constEnd() && *value != Value(DUMMY_TAG))
                continue;
            Finding f = make(
                Severity::Warning, QStringLiteral("setting-missing"),
                QStringLiteral("machine %1 has no value for the setting %2").arg(machine, setting));
            f.machine = machine;
            out.push_back(std::move(f));
        }
    }
}

}  // namespace

bool holdsCode(const QString& text) {
    // Stops at the first line that counts as code. "# banner" followed by blank lines gives false,
    // as does an empty text, while "# banner" followed by "x = 1" gives true. Trimming also
    // removes the carriage return of a Windows line end, which leaves such a blank line empty.
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        const QStringView t = line.trimmed();
        if (!t.isEmpty() && !t.startsWith(QLatin1Char('#')))
            return true;
    }
    return false;
}

Findings builtinChecks(const ProjectView& project) {
    // The identifier of a check added here also belongs in builtinCheckIds, from which the JUnit
    // report takes its built-in cases. Findings with an identifier not listed there end up in the
    // suite of the rules.
    Findings out;
    orphanEdits(project, out);
    scriptEscapes(project, out);
    mappedValues(project, out);
    sharedTags(project, out);
    genescripts(project, out);
    libraries(project, out);
    settings(project, out);
    return out;
}

}  // namespace core
