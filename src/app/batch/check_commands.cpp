#include "app/batch/commands.h"

#include "app/batch.h"
#include "core/checks/check_report.h"
#include "core/checks/check_run.h"
#include "core/log/frame_logs.h"
#include "core/scripting/python_host.h"
#include "core/store/command_error.h"

#include <QFile>

#include <ostream>

namespace app::batch {

// Maps the machines, runs the built-in checks and the rules, and prints the
// findings. The exit status says whether the project passed: 0 without
// errors, 1 with errors (--strict: also with warnings), 2 when the check
// could not run at all (no project, an unknown machine, an unreadable
// rules file), which a pipeline must not mistake for a pass or a failure.
int checkCommand(Context& c) {
    const CommandOptions o =
        parseOptions(c.args, {"--machine", "--format", "--rules"}, {}, c.synopsis);
    if (o.positional.size() != 1 || o.values.value("--format").size() > 1 ||
        o.values.value("--rules").size() > 1) {
        usageOf(c.synopsis);
    }
    const QString format = o.values.value("--format").value(0, QStringLiteral("text"));
    if (format != QLatin1String("text") && format != QLatin1String("json") &&
        format != QLatin1String("junit")) {
        throw UsageError("--format is text, json or junit");
    }
    core::FrameCheck::Request request;
    request.machines = o.values.value("--machine");
    core::FrameCheck::Report report;
    try {
        if (o.values.contains("--rules")) {
            core::Database::requireLevel(core::FrameCheck::RULES_LEVEL);
            const QString path = o.values["--rules"].front();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw core::CommandError(QStringLiteral("RULES FILE NOT READABLE: ") + path);
            request.rules = QString::fromUtf8(file.readAll());
        }
        openProject(o.positional[0]);
        core::FrameLogs::ClearLog();
        report = core::FrameCheck::run(request);
    } catch (const core::AccessError&) {
        throw;
    } catch (const core::CommandError& e) {
        if (!e.message().isEmpty())
            c.err << terminalText(e.message()) << "\n";
        return kExitCheckTrouble;
    }
    if (const int cancelled = cancelledStatus(); cancelled != kExitOk) {
        core::PythonHost::logCancelled();
        c.err << str(core::FrameLogs::LOG_TEXT);
        return cancelled;
    }
    const QByteArray text = format == QLatin1String("json")    ? core::checkJson(report)
                            : format == QLatin1String("junit") ? core::checkJunit(report, c.strict)
                                                               : core::checkText(report);
    c.out.write(text.constData(), text.size());
    c.out.flush();
    const bool errors = core::countOf(report.findings, core::Finding::Severity::Error) > 0;
    const bool warnings = core::countOf(report.findings, core::Finding::Severity::Warning) > 0;
    return errors || (c.strict && warnings) ? kExitFindings : kExitOk;
}

}  // namespace app::batch
