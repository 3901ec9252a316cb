/*
 * Adds and removes attos on a machine's sketch canvas. The live items in
 * Attos::current_device_list are the working state, and MATRIX holds the same data as records.
 * UpdateSettings fills the list from the store, the handlers change it, and UpdateMatrix writes it
 * back before it refreshes the delete buttons. The page's state is static, so UpdateGlobalMatrix
 * can also be handed to Attos as a plain callback.
 */
#include "gui/pages/model/attos_page.h"

#include "core/store/state_fields.h"
#include "core/log/frame_logs.h"
#include "core/model/attos.h"
#include "core/store/database.h"
#include "core/store/value_literal.h"
#include "gui/pages/model/sketch_canvas.h"

#include <QRandomGenerator>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace gui {

using core::Value;
using namespace core::records;

core::List FrameAttos::ROOT;
CORVANE_STATE_FIELD(gui::FrameAttos::ROOT, RunTravel::Stays);
QString FrameAttos::SYSTEM_SELECTED;
CORVANE_STATE_FIELD(gui::FrameAttos::SYSTEM_SELECTED, RunTravel::Stays);
QString FrameAttos::SUBSYSTEM_SELECTED;
CORVANE_STATE_FIELD(gui::FrameAttos::SUBSYSTEM_SELECTED, RunTravel::Stays);
core::List FrameAttos::MATRIX;
CORVANE_STATE_FIELD(gui::FrameAttos::MATRIX, RunTravel::Stays);
core::Dict FrameAttos::CURRENT_DICT_ATTO;
CORVANE_STATE_FIELD(gui::FrameAttos::CURRENT_DICT_ATTO, RunTravel::Stays);
QString FrameAttos::CURRENT_NICKNAME;
CORVANE_STATE_FIELD(gui::FrameAttos::CURRENT_NICKNAME, RunTravel::Stays);
QString FrameAttos::MODE = FrameAttos::MODE_ADD;
CORVANE_STATE_FIELD(gui::FrameAttos::MODE, RunTravel::Stays);
// A QPointer turns null by itself when its widget is destroyed, so the test in UpdateFrame never
// meets a dangling canvas.
QPointer<QWidget> FrameAttos::FRAME_SKETCH;
CORVANE_STATE_FIELD(gui::FrameAttos::FRAME_SKETCH, RunTravel::Stays);

namespace {

// bounded(26) yields 0 to 25, so each of the four characters falls between A and Z.
QString randomNickname() {
    QString out;
    for (int i = 0; i < 4; ++i)
        out.push_back(QChar(u'A' + QRandomGenerator::global()->bounded(26)));
    return out;
}

}  // namespace

FrameAttos::FrameAttos() : Frames(MACHINES) {}

// Builds the ADD buttons from header_input_default and CURRENT_NICKNAME, so both must be set
// before the call. With M1 and ABCD, a count of 80 gives M1_01_ABCD to M1_80_ABCD. The number is
// padded to two digits, which also fits the 99 used after an area is typed.
void FrameAttos::setPrefixes(int count) {
    body_list_buttons_01_list.clear();
    for (int n = 1; n <= count; ++n) {
        body_list_buttons_01_list.push_back(QStringLiteral("%1_%2_%3")
                                                .arg(header_input_default)
                                                .arg(n, 2, 10, QChar(u'0'))
                                                .arg(CURRENT_NICKNAME));
    }
}

