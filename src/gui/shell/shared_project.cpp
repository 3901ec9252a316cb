/*
 * Guards saves and opens of a project that several sessions may use. A save runs through trySave;
 * a refusal goes to askAboutSave, whose answers show the difference and ask again, write a copy,
 * or call trySave with both refusals overridden. An open looks first for another holder of the
 * lock, then for a plain copy older than its project file, and ends in finishOpen, which loads the
 * file and sets the lock to match the answer. Callers waiting on a save continue through `then` or
 * `onCancel`, which travel along with every question.
 */
#include "gui/shell/shared_project.h"

#include "core/exchange/project_diff.h"
#include "core/files/plain_file.h"
#include "core/files/project_lock.h"
#include "core/files/project_watch.h"
#include "core/log/frame_logs.h"
#include "core/model/database_config.h"
#include "core/store/command_error.h"
#include "gui/kit/question_popup.h"
#include "gui/kit/style.h"
#include "gui/shell/master_frame.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace gui {

using core::Database;
using core::ProjectLock;

namespace {

// What the user chose about a project another session has open.
enum class LockChoice { Take, ReadOnly, Anyway };

// The one open window of changes. The view deletes itself on close, and QPointer then reads as
// null, so a window the user has closed is not touched again.
QPointer<QWidget> changesView;

// The project file a save of the open project writes; empty for a name no
// save accepts.
QString projectFileOfStore() {
    try {
        return Database::saveTargets().front();
    } catch (const core::CommandError&) {
        return {};
    }
}

// What a save over `file` would change there: the file's records against
// the store's, as the diff command shows them.
void showChanges(const QString& file) {
    // Either the difference or the error's message lands in `text`, so a file that cannot be
    // compared still opens the view, with the reason in it.
    QString text;
    try {
        const core::ProjectDiff diff = core::diffRecords(
            core::readRecordsOfFile(file), core::storeRecords(Database::list_of_tags));
        text = diff.equal() ? QStringLiteral("The file holds the same records as the project.")
                            : QString::fromUtf8(core::diffText(diff));
    } catch (const core::CommandError& e) {
        text = e.message();
    }
    // The earlier view goes before the new one is stored in changesView; otherwise windows for
    // older comparisons would pile up with nothing pointing to them.
    if (changesView)
        changesView->close();
    auto* view = new QWidget(MasterFrame::root, Qt::Window);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setObjectName(QStringLiteral("save_changes_view"));
    view->setWindowTitle(QStringLiteral("WHAT THIS SAVE WOULD CHANGE IN ") +
                         QFileInfo(file).fileName());
    auto* layout = new QVBoxLayout(view);
    auto* edit = new QPlainTextEdit(text, view);
    edit->setReadOnly(true);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(edit);
    centreOnScreen(view, 900, 600);
    view->show();
    changesView = view;
}

// Declared ahead because the two functions call each other: a refused save asks, and OVERWRITE
// saves again.
void trySave(Database::SaveOptions options, const std::function<void()>& then,
             const std::function<void()>& onCancel);

void askAboutSave(const core::SaveRefused& refused, const std::function<void()>& then,
                  const std::function<void()>& onCancel) {
    const bool locked = refused.reason() == core::SaveRefused::Reason::Locked;
    const QString title = locked ? QStringLiteral("THE PROJECT IS OPEN IN ANOTHER SESSION")
                                 : QStringLiteral("THE PROJECT FILE CHANGED SINCE IT WAS OPENED");
    QString detail = refused.message();
    // The title already states the reason, so a message that repeats it in front is cut. The 2 is
    // the length of ": "; "THE PROJECT FILE CHANGED SINCE IT WAS OPENED: x" leaves "x".
    if (detail.startsWith(title + QStringLiteral(": ")))
        detail = detail.mid(title.size() + 2);
    const QString file = refused.path();
    // The buttons may run after the catch block in trySave has ended, when the caught exception is
    // gone, so they hold a copy of it.
    const core::SaveRefused copy = refused;
    const QWidget* asked = askQuestion(
        MasterFrame::root, title,
        {{QStringLiteral("SHOW CHANGES"), Qt::Key_S,
          [file, copy, then, onCancel] {
              showChanges(file);
              // Showing the changes decides nothing about the save, so the same question comes
              // back with the same callbacks still waiting.
              askAboutSave(copy, then, onCancel);
          }},
         {QStringLiteral("SAVE A COPY"), Qt::Key_C,
          [then] {
              Database::saveProjectCopy();
              // The work is kept in the copy: what waited on the save goes on.
              if (then)
                  then();
          }},
         {QStringLiteral("OVERWRITE"), Qt::Key_O,
          [then, onCancel] {
              // Both overrides are set whichever reason was given, so a file that is locked and
              // changed as well does not lead to a second question.
              Database::SaveOptions over;
              over.overChanges = true;
              over.overLock = true;
              trySave(over, then, onCancel);
          }},
         {QStringLiteral("CANCEL"), 0, {}}},
        [onCancel] {
            core::FrameLogs::DisplayLog(QStringLiteral("NOT SAVED"));
            if (onCancel)
                onCancel();
        },
        detail);
    // Without a question on screen no button or closing can answer, so the caller is told here
    // that the save did not happen.
    if (!asked && onCancel)
        onCancel();
}

void trySave(Database::SaveOptions options, const std::function<void()>& then,
             const std::function<void()>& onCancel) {
    try {
        // A refusal is not a failure: it turns into a question, and neither callback runs until
        // that is answered. Any other exception runs onCancel and travels on to the caller.
        Database::exportDatbase(options);
    } catch (const core::SaveRefused& refused) {
        askAboutSave(refused, then, onCancel);
        return;
    } catch (...) {
        if (onCancel)
            onCancel();
        throw;
    }
    // The lock follows the project file: a project saved under a new name
    // is held there from now on.
    if (const QString file = projectFileOfStore();
        !file.isEmpty() && !ProjectLock::readOnly(file) && ProjectLock::held() != file)
        ProjectLock::take(file);
    // Runs outside the try block and after the lock has moved, so an exception from `then` does
    // not count as a failed save and does not run onCancel.
    if (then)
        then();
}

// Opens the file and, only when that worked, swaps the lock. With any other outcome it returns
// before touching the lock, so the one held until then stays as it was.
core::Database::OpenOutcome finishOpen(const QString& file, Database::OpenOptions options,
                                       LockChoice choice, const ProjectLock::Holder& holder) {
    const Database::OpenOutcome outcome = Database::openProjectFile(file, options);
    if (outcome != Database::OpenOutcome::Opened)
        return outcome;
    // The tree is the one the definitions give at this level, also for a
    // file saved without navigation entries or with those of other
    // definitions (the entries are derived, never edited).
    core::FrameDatabaseConfig::cleanConfigurationVisualization();
    // The former project's lock state is dropped before the new one is set up below.
    ProjectLock::reset();
    // The lock belongs to the file a later save will write, which can differ from the file chosen,
    // for example when a plain copy was opened. If the project's name yields no save target, the
    // path is worked out from the chosen file instead.
    QString guarded = projectFileOfStore();
    if (guarded.isEmpty())
        guarded = ProjectLock::guardedFile(file);
    switch (choice) {
        case LockChoice::Take:
            if (!ProjectLock::take(guarded)) {
                // Taken by another session in the meantime.
                if (const auto other = ProjectLock::otherHolder(guarded)) {
                    core::FrameLogs::DisplayLog(
                        QStringLiteral("THE PROJECT IS OPEN IN ANOTHER SESSION: ") +
                        ProjectLock::describe(*other));
                }
            }
            break;
        case LockChoice::ReadOnly:
            ProjectLock::openReadOnly(guarded);
            core::FrameLogs::DisplayLog(QStringLiteral("OPENED READ-ONLY: %1 HAS THE PROJECT OPEN")
                                            .arg(ProjectLock::describe(holder)));
            break;
        case LockChoice::Anyway:
            ProjectLock::disregard(guarded);
            break;
    }
    return outcome;
}

// Compares a plain copy with its project file before opening. A file that cannot be read as plain
// text skips the comparison and goes straight to finishOpen. The lock choice and holder pass
// through unchanged, so an answer given in open() still counts after a second question.
std::optional<Database::OpenOutcome> openChecked(const QString& file, LockChoice choice,
                                                 const ProjectLock::Holder& holder) {
    if (Database::PASSWORD_ENABLE == 0) {
        const core::PlainFile read = core::readPlainFile(file);
        if (read.status == core::PlainFile::Status::Read) {
            if (const auto newer = core::ProjectFileWatch::newerProjectFile(file, read.bytes)) {
                const QString project = *newer;
                Database::OpenOptions encoded;
                encoded.encoded = true;
                Database::OpenOptions copy;
                copy.olderCopyChosen = true;
                // The buttons capture by value since they can run after this function has
                // returned. Their outcome reaches nobody; the caller has only the empty result
                // below.
                askQuestion(
                    MasterFrame::root,
                    QStringLiteral("THE PROJECT FILE IS NEWER THAN THIS PLAIN COPY"),
                    {{QStringLiteral("OPEN THE PROJECT FILE"), Qt::Key_P,
                      [project, encoded, choice, holder] {
                          finishOpen(project, encoded, choice, holder);
                      }},
                     {QStringLiteral("OPEN THIS COPY"), Qt::Key_T,
                      [file, copy, choice, holder] { finishOpen(file, copy, choice, holder); }},
                     {QStringLiteral("CANCEL"), 0, {}}},
                    {},
                    QStringLiteral("%1 was saved later and holds other records.")
                        .arg(QFileInfo(project).fileName()));
                return std::nullopt;
            }
        }
    }
    return finishOpen(file, {}, choice, holder);
}

}  // namespace

