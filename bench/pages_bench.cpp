// Walks every page of the window (offscreen) on a project of many machines:
// the tree, every page the tree and the menus open, and the commands that
// work on the whole project (mapping every machine, MANIFEST EXPORT, the
// MANIFEST IMPORT review and its import). Prints each page's slowest
// opening and flags what takes longer than a user waits for a page (0.3 s);
// the whole-project commands run in the background with the run strip.
//
// usage: bench_pages [ATTOS_PER_MACHINE MACHINES [PAGES]]   (default: 2000 10)
// PAGES, page IDs separated by commas ("MACHINES,FRAME COLORS"), walks only
// those pages; the mapping runs only when MAPPING or a viewer is among them,
// the manifest commands only when MANIFEST is.
#include "bench_project.h"
#include "core/exchange/excell.h"
#include "core/files/generator.h"
#include "core/mapping/automapping.h"
#include "core/model/database_config.h"
#include "core/store/database.h"
#include "core/store/record_kinds.h"
#include "gui/kit/background_run.h"
#include "gui/kit/command_guard.h"
#include "gui/kit/frames.h"
#include "gui/shell/frame_body.h"
#include "gui/shell/frame_header.h"
#include "gui/shell/manifest_review.h"
#include "gui/shell/master_frame.h"
#include "gui/shell/navigation_tree.h"

#include <QApplication>
#include <QMap>
#include <QTemporaryDir>

#include <optional>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

using bench::seconds;

void settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

struct PageTimes {
    int opened = 0;
    double total = 0;
    double worst = 0;
    QString worstPath;
};

constexpr double kWait = 0.3;
constexpr qsizetype kPerPage = 12;

