#include "gui/shell/popups.h"

#include "core/files/generator.h"
#include "core/log/frame_logs.h"
#include "core/store/database.h"
#include "gui/kit/keyboard.h"
#include "gui/kit/question_popup.h"
#include "gui/kit/style.h"
#include "gui/shell/first_start.h"
#include "gui/shell/frame_body.h"
#include "gui/shell/frame_header.h"
#include "gui/shell/master_frame.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace gui {

using V = core::FrameVisualization;

QPointer<QWidget> Popups::FRAME_CHANGE_USER_ROOT;

void Popups::centre(QWidget* window, int w, int h) {
    centreOnScreen(window, w, h);
}

namespace {

// A pop-up that stays above the main window (a dialog window of it, not
// modal) and closes with Esc.
QWidget* popupWindow(const QString& title) {
    auto* window = new QWidget(MasterFrame::root, Qt::Dialog);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
    return window;
}

// The pop-up in the shared slot comes to the front, with the keyboard.
void bringToFront(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

// Entry above, button below, each half the height, in the shared slot.
// The button's command is the undo step `step`.
QWidget* entryPopup(const QString& title, const QString& buttonText, int accessKey,
                    const QString& text, bool masked, const QString& step,
                    const std::function<void(const QString&)>& onButton) {
    QWidget* window = popupWindow(title);
    Popups::centre(window, 500, 200);
    window->setFixedSize(500, 200);
    MasterFrame::tryEditIcon(window);
    applyBackground(window, V::BgColorTypeC);
    auto* layout = new QVBoxLayout(window);
    auto* entry = new QLineEdit(text, window);
    entry->setObjectName(QStringLiteral("popup_entry"));
    entry->setAlignment(Qt::AlignCenter);
    applyReadableStyle(entry, V::BgColorTypeA, V::FontTypeA);
    entry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (masked)
        entry->setEchoMode(QLineEdit::Password);
    entry->selectAll();
    auto* button = new QPushButton(buttonText, window);
    button->setObjectName(QStringLiteral("popup_button"));
    applyReadableStyle(button, V::BgColorTypeC, V::FontTypeA);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(entry, 1);
    layout->addWidget(button, 1);
    QObject::connect(button, &QPushButton::clicked, window, [window, entry, step, onButton] {
        const QString typed = entry->text();
        window->close();
        startCommand(step, [&] { onButton(typed); });
    });
    addAccessKey(button, accessKey);
    // Enter presses the button, wherever the keyboard is in the pop-up.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), window);
        QObject::connect(enter, &QShortcut::activated, button, &QPushButton::click);
    }
    Popups::FRAME_CHANGE_USER_ROOT = window;
    bringToFront(window);
    entry->setFocus();
    return window;
}

}  // namespace

void Popups::PopUpChangeUser() {
    // Asked for again while a pop-up of the slot is open: the open one
    // comes to the front, in case it went behind the window.
    if (!FRAME_CHANGE_USER_CLOSED()) {
        bringToFront(FRAME_CHANGE_USER_ROOT);
        return;
    }
    entryPopup(
        QStringLiteral("ACCESS LEVEL - ") + core::Database::USER, QStringLiteral("CHANGE"),
        Qt::Key_C, QString(), true, QStringLiteral("ACCESS LEVEL"), [](const QString& code) {
            // A new level draws the page again, or hides it: text typed
            // on it is saved or dropped first. A wrong code changes
            // nothing and asks nothing.
            const Frames* page = FrameBody::shownPage();
            if (page && !page->unsavedEditName().isEmpty() && core::Database::levelOfCode(code)) {
                FrameBody::whenPageLeft([code] { core::Database::changeUser(code); });
                return;
            }
            if (!core::Database::changeUser(code) && !FirstStart::anyAccessCode()) {
                // No code can match yet: say where codes are made.
                core::FrameLogs::DisplayLog(
                    QStringLiteral("ACCESS CODE NOT RECOGNISED: NO ACCESS CODES ARE SET UP YET - "
                                   "PROJECT > INSTALLATION SETTINGS\nCURRENT USER : ") +
                    core::Database::USER);
            }
        });
}

void Popups::PopUpEditProjectName() {
    if (!FRAME_CHANGE_USER_CLOSED()) {
        bringToFront(FRAME_CHANGE_USER_ROOT);
        return;
    }
    entryPopup(QStringLiteral("PROJECT NAME"), QStringLiteral("UPDATE"), Qt::Key_U,
               core::Database::PROJECT_FILE_NAME, false, QStringLiteral("PROJECT NAME"),
               [](const QString& name) { core::Database::editProjectName(name); });
}

void Popups::PopUpNewProject() {
    if (!FRAME_CHANGE_USER_CLOSED()) {
        bringToFront(FRAME_CHANGE_USER_ROOT);
        return;
    }
    entryPopup(
        QStringLiteral("NEW PROJECT"), QStringLiteral("CREATE"), Qt::Key_C, QString(), false,
        QStringLiteral("NEW PROJECT"), [](const QString& name) {
            // A project is open exactly when its name is not empty.
            if (name.trimmed().isEmpty() || core::Database::projectOpen())
                return;
            core::Database::editProjectName(name);
            core::FrameLogs::DisplayLog(
                QStringLiteral("NEW PROJECT %1 - PROJECT SAVE WRITES IT TO %2")
                    .arg(name, QDir::toNativeSeparators(
                                   core::Generator::workspaceRoot() + QLatin1Char('/') +
                                   core::Database::FOLDER_PROJECTS + QLatin1Char('/') + name)));
        });
}

void Popups::PopUpDeleteGenerator() {
    QWidget* window = popupWindow(QStringLiteral("DELETE GENERATOR"));
    centre(window, 400, 400);
    applyBackground(window, V::BgColorTypeC);
    auto* layout = new QVBoxLayout(window);
    auto* label = new QLabel(QStringLiteral("DOUBLE CLICK TO DELETE GENERATOR"), window);
    label->setObjectName(QStringLiteral("popup_label"));
    applyReadableStyle(label, V::BgColorTypeA, V::FontTypeA);
    // The large font does not fit the pop-up's width on one line.
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    auto* list = new QListWidget(window);
    list->setObjectName(QStringLiteral("generator_list"));
    applyReadableStyle(list, V::BgColorTypeB, V::FontTypeB);
    for (const core::Value& name :
         core::Database::get_root_list({core::records::ADD, core::records::CONFIG_GENERATOR}, 2)) {
        list->addItem(name.textOr());
    }
    layout->addSpacing(10);
    layout->addWidget(label);
    layout->addSpacing(10);
    layout->addWidget(list, 1);
    QObject::connect(list, &QListWidget::itemDoubleClicked, window,
                     [window, list](QListWidgetItem* item) {
                         if (!item)
                             return;
                         const QString name = item->text();
                         delete list->takeItem(list->row(item));
                         startCommand(QStringLiteral("GENERATOR DELETE"),
                                      [&] { core::Database::deleteGeneratorNamed(name); });
                         window->close();
                     });
    window->show();
}

}  // namespace gui
