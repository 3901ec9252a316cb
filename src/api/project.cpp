// Python headers come first: Qt's keywords clash with them.
#include <pybind11/pybind11.h>

#include "api/project.h"

#include "api/caller_state.h"
#include "core/checks/check_run.h"
#include "core/checks/explanation.h"
#include "core/exchange/project_diff.h"
#include "core/files/generator.h"
#include "core/files/project_watch.h"
#include "core/generation/generator_config.h"
#include "core/generation/generator_engine.h"
#include "core/generation/genescripts.h"
#include "core/log/frame_logs.h"
#include "core/log/notifier.h"
#include "core/mapping/automapping.h"
#include "core/mapping/edits.h"
#include "core/mapping/mapscripts.h"
#include "core/model/attos.h"
#include "core/model/database_config.h"
#include "core/model/globals.h"
#include "core/process_state.h"
#include "core/scripting/python_bridge.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/levels.h"
#include "core/store/record_kinds.h"
#include "core/store/script_names.h"
#include "core/store/value_literal.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>

#include <QHash>

#include <optional>
#include <utility>

namespace py = pybind11;

namespace api {

using core::Value;
using namespace core::records;

namespace {

// Which open() the core's project belongs to; 0 while none is open.
int currentSession = 0;
// The last status-line message, which says why a file was not taken.
QString lastStatus;
// Data edits set in a row are kept here and stored together before anything
// else reads or changes the store: per machine and component, the DATA EDITS
// rows are opened and stored once, as a user who opens the page and types
// every value of the loop there would leave them. Each edit was checked
// when it was set.
struct PendingEdit {
    // Machine and component together form the group that is stored in one go. The component is
    // looked up when the edit is set, so storing does not have to search the attos again.
    QString machine;
    QString component;
    // Tag, member and value, in that order. The value is DUMMY_TAG when the edit is to be cleared.
    core::FrameEdits::EditValue value;
};
// While this list holds entries, the store is behind what the script has set. Code that reads the
// store for the caller must therefore go through requireOpen(), which empties the list first.
// open() and close() drop the entries without storing them.
QList<PendingEdit> pendingEdits;
// What a loop of edits looks up again and again, read once from the store
// since the last operation of another kind: each machine's tags and their
// components, each component's members open to edits.
QHash<QString, QHash<QString, QString>> attoComponents;
// Filled one component at a time, when an edit first needs it. It is valid only as long as no
// other operation runs, as setEditable() can change what it holds.
QHash<QString, QStringList> editableMembers;

// Turns the queue into one openEdits() and one setValues() for each pair of machine and component.
// A hundred edits on attos of the same component and machine cost one store instead of a hundred.
void storePendingEdits() {
    if (pendingEdits.isEmpty())
        return;
    // The queue is emptied before anything is stored. If a store below throws, the next operation
    // does not run the same edits a second time.
    const QList<PendingEdit> edits = std::exchange(pendingEdits, {});
    // The groups in the order of their last edit: each store puts its rows
    // first in their kind, so the last group stored comes first.
    QList<QString> order;
    // Values are appended in the order they were set. Two edits of the same tag and member both
    // reach setValues(), the later one last.
    QHash<QString, QList<core::FrameEdits::EditValue>> groups;
    QHash<QString, std::pair<QString, QString>> names;
    for (const PendingEdit& e : edits) {
        // The null character keeps the parts apart. Without it, machine "AB" with component "C"
        // and machine "A" with component "BC" would share a key and their edits would mix.
        const QString key = e.machine + QChar(0) + e.component;
        // Removing and adding again moves a group to the end. Edits for the groups A, B, A give
        // the lists [A], [A, B] and then [B, A], so A is stored last.
        order.removeOne(key);
        order.push_back(key);
        groups[key].push_back(e.value);
        names[key] = {e.machine, e.component};
    }
    for (const QString& key : order) {
        // Must come before setValues(), which is told tags, members and values but neither machine
        // nor component: it works on the rows that were opened here.
        core::FrameEdits::openEdits(names[key].first, names[key].second);
        core::FrameEdits::setValues(groups[key]);
    }
}

// Both caches go together. The next setEdit() finds them empty and reads the store again, and so
// sees attos and members as the last operation left them.
void forgetLookups() {
    attoComponents.clear();
    editableMembers.clear();
}

void listenToStatusLine() {
    // The static makes the connection once per process, however often open() runs; a second
    // connection would run the handler twice per message. The context object is not deleted, so
    // the connection lasts as long as the process.
    static QObject* context = [] {
        auto* c = new QObject;
        QObject::connect(&core::Notifier::instance(), &core::Notifier::statusMessage, c,
                         [](const QString& text) {
                             // Only the newest message is kept. Code that puts it into an error
                             // must read it right after the core call that failed, before another
                             // message replaces it.
                             lastStatus = text;
                             core::FrameLogs::clearStatusNotes();
                         });
        return c;
    }();
    (void)context;
}

[[noreturn]] void fail(ApiError::Kind kind, const QString& message) {
    // The fields are kind, message, rows, log and path. The last three stay empty here, so
    // failures that carry rows or a path build their ApiError themselves.
    throw ApiError{kind, message, {}, {}, {}};
}

[[noreturn]] void keyError(const QString& what) {
    // pybind11 turns this into a plain KeyError, which is not a corvane.Error: wrong names follow
    // Python's habits for lookups and not the module's own classes.
    throw py::key_error(what.toStdString());
}

QString typeName(py::handle value) {
    return QString::fromUtf8(Py_TYPE(value.ptr())->tp_name);
}

QString pathArg(py::handle value, const char* name) {
    // A str is taken as it stands. Only other objects go through the path protocol, as
    // pathlib.Path does.
    if (py::isinstance<py::str>(value))
        return core::toQString(value);
    // The attribute is tested first because os.fspath() raises a TypeError of its own, which would
    // not name the argument. Its result may also be bytes; that is not taken and ends in the error
    // below.
    if (PyObject_HasAttrString(value.ptr(), "__fspath__")) {
        py::object text = py::module_::import("os").attr("fspath")(value);
        if (py::isinstance<py::str>(text))
            return core::toQString(text);
    }
    throw py::type_error(QStringLiteral("%1 must be a str or a path, not %2")
                             .arg(QLatin1String(name), typeName(value))
                             .toStdString());
}

// None for all of `defined`, else one name or a list of names, each defined.
QStringList namesArg(py::handle value, const char* name, const QStringList& defined) {
    // None gives the defined names in definition order, which is the order in which a run then
    // takes the machines.
    if (value.is_none())
        return defined;
    QStringList names;
    if (py::isinstance<py::str>(value)) {
        names.push_back(core::toQString(value));
    } else if (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value)) {
        // Order and duplicates are kept: ["M1", "M1"] names M1 twice. An empty list stays empty
        // and means no machine, unlike None.
        for (py::handle item : value) {
            if (!py::isinstance<py::str>(item)) {
                throw py::type_error(QStringLiteral("%1 must hold str, not %2")
                                         .arg(QLatin1String(name), typeName(item))
                                         .toStdString());
            }
            names.push_back(core::toQString(item));
        }
    } else {
        throw py::type_error(QStringLiteral("%1 must be None, a str or a list of str, not %2")
                                 .arg(QLatin1String(name), typeName(value))
                                 .toStdString());
    }
    // Runs after the types of all items are checked, so ["NOPE", 5] raises TypeError for the 5 and
    // not KeyError for the unknown name.
    for (const QString& n : names) {
        if (!defined.contains(n))
            keyError(n);
    }
    return names;
}

QStringList defined(const QString& list) {
    return core::FrameDatabaseConfig::definitionNames(list);
}

QString definedArg(py::handle value, const char* name, const QString& list) {
    // The type comes first and the name second: 5 raises TypeError, an undefined name raises
    // KeyError. The error holds just the name, as a Python dictionary would report it.
    const QString text = textArg(value, name);
    if (!defined(list).contains(text))
        keyError(text);
    return text;
}

// The stored atto of a machine with the tag, if any.
std::optional<Value> attoRecord(const QString& machine, const QString& tag) {
    for (const Value& r : core::Database::get_root_matrix({MACHINES, machine})) {
        // A MACHINES row is kind, machine, component, tag, look. Rows without a look are passed
        // over, so a caller may read column 4 of the result. The first match is returned.
        if (r.list().size() > 4 && core::plainText(r.at(3)) == tag)
            return r;
    }
    return std::nullopt;
}

long long coordinate(py::handle value, const char* name) {
    // In Python bool is a subclass of int, so True would pass as 1 without the second test. Floats
    // are refused as well, even whole ones such as 1.0.
    if (!py::isinstance<py::int_>(value) || py::isinstance<py::bool_>(value)) {
        throw py::type_error(QStringLiteral("%1 must be a pair of int, not holding %2")
                                 .arg(QLatin1String(name), typeName(value))
                                 .toStdString());
    }
    // A Python int has no upper limit; one that does not fit into a long long makes the cast throw
    // instead of being cut off.
    return value.cast<long long>();
}

std::pair<long long, long long> positionArg(py::handle value) {
    // The type is tested before the length, as py::len() raises its own error for an object
    // without one. A str of two characters is refused here too.
    if (!(py::isinstance<py::tuple>(value) || py::isinstance<py::list>(value)) ||
        py::len(value) != 2) {
        throw py::type_error(QStringLiteral("position must be a pair (x, y), not %1")
                                 .arg(typeName(value))
                                 .toStdString());
    }
    py::sequence pair = py::reinterpret_borrow<py::sequence>(value);
    return {coordinate(pair[0], "position"), coordinate(pair[1], "position")};
}

// The number a look holds for X or Y: the sketch writes integers, the
// sketch configuration option texts.
py::object lookNumber(const Value* v) {
    // A null pointer means that the look has no such entry. It becomes None in the position pair,
    // so a script can tell a missing coordinate from 0.
    if (!v)
        return py::none();
    if (v->isInt())
        return py::int_(v->toInt());
    // The text "120" becomes the int 120. A text that is no whole number, such as "12.5", is
    // passed on as it is stored rather than rounded or dropped.
    bool ok = false;
    const long long n = core::plainText(*v).toLongLong(&ok);
    return ok ? py::object(py::int_(n)) : core::toPython(*v);
}

void storeAttoRecords(const QString& machine, const core::List& records) {
    // The callers pass the machine's complete list with one record added, changed or left out, not
    // just the record they touched.
    core::FrameAttos::storeAttos(machine, records);
}

// The error rows of the log text.
QStringList errorRows(const QString& log) {
    QStringList rows;
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        // Counts a row only when the marker opens the line; the same text further along in a line
        // does not make it an error row.
        if (line.startsWith(QLatin1String("<---ERROR--->")))
            rows.push_back(line);
    }
    return rows;
}

