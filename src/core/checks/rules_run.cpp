/*
 * Runs the user's rules text in Python over the mapped project and brings the results back as
 * findings. runRules prepares the data with rulesRunData, has rulesRunText join the host code and
 * the rules into one script, and gives that script two functions: it fetches its data through
 * _check_data and hands over all rows and rule names through _check_report in one call at its end.
 * A rule that raises becomes a row like any other; what breaks out of the script before that call
 * is turned into a finding here.
 */
#include "core/checks/rules_run.h"

#include "core/log/frame_logs.h"
#include "core/scripting/python_host.h"
#include "core/store/record_kinds.h"
#include "core/store/value_literal.h"

namespace core {

using namespace records;

namespace {

// The host's side of a rules run. The rules text is compiled under the name
// "<rules>" into a namespace of its own that holds only what the rules are
// given, so its line numbers are the user's and no rule reaches these names.
// A text that compiles runs statement by statement; one that does not is
// cut into top-level blocks, each compiled on its own: a statement that
// raises, or a block that does not compile, is one finding, and the rest
// still defines its rules.
constexpr const char* kHostCode = R"PY(
import ast as _ast
import operator as _operator


class Finding:
    __slots__ = ("severity", "message", "member", "machine", "tag")

    def __init__(self, severity, message, member, machine, tag):
        self.severity = severity
        self.message = message
        self.member = member
        self.machine = machine
        self.tag = tag

    def __repr__(self):
        return "%s(%r)" % (self.severity, self.message)


def _finding(severity):
    def make(message, member=None, *, machine=None, tag=None):
        return Finding(severity, message, member, machine, tag)
    make.__name__ = severity
    return make


_ATTO_RULES = {}
_PROJECT_RULES = {}
_ORDER = []


def _register(table, function, components):
    name = getattr(function, "__name__", None)
    if not isinstance(name, str) or not callable(function):
        raise TypeError("a rule is a function")
    if name not in _ORDER:
        _ORDER.append(name)
    _ATTO_RULES.pop(name, None)
    _PROJECT_RULES.pop(name, None)
    table[name] = (function, components)
    return function


def atto_rule(*components):
    if len(components) == 1 and callable(components[0]):
        return _register(_ATTO_RULES, components[0], None)
    for component in components:
        if not isinstance(component, str):
            raise TypeError("atto_rule takes component names: @atto_rule(\"MOTOR\")")
    only = frozenset(components) or None
    return lambda function: _register(_ATTO_RULES, function, only)


def project_rule(function):
    return _register(_PROJECT_RULES, function, None)


class Atto(tuple):
    __slots__ = ()
    machine = property(_operator.itemgetter(0))
    component = property(_operator.itemgetter(1))
    tag = property(_operator.itemgetter(2))
    data = property(_operator.itemgetter(3))
    settings = property(_operator.itemgetter(4))

    def __repr__(self):
        return "Atto(%r, %r)" % (self[0], self[2])


class Project:
    __slots__ = ("machines", "components", "members", "settings", "attos")

    def __init__(self, machines, components, members, settings, attos):
        self.machines = machines
        self.components = components
        self.members = members
        self.settings = settings
        self.attos = attos


def _line(failure):
    line = 0
    tb = failure.__traceback__
    while tb is not None:
        if tb.tb_frame.f_code.co_filename == "<rules>":
            line = tb.tb_lineno
        tb = tb.tb_next
    if not line and isinstance(failure, SyntaxError) and failure.filename == "<rules>":
        line = failure.lineno or 0
    return line


def _what(failure, line=0):
    text = str(failure)
    return (type(failure).__name__ + (": " + text if text else "")
            + (" (line %d)" % line if line else ""))


def _blocks(text):
    """Top-level blocks of a text that does not compile as a whole: a block
    starts at an unindented line that is not a continuation of the one
    before (decorators stay with their function)."""
    blocks = []
    start = None
    lines = text.split("\n")
    decorated = False
    for number, line in enumerate(lines, 1):
        stripped = line.strip()
        if not stripped or line[0] in " \t#" or stripped[0] in ")]}":
            continue
        if stripped.split(None, 1)[0].rstrip(":") in ("else", "elif", "except", "finally"):
            continue
        if decorated:
            decorated = stripped.startswith("@")
            continue
        if start is not None:
            blocks.append((start, "\n".join(lines[start - 1:number - 1])))
        start = number
        decorated = stripped.startswith("@")
    if start is not None:
        blocks.append((start, "\n".join(lines[start - 1:])))
    return blocks


def _load(text, space, report):
    def run(source, first):
        try:
            code = compile(source, "<rules>", "exec")
        except (SyntaxError, ValueError) as failure:
            line = getattr(failure, "lineno", None) or first
            message = getattr(failure, "msg", None) or str(failure)
            report("error", "rules-text", "", "", "", "",
                   "the rules text does not compile: %s (line %d)" % (message, line), line)
            return
        try:
            exec(code, space)
        except (Exception, SystemExit) as failure:
            line = _line(failure) or first
            report("error", "rules-text", "", "", "", "",
                   "the rules text raised %s" % _what(failure, line), line)

