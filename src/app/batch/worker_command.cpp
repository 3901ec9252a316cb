// The hidden command "worker": one process of a run spread over several,
// started as a program of its own. It opens the project as the parent did,
// then generates or maps each machine it is handed and answers with
// everything the machine left behind, for the parent to put in place in the
// run's order.
#include "app/batch.h"
#include "app/batch/jobs.h"
#include "core/store/command_error.h"
#include "core/store/database.h"

#include <istream>
#include <string>

namespace app::batch {

int workerCommand(Context& c) {
    core::WorkerStreams streams;
    // Status messages of opening the project are the answer of a worker
    // that could not begin; the parent said its own already.
    QStringList statuses;
    std::function<void(const QString&)> sink = [&statuses](const QString& text) {
        statuses.push_back(text);
    };
    core::workerStatusSink = &sink;
    std::string line;
    if (!std::getline(c.in, line))
        return kExitFailed;
    core::WorkerTask task;
    if (!core::readWorkerTask(QByteArray::fromStdString(line), task))
        return kExitUsage;
    try {
        // The worker does what the parent's command may do, no more.
        if (!task.accessCode.isEmpty() && !core::Database::changeUser(task.accessCode))
            throw core::CommandError(QStringLiteral("ACCESS CODE NOT RECOGNISED"));
        if (task.store.isEmpty())
            openProject(task.project);
        else
            core::openTaskStore(task);
        core::prepareWorker(task);
    } catch (const std::exception& e) {
        core::workerStatusSink = nullptr;
        QString said = statuses.join(QLatin1Char('\n'));
        if (const auto* command = dynamic_cast<const core::CommandError*>(&e))
            said = command->message().isEmpty() ? said : command->message();
        core::answerStartFailure(streams, said);
        return kExitFailed;
    }
    core::workerStatusSink = nullptr;
    core::serveMachines(
        task,
        [&c, &line](QByteArray& next) {
            if (!std::getline(c.in, line))
                return false;
            next = QByteArray::fromStdString(line);
            return true;
        },
        streams);
    return kExitOk;
}

}  // namespace app::batch
