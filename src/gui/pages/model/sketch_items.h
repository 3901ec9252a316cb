#pragma once

#include "core/store/value.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace gui {

class SketchCanvas;
class Attos;

// A feature's whole number: a number, or a text holding one; 0 otherwise.
int intFeatureOf(const core::Dict& features, const QString& key);
// Places and sizes a label from a look: width in characters, height in
// lines, Arial of the look's size, wrapped when a wrap length is set. The
// label's top-left corner is the look's (X, Y) less `origin`.
void layoutFeatureLabel(QLabel* label, const core::Dict& features, QPoint origin = {});
QSize featureLabelSize(const core::Dict& features);
// The text broken into lines no wider than `wrap` pixels in the font: at
// blanks, and inside a word only where the word alone is wider. 0 leaves
// the text as it is.
QString wrappedText(const QString& text, const QFont& font, int wrap);

// The label of one atto on the canvas. It knows its item, so that an event
// on it finds the item at once, and paints its own colours: a style sheet
// per label would cost a style pass for every one of thousands of labels.
class AttoLabel : public QLabel {
  public:
    AttoLabel(Attos* item, QWidget* canvas);
    Attos* item() const { return item_; }
    // The item is gone: the label only waits to be taken off the canvas.
    void forgetItem() { item_ = nullptr; }
    // The background colour by name; white on black while selected.
    // Repaints only when something changed.
    void setColours(const QString& colourName, bool selected);
    // Takes the label off the canvas now and deletes it when its events are done.
    void retire();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Attos* item_;
    QString colourName_;
    QColor background_;
    bool selected_ = false;
};

// One atto on the sketch canvas: its identity, its look and its label.
class Attos {
  public:
    Attos(const QString& system, const QString& subsystem, const QString& tag);
    ~Attos();
    Attos(const Attos&) = delete;
    Attos& operator=(const Attos&) = delete;

    int id;
    QString system;
    QString subsystem;
    QString tag_name;
    bool inSelection = false;
    // Its label while it lies in view (or is being dragged); none otherwise.
    QPointer<AttoLabel> label;
    // The look, as the features dictionary (keys in their fixed order).
    core::Dict features;

    core::Dict getFeaturesDict() const { return features; }
    // Overlays `d` on the current look; unknown keys are ignored.
    void updateFeaturesDict(const core::Dict& d);
    int intFeature(const QString& key) const;
    // The layer as 0 to 5; -1 for a layer that is not drawn.
    int layerIndex() const;
    // Where its label lies on the canvas, in canvas points.
    QRect placedRect() const;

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
    // Draws every item: sizes the canvas to the items, then shows the
    // labels of those in view, stacked layer by layer.
    static void UpdateSKetchFrame();
    static void UpdateColorSelectionList();
    static void DeleteSelectedLabels();
    // Removes the items `drop` picks, with their labels, keeping the others' order.
    static void removeItems(const std::function<bool(const Attos&)>& drop);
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
    // Places and sizes the item's label from its look.
    static void layoutLabel(Attos& item);
    // Paints the item's label in its own colours or as selected.
    static void paintLabel(Attos& item);
};

}  // namespace gui
