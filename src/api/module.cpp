// Python headers come first: Qt's keywords clash with them.
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include "api/project.h"

#include "core/scripting/python_bridge.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/levels.h"
#include "core/store/record_kinds.h"

namespace py = pybind11;

namespace {

// The module's plain classes: the exceptions, an atto as read, a diff.
constexpr const char* kPythonPart = R"PY(
import collections as _collections


class Error(Exception):
    """Base class of the errors of corvane."""


class FileError(Error):
    """A project, engine, generator or manifest file was not read or written,
    or the project was closed."""


class ProjectChangedError(FileError):
    """A save was refused: the project file changed since this session read
    it (another session saved it), or another session has the project open
    in the window (``locked`` is then true).

    ``path`` is the file the save would have replaced; ``save(force=True)``
    saves over it."""

    def __init__(self, message, path=None, locked=False):
        super().__init__(message)
        self.path = path
        self.locked = locked


class StaleCopyWarning(UserWarning):
    """The plain copy opened at level 0 is older than its project file, which
    holds other records: a save would replace them, and is refused unless
    forced."""


class AccessError(Error):
    """The access level is too high for the operation.

    ``required`` is the level the operation needs (0 opens everything)."""

    def __init__(self, message, required=None):
        super().__init__(message)
        self.required = required


class ScriptError(Error):
    """A run wrote error rows into the log.

    ``rows`` holds the error rows, ``log`` the whole log text of the run."""

    def __init__(self, message, rows=(), log=""):
        super().__init__(message)
        self.rows = list(rows)
        self.log = log


class Atto(_collections.namedtuple("Atto", "machine tag component position look")):
    """One atto as stored: its machine, tag, component, position (x, y) on the
    sketch and its look (the features dictionary, a copy)."""

    __slots__ = ()


class Diff:
    """What changed between two sets of records.

    ``changes`` lists dictionaries with the keys change, section, kind, key,
    old, new and text_diff; ``text`` and ``json`` are the reports of
    ``corvane-batch diff``. A Diff is true when something changed."""

    def __init__(self, changes, text, json):
        self.changes = changes
        self.text = text
        self.json = json

    @property
    def equal(self):
        return not self.changes

    def __bool__(self):
        return bool(self.changes)

    def __repr__(self):
        return "<corvane.Diff with %d change(s)>" % len(self.changes)
)PY";

// A machine of the open project, by name.
struct Machine {
    // A copy of the Project handle, which carries the session number and not the project's data.
    // After close() or another open() the number no longer fits, so calls through an old Machine
    // end in FileError instead of reaching the new project.
    api::Project project;
    // The name is looked up in the definitions again by the calls that use it, so a Machine holds
    // no position or pointer that a change to the project could leave dangling.
    QString name;
};

// The module's exception classes, for the translator (kept for the life of
// the process, as the module is never unloaded).
struct ExceptionTypes {
    // The order counts: the module init fills this struct by position with Error, FileError,
    // AccessError, ScriptError and ProjectChangedError. A new field needs its class at the same
    // place there, or exceptions turn into the wrong Python class.
    py::object error, fileError, accessError, scriptError, changedError;
};
// A bare pointer that is not deleted. A static object with py::object members would release its
// references at process exit, when the interpreter may already be gone. It is null until the
// module init sets it, which happens before the translator is registered.
ExceptionTypes* exceptionTypes = nullptr;

// Builds a new Python list of str in the order given, so a caller may change the result without
// touching the project. It serves both the definition names and the rows of a ScriptError.
py::list textList(const QStringList& list) {
    py::list out;
    for (const QString& s : list)
        out.append(core::toPyStr(s));
    return out;
}

}  // namespace