void raiseOnErrorRows(bool strict) {
    // Called after the RunScope has ended, so the caller's interpreter state is back before the
    // failure is raised. Without strict the rows stay in the log, where the script can read them.
    if (!strict)
        return;
    const QString& log = core::FrameLogs::LOG_TEXT;
    const QStringList rows = errorRows(log);
    if (!rows.isEmpty()) {
        // The error takes copies of the rows and the log, so a later run that clears the log does
        // not change an exception the script still holds. The message shows the count and the
        // first row only; the full list is in rows.
        throw ApiError{
            ApiError::Kind::Script,
            QStringLiteral("the run wrote %1 error row(s): %2").arg(rows.size()).arg(rows.front()),
            rows,
            log,
            {}};
    }
}

// Texts of script editors are stored without their last line end and with
// tabs as four blanks, as the window stores them.
QString asStored(QString text) {
    // Removes one line end at most: "a\n\n" becomes "a\n", so blank lines that end a script are
    // kept but for the last.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    text.replace(QLatin1Char('\t'), QStringLiteral("    "));
    return text;
}

void importOutcome(core::Database::ImportOutcome outcome, const QString& path) {
    using Outcome = core::Database::ImportOutcome;
    // A file that could not be opened gets a fixed message. For the other outcomes the reason is
    // the last status message, so this has to be called directly after the import.
    if (outcome == Outcome::NotOpened)
        fail(ApiError::Kind::File, QStringLiteral("FILE NOT OPENED: ") + path);
    if (outcome != Outcome::Imported)
        fail(ApiError::Kind::File, lastStatus + QStringLiteral(": ") + path);
}

}  // namespace

