#pragma once

#include "core/store/value.h"

#include <QFont>
#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace gui {

class SketchCanvas;

// A feature's whole number: a number, or a text holding one; 0 otherwise.
int intFeatureOf(const core::Dict& features, const QString& key);
// Places and sizes a label from a look: width in characters, height in
// lines, Arial of the look's size, wrapped when a wrap length is set.
void layoutFeatureLabel(QLabel* label, const core::Dict& features);
QSize featureLabelSize(const core::Dict& features);
// The text broken into lines no wider than `wrap` pixels in the font: at
// blanks, and inside a word only where the word alone is wider. 0 leaves
// the text as it is.
QString wrappedText(const QString& text, const QFont& font, int wrap);

// One atto on the sketch canvas: its identity, its look and its label.
class Attos {
  public:
    Attos(const QString& system, const QString& subsystem, const QString& tag);

    int id;
    QString system;
    QString subsystem;
    QString tag_name;
    bool inSelection = false;
    QPointer<QLabel> label;
    // The look, as the features dictionary (keys in their fixed order).
    core::Dict features;

    core::Dict getFeaturesDict() const { return features; }
    // Overlays `d` on the current look; unknown keys are ignored.
    void updateFeaturesDict(const core::Dict& d);
    int intFeature(const QString& key) const;

    // ---- The canvas and its items (one canvas at a time)
    static std::vector<std::unique_ptr<Attos>> current_device_list;
    static int atto_id;
    static QPointer<SketchCanvas> parent_frame;
    static bool dimension_mode;
    // Called after every action that changes the items for good.
    static std::function<void()> onSync;

    static core::Dict defaultFeaturesDict();
    static QList<std::pair<QString, QStringList>> getFeatureOptions();
    static void ClearDeviceList();
    // The canvas state of a fresh program.
    static void reset();
    static QWidget* getSketchFrame(QWidget* parent);
    static void UpdateSKetchFrame();
    static void UpdateColorSelectionList();
    static void DeleteSelectedLabels();
    // Puts a new item's label on top of all others and scrolls it into
    // view, so that the user sees where it went.
    static void showNewest(Attos* item);
    // A new item whose place (the component's default) is covered by
    // another item's label goes beside `previous` (the item added before
    // it), to its right, past whatever stands there; on a free place it
    // stays.
    static void placeBesideIfCovered(Attos* item, const Attos* previous);
    static void RightClickMenuUpdate(Attos* clicked, const QString& key, const QString& value);
    static void deselectAll();
    static void sync();
};

// The drawing area: the item labels, the selection rectangle and the keys.
class SketchCanvas : public QWidget {
    Q_OBJECT

  public:
    explicit SketchCanvas(QWidget* parent);
    // Every event of the canvas and its labels runs under the command guard.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The canvas point at the widget's top-left corner: (0, 0), or left of
    // and above it when items lie there.
    QPoint origin() const { return origin_; }
    QPoint toCanvas(const QPoint& widgetPos) const;
    // Sizes the canvas to every item and the usual 0 to 5000 range, so the
    // scroll area reaches every item, however far left or up it was moved.
    void fitToItems();
    // Keeps the selection rectangle above the labels.
    void raiseBand();
    // Scrolls the view to a label.
    void reveal(QWidget* label);

  protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    bool filterLabelEvent(QObject* watched, QEvent* event);
    Attos* itemOf(QObject* label) const;
    void showMenus(Attos* item, const QPoint& globalPos);

    QPoint origin_;
    QPointer<QWidget> band_;
    bool selecting_ = false;
    QPoint start_;
    QPoint end_;
    QPoint grab_;
};

}  // namespace gui
