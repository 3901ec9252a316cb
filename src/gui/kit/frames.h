#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QTreeWidget>

#include "core/model/style_slots.h"

#include <QWidget>
#include <functional>

#include <optional>

namespace gui {

// A path to a page: its ID, then the entry chosen in a menu or the tree.
using PagePath = QStringList;

// The name of a button's step: its caption as it reads when clicked.
std::function<QString()> captionOf(QAbstractButton* button);

// The base of every page shown in the body area: the lifecycle hooks the
// dispatcher calls, the widget builders a page lays itself out with, and
// handlers with do-nothing defaults.
class Frames : public QObject {
    Q_OBJECT

  public:
    // Registers the page under its ID unless a page of that ID exists.
    explicit Frames(const QString& pageId);
    ~Frames() override;

    // ---- Settings the builders read
    QString id = QStringLiteral("FRAME");
    QString header_title;
    bool header_input_hide = false;
    QString header_input_textbut = QStringLiteral("UPDATE");
    QString header_input_textvar;
    QString header_input_default;
    QString header_button_title = QStringLiteral("SAVE");
    QString header_toggle_title = QStringLiteral("toggle");
    QString body_text_input_title = QStringLiteral("ADD");
    QString body_text_input_button_title = QStringLiteral("ADD");
    QString body_list_buttons_01_title = QStringLiteral("DELETE");
    QStringList body_list_buttons_01_list;
    bool body_list_buttons_01_rainbow = false;
    QString body_list_buttons_02_title = QStringLiteral("SWAP");
    QString body_list_buttons_02_selected;
    QString body_list_buttons_02_text_left = QStringLiteral("LEFT");
    QString body_list_buttons_02_text_right = QStringLiteral("RIGHT");
    QStringList body_list_buttons_02_list;
    QString body_list_buttons_03_title = QStringLiteral("ADD");
    QStringList body_list_buttons_03_list;
    bool body_list_buttons_03_roman = false;
    QString body_list_buttons_04_title = QStringLiteral("VALUE");
    QStringList body_list_buttons_04_list;
    QString body_log_text_title = QStringLiteral("TEXT");
    QString body_log_text_text;
    bool body_log_text_lines = false;
    QString body_table_title = QStringLiteral("TABLE");
    QStringList body_table_header_list;
    QList<QStringList> body_table_matrix;
    // Tooltips of the cells, row by row like the matrix; empty: none.
    QList<QStringList> body_table_tooltips;
    QStringList body_table_rows_to_hide;

    // ---- Handles of the built widgets; empty until built on this show
    QPointer<QWidget> parent_frame;
    QPointer<QWidget> header_frame;
    QPointer<QWidget> header_title_frame;
    QPointer<QWidget> header_input_frame;
    QPointer<QLineEdit> header_input_entry;
    QPointer<QWidget> header_button_frame;
    QPointer<QWidget> header_toggle_frame;
    QPointer<QWidget> body_frame;
    QPointer<QWidget> body_text_frame;
    QPointer<QPlainTextEdit> body_text_area;
    QPointer<QWidget> body_empty_frame;
    QPointer<QWidget> body_list_buttons_01_frame;
    QPointer<QWidget> body_list_buttons_02_frame;
    QPointer<QWidget> body_list_buttons_03_frame;
    QPointer<QWidget> body_list_buttons_04_frame;
    QPointer<QWidget> body_log_text_frame;
    QPointer<QPlainTextEdit> body_log_text_area;
    QPointer<QPlainTextEdit> body_log_text_canva;
    QPointer<QWidget> body_table_frame;
    QPointer<QTreeWidget> body_table_tree;

    // ---- Lifecycle
    virtual std::optional<QList<PagePath>> getHeaderPathConfig() { return std::nullopt; }
    virtual std::optional<QList<PagePath>> getNavigationTreeConfig() { return std::nullopt; }
    virtual void UpdateSettings(const PagePath& project_path) { (void)project_path; }
    virtual void UpdateMatrix() {}
    virtual void UpdateFrame() {}
    void UpdateParentFrame(QWidget* parent);

    // ---- Builders
    void AddHeaderFrame();
    void AddHeaderLabel();
    void AddHeaderCmdButton();
    void AddHeaderCmdToggle(int width_button);
    void AddHeaderTextInput(int width_text, int width_button);
    void AddBodyFrame();
    void AddInputText(int width);
    void AddEmptyFrame();
    void AddListOfButtons01();
    void AddListOfButtons02();
    void AddListOfButtons03();
    void AddListOfButtons04();
    void AddLogText();
    void AddTable();
    // The width in characters of a button list of these items.
    static int listWidth(const QStringList& items);
    // "001", "002", ... for the lines of a text.
    static QString lineNumbers(const QString& text);

    // ---- Handlers
    virtual void MethodCommandButton();
    virtual void MethodCommandToggle();
    virtual void MethodHeaderTextInput();
    virtual void MethodInputText();
    virtual void MethodListOfButtons01(const QString& item);
    virtual void MethodListOfButtons02(const QString& item);
    virtual void MethodListOfButtons02_left();
    virtual void MethodListOfButtons02_right();
    virtual void MethodListOfButtons03(const QString& item);
    virtual void MethodListOfButtons04(const QString& item);
    // The row index of the double-clicked table row.
    virtual void MethodTableDoubleClick(int row);

    // ---- Typed text the store does not hold yet
    // The name of the script whose typed text differs from its stored text,
    // as the question "SAVE CHANGES TO {name}" names it; empty while nothing
    // typed would be lost. Pages with a script editor answer.
    virtual QString unsavedEditName() const { return {}; }
    // Puts the typed text into the store, as the page's SAVE does.
    virtual void saveUnsavedEdit() {}
    // Runs `then` once nothing typed would be lost: at once when nothing
    // would be, else after asking SAVE, DISCARD or CANCEL. CANCEL, or
    // closing the question, runs `onCancel` instead.
    void whenEditSettled(const std::function<void()>& then,
                         const std::function<void()>& onCancel = {});
    // The text view's text as a script is stored: without its final line
    // break, every tab as four blanks.
    QString logTextAsStored() const;
    // Whether the text view can be typed in and would store other text
    // than the text it was built with.
    bool logTextEdited() const;

    // ---- The page registry, in construction order
    static QList<Frames*> list_of_frames;
    static void addFrame(Frames* frame);
    static Frames* getFrame(const QString& id);

  protected:
    // The text the text view was last built with.
    QString body_log_text_built;
    // A gap of the slot C separation in colour C.
    QWidget* gap(QWidget* parent, bool horizontal);
    QWidget* listPanel(QPointer<QWidget>& handle, const QString& background);
    void fillList(QWidget* panel, const QString& title, const QStringList& items,
                  const core::StyleFont& itemFont,
                  const std::function<void(const QString&)>& handler, bool rainbow, bool roman,
                  QWidget* extraRows);
    QWidget* fillPanel(QPointer<QWidget>& handle, const QString& title);
};

}  // namespace gui