QString textArg(py::handle value, const char* name) {
    // Values are not converted: 5 is refused where "5" is meant. This keeps a number from entering
    // the store in whatever form str() would give it.
    if (!py::isinstance<py::str>(value)) {
        throw py::type_error(QStringLiteral("%1 must be a str, not %2")
                                 .arg(QLatin1String(name), typeName(value))
                                 .toStdString());
    }
    return core::toQString(value);
}

// ---- opening and files

Project Project::open(py::handle path, py::handle workspace, py::handle code) {
    // The three arguments are checked before anything is reset. A call with a wrong type raises
    // TypeError and leaves the project that is open, with its queued edits, as it was.
    const QString file = pathArg(path, "path");
    const QString folder = workspace.is_none() ? QString() : pathArg(workspace, "workspace");
    std::optional<QString> accessCode;
    if (!code.is_none())
        accessCode = textArg(code, "code");
    // Has to be connected before the core calls below, whose status messages give the reason when
    // an access code or a file is refused.
    listenToStatusLine();
    // A fresh program, as every run of the batch program starts.
    core::resetProcessState();
    // From here on the earlier project is gone, even if opening the new one fails: its handles
    // report closed, and its queued edits are dropped rather than stored into another project.
    currentSession = 0;
    pendingEdits.clear();
    forgetLookups();
    // Cleared so that a message from the earlier project cannot be reported as the reason for a
    // failure of this one.
    lastStatus.clear();
    // Creates the folder with its missing parents. A folder that exists already counts as success.
    if (!folder.isEmpty() && !QDir().mkpath(folder))
        fail(ApiError::Kind::File, QStringLiteral("WORKSPACE NOT AVAILABLE: ") + folder);
    core::Generator::WORKSPACE_DIR = folder;
    // The level is set before the file is read, so the project opens at the level of the code. A
    // refused code ends the call with no project open.
    if (accessCode && !core::Database::changeUser(*accessCode)) {
        // The status line has said that the code matches no level.
        fail(ApiError::Kind::Access,
             lastStatus.isEmpty() ? QStringLiteral("ACCESS CODE NOT RECOGNISED") : lastStatus);
    }
    using Outcome = core::Database::OpenOutcome;
    Outcome outcome = Outcome::NotOpened;
    // Converted here so that the script gets FileError; unconverted, the translator would raise
    // only the base class Error.
    try {
        outcome = core::Database::openProjectFile(file);
    } catch (const core::CommandError& e) {
        fail(ApiError::Kind::File, e.message());
    }
    if (outcome == Outcome::NotOpened)
        fail(ApiError::Kind::File, QStringLiteral("FILE NOT OPENED: ") + file);
    if (outcome != Outcome::Opened)
        fail(ApiError::Kind::File, lastStatus + QStringLiteral(": ") + file);
    // A plain copy older than its project file: said as a warning, and the
    // save refuses to replace the project file unless forced.
    if (const std::optional<QString> newer = core::ProjectFileWatch::newerFile()) {
        const QString message =
            QStringLiteral(
                "THE PROJECT FILE IS NEWER THAN THIS PLAIN COPY: %1 holds other "
                "records than %2; save(force=True) replaces them")
                .arg(*newer, file);
        // A result other than 0 means that the caller's warning filter turned the warning into an
        // exception, which is then pending and must be passed on. The session number is not given
        // out yet at this point, so no handle is usable after it.
        if (PyErr_WarnEx(py::module_::import("corvane").attr("StaleCopyWarning").ptr(),
                         message.toUtf8().constData(), 1) != 0)
            throw py::error_already_set();
    }
    // The counter only goes up, so a handle from an earlier project cannot fit a later one by
    // chance. It starts handing out numbers at 1, which leaves 0 to mean closed.
    static int sessions = 0;
    Project project;
    // Handle and current session get the same number. If the first open() gave 1 and the second
    // gives 2, the first handle compares 1 with 2 and reports closed.
    project.session_ = currentSession = ++sessions;
    return project;
}

