#include "core/store/state_fields.h"
#include "core/exchange/excell.h"

#include "core/files/generator.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/value_literal.h"

#include <QFileInfo>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace core {

thread_local QString Excell::FILE_NAME;
CORVANE_STATE_FIELD(Excell::FILE_NAME, RunTravel::Copied);
thread_local QString Excell::FOLDER_PATH_OUTPUTS;
CORVANE_STATE_FIELD(Excell::FOLDER_PATH_OUTPUTS, RunTravel::Copied);
thread_local bool Excell::ADD_DATE = true;
CORVANE_STATE_FIELD(Excell::ADD_DATE, RunTravel::Copied);
// Per thread: the workbook of the command that writes it, gone with it.
thread_local lxw_workbook* Excell::WORKBOOK = nullptr;
// Per thread: the workbook of the command that writes it, gone with it.
thread_local QHash<QString, lxw_worksheet*> Excell::WORKSHEETS;
thread_local int Excell::TITLE_ROATATION = 0;
CORVANE_STATE_FIELD(Excell::TITLE_ROATATION, RunTravel::Copied);
// Per thread: the workbook of the command that writes it, gone with it.
thread_local lxw_format* Excell::FORMAT_TITLE = nullptr;
// Per thread: the workbook of the command that writes it, gone with it.
thread_local lxw_format* Excell::FORMAT_ROW = nullptr;
// Per thread: the workbook of the command that writes it, gone with it.
thread_local lxw_format* Excell::FORMAT_GREEN = nullptr;
// Per thread: the workbook of the command that writes it, gone with it.
thread_local lxw_format* Excell::FORMAT_RED = nullptr;
// Per thread: the workbook of the command that writes it, gone with it.
thread_local QString Excell::CREATED_PATH;

const QStringList Excell::ABC = [] {
    QStringList letters;
    for (char c = 'A'; c <= 'Z'; ++c)
        letters.push_back(QString(QLatin1Char(c)));
    for (const char first : {'A', 'B', 'C'}) {
        for (char c = 'A'; c <= 'Z'; ++c)
            letters.push_back(QString(QLatin1Char(first)) + QLatin1Char(c));
    }
    return letters;
}();

QString Excell::get_date() {
    return Generator::dateStamp();
}

QString Excell::workbookPath() {
    return FOLDER_PATH_OUTPUTS + FILE_NAME + (ADD_DATE ? get_date() : QString()) +
           QStringLiteral(".xlsx");
}

// The workbook is written beside its place and renamed into it when whole:
// a kill or a full disk never leaves a truncated workbook under its name.
namespace {
QString partPath(const QString& path) {
    return path + QStringLiteral(".part");
}
}  // namespace

void Excell::InitializeWorkbook() {
    CREATED_PATH = workbookPath();
    WORKBOOK = workbook_new(partPath(CREATED_PATH).toUtf8().constData());
    if (!WORKBOOK)
        throw CommandError(QStringLiteral("WORKBOOK NOT CREATED: ") + CREATED_PATH);
    WORKSHEETS.clear();
    Update();
}

namespace {

lxw_format* makeFormat(lxw_workbook* wb, uint8_t align, lxw_color_t background, double size,
                       int rotation) {
    lxw_format* f = workbook_add_format(wb);
    format_set_bold(f);
    format_set_align(f, align);
    format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    format_set_bg_color(f, background);
    format_set_font_size(f, size);
    if (rotation != 0)
        format_set_rotation(f, static_cast<int16_t>(rotation));
    return f;
}

lxw_worksheet* sheet(const QString& name) {
    lxw_worksheet* ws = Excell::WORKSHEETS.value(name);
    if (!ws)
        throw CommandError(QStringLiteral("NO SHEET NAMED ") + name);
    return ws;
}

}  // namespace

void Excell::Update() {
    FORMAT_TITLE = makeFormat(WORKBOOK, LXW_ALIGN_CENTER, 0x6F6F6F, 16, TITLE_ROATATION);
    FORMAT_ROW = makeFormat(WORKBOOK, LXW_ALIGN_LEFT, 0xAEAEAE, 16, 0);
    FORMAT_GREEN = makeFormat(WORKBOOK, LXW_ALIGN_CENTER, 0x8ED873, 12, 0);
    FORMAT_RED = makeFormat(WORKBOOK, LXW_ALIGN_CENTER, 0xFAE2D5, 12, 0);
}

