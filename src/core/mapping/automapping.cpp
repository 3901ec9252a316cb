#include "core/mapping/automapping.h"
#include "core/store/levels.h"
#include "core/store/state_fields.h"

#include "core/log/frame_logs.h"
#include "core/mapping/mapping_script.h"
#include "core/mapping/mapscripts.h"
#include "core/model/attos.h"
#include "core/model/data.h"
#include "core/model/database_config.h"
#include "core/scripting/python_host.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/provenance.h"
#include "core/store/store_journal.h"
#include "core/store/value_literal.h"

#include <QHash>

#include <optional>
#include <utility>

namespace core {

using namespace records;

thread_local SharedText FrameAutomapping::EXEC_SCRIPT;
CORVANE_STATE_FIELD(FrameAutomapping::EXEC_SCRIPT, RunTravel::Copied);
thread_local List FrameAutomapping::MATRIX_OF_DEFAULT_SCRIPTS;
CORVANE_STATE_FIELD(FrameAutomapping::MATRIX_OF_DEFAULT_SCRIPTS, RunTravel::Records);
thread_local bool FrameAutomapping::LOGS_ENABLE = true;
CORVANE_STATE_FIELD(FrameAutomapping::LOGS_ENABLE, RunTravel::Copied);

namespace {

// The first two parts of a tag: attos sharing them form a unit.
QString unitKey(const QString& tag) {
    return tag.split(QLatin1Char('_')).mid(0, 2).join(QLatin1Char('_'));
}

// Whether the data pass running keeps its addScript calls, for as long as
// one RecordingCalls lives.
// Per thread: it lives within one pass on the thread that runs it.
thread_local bool recordingCalls = false;
struct RecordingCalls {
    RecordingCalls() : before(std::exchange(recordingCalls, true)) {}
    ~RecordingCalls() { recordingCalls = before; }
    const bool before;
    RecordingCalls(const RecordingCalls&) = delete;
    RecordingCalls& operator=(const RecordingCalls&) = delete;
};

[[noreturn]] void raise(HostError::Kind kind, const QString& message) {
    throw HostError(kind, message);
}

// addScript over the new data rows of one pass. Rows whose member is
// already set can never qualify again, so each component and member keeps
// a cursor past them: the scan never passes the same filled row twice.
class AddScript {
  public:
    // `allScripts` and `defaults` tell where a value came from (see
    // Provenance): the ALL scripts' texts (the last sections of the run
    // text, in order) and every DEFAULT DATA row.
    AddScript(const List& rows, const QString& machine, const QStringList& allScripts,
              const List& defaults, bool recordCalls)
        : machine_(machine), recordCalls_(recordCalls) {
        for (const Value& row : rows) {
            const List& f = row.list();
            const TagParts parts = *FrameAttos::splitTag(f[3].text());
            const int index = static_cast<int>(rows_.size());
            rows_.push_back(
                {&f[4].dict(), parts.area, parts.unit, parseWholeNumber(parts.unit), f[3].text()});
            byComponent_[f[2].text()].indexes.push_back(index);
        }
        // Every row's data has the same members in the same order: where a
        // member stands in the first is where to look in each.
        if (!rows_.empty()) {
            const Dict& first = *rows_.front().data;
            for (std::size_t i = 0; i < first.size(); ++i)
                memberPlace_.insert(first.entryAt(i).first, static_cast<std::ptrdiff_t>(i));
        }
        if (!Provenance::enabled || rows_.empty())
            return;
        // The pass's writes are kept as indexes: the tags, the member names
        // (every row's data has the same keys in the same order) and one
        // step text per component and member, made once.
        pass_ = &Provenance::pass(machine);
        for (const Row& row : rows_)
            pass_->tags.push_back(row.tag);
        pass_->members = rows_.front().data->keys();
        const qsizetype memberCount = pass_->members.size();
        QHash<QString, int> componentIds;
        for (const Value& row : rows) {
            const QString component = row.list()[2].text();
            if (!componentIds.contains(component))
                componentIds.insert(component, static_cast<int>(componentIds.size()));
        }
        for (std::size_t i = 0; i < rows_.size(); ++i)
            rows_[i].component = componentIds.value(rows[i].list()[2].text());
        QHash<QString, const Dict*> tables;
        for (const Value& row : defaults) {
            const List& f = row.list();
            if (f.size() > 3 && f[1].isText() && f[2] == Value(SCRIPT_TYPE_TABLE) && f[3].isDict())
                tables.insert(f[1].text(), &f[3].dict());
        }
        QStringList components(componentIds.size());
        for (auto it = componentIds.cbegin(); it != componentIds.cend(); ++it)
            components[it.value()] = it.key();
        for (const QString& component : components) {
            const Dict* table = tables.value(component);
            for (const QString& member : pass_->members) {
                const Value* expression = table ? table->find(member) : nullptr;
                pass_->steps.push_back(QStringLiteral("DEFAULT TABLE: ") +
                                       (expression ? plainText(*expression) : QString()));
            }
        }
        memberCount_ = static_cast<int>(memberCount);
        for (const QString& text : allScripts)
            allScripts_.push_back(text.split(QLatin1Char('\n')));
    }