void Project::requireOpen() const {
    // The order matters: the check comes first, so a stale handle cannot store edits that belong
    // to the project now open. Then the queue is stored, and last the caches are dropped, because
    // the operation that follows may change attos or members.
    requireOpenForEdits();
    storePendingEdits();
    forgetLookups();
}

void Project::requireOpenForEdits() const {
    // Three ways to be closed: this handle was closed or not opened, another project took its
    // place, or the core has none open. It leaves queue and caches alone, which is what lets
    // setEdit() run in a loop without storing after each call.
    if (session_ == 0 || session_ != currentSession || !core::Database::projectOpen()) {
        fail(ApiError::Kind::File,
             QStringLiteral("PROJECT CLOSED: open it again (one project is open at a time)"));
    }
}

bool Project::closed() const {
    // Compares numbers only, without storing edits or throwing, so it can be asked on a closed
    // handle.
    return session_ == 0 || session_ != currentSession;
}

void Project::close() {
    // Only the handle of the current session resets the core. Closing an old handle leaves the
    // project that was opened after it untouched.
    if (!closed()) {
        pendingEdits.clear();
        core::resetProcessState();
        currentSession = 0;
    }
    // Set in either case, so a second close() does nothing. Copies of the handle, such as those in
    // Machine objects, count as closed because currentSession is 0.
    session_ = 0;
}

void Project::save(bool force) const {
    // Besides the check, this stores the queued edits, without which the file would lack the last
    // values the script set.
    requireOpen();
    try {
        core::Database::SaveOptions options;
        // force lifts both refusals at once: a file that changed since it was read, and a project
        // that another session has open.
        options.overChanges = force;
        options.overLock = force;
        core::Database::exportDatbase(options);
    } catch (const core::AccessError&) {
        // Passed on unchanged, so the script sees AccessError with the level it needs and not a
        // FileError.
        throw;
    } catch (const core::SaveRefused& e) {
        // The reason decides the kind, and the kind later the locked flag. The path goes along so
        // that the script can tell which file stood in the way.
        throw ApiError{e.reason() == core::SaveRefused::Reason::Locked ? ApiError::Kind::Locked
                                                                       : ApiError::Kind::Changed,
                       e.message(),
                       {},
                       {},
                       e.path()};
    } catch (const core::CommandError& e) {
        fail(ApiError::Kind::File, e.message());
    }
}

void Project::saveAs(py::handle name, bool force) const {
    requireOpen();
    const QString given = textArg(name, "name");
    const QString normal = core::Database::filterConstantName(given);
    // A name that the filter would alter is refused rather than altered silently. The message
    // offers the filtered form, or PLANT when the filter leaves nothing.
    if (normal.isEmpty() || normal != given) {
        throw py::value_error(
            QStringLiteral("name must be a project name in capitals, such as %1, not %2")
                .arg(normal.isEmpty() ? QStringLiteral("PLANT") : normal, given)
                .toStdString());
    }
    // The rename comes first because the save takes no name of its own and uses the project's.
    core::Database::editProjectName(normal);
    save(force);
}

// ---- reading

QString Project::name() const {
    requireOpen();
    return core::Database::PROJECT_FILE_NAME;
}

int Project::level() const {
    requireOpen();
    return core::Database::PASSWORD_ENABLE;
}

QString Project::log() const {
    requireOpen();
    return core::FrameLogs::LOG_TEXT;
}

QStringList Project::definitions(const QString& list) const {
    requireOpen();
    return defined(list);
}

void Project::requireMachine(py::handle machine) const {
    requireOpen();
    definedArg(machine, "machine", CONFIG_SYSTEM);
}

py::list Project::attos(py::handle machine) const {
    requireOpen();
    const QString m = definedArg(machine, "machine", CONFIG_SYSTEM);
    py::module_ corvane = py::module_::import("corvane");
    py::object attoType = corvane.attr("Atto");
    py::list out;
    for (const Value& r : core::Database::get_root_matrix({MACHINES, m})) {
        // Rows with fewer than five columns have no look and are left out, in line with
        // attoRecord(), so the listed attos are those that can also be moved or explained.
        if (r.list().size() < 5)
            continue;
        // Stands in for a look that is not a dictionary; such an atto is still listed, with the
        // position (None, None) and an empty look.
        const core::Dict empty;
        const core::Dict& look = r.at(4).isDict() ? r.at(4).dict() : empty;
        // The arguments follow the fields of Atto, tag before component, while the record holds
        // the component in column 2 and the tag in column 3.
        out.append(attoType(
            core::toPyStr(m), core::toPyStr(core::plainText(r.at(3))),
            core::toPyStr(core::plainText(r.at(2))),
            py::make_tuple(lookNumber(look.find(FEATURE_X)), lookNumber(look.find(FEATURE_Y))),
            core::toPython(Value::makeDict(look))));
    }
    return out;
}