// Runs when Python imports the module. The steps depend on each other: the Python classes are made
// first, their references are taken next, and only then is the translator registered that raises
// them.
PYBIND11_MODULE(corvane, m) {
    m.doc() =
        "CORVANE projects from Python: open a project, read and change its machines and\n"
        "attos, map its data and generate its files with the same operations as the\n"
        "window and corvane-batch. One project is open at a time.";
    // The text runs with the module's own dictionary as its globals, so its classes become
    // attributes of the module. The m.attr() lookups that follow, and those for Atto, Diff and
    // StaleCopyWarning in the project code, rely on that.
    py::exec(kPythonPart, m.attr("__dict__"));
    // Holding references here means that the translator raises the original classes even if a
    // script later binds another object to a name such as corvane.Error.
    exceptionTypes = new ExceptionTypes{m.attr("Error"), m.attr("FileError"), m.attr("AccessError"),
                                        m.attr("ScriptError"), m.attr("ProjectChangedError")};
    // Registered for this module only, so other pybind11 modules keep their own handling. The
    // translator is a plain function and the lambda can capture nothing, which is why the classes
    // come from a global. What no clause catches, such as py::key_error or py::type_error, goes on
    // to pybind11's own translators and becomes KeyError or TypeError.
    py::register_local_exception_translator([](std::exception_ptr p) {
        const ExceptionTypes& t = *exceptionTypes;
        try {
            // Rethrowing is the way to find the type behind an exception_ptr. The test is needed
            // because rethrowing a null pointer is undefined.
            if (p)
                std::rethrow_exception(p);
        } catch (const api::ApiError& e) {
            // Both kinds become ProjectChangedError and differ only in its flag: Locked gives
            // locked=True, Changed gives locked=False. They are handled apart from the rest
            // because this class takes a path as its second argument.
            if (e.kind == api::ApiError::Kind::Changed || e.kind == api::ApiError::Kind::Locked) {
                py::object raised = t.changedError(core::toPyStr(e.message), core::toPyStr(e.path),
                                                   e.kind == api::ApiError::Kind::Locked);
                // An instance is raised, not a class with a text: path and locked are set by the
                // Python __init__, and passing only a message would leave them at their defaults.
                PyErr_SetObject(t.changedError.ptr(), raised.ptr());
                return;
            }
            // A kind that is not named here falls through to the base class Error, so a new kind
            // still reaches a Python caller that catches corvane.Error.
            const py::object& type = e.kind == api::ApiError::Kind::File     ? t.fileError
                                     : e.kind == api::ApiError::Kind::Script ? t.scriptError
                                     : e.kind == api::ApiError::Kind::Access ? t.accessError
                                                                             : t.error;
            // ScriptError is the one class here whose constructor gets three arguments. An Access
            // failure raised as ApiError passes only its message, so its required attribute stays
            // None, as for an access code that matches no level.
            py::object raised =
                e.kind == api::ApiError::Kind::Script
                    ? type(core::toPyStr(e.message), textList(e.rows), core::toPyStr(e.log))
                    : type(core::toPyStr(e.message));
            PyErr_SetObject(type.ptr(), raised.ptr());
        } catch (const core::AccessError& e) {
            // Here the level is known and becomes the required attribute: an operation that needs
            // level 3 raises AccessError with required == 3.
            py::object raised = t.accessError(core::toPyStr(e.message()), e.required());
            PyErr_SetObject(t.accessError.ptr(), raised.ptr());
        } catch (const core::CommandError& e) {
            // Other failures of core commands carry nothing but a text, so setting class and
            // message is enough. Code that wants a narrower class, such as FileError for a failed
            // save, has to convert the exception before it gets here.
            PyErr_SetString(t.error.ptr(), e.what());
        }
    });

    using api::Project;
    namespace r = core::records;

    // No constructor is bound, so Python gets a Machine only from Project.machine(), which has
    // checked the name. The methods take raw handles and leave the type checks to Project, whose
    // errors name the argument instead of listing pybind11's signatures.
    py::class_<Machine>(m, "Machine", "A machine of the open project.")
        .def_property_readonly(
            "name", [](const Machine& self) { return core::toPyStr(self.name); },
            "The machine's name.")
        .def_property_readonly(
            "attos",
            [](const Machine& self) { return self.project.attos(core::toPyStr(self.name)); },
            "The attos of the machine, in tag order, as Atto tuples.")
        .def(
            "atto",
            [](const Machine& self, py::handle tag) -> py::object {
                // Checked before the search, so a tag that is not a str raises TypeError and not a
                // KeyError after a comparison that could not succeed.
                const QString t = api::textArg(tag, "tag");
                // Builds the Atto tuples of the whole machine to find one. A script that wants
                // many attos does better to read attos once and index it by tag. The list lives
                // until the loop ends, so the match must be returned with a reference of its own.
                for (py::handle a : self.project.attos(core::toPyStr(self.name))) {
                    if (core::toQString(a.attr("tag")) == t)
                        return py::reinterpret_borrow<py::object>(a);
                }
                throw py::key_error(t.toStdString());
            },
            py::arg("tag"), "The atto with the tag; KeyError when the machine has none.")
        .def_property_readonly(
            "settings",
            [](const Machine& self) { return self.project.settings(core::toPyStr(self.name)); },
            "The machine's settings: setting -> value (\"NA\" where none is set).")
        .def_property_readonly(
            "edits",
            [](const Machine& self) {
                // Project::edits() nests by machine, as it can report on several. For M1 it gives
                // {"M1": {tag: {member: value}}}, of which only the inner part is returned. A
                // machine without edit values has no key there, hence the test and the empty
                // dictionary.
                py::dict all = self.project.edits(core::toPyStr(self.name));
                py::str key = core::toPyStr(self.name);
                return all.contains(key) ? py::dict(all[key]) : py::dict();
            },
            "The data edits of the machine that hold a value: tag -> {member: value}.")
        .def(
            "set_setting",
            [](const Machine& self, py::handle setting, py::handle value) {
                // The machine goes through a Python str because Project's methods take handles.
                // That way the machine is checked by the same code whether the call comes from
                // here or from elsewhere.
                self.project.setSetting(core::toPyStr(self.name), setting, value);
            },
            py::arg("setting"), py::arg("value"),
            "Sets a setting's value (a str) on this machine, as the MACHINE SETTINGS page "
            "does (level 3).")
        .def(
            "add_atto",
            [](const Machine& self, py::handle component, py::handle tag, py::handle position) {
                // Without a position the new atto keeps the X and Y of its starting look, if that
                // has them; None does not mean (0, 0).
                self.project.addAtto(core::toPyStr(self.name), component, tag, position);
            },
            py::arg("component"), py::arg("tag"), py::arg("position") = py::none(),
            "Adds an atto of the component with the tag AREA_UNIT_NICKNAME_SUBUNIT, with the "
            "component's look and, when given, at position (x, y), as the MACHINES page does.")
        .def(
            "move_atto",
            [](const Machine& self, py::handle tag, py::handle position) {
                self.project.moveAtto(core::toPyStr(self.name), tag, position);
            },
            py::arg("tag"), py::arg("position"), "Moves the atto to position (x, y).")
        .def(
            "remove_atto",
            [](const Machine& self, py::handle tag) {
                self.project.removeAtto(core::toPyStr(self.name), tag);
            },
            py::arg("tag"), "Removes the atto.")
        .def(
            "set_edit",
            [](const Machine& self, py::handle tag, py::handle member, py::handle value) {
                // This only queues the edit once it is checked. It enters the store with the next
                // operation of another kind, so a long loop of set_edit calls stays cheap as long
                // as nothing else is read in between. None as value clears the edit, just as
                // clear_edit does.
                self.project.setEdit(core::toPyStr(self.name), tag, member, value);
            },
            py::arg("tag"), py::arg("member"), py::arg("value"),
            "Sets a data edit (a str) of the atto's member, as the DATA EDITS page does "
            "(level 0). The member must be open to edits for the atto's component.")
        .def(
            "clear_edit",
            [](const Machine& self, py::handle tag, py::handle member) {
                // Goes through the same checks as set_edit, so an unknown tag or a member not open
                // to edits raises here too, even when there is no edit to clear.
                self.project.clearEdit(core::toPyStr(self.name), tag, member);
            },
            py::arg("tag"), py::arg("member"),
            "Clears a data edit: the mapping's value comes back.")
        .def("__repr__", [](const Machine& self) {
            // Uses only the stored name and asks nothing of the project, so a Machine can still be
            // printed after its project was closed.
            return "<corvane.Machine " + self.name.toStdString() + ">";
        });

    py::class_<Project>(m, "Project",
                        "The open project. Nothing is written to its file until save().")
        .def_property_readonly(
            "name", [](const Project& p) { return core::toPyStr(p.name()); }, "The project's name.")
        .def_property_readonly("level", &Project::level,
                               "The access level: 0 opens everything, 5 the least.")
        .def_property_readonly("closed", &Project::closed,
                               "True once the project was closed or another project was opened.")
        .def_property_readonly(
            "log", [](const Project& p) { return core::toPyStr(p.log()); },
            "The log text of the last run.")
        .def_property_readonly(
            "machines", [](const Project& p) { return textList(p.definitions(r::CONFIG_SYSTEM)); },
            "The machine names, in definition order.")
        .def_property_readonly(
            "components",
            [](const Project& p) { return textList(p.definitions(r::CONFIG_COMPONENT)); },
            "The component names, in definition order.")
        .def_property_readonly(
            "members", [](const Project& p) { return textList(p.definitions(r::CONFIG_DATA)); },
            "The data member names, in definition order.")
        .def_property_readonly(
            "settings", [](const Project& p) { return textList(p.definitions(r::CONFIG_GLOBAL)); },
            "The setting names, in definition order.")
        .def_property_readonly(
            "generators",
            [](const Project& p) { return textList(p.definitions(r::CONFIG_GENERATOR)); },
            "The generator names, in definition order.")
        .def(
            "machine",
            [](const Project& p, py::handle name) {
                // Called for its check alone. requireMachine() would also refuse a value that is
                // not a str, but would call the argument "machine", while Python knows it as
                // "name".
                api::textArg(name, "name");
                // Comes before the Machine is made, so a closed project or an unknown name raises
                // here and not at the first use of the result.
                p.requireMachine(name);
                return Machine{p, core::toQString(name)};
            },
            py::arg("name"), "The machine with the name; KeyError when there is none.")
        .def("save", &Project::save, py::arg("force") = false,
             "Saves the project file (and at levels 0 and 1 its plain copy) in the workspace, "
             "as PROJECT SAVE does. Raises ProjectChangedError, saving nothing, when a file it "
             "would replace changed since the project was opened or last saved here, or when "
             "another session has the project open; force=True saves over it.")
        .def("save_as", &Project::saveAs, py::arg("name"), py::arg("force") = false,
             "Renames the project and saves it under the new name in the workspace; refused as "
             "save() is when a project of that name is there (force=True replaces it).")
        .def("close", &Project::close, "Closes the project without saving.")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__",
             [](Project& p, py::handle, py::handle, py::handle) {
                 // Leaving a with block discards what was not saved, also when the block ended
                 // normally; the script has to call save() itself. Returning false lets an
                 // exception from the block go on to the caller.
                 p.close();
                 return false;
             })
        .def("map", &Project::map, py::arg("machines") = py::none(), py::arg("strict") = true,
             "Maps the machines (all when None) as the VIEWER DATA page does and returns "
             "{machine: {tag: {member: value}}}. Needs level 4. With strict, error rows in "
             "the log raise ScriptError. Ctrl+C cancels the run (KeyboardInterrupt).")
        .def(
            "generate",
            [](const Project& p, py::handle generator, py::handle machines, bool strict) {
                // Handles let generator and machines be checked by Project with messages of its
                // own, while strict is converted by pybind11.
                return core::toPyStr(p.generate(generator, machines, strict));
            },
            py::arg("generator"), py::arg("machines") = py::none(), py::arg("strict") = true,
            "Generates the machines' files (all machines when None) with the generator, or "
            "with every machine generator for \"ALL\", as corvane-batch generate does. "
            "Returns the log text.")
        .def(
            "generate_project",
            [](const Project& p, py::handle generator, bool strict) {
                return core::toPyStr(p.generateProject(generator, strict));
            },
            py::arg("generator"), py::arg("strict") = true,
            "Generates the project files of a project generator, as corvane-batch "
            "generate-project does. Returns the log text.")
        .def("diff", &Project::diff, py::arg("other"),
             "What changed from the project, engine or generator file `other` to this "
             "project as it is now, as corvane-batch diff OTHER THIS reports it (level 1).")
        .def(
            "explain",
            [](const Project& p, py::handle machine, py::handle tag, py::handle member) {
                // A member of None asks for the whole atto. A given one must be a str, and limits
                // the explanation to that member.
                return core::toPyStr(p.explain(machine, tag, member));
            },
            py::arg("machine"), py::arg("tag"), py::arg("member") = py::none(),
            "Where the atto's values come from, as corvane-batch explain prints it (level 4).")
        .def("set_editable", &Project::setEditable, py::arg("component"), py::arg("member"),
             py::arg("editable") = true,
             "Opens (or closes) a data member of a component to data edits, as the CONFIG "
             "EDITS page does (level 0).")
        .def("set_table", &Project::setTable, py::arg("component"), py::arg("table"),
             "Stores a component's default-value table {member: expression} (level 3).")
        .def("set_all_script", &Project::setAllScript, py::arg("text"),
             "Stores the text of the ALL script (level 1).")
        .def("set_genescript", &Project::setGenescript, py::arg("generator"), py::arg("component"),
             py::arg("text"),
             "Stores the genescript of a generator for a component, INITIALIZE or FINALIZE "
             "(level 1).")
        .def("import_engine", &Project::importEngine, py::arg("path"),
             "Imports an engine file (level 2).")
        .def("import_generator", &Project::importGenerator, py::arg("path"),
             "Imports a generator file (level 2).")
        .def("import_manifest", &Project::importManifest, py::arg("path"),
             "Imports a manifest workbook (level 4).")
        .def("__repr__", [](const Project& p) {
            // closed() has to be asked first, as name() throws on a closed project and repr()
            // would fail with it. On an open project name() also stores the queued edits, so even
            // printing the project has that effect.
            return p.closed() ? std::string("<corvane.Project (closed)>")
                              : "<corvane.Project " + p.name().toStdString() + ">";
        });

    m.def("open", &Project::open, py::arg("path"), py::arg("workspace") = py::none(),
          py::arg("code") = py::none(),
          "Opens a project file, as PROJECT OPEN does. `workspace` is the folder that holds "
          "CORVANE (default: the current folder); `code` an access code (default: level 5). "
          "Opening a project closes the one open before.");
    m.attr("__version__") = (core::Database::VERSION).trimmed().toStdString();
    // The access level each method needs, from the table every door reads.
    py::dict levels;
    // One row can serve several methods. A row whose text is "a b" with level 3 gives LEVELS["a"]
    // == 3 and LEVELS["b"] == 3. Should a method stand in two rows, the later one wins.
    for (const core::OperationLevel& row : core::OPERATION_LEVELS) {
        // Empty parts are skipped, so a row without method names adds nothing instead of an entry
        // under an empty name.
        for (const QString& method :
             QString::fromLatin1(row.module).split(u' ', Qt::SkipEmptyParts))
            levels[core::toPyStr(method)] = row.level;
    }
    // A copy for scripts to look at. Changing it from Python does not change what the C++ level
    // checks demand.
    m.attr("LEVELS") = levels;
}
