# OVERVIEW generator: one PDF that summarises every machine of the project.
import os

from reportlab.lib.pagesizes import A4
from reportlab.lib.styles import getSampleStyleSheet
from reportlab.platypus import PageBreak, Paragraph, SimpleDocTemplate, Spacer, Table


class Script():
    FOLDER_PATH = ""
    FOLDER_PATH_INPUTS = ""
    FOLDER_PATH_OUTPUTS = ""

    @staticmethod
    def generateAll():
        path = os.path.join(Script.FOLDER_PATH_OUTPUTS, PROJECT_NAME + "_OVERVIEW.pdf")
        styles = getSampleStyleSheet()
        story = [Paragraph("Project overview - " + PROJECT_NAME, styles["Title"])]
        summary = [["Machine", "Attos", "Installed power kW"]]
        for machine in LIST_MACHINES:
            attos = Configuration.BY_MACHINE.get(machine, [])
            summary.append([machine, len(attos), "%.1f" % sum(a["power"] for a in attos)])
        story.append(Table(summary))
        for machine in LIST_MACHINES:
            story += [PageBreak(), Paragraph(machine, styles["Heading1"]), Spacer(1, 6)]
            rows = [["Tag", "Component", "Power kW"]]
            rows += [[a["tag"], a["component"], a["power"]] for a in Configuration.BY_MACHINE.get(machine, [])]
            story.append(Table(rows))
        SimpleDocTemplate(path, pagesize=A4, title=PROJECT_NAME).build(story)
        FrameLogs.AddLogStatusText("OVERVIEW: %d machines written" % len(LIST_MACHINES))