py::dict Project::settings(py::handle machine) const {
    requireOpen();
    const QString m = definedArg(machine, "machine", CONFIG_SYSTEM);
    // Brings the settings rows up to date with the store before they are read; without it the
    // values could be those of an earlier state.
    core::FrameGlobals::UpdateGlobalMatrix();
    return core::toPython(Value::makeDict(core::FrameGlobals::settingsOf(m)));
}

py::dict Project::edits(py::handle machine) const {
    requireOpen();
    const QStringList machines = namesArg(machine, "machine", defined(CONFIG_SYSTEM));
    py::dict out;
    for (const Value& r : core::Database::get_root_matrix({DATA_EDITS})) {
        const core::List& f = r.list();
        // A row whose value is DUMMY_TAG holds no edit, as setEdit() writes it to clear one, so it
        // is not reported. Short rows and machines that were not asked for are passed over as
        // well.
        if (f.size() < 6 || !machines.contains(core::plainText(f[1])) || f[5] == Value(DUMMY_TAG))
            continue;
        py::str m = core::toPyStr(core::plainText(f[1]));
        py::str tag = core::toPyStr(core::plainText(f[3]));
        // Levels are made only when a value needs them, so a machine or tag without edits has no
        // key. The variables below refer to the same dictionaries as the outer ones, so filling
        // them fills the result.
        if (!out.contains(m))
            out[m] = py::dict();
        py::dict tags = out[m];
        if (!tags.contains(tag))
            tags[tag] = py::dict();
        py::dict members = tags[tag];
        members[core::toPyStr(core::plainText(f[4]))] = core::toPython(f[5]);
    }
    return out;
}

// ---- runs

py::dict Project::map(py::handle machines, bool strict) const {
    requireOpen();
    // Names are checked before the level and before the log is cleared: a misspelt machine raises
    // KeyError and leaves the log of the last run readable.
    const QStringList names = namesArg(machines, "machines", defined(CONFIG_SYSTEM));
    // As the VIEWER DATA page, the check and the explanation map: the data
    // with the edits, at the level that sees mapped data.
    core::Database::requireLevel(core::levels::VIEWER_DATA);
    core::requireScriptNames();
    {
        // The block ends the scope before results are built or errors raised, so the caller's
        // modules, builtins and signal handlers are back by then.
        RunScope scope;
        core::FrameLogs::ClearLog();
        core::FrameLogs::ERROR_FOUND = false;
        core::FrameMapscripts::UpdateAllScriptTableDicts();
        for (const QString& machine : names) {
            // A failure in one machine goes into the log and the next machine is still mapped.
            // With strict, the rows logged for it can raise ScriptError after the run.
            try {
                // Data before edits: the mapping produces the values, and the edits then replace
                // those that the user has set.
                core::FrameAutomapping::MappingData(machine);
                core::FrameAutomapping::MappingEdits(machine);
            } catch (const std::exception& e) {
                core::FrameAutomapping::logFailure(e);
            }
            // The catch above would take a cancelled script for a failed one and go on, so the
            // cancel flag is asked after each machine.
            if (core::PythonHost::cancelRequested())
                break;
        }
        // Raises KeyboardInterrupt after a cancel, before the strict check and the result, so a
        // half-mapped project is not returned as complete.
        scope.finish();
    }
    raiseOnErrorRows(strict);
    py::dict out;
    for (const QString& machine : names) {
        // Made for each machine named, so one without mapped attos appears with an empty
        // dictionary and the script can index the result without a test.
        py::dict tags;
        for (const Value& row : core::Database::get_root_matrix({VIEWER_DATA, machine})) {
            if (row.list().size() > 4 && row.at(4).isDict())
                tags[core::toPyStr(core::plainText(row.at(3)))] = core::toPython(row.at(4));
        }
        out[core::toPyStr(machine)] = tags;
    }
    return out;
}

QString Project::generate(py::handle generator, py::handle machines, bool strict) const {
    requireOpen();
    using core::FrameGenerator;
    const QString g = textArg(generator, "generator");
    FrameGenerator::Request request;
    // Tested before the definitions, so the word is taken as a request for the machine generators
    // and not looked up as a name. A single generator below only has to be defined; its type is
    // not checked here.
    if (g == FrameGenerator::ALL) {
        // As the machine generation menu offers them: every MACHINE generator.
        request.generators = core::FrameGeneratorProjectConfig::generatorsOfType(
            core::FrameGeneratorProjectConfig::MACHINE);
    } else {
        if (!defined(CONFIG_GENERATOR).contains(g))
            keyError(g);
        request.generators = {g};
    }
    request.machines = namesArg(machines, "machines", defined(CONFIG_SYSTEM));
    {
        RunScope scope;
        core::FrameLogs::ClearLog();
        FrameGenerator::DoGeneration(request);
        scope.finish();
    }
    raiseOnErrorRows(strict);
    return core::FrameLogs::LOG_TEXT;
}