    Value operator()(const List& args, const Dict& kwargs) {
        if (args.size() < 5 || args.size() > 6 || (args.size() == 6 && !kwargs.empty()) ||
            (kwargs.size() == 1 && !kwargs.contains(QStringLiteral("system"))) ||
            kwargs.size() > 1) {
            raise(HostError::Kind::Type,
                  QStringLiteral(
                      "addScript() takes more_than, less_than, subsystem, member, value and "
                      "optionally system"));
        }
        const Value& moreThan = args[0];
        const Value& lessThan = args[1];
        const Value& subsystem = args[2];
        const Value& member = args[3];
        const Value& value = args[4];
        const Value system = args.size() == 6 ? args[5]
                             : kwargs.empty() ? Value(QStringLiteral("ANY"))
                                              : kwargs.entryAt(0).second;
        assign(moreThan, lessThan, subsystem, member, value, system);
        if (recordCalls_) {
            FrameAutomapping::MATRIX_OF_DEFAULT_SCRIPTS.push_back(
                Value::makeList({moreThan, lessThan, subsystem, member, value}));
        }
        return Value();
    }

  private:
    struct Row {
        Dict* data;
        QString area;
        QString unitText;
        std::optional<long long> unit;
        QString tag;
        int component = 0;  // index of the row's component in the pass
    };

    // The step that calls addScript now, as an index into the pass's
    // steps: an ALL script (which one, which of its lines) or the row's
    // component's default table.
    int step(const Row& row, std::ptrdiff_t member) const {
        // The ALL scripts are the last sections of the run text, and the
        // host counts the sections as the run enters them: the section
        // tells which one calls, the script's own frame the line.
        const int first = RunProgress::sectionsTotal - static_cast<int>(allScripts_.size());
        const int section = RunProgress::sectionsDone;
        if (section > first && first >= 0) {
            const auto i = static_cast<std::size_t>(section - first - 1);
            const QStringList& lines = allScripts_[i];
            const long long inner = PythonHost::callerLines().second;
            QString text;
            if (inner >= 1 && inner <= lines.size())
                text = lines[inner - 1].trimmed();
            pass_->steps.push_back(
                QStringLiteral("ALL SCRIPT %1, line %2: %3").arg(i + 1).arg(inner).arg(text));
            return static_cast<int>(pass_->steps.size() - 1);
        }
        return row.component * memberCount_ + static_cast<int>(member);
    }

    static bool between(const Value& low, long long unit, const Value& high) {
        if (!low.isNumber() || !high.isNumber()) {
            raise(HostError::Kind::Type,
                  QStringLiteral("the unit bounds of addScript must be numbers"));
        }
        return low.toFloat() <= static_cast<double>(unit) &&
               static_cast<double>(unit) <= high.toFloat();
    }

