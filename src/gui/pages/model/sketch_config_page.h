#pragma once

#include "core/store/value.h"
#include "gui/kit/frames.h"

namespace gui {

// Page "VISUALIZATION": edits one key of a component's default look and
// shows a preview label. Every choice is stored at once.
class FrameSketchConfig : public Frames {
  public:
    FrameSketchConfig();

    static core::List ROOT;
    static QString SELECTED_SUBSYSTEM;
    static QString SELECTED_KEY;
    static core::Dict CURRENT_DICT_ATTO;
    static core::List MATRIX;

    void UpdateSettings(const PagePath& project_path) override;
    void UpdateFrame() override;
    void UpdateLabel();
    void MethodListOfButtons01(const QString& option) override;
    // UPDATE: the typed text becomes the nickname.
    void MethodHeaderTextInput() override;

  private:
    void store(const QString& value);
};

}  // namespace gui