QString Project::generateProject(py::handle generator, bool strict) const {
    requireOpen();
    // Needs one defined generator. The word for all generators has no special meaning here, unlike
    // in generate().
    const QString g = definedArg(generator, "generator", CONFIG_GENERATOR);
    {
        RunScope scope;
        core::FrameGenerator::runProjectGeneration(g);
        scope.finish();
    }
    raiseOnErrorRows(strict);
    return core::FrameLogs::LOG_TEXT;
}

py::object Project::diff(py::handle other) const {
    requireOpen();
    const QString path = pathArg(other, "other");
    // As corvane-batch diff, which shows whole contents.
    core::Database::requireLevel(core::levels::SHOW_CONTENT);
    core::List before;
    try {
        // The other file is the old side. A record found only in the open project therefore shows
        // as added, and one found only in the file as removed.
        before = core::readRecordsOfFile(path);
    } catch (const core::CommandError& e) {
        fail(ApiError::Kind::File, e.message());
    }
    // Compares with the store as it stands, unsaved changes included; the queued edits were stored
    // on entry.
    const core::ProjectDiff d =
        core::diffRecords(before, core::storeRecords(core::Database::list_of_tags));
    py::list changes;
    // Indexed by the numeric value of the change, so the texts must keep the order of that enum,
    // and a new enumerator needs a text here or the index runs past the end.
    static const char* kinds[] = {"added", "removed", "changed", "moved"};
    for (const core::ProjectChange& c : d.changes) {
        py::dict change;
        change["change"] = kinds[static_cast<int>(c.change)];
        change["section"] = core::toPyStr(c.section);
        change["kind"] = core::toPyStr(c.kind);
        py::list key;
        for (const QString& k : c.key)
            key.append(core::toPyStr(k));
        // A tuple can be hashed, so a script can use the key to index changes in a dictionary or a
        // set.
        change["key"] = py::tuple(key);
        // None marks a side that has no value, which keeps it apart from a value that is an empty
        // text.
        change["old"] = c.oldValue ? py::object(core::toPyStr(*c.oldValue)) : py::none();
        change["new"] = c.newValue ? py::object(core::toPyStr(*c.newValue)) : py::none();
        py::list lines;
        for (const QString& l : c.textDiff)
            lines.append(core::toPyStr(l));
        change["text_diff"] = lines;
        changes.append(change);
    }
    py::object diffType = py::module_::import("corvane").attr("Diff");
    return diffType(changes, py::str(core::diffText(d).toStdString()),
                    py::str(core::diffJson(d).toStdString()));
}

QString Project::explain(py::handle machine, py::handle tag, py::handle member) const {
    requireOpen();
    const QString m = definedArg(machine, "machine", CONFIG_SYSTEM);
    const QString t = textArg(tag, "tag");
    QStringList members;
    if (!member.is_none())
        members.push_back(textArg(member, "member"));
    // As the VIEWER DATA page, which maps on entry and shows the steps.
    core::Database::requireLevel(core::levels::VIEWER_DATA);
    // Asked before the mapping, which runs user scripts, so a wrong tag fails at once.
    if (!attoRecord(m, t))
        keyError(t);
    bool finished = true;
    {
        RunScope scope;
        // The result is handed to explanationLines(), which is thereby told whether the mapping
        // ran to its end. A cancelled run does not get that far, as finish() throws.
        finished = core::mapForExplanation(m);
        scope.finish();
    }
    try {
        return core::explanationLines(m, t, members, finished).join(QLatin1Char('\n')) +
               QLatin1Char('\n');
    } catch (const core::CommandError&) {
        // A failure to explain is reported as KeyError for the member. value(0) gives an empty
        // text when no member was named, where at(0) would be out of range.
        keyError(members.value(0));
    }
}

// ---- changes

