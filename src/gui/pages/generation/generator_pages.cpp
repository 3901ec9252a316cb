#include "gui/pages/generation/generator_pages.h"

#include "core/generation/generator_config.h"
#include "core/generation/generator_engine.h"
#include "core/log/frame_logs.h"
#include "core/model/database_config.h"
#include "core/store/database.h"
#include "core/store/value_literal.h"
#include "gui/kit/background_run.h"

namespace gui {

using core::FrameLogs;
using Engine = core::FrameGenerator;
using Types = core::FrameGeneratorProjectConfig;

namespace {

QStringList machines() {
    return core::FrameDatabaseConfig::definitionNames(core::records::CONFIG_SYSTEM);
}

}  // namespace

// ---- GENERATE MACHINE FILES

QStringList FrameGenerator::LIST_OF_SYSTEMS;
QStringList FrameGenerator::LIST_OF_GENERATORS;
QString FrameGenerator::GENERATOR_SELECTED = QStringLiteral("NONE");
QString FrameGenerator::SYSTEM_SELECTED = QStringLiteral("NONE");

FrameGenerator::FrameGenerator() : Frames(Engine::ID) {}

void FrameGenerator::reset() {
    LIST_OF_SYSTEMS.clear();
    LIST_OF_GENERATORS.clear();
    GENERATOR_SELECTED = QStringLiteral("NONE");
    SYSTEM_SELECTED = QStringLiteral("NONE");
}

std::optional<QList<PagePath>> FrameGenerator::getHeaderPathConfig() {
    const QStringList generators = Types::generatorsOfType(Types::MACHINE);
    QList<PagePath> paths;
    if (!generators.isEmpty())
        paths.push_back({Engine::ID, Engine::ALL});
    for (const QString& g : generators)
        paths.push_back({Engine::ID, g});
    return paths;
}

void FrameGenerator::UpdateSettings(const PagePath& project_path) {
    GENERATOR_SELECTED = project_path.value(1);
    LIST_OF_GENERATORS = GENERATOR_SELECTED == Engine::ALL ? Types::generatorsOfType(Types::MACHINE)
                                                           : QStringList{GENERATOR_SELECTED};
    header_title = Engine::ID + QStringLiteral(" - ") + GENERATOR_SELECTED;
    header_button_title = QStringLiteral("CLEAR");
    body_list_buttons_01_title = QStringLiteral("MACHINE");
    body_list_buttons_01_rainbow = false;
    body_log_text_title = QStringLiteral("LOGS");
    body_log_text_lines = false;
    body_log_text_text.clear();
}

void FrameGenerator::UpdateMatrix() {
    body_list_buttons_01_list = QStringList{Engine::ALL} + machines();
}

void FrameGenerator::UpdateFrame() {
    UpdateMatrix();
    AddHeaderFrame();
    AddHeaderLabel();
    AddHeaderCmdButton();
    AddBodyFrame();
    AddListOfButtons01();
    AddLogText();
}

void FrameGenerator::MethodListOfButtons01(const QString& item) {
    SYSTEM_SELECTED = item;
    LIST_OF_SYSTEMS = item == Engine::ALL ? machines() : QStringList{item};
    FrameLogs::ClearLog();
    const Engine::Request request{LIST_OF_SYSTEMS, LIST_OF_GENERATORS};
    runInBackground(
        QStringLiteral("GENERATION"), [request] { Engine::DoGeneration(request); },
        RunEffect::Derive);
    body_log_text_text = FrameLogs::LOG_TEXT;
    UpdateFrame();
}

void FrameGenerator::MethodCommandButton() {
    body_log_text_text.clear();
    FrameLogs::DisplayLog(QString());
    UpdateFrame();
}

// ---- GENERATE PROJECT FILES

FrameGeneratorProject::FrameGeneratorProject()
    : Frames(core::records::PAGE_GENERATE_PROJECT_FILES) {}

std::optional<QList<PagePath>> FrameGeneratorProject::getHeaderPathConfig() {
    QList<PagePath> paths;
    for (const QString& g : Types::generatorsOfType(Types::PROJECT))
        paths.push_back({id, g});
    return paths;
}

void FrameGeneratorProject::UpdateSettings(const PagePath& project_path) {
    GENERATOR_SELECTED = project_path.value(1);
    header_toggle_title = QStringLiteral("GENERATE");
    header_title = id + QStringLiteral(" - ") + GENERATOR_SELECTED;
    body_log_text_title = QStringLiteral("LOGS");
    body_log_text_lines = false;
    body_log_text_text.clear();
}

void FrameGeneratorProject::UpdateFrame() {
    AddHeaderFrame();
    AddHeaderCmdToggle(20);
    AddHeaderLabel();
    AddBodyFrame();
    AddLogText();
}

void FrameGeneratorProject::MethodCommandToggle() {
    const QString generator = GENERATOR_SELECTED;
    runInBackground(
        QStringLiteral("PROJECT GENERATION"),
        [generator] { Engine::runProjectGeneration(generator); }, RunEffect::Derive);
    body_log_text_text = FrameLogs::LOG_TEXT;
    UpdateFrame();
}

// ---- CONFIG GENERATORS

FrameGeneratorProjectConfig::FrameGeneratorProjectConfig() : Frames(Types::ID) {}

std::optional<QList<PagePath>> FrameGeneratorProjectConfig::getHeaderPathConfig() {
    return QList<PagePath>{{Types::ID, Types::MODIFY}};
}

void FrameGeneratorProjectConfig::UpdateSettings(const PagePath&) {
    Types::UpdateDefaults();
    header_title = Types::ID;
    header_button_title = QStringLiteral("SAVE");
    body_table_title = Types::ID;
    body_table_header_list = {QStringLiteral("CONFIG"), QStringLiteral("GENERATOR"),
                              QStringLiteral("TYPE")};
    body_table_rows_to_hide = {QStringLiteral("CONFIG")};
}

void FrameGeneratorProjectConfig::UpdateMatrix() {
    body_table_matrix.clear();
    for (const core::Value& r : Types::MATRIX) {
        QStringList row;
        for (const core::Value& v : r.list())
            row.push_back(core::plainText(v));
        body_table_matrix.push_back(row);
    }
}

void FrameGeneratorProjectConfig::UpdateFrame() {
    UpdateMatrix();
    AddHeaderFrame();
    AddHeaderLabel();
    AddHeaderCmdButton();
    AddBodyFrame();
    AddTable();
}

void FrameGeneratorProjectConfig::MethodTableDoubleClick(int row) {
    Types::toggleType(row);
    UpdateFrame();
}

void FrameGeneratorProjectConfig::MethodCommandButton() {
    Types::storeTypes();
    FrameLogs::DisplayLog(QStringLiteral("Edits Generators configuration saved"));
    core::FrameDatabaseConfig::cleanConfigurationVisualization();
}

}  // namespace gui