void SharedProject::save(const std::function<void()>& then, const std::function<void()>& onCancel) {
    trySave({}, then, onCancel);
}

std::optional<Database::OpenOutcome> SharedProject::open(const QString& file) {
    // The lock is looked up for the guarded project file, not for the chosen path, so opening a
    // plain copy also finds a session that holds the project.
    if (const auto holder = ProjectLock::otherHolder(ProjectLock::guardedFile(file))) {
        const ProjectLock::Holder who = *holder;
        askQuestion(MasterFrame::root, QStringLiteral("THE PROJECT IS OPEN IN ANOTHER SESSION"),
                    {{QStringLiteral("OPEN READ-ONLY"), Qt::Key_R,
                      [file, who] { openChecked(file, LockChoice::ReadOnly, who); }},
                     {QStringLiteral("OPEN ANYWAY"), Qt::Key_A,
                      [file, who] { openChecked(file, LockChoice::Anyway, who); }},
                     {QStringLiteral("CANCEL"), 0, {}}},
                    {}, ProjectLock::describe(who));
        return std::nullopt;
    }
    // Nobody else holds the project, so the holder stays empty; finishOpen reads it only for a
    // read-only open.
    return openChecked(file, LockChoice::Take, {});
}

void SharedProject::letGo() {
    ProjectLock::reset();
}

}  // namespace gui
