# DATASHEET generator: one PDF data sheet and one XLSX I/O list per machine.
import os

from reportlab.lib import colors
from reportlab.lib.pagesizes import A4, landscape
from reportlab.lib.styles import getSampleStyleSheet
from reportlab.platypus import Paragraph, SimpleDocTemplate, Spacer, Table, TableStyle
import xlsxwriter


class Script():
    FOLDER_PATH = ""
    FOLDER_PATH_INPUTS = ""
    FOLDER_PATH_OUTPUTS = ""

    @staticmethod
    def generateAll():
        machine = Configuration.MACHINE
        rows = Configuration.ATTOS
        Script.writeDataSheet(machine, rows)
        Script.writeIoList(machine, rows)
        FrameLogs.AddLogStatusText("DATASHEET: %d attos of %s written" % (len(rows), machine))

    @staticmethod
    def writeDataSheet(machine, rows):
        path = os.path.join(Script.FOLDER_PATH_OUTPUTS, machine + "_DATASHEET.pdf")
        styles = getSampleStyleSheet()
        story = [Paragraph("Machine data sheet - " + machine, styles["Title"]),
                 Paragraph("Supply voltage: " + str(Configuration.SETTINGS.get("SUPPLY_VOLTAGE", "NA")) +
                           " V, location: " + str(Configuration.SETTINGS.get("LOCATION", "NA")), styles["Normal"]),
                 Spacer(1, 12)]
        table = [["Tag", "Component", "Description", "Power kW", "Voltage V", "I/O"]]
        for row in rows:
            table.append([row["tag"], row["component"], row["description"], row["power"], row["voltage"],
                          row["io_type"]])
        grid = Table(table, repeatRows=1)
        grid.setStyle(TableStyle([
            ("BACKGROUND", (0, 0), (-1, 0), colors.HexColor("#59595a")),
            ("TEXTCOLOR", (0, 0), (-1, 0), colors.white),
            ("GRID", (0, 0), (-1, -1), 0.25, colors.grey),
            ("FONTSIZE", (0, 0), (-1, -1), 8),
        ]))
        story.append(grid)
        SimpleDocTemplate(path, pagesize=landscape(A4), title=machine).build(story)

    @staticmethod
    def writeIoList(machine, rows):
        path = os.path.join(Script.FOLDER_PATH_OUTPUTS, machine + "_IO_LIST.xlsx")
        workbook = xlsxwriter.Workbook(path)
        sheet = workbook.add_worksheet("IO LIST")
        bold = workbook.add_format({"bold": True})
        header = ["TAG", "DISPLAY NAME", "COMPONENT", "I/O TYPE", "VOLTAGE"]
        for column, title in enumerate(header):
            sheet.write(0, column, title, bold)
        for index, row in enumerate(rows, start=1):
            for column, key in enumerate(["tag", "display", "component", "io_type", "voltage"]):
                sheet.write_string(index, column, str(row[key]))
        sheet.autofilter(0, 0, len(rows), len(header) - 1)
        workbook.close()