void FrameAttos::UpdateSettings(const PagePath& project_path) {
    SYSTEM_SELECTED = project_path.value(1);
    SUBSYSTEM_SELECTED = project_path.value(2);
    ROOT = {Value(MACHINES), Value(SYSTEM_SELECTED)};
    MATRIX = core::Database::get_root_matrix(ROOT);

    core::Dict look = Attos::defaultFeaturesDict();
    look.set(FEATURE_NICKNAME, randomNickname());
    const core::List stored =
        core::Database::get_root_matrix({Value(VISUALIZATION), Value(SUBSYSTEM_SELECTED)});
    // The last stored record decides, and its third field must be a dictionary. Otherwise the
    // defaults with the fresh nickname are used and remembered, so the next opening finds them
    // here.
    if (!stored.empty() && stored.back().list().size() > 2 && stored.back().list()[2].isDict()) {
        look = stored.back().list()[2].dict();
    } else {
        // The random nickname becomes the component's nickname for good.
        core::FrameAttos::rememberLook(SUBSYSTEM_SELECTED, look);
    }
    CURRENT_DICT_ATTO = look;
    const Value* nickname = look.find(FEATURE_NICKNAME);
    CURRENT_NICKNAME = nickname ? core::plainText(*nickname) : QString();

    header_input_default = SYSTEM_SELECTED;
    header_title = SYSTEM_SELECTED;
    header_toggle_title = MODE_DELETE;
    body_list_buttons_01_title = QStringLiteral("ADD");
    body_list_buttons_03_title = QStringLiteral("DELETE");
    setPrefixes(80);
    MODE = MODE_ADD;
    // Forgetting the old canvas makes the next UpdateFrame build a new one rather than refresh the
    // one from the previous opening.
    FRAME_SKETCH = nullptr;
    core::FrameLogs::DisplayLog(QString(SUBSYSTEM_SELECTED).replace(u'_', u' '));

    // Items of every component on the machine are loaded, not just those of the selected one.
    // UpdateGlobalMatrix hands this list over as the machine's attos, so an item left out here
    // would be missing from the next store. Records with fewer than five fields are skipped, and
    // of several with the same tag the first one counts.
    Attos::ClearDeviceList();
    std::set<QString> seen;
    for (const Value& r : MATRIX) {
        const core::List& f = r.list();
        if (f.size() < 5)
            continue;
        const QString tag = core::plainText(f[3]);
        if (!seen.insert(tag).second)
            continue;
        auto item = std::make_unique<Attos>(core::plainText(f[1]), core::plainText(f[2]), tag);
        if (f[4].isDict())
            item->updateFeaturesDict(f[4].dict());
        Attos::current_device_list.push_back(std::move(item));
    }
    // Lets Attos have the current list stored without knowing this page.
    Attos::onSync = &FrameAttos::UpdateGlobalMatrix;
}

// An empty ROOT means no machine has been opened yet, so nothing is written under a blank name.
// MATRIX then takes what storeAttos returns, not the records passed in.
void FrameAttos::UpdateGlobalMatrix() {
    if (ROOT.empty())
        return;
    core::List records;
    for (const auto& item : Attos::current_device_list) {
        records.push_back(
            Value::makeList({Value(MACHINES), Value(item->system), Value(item->subsystem),
                             Value(item->tag_name), Value::makeDict(item->getFeaturesDict())}));
    }
    MATRIX = core::FrameAttos::storeAttos(SYSTEM_SELECTED, records);
}

// Storing comes first, so the delete buttons are built from the refreshed MATRIX. They are limited
// to the selected component, although MATRIX covers the whole machine.
void FrameAttos::UpdateMatrix() {
    UpdateGlobalMatrix();
    body_list_buttons_03_list.clear();
    for (const Value& r : MATRIX) {
        if (core::plainText(r.list()[2]) == SUBSYSTEM_SELECTED)
            body_list_buttons_03_list.push_back(core::plainText(r.list()[3]));
    }
}