void Excell::AddWorksheet(const QString& sheet_name,
                          const QList<QPair<QString, double>>& columns_list, double row_height) {
    if (WORKSHEETS.contains(sheet_name))
        return;
    lxw_worksheet* ws = workbook_add_worksheet(WORKBOOK, sheet_name.toUtf8().constData());
    WORKSHEETS.insert(sheet_name, ws);
    const QString picture = Generator::workspacePath({Database::FOLDER_CONFIGURATION}) +
                            QStringLiteral("LOGO_MANIFEST.png");
    // A missing picture is told once, without the library's own warnings.
    if (!QFileInfo(picture).isFile() ||
        worksheet_insert_image(ws, 0, 0, picture.toUtf8().constData()) != LXW_NO_ERROR) {
        std::printf("Unable to load image\n");
    }
    worksheet_set_row(ws, 0, row_height, nullptr);
    lxw_col_t column = 0;
    for (const auto& [heading, width] : columns_list) {
        worksheet_write_string(ws, 0, column, heading.toUtf8().constData(), FORMAT_TITLE);
        worksheet_set_column(ws, column, column, width, nullptr);
        ++column;
    }
}

void Excell::AddFilter(const QString& sheet_name, int column_size) {
    lxw_worksheet* ws = WORKSHEETS.value(sheet_name);
    if (!ws)
        return;
    // Failures are of no consequence to the data; they are passed over.
    worksheet_autofilter(ws, 0, 0, 10, static_cast<lxw_col_t>(column_size));
    worksheet_freeze_panes(ws, 1, 3);
}

void Excell::AddRow(const QString& sheet_name, const QString& cell, const Value& value,
                    lxw_format* format) {
    lxw_worksheet* ws = sheet(sheet_name);
    qsizetype split = 0;
    while (split < cell.size() && cell[split].isLetter())
        ++split;
    const auto column = static_cast<lxw_col_t>(ABC.indexOf(cell.left(split)));
    const auto row = static_cast<lxw_row_t>(cell.mid(split).toUInt() - 1);
    switch (value.type()) {
        case Value::Type::Int:
        case Value::Type::Float:
            worksheet_write_number(ws, row, column, value.toFloat(), format);
            break;
        case Value::Type::Bool:
            worksheet_write_boolean(ws, row, column, value.toBool() ? 1 : 0, format);
            break;
        case Value::Type::None:
            worksheet_write_blank(ws, row, column, format);
            break;
        case Value::Type::Text:
            // Always a string cell: a text that looks like a formula stays text.
            if (value.text().isEmpty()) {
                worksheet_write_blank(ws, row, column, format);
            } else {
                worksheet_write_string(ws, row, column, value.text().toUtf8().constData(), format);
            }
            break;
        default:
            worksheet_write_string(ws, row, column, literalText(value).toUtf8().constData(),
                                   format);
            break;
    }
}

void Excell::CloseWorkbook() {
    lxw_workbook* wb = WORKBOOK;
    WORKBOOK = nullptr;
    WORKSHEETS.clear();
    if (!wb)
        return;
    const QByteArray part = partPath(CREATED_PATH).toUtf8();
    if (const lxw_error error = workbook_close(wb); error != LXW_NO_ERROR) {
        std::remove(part.constData());
        throw CommandError(QStringLiteral("WORKBOOK NOT WRITTEN: %1: %2")
                               .arg(CREATED_PATH, QString::fromUtf8(lxw_strerror(error))));
    }
    if (std::rename(part.constData(), CREATED_PATH.toUtf8().constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        std::remove(part.constData());
        throw CommandError(
            QStringLiteral("WORKBOOK NOT WRITTEN: %1: %2").arg(CREATED_PATH, reason));
    }
}

void Excell::reset() {
    if (WORKBOOK)
        lxw_workbook_free(WORKBOOK);  // dropped unwritten
    WORKBOOK = nullptr;
    WORKSHEETS.clear();
}

}  // namespace core