void Project::addAtto(py::handle machine, py::handle component, py::handle tag,
                      py::handle position) const {
    requireOpen();
    const QString m = definedArg(machine, "machine", CONFIG_SYSTEM);
    const QString c = definedArg(component, "component", CONFIG_COMPONENT);
    const QString t = textArg(tag, "tag");
    std::optional<std::pair<long long, long long>> at;
    if (!position.is_none())
        at = positionArg(position);
    const std::optional<core::TagParts> parts = core::FrameAttos::splitTag(t);
    bool plain = parts.has_value();
    // Letters must equal their own capital form; digits do so anyway. "A1_B_C_D" passes this test,
    // while "a1_B_C_D" fails at its first character. The number of parts is left to splitTag().
    for (const QChar ch : t)
        plain = plain && (ch == u'_' || (ch.isLetterOrNumber() && ch == ch.toUpper()));
    if (!plain) {
        throw py::value_error(
            QStringLiteral("tag must be AREA_UNIT_NICKNAME_SUBUNIT in capitals and digits, not %1")
                .arg(t)
                .toStdString());
    }
    // Tags are unique within a machine, which attoRecord() and the edit lookup count on; the same
    // tag on another machine is allowed.
    if (attoRecord(m, t))
        throw py::value_error(QStringLiteral("machine %1 has an atto %2").arg(m, t).toStdString());
    // The component's look, as the MACHINES page gives a new atto.
    core::Dict look = core::FrameAttos::defaultLook();
    const core::List stored = core::Database::get_root_matrix({VISUALIZATION, c});
    // The last record of the component is used. Its entries are laid over the default look, so
    // features it does not name keep their defaults.
    if (!stored.empty() && stored.back().list().size() > 2 && stored.back().at(2).isDict()) {
        // Deep copies keep the new atto from sharing nested values with the component's record,
        // where a change to one would show in the other.
        for (const auto& [key, value] : stored.back().at(2).dict())
            look.set(key, value.deepCopy());
    }
    // Set after the component's look, whose own text would otherwise replace the atto's name. The
    // position follows for the same reason.
    look.set(FEATURE_TEXT, core::FrameAttos::displayName(*parts));
    if (at) {
        look.set(FEATURE_X, at->first);
        look.set(FEATURE_Y, at->second);
    }
    core::List records = core::Database::get_root_matrix({MACHINES, m});
    records.push_back(Value::makeList({MACHINES, m, c, t, Value::makeDict(look)}));
    storeAttoRecords(m, records);
}

void Project::moveAtto(py::handle machine, py::handle tag, py::handle position) const {
    requireOpen();
    const QString m = definedArg(machine, "machine", CONFIG_SYSTEM);
    const QString t = textArg(tag, "tag");
    // The position is checked before the atto is searched, so a malformed pair raises TypeError
    // even for an unknown tag.
    const auto [x, y] = positionArg(position);
    if (!attoRecord(m, t))
        keyError(t);
    core::List records;
    for (const Value& r : core::Database::get_root_matrix({MACHINES, m})) {
        if (r.list().size() > 4 && core::plainText(r.at(3)) == t) {
            // The look is copied before it is changed, so the record in the store stays as it is
            // until the whole list is stored. An atto whose look is no dictionary gets one with
            // only X and Y.
            Value look = r.at(4).isDict() ? r.at(4).deepCopy() : Value::makeDict();
            look.dict().set(FEATURE_X, x);
            look.dict().set(FEATURE_Y, y);
            records.push_back(Value::makeList({r.at(0), r.at(1), r.at(2), r.at(3), look}));
        } else {
            records.push_back(r);
        }
    }
    storeAttoRecords(m, records);
}

void Project::removeAtto(py::handle machine, py::handle tag) const {
    requireOpen();
    const QString m = definedArg(machine, "machine", CONFIG_SYSTEM);
    const QString t = textArg(tag, "tag");
    if (!attoRecord(m, t))
        keyError(t);
    core::List records;
    for (const Value& r : core::Database::get_root_matrix({MACHINES, m})) {
        // Rows too short to hold a tag are kept, since they cannot be the atto meant and dropping
        // them would lose data.
        if (!(r.list().size() > 3 && core::plainText(r.at(3)) == t))
            records.push_back(r);
    }
    storeAttoRecords(m, records);
}

void Project::setSetting(py::handle machine, py::handle setting, py::handle value) const {
    requireOpen();
    const QString m = definedArg(machine, "machine", CONFIG_SYSTEM);
    const QString s = definedArg(setting, "setting", CONFIG_GLOBAL);
    const QString v = textArg(value, "value");
    // Checked after the arguments, so an unknown setting raises KeyError at any level and
    // AccessError means that the request itself was well formed.
    core::Database::requireLevel(core::levels::MACHINE_SETTINGS);
    core::FrameGlobals::UpdateGlobalMatrix();
    const core::List& rows = core::FrameGlobals::MATRIX;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const core::List& f = rows[i].list();
        // Column 1 is the machine and column 2 the setting. The row number found here is what
        // setSettingAt() takes, so the rows must not be refreshed in between. The function returns
        // right after the change because rows still refers to that shared matrix.
        if (f.size() > 3 && f[1] == Value(m) && f[2] == Value(s)) {
            core::FrameGlobals::setSettingAt(static_cast<int>(i), v);
            return;
        }
    }
}