    try:
        tree = compile(text, "<rules>", "exec", _ast.PyCF_ONLY_AST)
    except (SyntaxError, ValueError):
        tree = None
    if tree is not None:
        for node in tree.body:
            run(_ast.Module(body=[node], type_ignores=[]), node.lineno)
        return
    for first, block in _blocks(text):
        run("\n" * (first - 1) + block, first)


def _run(rules_text):
    found = []
    report = lambda *row: found.append(list(row))
    data = _check_data()
    settings = data["settings"]
    space = {"__builtins__": __builtins__, "atto_rule": atto_rule,
             "project_rule": project_rule, "error": _finding("error"),
             "warning": _finding("warning"), "note": _finding("note"), "NA": "NA",
             "TO_MODIFY": "TO_MODIFY"}
    _load(rules_text, space, report)

    def take(name, result, machine, tag, component):
        items = (result,) if isinstance(result, Finding) else result
        if isinstance(result, (str, bytes, dict)):
            items = (result,)
        else:
            try:
                items = iter(items)
            except TypeError:
                items = (result,)
        for item in items:
            if (not isinstance(item, Finding)
                    or item.severity not in ("error", "warning", "note")):
                shown = repr(item)
                if len(shown) > 80:
                    shown = shown[:77] + "..."
                report("error", name, machine, tag, component, "",
                       "rule %s returned %s, not a finding: a rule returns error(...), "
                       "warning(...), note(...), a list of them, or None" % (name, shown), 0)
                continue
            at_machine = machine if item.machine is None else str(item.machine)
            at_tag = tag if item.tag is None else str(item.tag)
            report(item.severity, name, at_machine, at_tag,
                   component if (at_machine, at_tag) == (machine, tag) else "",
                   "" if item.member is None else str(item.member), str(item.message), 0)

    new = tuple.__new__
    none = {}
    attos = [new(Atto, (*row, settings.get(row[0], none))) for row in data["attos"]]
    rules = list(_ATTO_RULES.items())
    if rules:
        plan = {}
        for atto in attos:
            component = atto[1]
            todo = plan.get(component)
            if todo is None:
                todo = plan[component] = [(name, function) for name, (function, only) in rules
                                          if only is None or component in only]
            for name, function in todo:
                try:
                    result = function(atto)
                    if result is not None:
                        take(name, result, atto[0], atto[2], component)
                except (Exception, SystemExit) as failure:
                    line = _line(failure)
                    report("error", name, atto[0], atto[2], component, "",
                           "rule %s raised %s" % (name, _what(failure, line)), line)
    if _PROJECT_RULES:
        project = Project(data["machines"], data["components"], data["members"], settings,
                          attos)
        for name, (function, _) in list(_PROJECT_RULES.items()):
            try:
                result = function(project)
                if result is not None:
                    take(name, result, "", "", "")
            except (Exception, SystemExit) as failure:
                line = _line(failure)
                report("error", name, "", "", "", "",
                       "rule %s raised %s" % (name, _what(failure, line)), line)
    _check_report(found, [name for name in _ORDER
                          if name in _ATTO_RULES or name in _PROJECT_RULES])
)PY";

// Whatever is neither "warning" nor "note" counts as an error, so an unexpected name is never
// played down. The script's take function lets only the three known names through.
Finding::Severity severityOf(const QString& name) {
    if (name == QLatin1String("warning"))
        return Finding::Severity::Warning;
    if (name == QLatin1String("note"))
        return Finding::Severity::Note;
    return Finding::Severity::Error;
}

}  // namespace

QString rulesRunText(const QString& rulesText) {
    return QString::fromUtf8(kHostCode) + QStringLiteral("\n_run(\"") +
           doubleQuotedBody(rulesText) + QStringLiteral("\")\n");
}

