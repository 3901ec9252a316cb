/*
 * Edits one generator's script for one component and starts the update of that generator's
 * methods. The page path gives the generator and the component, which together are the key for
 * loading and saving. Each UpdateFrame loads the script from the core class again, so typed text
 * has to be saved before a redraw. The access level decides which controls are added.
 */
#include "gui/pages/generation/genescripts_page.h"

#include "core/generation/genescripts.h"
#include "core/log/frame_logs.h"
#include "core/store/database.h"
#include "core/store/levels.h"
#include "gui/kit/background_run.h"

#include <QClipboard>
#include <QGuiApplication>

namespace gui {

using Core = core::FrameGeneratorScripts;

FrameGeneratorScripts::FrameGeneratorScripts() : Frames(Core::ID) {}

void FrameGeneratorScripts::UpdateSettings(const PagePath& project_path) {
    SCRIPT_GENERATOR_SELECTED = project_path.value(1);
    SUBSYSTEM_SELECTED = project_path.value(2);
    // replace() changes the string in place, so it works on a copy: the status line shows WATER
    // PUMP while the key stays WATER_PUMP.
    QString shown = SUBSYSTEM_SELECTED;
    core::FrameLogs::DisplayLog(shown.replace(QLatin1Char('_'), QLatin1Char(' ')));
    header_title = SUBSYSTEM_SELECTED + QStringLiteral(" - GENESCRIPTS");
    header_toggle_title = QStringLiteral("UPDATE ALL METHODS");
    header_button_title = QStringLiteral("SAVE");
    body_list_buttons_01_title = QStringLiteral("CLICK - COPY TO CLIPBOARD");
    body_list_buttons_01_rainbow = false;
    // The header names the component only: the script's own title names
    // the generator too, so that DATASHEET's PUMP and OVERVIEW's PUMP differ.
    body_log_text_title = SCRIPT_GENERATOR_SELECTED + QStringLiteral(" > ") + SUBSYSTEM_SELECTED;
    body_log_text_lines = true;
}

void FrameGeneratorScripts::UpdateMatrix() {
    body_list_buttons_01_list = Core::getOptionsList();
    body_log_text_text = Core::scriptText(SCRIPT_GENERATOR_SELECTED, SUBSYSTEM_SELECTED);
}

void FrameGeneratorScripts::UpdateFrame() {
    UpdateMatrix();
    const int level = core::Database::PASSWORD_ENABLE;
    AddHeaderFrame();
    // A lower number means more rights, so a control appears at its threshold and below.
    if (level <= core::levels::UPDATE_METHODS)
        AddHeaderCmdToggle(30);
    AddHeaderLabel();
    if (level <= core::levels::GENESCRIPT_SAVE)
        AddHeaderCmdButton();
    AddBodyFrame();
    AddListOfButtons01();
    if (level <= core::levels::GENESCRIPT_SAVE)
        AddLogText();
}

void FrameGeneratorScripts::MethodListOfButtons01(const QString& item) {
    QGuiApplication::clipboard()->setText(item);
}

void FrameGeneratorScripts::MethodCommandButton() {
    // Without the right to save, the script's text area is not added and there is nothing to
    // store.
    if (!body_log_text_area)
        return;
    Core::saveScript(SCRIPT_GENERATOR_SELECTED, SUBSYSTEM_SELECTED, logTextAsStored());
    core::FrameLogs::DisplayLog(QStringLiteral("Generator saved"));
    UpdateFrame();
}

void FrameGeneratorScripts::MethodCommandToggle() {
    // The update rewrites stored scripts. Waiting until the typed text is settled keeps a later
    // SAVE from putting an older script over the updated one; the redraw then loads the new text.
    whenEditSettled([this] {
        const QString generator = SCRIPT_GENERATOR_SELECTED;
        runInBackground(QStringLiteral("UPDATE ALL METHODS"),
                        [generator] { Core::UpdateAllMethods(generator); });
        core::FrameLogs::DisplayLog(QStringLiteral("Methods Updated"));
        UpdateFrame();
    });
}

QString FrameGeneratorScripts::unsavedEditName() const {
    // An empty name tells the caller that nothing is unsaved.
    return logTextEdited() ? QStringLiteral("GENESCRIPT %1 - %2")
                                 .arg(SCRIPT_GENERATOR_SELECTED, SUBSYSTEM_SELECTED)
                           : QString();
}

void FrameGeneratorScripts::saveUnsavedEdit() {
    MethodCommandButton();
}

}  // namespace gui
