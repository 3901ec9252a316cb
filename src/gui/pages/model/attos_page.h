#pragma once

#include "core/store/value.h"
#include "gui/kit/frames.h"

#include <QPointer>

namespace gui {

// Page "MACHINES": places the attos of a component on a machine's sketch
// canvas. Every ADD, DELETE and canvas action is stored at once.
class FrameAttos : public Frames {
  public:
    FrameAttos();

    static inline const QString MODE_ADD = QStringLiteral("ADD");
    static inline const QString MODE_DELETE = QStringLiteral("DELETE");

    static core::List ROOT;
    static QString SYSTEM_SELECTED;
    static QString SUBSYSTEM_SELECTED;
    static core::List MATRIX;
    static core::Dict CURRENT_DICT_ATTO;
    static QString CURRENT_NICKNAME;
    static QString MODE;
    static QPointer<QWidget> FRAME_SKETCH;

    void UpdateSettings(const PagePath& project_path) override;
    void UpdateMatrix() override;
    void UpdateFrame() override;
    // Writes the canvas items into the store as the machine's attos.
    static void UpdateGlobalMatrix();

    void MethodHeaderTextInput() override;
    void MethodListOfButtons01(const QString& prefix) override;
    void MethodListOfButtons03(const QString& tag) override;
    void MethodCommandToggle() override;

  private:
    void setPrefixes(int count);
    void rebuild();
};

}  // namespace gui
