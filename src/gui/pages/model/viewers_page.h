#pragma once

#include "core/store/value.h"
#include "gui/kit/frames.h"

namespace gui {

// Page "VIEWER DATA": the mapped data of the attos of one component.
class FrameData : public Frames {
  public:
    FrameData();
    static inline const QString DISPLAY_MODE_SUBSYSTEM = QStringLiteral("COMPONENT");
    static inline const QString DISPLAY_MODE_DATA = QStringLiteral("DATA");
    QString DISPLAY_MODE = DISPLAY_MODE_DATA;
    QString SYSTEM, SUBSYSTEM, CURRENT_ATTO;
    core::Dict CURRENT_DICT;
    QStringList DISPLAY_DATA_LIST;
    core::List MATRIX;

    void UpdateSettings(const PagePath& project_path) override;
    void UpdateMatrix() override;
    void UpdateFrame() override;
    void MethodListOfButtons01(const QString& item) override;
    void MethodCommandToggle() override;
    // The data of one atto, as its button in the COMPONENT view shows it
    // (a finding of a check leads here).
    void showAtto(const QString& tag);
};

// Page "VIEWER CHILDS": the children of the attos of one component.
class FrameChilds : public Frames {
  public:
    FrameChilds();
    QString SYSTEM, SUBSYSTEM, CURRENT_ATTO;
    core::Dict CURRENT_DICT;
    core::Dict DUMMY_DICT;
    core::List MATRIX;

    void UpdateSettings(const PagePath& project_path) override;
    void UpdateMatrix() override;
    void UpdateFrame() override;
    void MethodListOfButtons01(const QString& item) override;
};

}  // namespace gui
