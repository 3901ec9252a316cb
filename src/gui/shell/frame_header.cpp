/*
 * Builds the menu bar from the access level, the open project and the paths the pages register,
 * and carries out the file commands behind the PROJECT menu. UpdateFrame makes a whole new bar
 * each time, so the entries reflect the state at that moment and change only when it runs again.
 * Triggered entries go through startCommand; those that open or import first settle the shown page
 * or set the current work aside, then ask for a file. MANIFEST IMPORT runs in three stages: a
 * preview in the background, the review dialog, then the import.
 */
#include "gui/shell/frame_header.h"

#include "core/files/generator.h"
#include "core/log/frame_logs.h"
#include "core/model/database_config.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/levels.h"
#include "gui/kit/background_run.h"
#include "gui/kit/style.h"
#include "gui/shell/first_start.h"
#include "gui/shell/frame_body.h"
#include "gui/shell/manifest_review.h"
#include "gui/shell/master_frame.h"
#include "gui/shell/menu_bar.h"
#include "gui/shell/popups.h"
#include "gui/shell/shared_project.h"
#include "gui/shell/undo_entries.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>

#include <optional>

namespace gui {

using core::Database;
using V = core::FrameVisualization;

QPointer<QMainWindow> FrameHeader::parent_frame;

// A longer label is kept whole: NEW PROJECT gets one blank, while INSTALLATION SETTINGS is
// returned unchanged.
QString FrameHeader::padded(const QString& label) {
    return label.leftJustified(12, QLatin1Char(' '));
}

void FrameHeader::create(QMainWindow* parent) {
    parent_frame = parent;
    UpdateFrame();
}

// A path is allowed when it lies under at least one root of the level's filter; with no roots
// nothing is allowed. The search stops at the first matching root, and a path collected twice is
// kept only at its first place.
QList<PagePath> FrameHeader::MethodGetHeaderConfig() {
    QList<PagePath> collected;
    for (Frames* page : Frames::list_of_frames) {
        if (const auto paths = page->getHeaderPathConfig())
            collected += *paths;
    }
    const core::List roots = Database::getHeaderRootsFilter();
    QList<PagePath> allowed;
    for (const PagePath& path : collected) {
        for (const core::Value& root : roots) {
            if (Database::isUnderRoot(path, root.list())) {
                if (!allowed.contains(path))
                    allowed.push_back(path);
                break;
            }
        }
    }
    return allowed;
}

namespace {

// The open-file dialog of the commands that read a file.
QString askForFile(const QStringList& folder, const QString& kind, const QString& pattern) {
    // The dialog starts in the folder where such files are kept, or in the
    // nearest one above it that exists: looking for a file creates nothing.
    QString start = QDir::cleanPath(core::Generator::workspacePath(folder));
    // Climbs one folder at a time. At the top of the file system the parent is the folder itself,
    // and without the test for that the loop would not end when the top is not a readable folder.
    while (!QFileInfo(start).isDir()) {
        const QString up = QFileInfo(start).absolutePath();
        if (up == start)
            break;
        start = up;
    }
    return QFileDialog::getOpenFileName(
        FrameHeader::parent_frame, QStringLiteral("Select a File"), start,
        kind + QStringLiteral(" (") + pattern + QStringLiteral(");;all files (*.*)"));
}

// An entry whose command is the undo step `step` (none for the commands
// that change no work: a save, an export, opening a project).
QAction* addCommand(QMenu* menu, const QString& label, const std::function<void()>& command,
                    const QString& step = QString()) {
    QAction* action = menu->addAction(FrameHeader::padded(label));
    // The menu is the context object, so the connection ends when the menu is destroyed with its
    // bar.
    QObject::connect(action, &QAction::triggered, menu,
                     [step, command] { startCommand(step, command); });
    return action;
}

void buildProjectMenu(QMenu* menu) {
    // These values are read once, while the menu is built, and the entries do not test them again
    // when triggered. After a change of level or project the bar has to be rebuilt, or it offers
    // the old choice.
    const bool open = Database::projectOpen();
    const int level = Database::PASSWORD_ENABLE;
    const QString& project = Database::PROJECT_FILE_NAME;
    addCommand(menu, QStringLiteral("ACCESS LEVEL"), [] { Popups::PopUpChangeUser(); });
    // Without a file key or any access code nothing opens: the way to make
    // them is offered until they are there.
    if (FirstStart::settingsMissing()) {
        addCommand(menu, QStringLiteral("INSTALLATION SETTINGS"),
                   [] { FirstStart::PopUpInstallationSettings(); });
    }
    menu->addSeparator();
    // Naming the project while none is open starts one with what the window
    // holds; this entry says so.
    if (!open && level <= core::levels::PROJECT_NAME_WITHOUT_PROJECT)
        addCommand(menu, QStringLiteral("NEW PROJECT"), [] { Popups::PopUpNewProject(); });
    // An open project offers this at every level; without one it needs the same level as NEW
    // PROJECT, and both entries appear.
    if (level <= core::levels::PROJECT_NAME_WITHOUT_PROJECT || open)
        addCommand(menu, QStringLiteral("PROJECT NAME"), [] { Popups::PopUpEditProjectName(); });
    // Ctrl+S and Ctrl+O, where the menu offers the commands.
    if (open) {
        addCommand(menu, QStringLiteral("PROJECT SAVE"), [] {
            SharedProject::save();
        })->setShortcut(QKeySequence::Save);
    }
    addCommand(menu, QStringLiteral("PROJECT OPEN"), [] {
        // The file dialog opens inside the continuation, so the user chooses a file only after the
        // current work has been dealt with.
        MasterFrame::whenWorkSetAside(QStringLiteral("SAVE BEFORE OPENING"), [] {
            FrameHeader::openChosenProject(askForFile({Database::FOLDER_PROJECTS},
                                                      QStringLiteral("Corvane Project"),
                                                      QStringLiteral("*.cvp*")));
        });
    })->setShortcut(QKeySequence::Open);
    if (open && level <= core::levels::PROJECT_INFO)
        addCommand(menu, QStringLiteral("PROJECT INFO"), [] { Database::exportProjectInfo(); });
    // Each entry at the level the table of levels gives it; a separator
    // before each group that offers any.
    const auto offers = [open, level](int needed) { return open && level <= needed; };
    if (offers(core::levels::MANIFEST_EXPORT) || offers(core::levels::MANIFEST_IMPORT))
        menu->addSeparator();
    if (offers(core::levels::MANIFEST_EXPORT)) {
        addCommand(menu, QStringLiteral("MANIFEST EXPORT"), [] {
            runInBackground(
                QStringLiteral("MANIFEST EXPORT"), [] { Database::ManifestInterfaceExport(); },
                RunEffect::Derive);
        });
    }
    if (offers(core::levels::MANIFEST_IMPORT)) {
        addCommand(
            menu, QStringLiteral("MANIFEST IMPORT"),
            [project] {
                // The lambda holds a copy of the project name from when the menu was built; it
                // only selects the folder the dialog starts in.
                FrameBody::whenPageLeft([project] {
                    const QString file =
                        askForFile({Database::FOLDER_PROJECTS, project}, QStringLiteral("xlsx"),
                                   QStringLiteral("*.xlsx*"));
                    if (!file.isEmpty())
                        FrameHeader::importManifestReviewed(file);
                });
            },
            QStringLiteral("MANIFEST IMPORT"));
    }
    if (offers(core::levels::ENGINE_EXPORT) || offers(core::levels::ENGINE_IMPORT))
        menu->addSeparator();
    if (offers(core::levels::ENGINE_EXPORT))
        addCommand(menu, QStringLiteral("ENGINE EXPORT"), [] { Database::exportEngine(); });
    if (offers(core::levels::ENGINE_IMPORT)) {
        addCommand(
            menu, QStringLiteral("ENGINE IMPORT"),
            [] {
                MasterFrame::whenWorkSetAside(QStringLiteral("SAVE BEFORE IMPORT"), [] {
                    Database::importEngine(askForFile({Database::FOLDER_PROJECTS},
                                                      QStringLiteral("Corvane Engine"),
                                                      QStringLiteral("*.cve*")));
                });
            },
            QStringLiteral("ENGINE IMPORT"));
    }
    if (offers(core::levels::GENERATOR_IMPORT) || offers(core::levels::GENERATOR_DELETE))
        menu->addSeparator();
    if (offers(core::levels::GENERATOR_IMPORT)) {
        addCommand(
            menu, QStringLiteral("GENERATOR IMPORT"),
            [] {
                FrameBody::whenPageLeft([] {
                    Database::importGenerator(askForFile({Database::FOLDER_INPUTS},
                                                         QStringLiteral("Corvane Generator"),
                                                         QStringLiteral("*.cvg*")));
                });
            },
            QStringLiteral("GENERATOR IMPORT"));
    }
    if (offers(core::levels::GENERATOR_DELETE)) {
        addCommand(menu, QStringLiteral("GENERATOR DELETE"),
                   [] { FrameBody::whenPageLeft([] { Popups::PopUpDeleteGenerator(); }); });
    }
    // The same level test stands in offered() in frame_body.cpp, which decides whether the page
    // stays after a change of level. The two have to agree, since openPage itself does not check
    // the level.
    if (offers(core::levels::GENERATOR_EXPORT)) {
        addCommand(menu, QStringLiteral("GENERATOR EXPORT"),
                   [] { FrameBody::openPage({core::records::PAGE_GENERATORS_EXPORT}); });
    }
    UndoEntries::addTo(menu);
}

}  // namespace

std::optional<Database::OpenOutcome> FrameHeader::openChosenProject(const QString& file) {
    if (file.isEmpty()) {
        Database::importCancelled();
        return Database::OpenOutcome::NotOpened;
    }
    return SharedProject::open(file);
}

void FrameHeader::openProjectArgument(const QString& file) {
    // An empty optional does not equal NotOpened, so an open still waiting for the user's answer
    // does not throw here.
    if (openChosenProject(file) == Database::OpenOutcome::NotOpened)
        throw core::CommandError(QStringLiteral("FILE NOT OPENED: ") + file);
}

bool FrameHeader::importManifestReviewed(const QString& file) {
    // Reading the workbook and working out the change set take as long as
    // the import: in the background too. The store is as it was afterwards.
    auto contents = std::make_shared<std::optional<ManifestReview::Contents>>();
    // The worker fills the shared optional, which is read only after the run has returned true. It
    // stays empty when the preview yields nothing, so both a cancelled run and an unusable file
    // end here, before any dialog.
    if (!runInBackground(
            QStringLiteral("MANIFEST IMPORT"),
            [contents, file] {
                if (const auto preview = Database::previewManifestImport(file))
                    *contents = ManifestReview::contentsOf(*preview);
            },
            RunEffect::Discard) ||
        !*contents) {
        return false;  // cancelled, or not a manifest workbook (the status line said why)
    }
    // The first star reaches the optional, the second its contents; these move into the dialog and
    // are not used again here.
    ManifestReview review(MasterFrame::root, file, std::move(**contents));
    if (review.exec() != QDialog::Accepted) {
        core::FrameLogs::DisplayLog(QStringLiteral("MANIFEST IMPORT CANCELLED: NOTHING CHANGED"));
        return false;
    }
    // The import works from the file path, not from the reviewed change set, and its own result is
    // what the caller gets: accepting the review alone does not return true.
    return runInBackground(QStringLiteral("MANIFEST IMPORT"),
                           [file] { Database::ManifestInterfaceImport(file); });
}

void FrameHeader::UpdateFrame() {
    if (!parent_frame)
        return;
    auto* bar = new WrappingMenuBar(parent_frame);
    bar->setObjectName(QStringLiteral("menu_bar"));
    bar->setFont(slotFont(V::FontTypeBB));
    // A selected menu entry takes the bar's two colours, which is why %1 and %2 each occur twice.
    bar->setStyleSheet(
        QStringLiteral("QMenuBar { background-color: %1; color: %2; }"
                       " QMenu { background-color: %3; color: %4; }"
                       " QMenu::item:selected { background-color: %1; color: %2; }")
            .arg(cssColour(V::BgColorTypeB), cssColour(readableTextOn(V::BgColorTypeB)),
                 cssColour(V::BgColorTypeD), cssColour(readableTextOn(V::BgColorTypeD))));
    // The menus themselves are windows of their own: they take slot C's
    // font explicitly.
    const QFont entries = slotFont(V::FontTypeC);
    QMenu* project = bar->addMenu(QStringLiteral("PROJECT"));
    project->setFont(entries);
    project->setTearOffEnabled(false);
    buildProjectMenu(project);

    const QList<PagePath> paths = MethodGetHeaderConfig();
    QStringList pages;
    // Menus follow the first appearance of their page: the paths A/x, B/y, A/z give menu A with x
    // and z, then menu B with y.
    for (const PagePath& p : paths) {
        if (!pages.contains(p.front()))
            pages.push_back(p.front());
    }
    for (const QString& page : pages) {
        QMenu* menu = bar->addMenu(page);
        menu->setFont(entries);
        for (const PagePath& p : paths) {
            // A path with one element creates the menu but no entry, as there is no second element
            // to label it.
            if (p.front() != page || p.size() < 2)
                continue;
            QAction* action = menu->addAction(padded(p[1]));
            // The outer lambda keeps its own copy of the path, because `paths` ends with this
            // function. The whole path is opened, although only its second element is the label.
            QObject::connect(action, &QAction::triggered, menu,
                             [p] { startCommand([&p] { FrameBody::openPage(p); }); });
        }
    }
    parent_frame->setMenuBar(bar);  // deletes the old one
}

}  // namespace gui
