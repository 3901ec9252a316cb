/*
 * Creates the installation's file key, access codes and user names through a pop-up form.
 * offerIfNeeded asks the user only while the key or every code is missing, and a yes opens the
 * form. Its CREATE button gathers the fields into an Entries and passes them to createSettings,
 * which checks everything before it writes anything. The text that comes back is the reason for a
 * refusal, shown in the form, or empty on success, which closes it.
 */
#include "gui/shell/first_start.h"

#include "core/files/configuration.h"
#include "core/log/frame_logs.h"
#include "core/log/notifier.h"
#include "core/model/style_slots.h"
#include "core/store/database.h"
#include "gui/kit/command_guard.h"
#include "gui/kit/keyboard.h"
#include "gui/kit/question_popup.h"
#include "gui/kit/style.h"
#include "gui/shell/frame_body.h"
#include "gui/shell/master_frame.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace gui {

using core::Configuration;
using V = core::FrameVisualization;

// Turns null by itself when the window is deleted on closing, so the next call builds a new form.
QPointer<QWidget> FirstStart::SETTINGS_ROOT;

bool FirstStart::anyAccessCode() {
    for (int level = 0; level < Configuration::kLevels; ++level) {
        if (Configuration::hasCode(level))
            return true;
    }
    return false;
}

// One half is not enough: a file key without any code, or codes without a key, still counts as
// missing.
bool FirstStart::settingsMissing() {
    return Configuration::fileKey().isEmpty() || !anyAccessCode();
}

void FirstStart::offerIfNeeded() {
    if (!settingsMissing())
        return;
    askQuestion(MasterFrame::root, QStringLiteral("CREATE INSTALLATION SETTINGS?"),
                {{QStringLiteral("YES"), Qt::Key_Y, [] { PopUpInstallationSettings(); }},
                 {QStringLiteral("NO"), Qt::Key_N, nullptr}});
}

// Returns an empty text on success, otherwise the reason for the refusal. The checks all come
// before the first write, so a refused form changes no setting. A blank field means "leave as is":
// it is skipped rather than stored as an empty value.
QString FirstStart::createSettings(const Entries& entries) {
    QByteArray key;
    if (!entries.keyText.trimmed().isEmpty()) {
        // An empty result means the text is no valid key. A blank field never gets here and leaves
        // key empty, which selects init() further down.
        key = Configuration::keyFromText(entries.keyText.toLatin1());
        if (key.isEmpty())
            return QStringLiteral("A FILE KEY IS 44 CHARACTERS OF URL-SAFE BASE64 (32 BYTES)");
    }
    for (int level = 0; level < Configuration::kLevels; ++level) {
        const QString& code = entries.codes[level];
        if (code.trimmed().isEmpty())
            continue;
        // A code is tested in its filtered form, because one with nothing left after filtering
        // could not be told from no code at all.
        if (core::Database::filterConstantName(code).isEmpty())
            return QStringLiteral("THE CODE OF LEVEL %1 NEEDS AT LEAST ONE LETTER").arg(level);
    }
    // Level 0 may be left blank only if it already has a code. A first setup with just a level 3
    // code is therefore refused, while a later one that adds level 3 passes.
    if (entries.codes[0].trimmed().isEmpty() && !Configuration::hasCode(0))
        return QStringLiteral("LEVEL 0 NEEDS AN ACCESS CODE: IT OPENS EVERYTHING");
    // The same operations as corvane-batch config init, set-key, set-code
    // and set-user, into the same file.
    if (!key.isEmpty())
        Configuration::setFileKey(key);
    else
        Configuration::init();
    // Code and user name are independent, so a level can get one without the other. The name is
    // stored trimmed, the code as typed.
    for (int level = 0; level < Configuration::kLevels; ++level) {
        if (!entries.codes[level].trimmed().isEmpty())
            Configuration::setCode(level, entries.codes[level]);
        if (!entries.users[level].trimmed().isEmpty())
            Configuration::setUser(level, entries.users[level].trimmed());
    }
    // The name of the level in use may just have been changed, so the running session takes it
    // over at once.
    core::Database::USER = Configuration::userName(core::Database::PASSWORD_ENABLE);
    core::FrameLogs::DisplayLog(
        QStringLiteral("INSTALLATION SETTINGS CREATED IN %1\n"
                       "NEXT: PROJECT > ACCESS LEVEL WITH YOUR CODE, THEN PROJECT > NEW PROJECT")
            .arg(Configuration::path()));
    // The menus lose INSTALLATION SETTINGS; the idle view its explanation.
    core::Notifier::instance().rebuildMenu();
    // Redraws only when no page is shown, leaving an open page undisturbed.
    if (FrameBody::SHOWN_PATH.isEmpty())
        FrameBody::UpdateFrame();
    return {};
}