    void assign(const Value& low, const Value& high, const Value& subsystem, const Value& member,
                const Value& value, const Value& system) {
        if (!subsystem.isText())
            return;
        const auto rowsOf = byComponent_.find(subsystem.text());
        if (rowsOf == byComponent_.end())
            return;
        const QList<int>& indexes = rowsOf->indexes;
        const QString memberName = member.isText() ? member.text() : QString();
        const std::ptrdiff_t place = memberPlace_.value(memberName, -1);
        // The member's place in a row's data: the usual place when the row has
        // it there, else looked up.
        auto placeIn = [&memberName, place](const Dict& data) {
            if (place >= 0 && static_cast<std::size_t>(place) < data.size() &&
                data.entryAt(static_cast<std::size_t>(place)).first == memberName)
                return place;
            return data.indexOf(memberName);
        };
        qsizetype& cursor = rowsOf->cursors[memberName];
        const bool anyArea = system == Value(QStringLiteral("ANY"));
        for (qsizetype i = cursor; i < indexes.size(); ++i) {
            Row& row = rows_[static_cast<std::size_t>(indexes[i])];
            if (!row.unit) {
                raise(HostError::Kind::Value,
                      QStringLiteral("invalid literal for int() with base 10: %1")
                          .arg(literalText(row.unitText)));
            }
            if (!between(low, *row.unit, high))
                continue;
            if (!anyArea && system != Value(row.area))
                continue;
            const std::ptrdiff_t at = member.isText() ? placeIn(*row.data) : -1;
            if (at < 0)
                raise(HostError::Kind::Key, plainText(member));
            Dict::Entry& entry = row.data->entryAt(static_cast<std::size_t>(at));
            Value* slot = &entry.second;
            if (*slot == Value(DUMMY_TAG)) {
                *slot = Value(plainText(value));
                // Writing "NA" leaves the member unassigned: nothing to tell.
                // The row's own key is kept, shared by every row, not the
                // call's copy of the name.
                if (pass_ && slot->text() != DUMMY_TAG && at < memberCount_)
                    pass_->writes.push_back({indexes[i], static_cast<int>(at), step(row, at)});
                break;
            }
        }
        while (cursor < indexes.size()) {
            const Dict& data = *rows_[static_cast<std::size_t>(indexes[cursor])].data;
            const std::ptrdiff_t at = placeIn(data);
            if (at < 0 || data.entryAt(static_cast<std::size_t>(at)).second == Value(DUMMY_TAG))
                break;
            ++cursor;
        }
    }