void Project::setEdit(py::handle machine, py::handle tag, py::handle member,
                      py::handle value) const {
    // The form of the check that does not store the queue. With requireOpen() here, each edit of a
    // loop would be stored on its own and the lookups read again.
    requireOpenForEdits();
    const QString m = textArg(machine, "machine");
    const QString t = textArg(tag, "tag");
    const QString d = textArg(member, "member");
    // None and DUMMY_TAG mean the same: the edit holds no value and the mapping's value applies.
    const QString v = value.is_none() ? DUMMY_TAG : textArg(value, "value");
    core::Database::requireLevel(core::levels::DATA_EDITS);
    // Reads the attos of all machines at once, so a loop that goes over several machines still
    // reads the store only the first time.
    if (attoComponents.isEmpty()) {
        for (const QString& name : defined(CONFIG_SYSTEM)) {
            QHash<QString, QString>& tags = attoComponents[name];
            for (const Value& r : core::Database::get_root_matrix({MACHINES, name})) {
                if (r.list().size() > 4)
                    tags.insert(core::plainText(r.at(3)), core::plainText(r.at(2)));
            }
        }
    }
    // constFind() does not insert. With operator[] an unknown machine would gain an empty entry,
    // and the cache would then know it.
    const auto machineAttos = attoComponents.constFind(m);
    if (machineAttos == attoComponents.constEnd())
        keyError(m);
    const auto component = machineAttos->constFind(t);
    if (component == machineAttos->constEnd())
        keyError(t);
    if (!editableMembers.contains(*component))
        editableMembers.insert(*component, core::FrameEdits::getEditDatas(*component));
    // Two different errors: a member that is not defined raises KeyError, one that is defined but
    // not open for this component raises ValueError. The definitions are read only on this failing
    // path.
    if (!editableMembers.value(*component).contains(d)) {
        if (!defined(CONFIG_DATA).contains(d))
            keyError(d);
        throw py::value_error(QStringLiteral("member %1 of component %2 takes no data edits")
                                  .arg(d, *component)
                                  .toStdString());
    }
    // Added only after all checks, so storing later meets no unknown tag or member, and an error
    // shows at the call that caused it.
    pendingEdits.push_back({m, *component, {t, d, v}});
}

void Project::setEditable(py::handle component, py::handle member, bool editable) const {
    requireOpen();
    const QString c = definedArg(component, "component", CONFIG_COMPONENT);
    const QString d = definedArg(member, "member", CONFIG_DATA);
    core::Database::requireLevel(core::levels::CONFIG_EDITS);
    // As the CONFIG EDITS page: the component's rows, one switched, stored.
    using core::FrameEditsConfig;
    FrameEditsConfig::UpdateEditsMatrix(c);
    const core::List& rows = FrameEditsConfig::MATRIX;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const core::List& f = rows[i].list();
        if (f.size() > 3 && f[2] == Value(d)) {
            // toggleRow() flips the row whatever it holds, so it is called only when the state
            // differs. EDIT_YES with editable true compares true with true and leaves it; EDIT_YES
            // with false flips it.
            if ((f[3] == Value(EDIT_YES)) != editable)
                FrameEditsConfig::toggleRow(static_cast<int>(i));
            break;
        }
    }
    FrameEditsConfig::storeRows();
}

void Project::clearEdit(py::handle machine, py::handle tag, py::handle member) const {
    setEdit(machine, tag, member, py::none());
}

void Project::setTable(py::handle component, py::handle table) const {
    requireOpen();
    const QString c = definedArg(component, "component", CONFIG_COMPONENT);
    if (!py::isinstance<py::dict>(table))
        throw py::type_error(
            QStringLiteral("table must be a dict, not %1").arg(typeName(table)).toStdString());
    const QStringList members = defined(CONFIG_DATA);
    core::Dict entries;
    for (auto [key, value] : py::reinterpret_borrow<py::dict>(table)) {
        // The error calls it a table key, to tell a wrong key from a wrong value of the same
        // dictionary.
        const QString k = textArg(key, "table key");
        if (!members.contains(k))
            keyError(k);
        // Entries are gathered first and stored after the loop. One bad key or value throws before
        // saveTable(), so the old table stays whole.
        entries.set(k, textArg(value, "table value"));
    }
    core::FrameMapscripts::saveTable(c, std::move(entries));
}

void Project::setAllScript(py::handle text) const {
    requireOpen();
    core::FrameMapscripts::saveAllScript(asStored(textArg(text, "text")));
}

void Project::setGenescript(py::handle generator, py::handle component, py::handle text) const {
    requireOpen();
    const QString g = definedArg(generator, "generator", CONFIG_GENERATOR);
    // Only the type is checked here, as the start and end scripts go by names that need not be
    // defined components. The test below allows those two besides the components.
    const QString c = textArg(component, "component");
    if (!defined(CONFIG_COMPONENT).contains(c) && c != core::FrameGeneratorScripts::SCRIPT_START &&
        c != core::FrameGeneratorScripts::SCRIPT_END)
        keyError(c);
    core::FrameGeneratorScripts::saveScript(g, c, asStored(textArg(text, "text")));
}

void Project::importEngine(py::handle path) const {
    requireOpen();
    const QString p = pathArg(path, "path");
    // The import runs first and its outcome is judged at once, while the last status message still
    // belongs to it.
    importOutcome(core::Database::importEngine(p), p);
}

void Project::importGenerator(py::handle path) const {
    requireOpen();
    const QString p = pathArg(path, "path");
    importOutcome(core::Database::importGenerator(p), p);
}

void Project::importManifest(py::handle path) const {
    requireOpen();
    const QString p = pathArg(path, "path");
    // Makes Ctrl+C cancel the import as it cancels a run, and puts the caller's interpreter state
    // back on each way out, thrown errors included.
    RunScope scope;
    const bool ok = core::Database::ManifestInterfaceImport(p);
    // Comes before the result is looked at, so a cancelled import raises KeyboardInterrupt and not
    // a FileError about the file.
    scope.finish();
    if (!ok)
        fail(ApiError::Kind::File, lastStatus + QStringLiteral(": ") + p);
}

}  // namespace api
