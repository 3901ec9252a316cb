#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "core/store/value.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace core {

// Workbook writing for the manifest export.
class Excell {
  public:
    static thread_local QString FILE_NAME;
    static thread_local QString FOLDER_PATH_OUTPUTS;
    static thread_local bool ADD_DATE;
    // The 104 column letters A to CZ.
    static const QStringList ABC;
    static thread_local lxw_workbook* WORKBOOK;
    static thread_local QHash<QString, lxw_worksheet*> WORKSHEETS;
    static thread_local int TITLE_ROATATION;
    static thread_local lxw_format* FORMAT_TITLE;
    static thread_local lxw_format* FORMAT_ROW;
    static thread_local lxw_format* FORMAT_GREEN;
    static thread_local lxw_format* FORMAT_RED;

    static QString get_date();
    // The path of the workbook InitializeWorkbook creates.
    static QString workbookPath();
    static void InitializeWorkbook();
    static void Update();
    static void AddWorksheet(const QString& sheet_name,
                             const QList<QPair<QString, double>>& columns_list, double row_height);
    static void AddFilter(const QString& sheet_name, int column_size);
    // Writes one typed value into the cell named by its letter and row.
    static void AddRow(const QString& sheet_name, const QString& cell, const Value& value,
                       lxw_format* format);
    // Writes the file; throws CommandError when it cannot.
    static void CloseWorkbook();

    static void reset();

  private:
    static thread_local QString CREATED_PATH;
};

}  // namespace core