// The shape is a contract with _run, which looks these keys up by name and reads atto fields by
// position. A change here needs the same change in the host code.
Value rulesRunData(const ProjectView& project) {
    auto texts = [](const QStringList& names) {
        List out;
        out.reserve(static_cast<std::size_t>(names.size()));
        for (const QString& n : names)
            out.push_back(n);
        return Value::makeList(std::move(out));
    };
    Dict settings;
    // Every checked machine gets its settings, including one whose mapping did not finish; such a
    // machine just has no attos.
    for (const QString& machine : project.checked) {
        const QHash<QString, Value> stored = project.settingValues.value(machine);
        Dict values;
        // Each defined setting gets a value, DUMMY_TAG where none is stored, so a rule can look it
        // up without a missing key. With settings VOLT and FREQ and only VOLT stored as 400, a
        // rule sees VOLT as 400 and FREQ as DUMMY_TAG. Stored settings that are no longer defined
        // are left out.
        for (const QString& s : project.settings)
            values.set(s, stored.value(s, Value(DUMMY_TAG)));
        settings.set(machine, Value::makeDict(std::move(values)));
    }
    List attos;
    attos.reserve(project.dataRows.size());
    for (const Value& row : project.dataRows) {
        const List& f = row.list();
        // Machine, component, tag, data: the order of the Atto properties 0 to 3. _run appends the
        // machine's settings as element 4. Swapping two fields here would go unnoticed by the
        // script and hand rules a component as the tag.
        attos.push_back(Value::makeList({f[1], f[2], f[3], f[4]}));
    }
    // "machines" holds the machines of this check, not all defined ones, and so matches the keys
    // of "settings".
    return Value::makeDict({{QStringLiteral("machines"), texts(project.checked)},
                            {QStringLiteral("components"), texts(project.components)},
                            {QStringLiteral("members"), texts(project.members)},
                            {QStringLiteral("settings"), Value::makeDict(std::move(settings))},
                            {QStringLiteral("attos"), Value::makeList(std::move(attos))}});
}

// Atto rules run first, atto by atto in the order of dataRows, and project rules after them. The
// findings come back in that order, unsorted and not limited to the checked machines;
// FrameCheck::run does both later.
RulesOutcome runRules(const QString& rulesText, const ProjectView& project) {
    RulesOutcome outcome;
    const Value data = rulesRunData(project);
    bool reported = false;
    // The functions hold references to data, outcome and reported, so they must not be called once
    // runRules has returned.
    HostFunctions functions{
        {QStringLiteral("_check_data"), [&data](const List&, const Dict&) { return data; }},
        {QStringLiteral("_check_report"),
         [&outcome, &reported](const List& args, const Dict&) {
             // Set before the shape is tested: the flag records that the script reached its last
             // step, not that its rows could be used.
             reported = true;
             if (args.size() != 2 || !args[0].isList() || !args[1].isList())
                 return Value();
             for (const Value& row : args[0].list()) {
                 // A row has eight fields in the order the script's report calls give them:
                 // severity, rule, machine, tag, component, member, message, line. A shorter one
                 // is skipped, as the reads below go up to index 7.
                 if (!row.isList() || row.list().size() < 8)
                     continue;
                 const List& f = row.list();
                 Finding finding;
                 finding.severity = severityOf(plainText(f[0]));
                 finding.rule = plainText(f[1]);
                 // A rule may name another machine or tag than the atto it was called with, and
                 // the component is then empty. For atto T1 of M1, error("x", tag="T2") arrives as
                 // machine M1, tag T2 and no component.
                 finding.machine = plainText(f[2]);
                 finding.tag = plainText(f[3]);
                 finding.component = plainText(f[4]);
                 finding.member = plainText(f[5]);
                 finding.message = plainText(f[6]);
                 finding.line = f[7].isNumber() ? static_cast<int>(f[7].toInt()) : 0;
                 outcome.findings.push_back(std::move(finding));
             }
             // Names come in the order the rules were first registered. A name defined twice
             // appears once, at its first place, and the later function is the one that ran.
             for (const Value& name : args[1].list())
                 outcome.rules.push_back(plainText(name));
             return Value();
         }},
    };
    // Replaces the check point left by the last mapping, so that a failure logged from here on is
    // not put down to an atto.
    FrameLogs::CHECK_POINT = QStringLiteral("CHECK RULES");
    // Exceptions of a single rule do not show up in escape: _run catches Exception and SystemExit
    // around each call, reports them as rows and goes on with the next rule.
    const ScriptEscape escape = PythonHost::run(rulesRunText(rulesText), functions);
    // After a cancel neither branch applies, since the second one requires that nothing escaped.
    // The outcome is then returned without an extra finding, and the cancel is not blamed on the
    // rules.
    if (escape.escaped && !PythonHost::cancelRequested()) {
        // Only what a rule raised outside the guards gets here (an
        // interrupt of its own): the findings made so far are lost with it.
        Finding f;
        f.rule = kRulesTextId;
        // The rule names are missing as well in this case, because they arrive in the same
        // _check_report call as the findings.
        f.message = QStringLiteral("the rules ended the run: ") + escape.errorRepr;
        outcome.findings.push_back(std::move(f));
    } else if (!escape.escaped && !reported) {
        // The script ended without an exception but never called _check_report. Without this
        // finding, an empty outcome would look the same as rules that found nothing.
        Finding f;
        f.rule = kRulesTextId;
        f.message = QStringLiteral("the rules run ended without a report");
        outcome.findings.push_back(std::move(f));
    }
    return outcome;
}

}  // namespace core
