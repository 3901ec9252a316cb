#pragma once

#include "gui/kit/frames.h"

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace gui {

// The logo of the idle view, centred in its panel.
class LogoView : public QLabel {
    Q_OBJECT

  public:
    explicit LogoView(QWidget* parent);
    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return picture_; }
    // Where the picture is drawn in the panel: at its own size, or scaled
    // down to fit, its proportions kept.
    QRect pictureRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QPixmap picture_;
};

// The page area: the idle view with the logo, or one page.
class FrameBody {
  public:
    static QPointer<QWidget> parent_frame;
    // The path of the page shown; empty in the idle view.
    static PagePath SHOWN_PATH;
    // After a change of access level or of the definitions: the shown page
    // is drawn again from the store when the level still offers it, else the
    // idle view replaces it (a page must not stay usable above its level).
    static void followStore();
    static void create(QWidget* parent);
    // The idle view.
    static void UpdateFrame();
    // Shows the page named by the path's first element; unknown IDs are ignored.
    static void UpdateFrameWithScript(const PagePath& path);

    // The page shown, or null in the idle view.
    static Frames* shownPage();
    // Runs `then` once the shown page may be left without losing typed
    // text: at once, or after the page's question (Frames::whenEditSettled).
    static void whenPageLeft(const std::function<void()>& then,
                             const std::function<void()>& onCancel = {});
    // A page chosen in a menu or the tree: shown once the page on show may
    // be left.
    static void openPage(const PagePath& path);
    // A page one page leads to: shown as openPage shows it, when the level
    // offers it (else the status line says so), then `then` runs with it.
    static void openLinked(const PagePath& path, const std::function<void(Frames*)>& then);
};

}  // namespace gui