// Commands that run in the background show the run strip and Cancel; only
// what the window waits for is flagged.
void printLine(const QString& what, int count, double worst, double total, const QString& at,
               bool waited = true) {
    std::printf("%-28s %6d %9.3f %9.3f %s  %s\n", qPrintable(what), count, worst, total,
                waited && worst > kWait ? "SLOW" : "    ", qPrintable(at));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    gui::startScriptThread();
    QTemporaryDir dir;
    qputenv("CORVANE_CONFIG", dir.filePath("corvane.ini").toUtf8());
    const int attos = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int machines = argc > 2 ? std::atoi(argv[2]) : 10;
    const QStringList only =
        argc > 3 ? QString::fromLocal8Bit(argv[3]).split(u',', Qt::SkipEmptyParts) : QStringList();
    auto wanted = [&only](const QString& what) {
        if (only.isEmpty())
            return true;
        return std::any_of(only.cbegin(), only.cend(), [&what](const QString& page) {
            return what.startsWith(page.trimmed());
        });
    };
    const bool mapping = wanted(QStringLiteral("MAPPING")) || wanted(QStringLiteral("VIEWER"));

    bench::buildProject(attos, machines);
    // Level 0 sees every page.
    core::Database::PASSWORD_ENABLE = 0;
    core::Generator::WORKSPACE_DIR = dir.path();
    core::Database::PROJECT_FILE_NAME = QStringLiteral("WALK");

    std::printf("%d machines of %d attos (%d attos)\n", machines, attos, machines * attos);
    std::printf("%-28s %6s %9s %9s\n", "page or command", "opened", "worst s", "total s");
    gui::MasterFrame window;
    window.resize(1600, 1000);
    const double shown = seconds([&] {
        window.show();
        settle();
    });
    printLine(QStringLiteral("window"), 1, shown, shown, QString());
    const double tree = seconds([] {
        // What opening a project does: the tree's entries from the definitions.
        core::FrameDatabaseConfig::cleanConfigurationVisualization();
        gui::FrameNavigationTree::UpdateFrame();
        gui::FrameHeader::UpdateFrame();
        settle();
    });
    printLine(QStringLiteral("tree and menus"), 1, tree, tree, QString());

    const double mapped = !mapping ? 0 : seconds([] {
        gui::runInBackground(QStringLiteral("MAPPING"), [] {
            core::FrameAutomapping::DoAutomapping(
                {core::FrameDatabaseConfig::definitionNames(core::records::CONFIG_SYSTEM)});
        });
        settle();
    });
    printLine(QStringLiteral("mapping (background)"), 1, mapped, mapped, QString(), false);

    // Every page a tree leaf or a menu entry opens, the mapped data in place.
    QList<gui::PagePath> paths = gui::FrameNavigationTree::MethodGetNavigationConfig();
    paths += gui::FrameHeader::MethodGetHeaderConfig();
    QMap<QString, PageTimes> pages;
    bool slow = false;
    // At most kPerPage openings of each page, spread over its paths: the
    // pages of one kind differ only in the machine and component they show.
    QMap<QString, QList<gui::PagePath>> byPage;
    for (const gui::PagePath& path : paths) {
        if (gui::Frames::getFrame(path.value(0)) && wanted(path.value(0)))
            byPage[path.value(0)].push_back(path);
    }
    paths.clear();
    for (const QList<gui::PagePath>& all : byPage) {
        const qsizetype step = std::max<qsizetype>(1, all.size() / kPerPage);
        for (qsizetype i = 0; i < all.size(); i += step)
            paths.push_back(all[i]);
    }
    for (const gui::PagePath& path : paths) {
        const double t = seconds([&] {
            gui::runCommand([&] { gui::FrameBody::UpdateFrameWithScript(path); });
            settle();
        });
        PageTimes& page = pages[path.value(0)];
        ++page.opened;
        page.total += t;
        if (t > page.worst) {
            page.worst = t;
            page.worstPath = path.join(QStringLiteral(" > "));
        }
    }
    for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
        printLine(it.key(), it->opened, it->worst, it->total, it->worstPath);
        slow = slow || it->worst > kWait;
    }

    if (!wanted(QStringLiteral("MANIFEST"))) {
        std::printf("pages marked SLOW take longer than %.1f s to open%s\n", kWait,
                    slow ? "" : " (none)");
        return 0;
    }
    QString workbook;
    const double exported = seconds([&] {
        gui::runInBackground(QStringLiteral("MANIFEST EXPORT"), [&workbook] {
            core::Database::ManifestInterfaceExport();
            workbook = core::Excell::workbookPath();
        });
        settle();
    });
    printLine(QStringLiteral("MANIFEST EXPORT (background)"), 1, exported, exported, workbook,
              false);
    if (workbook.isEmpty()) {
        std::fprintf(stderr, "the manifest was not written\n");
        return 1;
    }

    std::optional<gui::ManifestReview::Contents> preview;
    const double previewed = seconds([&] {
        gui::runInBackground(
            QStringLiteral("MANIFEST IMPORT"),
            [&] {
                if (const auto read = core::Database::previewManifestImport(workbook))
                    preview = gui::ManifestReview::contentsOf(*read);
            },
            gui::RunEffect::Discard);
        settle();
    });
    printLine(QStringLiteral("MANIFEST IMPORT reading (bg)"), 1, previewed, previewed, QString(),
              false);
    if (!preview) {
        std::fprintf(stderr, "the manifest was not read back\n");
        return 1;
    }
    const double reviewed = seconds([&] {
        gui::ManifestReview review(&window, workbook, std::move(*preview));
        review.show();
        settle();
    });
    printLine(QStringLiteral("MANIFEST IMPORT review"), 1, reviewed, reviewed, QString());
    slow = slow || reviewed > kWait;
    const double imported = seconds([&] {
        gui::runInBackground(QStringLiteral("MANIFEST IMPORT"),
                             [&] { core::Database::ManifestInterfaceImport(workbook); });
        settle();
    });
    printLine(QStringLiteral("MANIFEST IMPORT (background)"), 1, imported, imported, QString(),
              false);

    std::printf(
        "VIEWER DATA and VIEWER CHILDS map their machine on entry, in the background with\n"
        "the run strip and Cancel; their times include that mapping\n");
    std::printf("pages marked SLOW take longer than %.1f s to open%s\n", kWait,
                slow ? "" : " (none)");
    return 0;
}