namespace {

QLabel* formLabel(const QString& text, QWidget* parent, const core::StyleFont& font) {
    auto* label = new QLabel(text, parent);
    applyReadableStyle(label, V::BgColorTypeC, font);
    return label;
}

// The hint is a placeholder, not content: an untouched field reads back as empty, which
// createSettings takes as "keep". The object name lets the field be found by name.
QLineEdit* formEntry(const QString& name, const QString& placeholder, bool masked,
                     QWidget* parent) {
    auto* entry = new QLineEdit(parent);
    entry->setObjectName(name);
    entry->setPlaceholderText(placeholder);
    applyReadableStyle(entry, V::BgColorTypeD, V::FontTypeC);
    if (masked)
        entry->setEchoMode(QLineEdit::Password);
    return entry;
}

}  // namespace

// Shows the form and returns without waiting for an answer; the buttons' handlers do the rest.
// Only one form exists at a time, so a second call brings the open one to the front with whatever
// was typed in it.
QWidget* FirstStart::PopUpInstallationSettings() {
    if (SETTINGS_ROOT) {
        SETTINGS_ROOT->raise();
        SETTINGS_ROOT->activateWindow();
        return SETTINGS_ROOT;
    }
    // The dialog flag makes this a window of its own although it has a parent; without it, the
    // form would be drawn inside the main window.
    auto* window = new QWidget(MasterFrame::root, Qt::Dialog);
    window->setObjectName(QStringLiteral("settings_popup"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("INSTALLATION SETTINGS"));
    MasterFrame::tryEditIcon(window);
    applyBackground(window, V::BgColorTypeC);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    // Read once while building: it decides the key field's hint, whether that field can be edited,
    // and where the focus starts.
    const bool keySet = !Configuration::fileKey().isEmpty();
    auto* about = formLabel(
        QStringLiteral(
            "The file key encrypts every project, engine and generator file: installations "
            "that exchange files must share it. Each access level has a user name and an "
            "access code; level 0 opens everything, and the window starts at level 5. A level "
            "without a code cannot be chosen. Codes are kept only as salted hashes; case, "
            "blanks and punctuation do not count."),
        window, V::FontTypeC);
    about->setWordWrap(true);
    layout->addWidget(about);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    grid->addWidget(formLabel(QStringLiteral("FILE KEY"), window, V::FontTypeCC), 0, 0);
    QLineEdit* key = formEntry(
        QStringLiteral("settings_key"),
        keySet ? QStringLiteral("SET ALREADY: KEPT") : QStringLiteral("EMPTY: A NEW RANDOM KEY"),
        true, window);
    // An existing key cannot be replaced from this form. The disabled field stays empty, so
    // createSettings sees no key text and takes the init() path.
    key->setEnabled(!keySet);
    grid->addWidget(key, 0, 1, 1, 2);
    grid->addWidget(formLabel(QStringLiteral("LEVEL"), window, V::FontTypeCC), 1, 0);
    grid->addWidget(formLabel(QStringLiteral("USER NAME"), window, V::FontTypeCC), 1, 1);
    grid->addWidget(formLabel(QStringLiteral("ACCESS CODE"), window, V::FontTypeCC), 1, 2);
    // Plain pointers are enough, since the window owns the fields as their parent. The CREATE
    // handler captures both arrays by value and so has its own copies after this function returns.
    QLineEdit* users[Configuration::kLevels];
    QLineEdit* codes[Configuration::kLevels];
    // Rows 0 and 1 hold the file key and the headings, so level 3 lands in row 5.
    for (int level = 0; level < Configuration::kLevels; ++level) {
        grid->addWidget(formLabel(QString::number(level), window, V::FontTypeCC), level + 2, 0,
                        Qt::AlignCenter);
        users[level] = formEntry(QStringLiteral("settings_user_%1").arg(level),
                                 Configuration::userName(level), false, window);
        // Tells what a blank field will mean: an existing code is kept, a missing one is demanded
        // for level 0 and simply stays absent for the others.
        const QString codeHint = Configuration::hasCode(level)
                                     ? QStringLiteral("SET ALREADY: EMPTY KEEPS IT")
                                 : level == 0 ? QStringLiteral("NEEDED")
                                              : QStringLiteral("NONE");
        codes[level] =
            formEntry(QStringLiteral("settings_code_%1").arg(level), codeHint, true, window);
        grid->addWidget(users[level], level + 2, 1);
        grid->addWidget(codes[level], level + 2, 2);
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);

    auto* where =
        formLabel(QStringLiteral("KEPT IN: ") + Configuration::path(), window, V::FontTypeC);
    where->setWordWrap(true);
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(where);
    // Empty until CREATE is refused; the handler below then puts the reason here.
    auto* message = formLabel(QString(), window, V::FontTypeCC);
    message->setObjectName(QStringLiteral("settings_message"));
    message->setWordWrap(true);
    layout->addWidget(message);

    auto* buttons = new QHBoxLayout;
    auto* create = new QPushButton(QStringLiteral("CREATE"), window);
    create->setObjectName(QStringLiteral("settings_create"));
    auto* cancel = new QPushButton(QStringLiteral("CANCEL"), window);
    cancel->setObjectName(QStringLiteral("settings_cancel"));
    for (QPushButton* b : {create, cancel}) {
        applyReadableStyle(b, V::BgColorTypeB, V::FontTypeBB);
        b->setMinimumHeight(40);
        buttons->addWidget(b, 1);
    }
    // Both captions begin with C, so CANCEL takes its second letter.
    addAccessKey(create, Qt::Key_C);
    addAccessKey(cancel, Qt::Key_A);
    layout->addLayout(buttons);

    QObject::connect(cancel, &QPushButton::clicked, window, &QWidget::close);
    // The window is the context of the connection, so the handler is dropped along with the fields
    // it reads.
    QObject::connect(create, &QPushButton::clicked, window, [=] {
        Entries entries;
        entries.keyText = key->text();
        for (int level = 0; level < Configuration::kLevels; ++level) {
            entries.users[level] = users[level]->text();
            entries.codes[level] = codes[level]->text();
        }
        // A file that cannot be written leaves the pop-up open; the status
        // line says why.
        QString refused = QStringLiteral("NOTHING STORED: SEE THE STATUS LINE");
        // The preset refusal remains if the command ends before createSettings returns. The lambda
        // works on local variables by reference and its result is read right after, so it must
        // have run by the time startCommand returns.
        startCommand([&] { refused = createSettings(entries); });
        if (!refused.isEmpty()) {
            message->setText(refused);
            return;
        }
        // Closing also deletes the window and its fields, so nothing may use them after this.
        window->close();
    });
    // Enter in a field creates; on a button it presses that button.
    for (QLineEdit* entry : window->findChildren<QLineEdit*>())
        QObject::connect(entry, &QLineEdit::returnPressed, create, &QPushButton::click);
    // A plain QWidget, unlike a QDialog, does not close on Escape by itself.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);

    centreOnScreen(window, 760, 560);
    SETTINGS_ROOT = window;
    // Comes after all fields and buttons exist, so that the tab order covers them.
    orderTabsByReading(window);
    // The focus then goes to the first field that needs an entry: the file key, or the level 0
    // code when the key field is disabled and could not take it.
    window->show();
    window->raise();
    window->activateWindow();
    (keySet ? codes[0] : key)->setFocus();
    return window;
}

}  // namespace gui
