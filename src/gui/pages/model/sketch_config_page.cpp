/*
 * Edits one feature of a subsystem's default look and previews the outcome. UpdateSettings takes
 * the subsystem and the key from the page path and builds the look from the defaults overlaid with
 * the stored rows; UpdateFrame then draws the header, the option buttons or the nickname input,
 * and the preview. A button or the text input changes the look in memory and calls store, which
 * saves the whole look, reads the rows back and redraws. The state is static, so UpdateSettings
 * must run before the page is drawn or edited.
 */
#include "gui/pages/model/sketch_config_page.h"

#include "core/store/state_fields.h"
#include "core/log/frame_logs.h"
#include "core/model/attos.h"
#include "core/store/database.h"
#include "core/store/value_literal.h"
#include "gui/kit/style.h"
#include "gui/pages/model/sketch_canvas.h"

#include <QLabel>

namespace gui {

using core::Value;
using namespace core::records;

core::List FrameSketchConfig::ROOT;
CORVANE_STATE_FIELD(gui::FrameSketchConfig::ROOT, RunTravel::Stays);
QString FrameSketchConfig::SELECTED_SUBSYSTEM;
CORVANE_STATE_FIELD(gui::FrameSketchConfig::SELECTED_SUBSYSTEM, RunTravel::Stays);
QString FrameSketchConfig::SELECTED_KEY;
CORVANE_STATE_FIELD(gui::FrameSketchConfig::SELECTED_KEY, RunTravel::Stays);
core::Dict FrameSketchConfig::CURRENT_DICT_ATTO;
CORVANE_STATE_FIELD(gui::FrameSketchConfig::CURRENT_DICT_ATTO, RunTravel::Stays);
core::List FrameSketchConfig::MATRIX;
CORVANE_STATE_FIELD(gui::FrameSketchConfig::MATRIX, RunTravel::Stays);

namespace {

QString valueText(const core::Dict& look, const QString& key) {
    const Value* v = look.find(key);
    return v ? core::plainText(*v) : QString();
}

// The preview text: a made-up tag with the current nickname.
QString sampleText(const core::Dict& look) {
    return QStringLiteral("XXX-00 %1-00").arg(valueText(look, FEATURE_NICKNAME));
}

}  // namespace

FrameSketchConfig::FrameSketchConfig() : Frames(VISUALIZATION) {}

void FrameSketchConfig::UpdateSettings(const PagePath& project_path) {
    SELECTED_SUBSYSTEM = project_path.value(1);
    SELECTED_KEY = project_path.value(2);
    ROOT = {Value(VISUALIZATION), Value(SELECTED_SUBSYSTEM)};
    // The items and the sync callback are static in Attos, so those of an earlier page would
    // otherwise stay in force here.
    Attos::ClearDeviceList();
    Attos::onSync = nullptr;

    CURRENT_DICT_ATTO = Attos::defaultFeaturesDict();
    MATRIX = core::Database::get_root_matrix(ROOT);
    // A row counts only when its third cell is a dictionary. Later rows win over earlier ones key
    // by key, and the defaults fill what no row names.
    for (const Value& r : MATRIX) {
        if (r.list().size() > 2 && r.list()[2].isDict()) {
            for (const auto& [key, value] : r.list()[2].dict())
                CURRENT_DICT_ATTO.set(key, value);
        }
    }
    // Derived after the overlay, so a stored text never reaches the preview: nickname NICK gives
    // "XXX-00 NICK-00".
    CURRENT_DICT_ATTO.set(FEATURE_TEXT, sampleText(CURRENT_DICT_ATTO));

    header_title = VISUALIZATION;
    header_input_default = QStringLiteral("TEMP");
    body_list_buttons_01_title = SELECTED_KEY;
    body_list_buttons_01_rainbow = SELECTED_KEY == FEATURE_COLOR;
    body_list_buttons_01_list.clear();
    for (const auto& [key, options] : Attos::getFeatureOptions()) {
        if (key == SELECTED_KEY && key != FEATURE_NICKNAME)
            body_list_buttons_01_list = options;
    }
    core::FrameLogs::DisplayLog(QStringLiteral("%1 value set to %2")
                                    .arg(SELECTED_KEY, valueText(CURRENT_DICT_ATTO, SELECTED_KEY)));
}

void FrameSketchConfig::UpdateFrame() {
    AddHeaderFrame();
    if (SELECTED_KEY == FEATURE_NICKNAME)
        AddHeaderTextInput(10, 10);
    AddHeaderLabel();
    AddBodyFrame();
    if (SELECTED_KEY != FEATURE_NICKNAME)
        AddListOfButtons01();
    AddEmptyFrame();
    UpdateLabel();
}

void FrameSketchConfig::UpdateLabel() {
    if (!body_empty_frame)
        return;
    auto* label = new QLabel(body_empty_frame);
    label->setObjectName(QStringLiteral("sketch_preview"));
    layoutFeatureLabel(label, CURRENT_DICT_ATTO);
    label->setStyleSheet(QStringLiteral("background-color: %1;")
                             .arg(cssColour(valueText(CURRENT_DICT_ATTO, FEATURE_COLOR))));
    label->show();
}

// The caller must have put the change into CURRENT_DICT_ATTO already: value only feeds the log
// line.
void FrameSketchConfig::store(const QString& value) {
    core::FrameAttos::storeLook(SELECTED_SUBSYSTEM, CURRENT_DICT_ATTO);
    MATRIX = core::Database::get_root_matrix(ROOT);
    core::FrameLogs::DisplayLog(QStringLiteral("%1 value set to %2").arg(SELECTED_KEY, value));
    UpdateFrame();
}

void FrameSketchConfig::MethodListOfButtons01(const QString& option) {
    CURRENT_DICT_ATTO.set(SELECTED_KEY, option);
    store(option);
}

void FrameSketchConfig::MethodHeaderTextInput() {
    const QString nickname =
        core::Database::filterConstantName(QString(header_input_textvar).remove(u'_'));
    header_input_default = nickname;
    if (header_input_entry)
        header_input_entry->setText(nickname);
    CURRENT_DICT_ATTO.set(FEATURE_NICKNAME, nickname);
    // The text is built from the nickname, so it has to follow it before the whole look is stored.
    CURRENT_DICT_ATTO.set(FEATURE_TEXT, sampleText(CURRENT_DICT_ATTO));
    store(nickname);
}

}  // namespace gui