    QString machine_;
    bool recordCalls_ = false;
    Provenance::Pass* pass_ = nullptr;  // where the steps go, when kept
    int memberCount_ = 0;
    std::vector<Row> rows_;
    QHash<QString, std::ptrdiff_t> memberPlace_;
    // The rows of each component, and for each member the first of them
    // that may still be unassigned.
    struct Component {
        QList<int> indexes;
        QHash<QString, qsizetype> cursors;
    };
    QHash<QString, Component> byComponent_;
    std::vector<QStringList> allScripts_;
};

}  // namespace

void FrameAutomapping::MappingChilds(const QString& machine) {
    const QStringList components = FrameDatabaseConfig::definitionNames(CONFIG_COMPONENT);
    const List attos = Database::get_root_matrix({MACHINES, machine});

    QHash<QString, Value> groups;
    for (const Value& atto : attos) {
        const List& f = Database::fieldsOf(atto, 4);
        const QString component = plainText(f[2]);
        const QString tag = plainText(f[3]);
        if (!components.contains(component)) {
            throw CommandError(QStringLiteral("THE COMPONENT %1 OF %2 IS NOT DEFINED")
                                   .arg(doubleQuotedBody(component), doubleQuotedBody(tag)));
        }
        Value& group = groups[unitKey(tag)];
        if (group.isNone()) {
            Dict empty;
            for (const QString& c : components)
                empty.set(c, Value::makeList());
            group = Value::makeDict(std::move(empty));
        }
        group.dict().at(component).list().push_back(tag);
    }
    List rows;
    rows.reserve(attos.size());
    for (const Value& atto : attos) {
        const QString tag = plainText(atto.at(3));
        rows.push_back(Value::makeList({VIEWER_CHILDS, machine, plainText(atto.at(2)), tag,
                                        groups.value(unitKey(tag)).deepCopy()}));
    }
    Database::replace_root_matrix({VIEWER_CHILDS, machine}, rows);
}

void FrameAutomapping::MappingData(const QString& machine) {
    // The recorded call list holds the calls of the last data pass: kept
    // over every pass it would grow by every addScript call of every run.
    MATRIX_OF_DEFAULT_SCRIPTS.clear();
    MappingChilds(machine);
    const List children = Database::get_root_matrix({VIEWER_CHILDS, machine});
    const List attos = Database::get_root_matrix({MACHINES, machine});
    const List defaults = Database::get_root_matrix({DEFAULT_DATA});
    const QStringList components = FrameDatabaseConfig::definitionNames(CONFIG_COMPONENT);
    const Dict dummy = FrameData::GetDummyDict();

    List rows;
    rows.reserve(attos.size());
    QHash<QString, long long> perComponent;
    QHash<QString, long long> perArea;
    for (const Value& atto : attos) {
        const QString component = plainText(atto.at(2));
        const QString tag = plainText(atto.at(3));
        const auto parts = FrameAttos::splitTag(tag);
        if (!parts) {
            throw CommandError(
                QStringLiteral("THE TAG %1 DOES NOT HAVE FOUR PARTS").arg(doubleQuotedBody(tag)));
        }
        Dict data = dummy;
        data.set(NUM_GENERAL, perComponent[component]++);
        data.set(NUM_SYSTEM, ++perArea[component + parts->area]);
        rows.push_back(Value::makeList(
            {VIEWER_DATA, machine, component, tag, Value::makeDict(std::move(data))}));
    }

    Dict componentList;
    for (const QString& c : components)
        componentList.set(c, Value::makeList());
    for (const Value& row : rows) {
        if (Value* tags = componentList.find(row.list()[2].text()))
            tags->list().push_back(row.list()[3]);
    }

    MappingScriptInput input{
        machine, components, dummy,    Value::makeDict(std::move(componentList)),
        &rows,   &children,  &defaults};
    QStringList allScripts;
    const RunText runText = assembleMappingScript(input, &allScripts);
    EXEC_SCRIPT = runText.text;

    Provenance::beginMachine(machine);
    AddScript addScript(rows, machine, allScripts, defaults, recordingCalls);
    const ScriptEscape escape = PythonHost::run(
        runText, {{QStringLiteral("addScript"), [&addScript](const List& args, const Dict& kwargs) {
                       return addScript(args, kwargs);
                   }}});
    if (escape.escaped)
        throw ScriptEscapeError(escape);
    if (Database::PASSWORD_ENABLE <= levels::DEBUG_COPIES) {
        try {
            FrameLogs::generateDebugFile(QStringLiteral("AUTOMAPPING_EXEC"), QStringLiteral(".py"),
                                         FrameLogs::withDummyHeader(EXEC_SCRIPT));
        } catch (const CommandError&) {
            FrameLogs::CHECK_POINT = FrameLogs::DEBUG_COPY_STEP;
            throw;
        }
    }
    Database::replace_root_matrix({VIEWER_DATA, machine}, rows);
}

void FrameAutomapping::MappingEdits(const QString& machine) {
    for (const Value& edit : Database::get_root_matrix({DATA_EDITS, machine})) {
        const Value& value = Database::fieldsOf(edit, 6)[5];
        if (value == Value(DUMMY_TAG))
            continue;
        const List root{VIEWER_DATA, machine, edit.at(2), edit.at(3)};
        for (const Value& row : Database::get_root_matrix(root)) {
            if (value != Value(TO_MODIFY_TAG)) {
                Database::editRecord(row, [&](List& fields) {
                    fields.at(4).dict().set(plainText(edit.at(4)), value);
                });
                const QString tag = plainText(edit.at(3));
                const QString member = plainText(edit.at(4));
                Provenance::record(machine, tag, member,
                                   Provenance::editStep(machine, tag, member, plainText(value)));
            }
            Database::replace_root_matrix(root, {row});
        }
    }
}

List FrameAutomapping::getDefaultScriptsMatrix(const QString& machine) {
    PythonHost::requireScriptsAllowed();
    MATRIX_OF_DEFAULT_SCRIPTS.clear();
    FrameMapscripts::UpdateAllScriptTableDicts();
    try {
        const RecordingCalls recording;
        MappingData(machine);
    } catch (const std::exception& e) {
        logFailure(e);
    }
    return MATRIX_OF_DEFAULT_SCRIPTS;
}

void FrameAutomapping::logFailure(const std::exception& e) {
    if (const auto* escape = dynamic_cast<const ScriptEscapeError*>(&e)) {
        PythonHost::logEscape(escape->escape);
        return;
    }
    FrameLogs::AddLogError(e);
    // A failure of the command's own (a file not written, a damaged record)
    // is also said in the status line, so no earlier message stands there.
    const QString said = failureMessage(e);
    if (!said.isEmpty())
        FrameLogs::DisplayLog(said);
}

QString FrameAutomapping::failureMessage(const std::exception& e) {
    const auto* command = dynamic_cast<const CommandError*>(&e);
    return command && !command->silent() ? command->message() : QString();
}

void FrameAutomapping::requireLevelFor(const QStringList& steps) {
    Database::requireLevel(steps == QStringList{AUTOMAPPING_TYPE_SCRIPT} ? levels::DATA_TABLE
                                                                         : levels::MAPPING);
}

void FrameAutomapping::DoAutomapping(const Request& request) {
    PythonHost::requireScriptsAllowed();
    FrameMapscripts::UpdateAllScriptTableDicts();
    try {
        openingRows(request);
        RunProgress::MachineLoop progress(static_cast<int>(request.machines.size()));
        for (const QString& machine : request.machines) {
            // A cancel ends the run before the next machine starts.
            if (PythonHost::cancelRequested())
                return;
            mapOneMachine(machine, request);
            progress.machineDone();
        }
        closingRow(request);
    } catch (const std::exception& e) {
        logFailure(e);
    }
}

void FrameAutomapping::openingRows(const Request& request) {
    if (request.logs) {
        FrameLogs::CHECK_POINT = QStringLiteral("AUTOMAPPING STARTED");
        FrameLogs::AddHashTagRow();
        FrameLogs::AddHashTagRow();
        FrameLogs::AddLogSTATUS();
        FrameLogs::AddHashTagRow();
    }
}

void FrameAutomapping::mapOneMachine(const QString& machine, const Request& request) {
    if (request.logs)
        FrameLogs::AddHashTagRow();
    for (const QString& type : request.steps) {
        if (type == AUTOMAPPING_TYPE_CHILD) {
            MappingChilds(machine);
        } else if (type == AUTOMAPPING_TYPE_SCRIPT) {
            MappingData(machine);
        } else if (type == AUTOMAPPING_TYPE_EDITS) {
            MappingEdits(machine);
        }
        if (request.logs) {
            FrameLogs::CHECK_POINT =
                QStringLiteral("MACHINE %1 AUTOMAPPING %2 FINISHED ").arg(machine, type);
            FrameLogs::AddLogOk();
        }
    }
}

void FrameAutomapping::closingRow(const Request& request) {
    if (request.logs)
        FrameLogs::AddHashTagRow();
}

}  // namespace core