// Does not call UpdateMatrix itself, so a handler that changes the items must call that first.
void FrameAttos::UpdateFrame() {
    AddHeaderFrame();
    AddHeaderTextInput(10, 10);
    AddHeaderCmdToggle(10);
    AddHeaderLabel();
    AddBodyFrame();
    if (MODE == MODE_ADD)
        AddListOfButtons01();
    else
        AddListOfButtons03();
    // A canvas that still exists is refreshed in place. The scroll area and canvas below are built
    // only when there is none.
    if (FRAME_SKETCH) {
        Attos::UpdateSKetchFrame();
        return;
    }
    AddEmptyFrame();
    if (!body_empty_frame)
        return;
    // A widget can hold only one layout, so one that is already there is reused.
    auto* layout =
        body_empty_frame->layout() ? body_empty_frame->layout() : new QVBoxLayout(body_empty_frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(body_empty_frame);
    scroll->setObjectName(QStringLiteral("sketch_scroll"));
    // The keyboard goes to the canvas, not to the area that scrolls it.
    scroll->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(scroll);
    // The canvas sizes itself to its items and is scrolled.
    QWidget* canvas = Attos::getSketchFrame(scroll);
    FRAME_SKETCH = canvas;
}

// The canvas pointer is dropped before the parent frame is redone, so UpdateFrame takes the path
// that builds a canvas.
void FrameAttos::rebuild() {
    FRAME_SKETCH = nullptr;
    if (parent_frame)
        UpdateParentFrame(parent_frame);
    UpdateMatrix();
    UpdateFrame();
}

void FrameAttos::MethodHeaderTextInput() {
    // The underscore separates the parts of a prefix, so it is taken out of the typed area: A_B
    // becomes AB before the name filter runs.
    const QString area =
        core::Database::filterConstantName(QString(header_input_textvar).remove(u'_'));
    header_input_default = area;
    setPrefixes(99);
    rebuild();
}

void FrameAttos::MethodListOfButtons01(const QString& prefix) {
    QStringList tags;
    for (const auto& item : Attos::current_device_list)
        tags.push_back(item->tag_name);
    // The tags of all components on the machine are passed, so the new tag is chosen with every
    // item in view. Without a usable tag nothing is added.
    const std::optional<QString> tag = core::FrameAttos::newTagForPrefix(prefix, tags);
    if (!tag)
        return;
    const std::optional<core::TagParts> parts = core::FrameAttos::splitTag(*tag);
    if (!parts)
        return;
    auto item = std::make_unique<Attos>(SYSTEM_SELECTED, SUBSYSTEM_SELECTED, *tag);
    // A look read from an older or hand-made file may lack keys: the defaults fill them.
    item->updateFeaturesDict(CURRENT_DICT_ATTO);
    // Set after the look is applied, so a text stored in the look cannot replace the name derived
    // from this tag.
    item->features.set(FEATURE_TEXT, core::FrameAttos::displayName(*parts));
    // The new atto lands on the component's default place, or beside the
    // one added before when that place is taken: it comes selected and on
    // top, so the user sees it.
    const Attos* previous =
        Attos::current_device_list.empty() ? nullptr : Attos::current_device_list.back().get();
    Attos::placeBesideIfCovered(item.get(), previous);
    Attos::deselectAll();
    item->inSelection = true;
    // The list takes ownership on the next line and leaves item empty, so the plain pointer is
    // kept for showNewest. It stays valid when the list grows, because only the owning pointers
    // move, not the atto.
    Attos* added = item.get();
    Attos::current_device_list.push_back(std::move(item));
    UpdateMatrix();
    UpdateFrame();
    // Called last, once UpdateFrame has refreshed or built the canvas that holds the new atto.
    Attos::showNewest(added);
}

void FrameAttos::MethodListOfButtons03(const QString& tag) {
    Attos::removeItems([&tag](const Attos& item) { return item.tag_name == tag; });
    UpdateMatrix();
    UpdateFrame();
}

// The button names the mode a click leads to, not the current one: while MODE is ADD it reads
// DELETE. The title is therefore worked out after MODE has changed.
void FrameAttos::MethodCommandToggle() {
    MODE = MODE == MODE_ADD ? MODE_DELETE : MODE_ADD;
    header_toggle_title = MODE == MODE_ADD ? MODE_DELETE : MODE_ADD;
    rebuild();
}

}  // namespace gui
