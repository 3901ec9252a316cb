#pragma once

#include "core/checks/check_run.h"
#include "gui/kit/frames.h"
#include "gui/pages/checks/findings_model.h"

#include <QLabel>
#include <QPointer>
#include <QTreeView>

namespace gui {

// Page "CHECK": FINDINGS lists what the last check found (CHECK runs one,
// every machine mapped, the built-in checks and the rules); RULES edits the
// project's rules text.
class FrameCheck : public Frames {
  public:
    FrameCheck();
    ~FrameCheck() override;

    QString VIEW;
    // The last check, kept between visits.
    core::FrameCheck::Report REPORT;
    bool CHECKED = false;
    // What the list shows: the severities, and a text the rows must hold.
    SeveritySet SHOWN = {core::Finding::Severity::Error, core::Finding::Severity::Warning,
                         core::Finding::Severity::Note};
    QString FILTER_TEXT;

    std::optional<QList<PagePath>> getHeaderPathConfig() override;
    void UpdateSettings(const PagePath& project_path) override;
    void UpdateMatrix() override;
    void UpdateFrame() override;
    // FINDINGS: CHECK. RULES: SAVE.
    void MethodCommandButton() override;
    // FINDINGS: FILTER, as typing into the filter does.
    void MethodHeaderTextInput() override;
    // RULES: copies a name or a rule's skeleton to the clipboard.
    void MethodListOfButtons01(const QString& item) override;
    // The rules typed and not saved: "CHECK RULES".
    QString unsavedEditName() const override;
    void saveUnsavedEdit() override;

    // The finding at a row of the list as shown (filtered): its atto's data
    // on VIEWER DATA, the atto chosen there.
    void openFinding(int row);
    // The list as shown and its rows.
    QTreeView* findingsView() const { return view_; }
    // The text under the list: the chosen finding with its value's origin.
    QLabel* detailsLabel() const { return details_; }

  private:
    bool rulesView() const;
    void buildFindings();
    void applyFilter();
    void showDetails(int row);

    FindingsModel* model_;
    FindingsFilter* filter_;
    QPointer<QTreeView> view_;
    QPointer<QLabel> details_;
    QPointer<QWidget> findings_frame_;
};

}  // namespace gui
