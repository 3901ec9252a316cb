#pragma once

#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace gui {

// A path to a page: its ID, then the entry chosen in a menu or the tree.
using PagePath = QStringList;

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

    // ---- Handlers
    virtual void MethodCommandButton();
    virtual void MethodCommandToggle();
    virtual void MethodHeaderTextInput();
    virtual void MethodInputText();

    // ---- The page registry, in construction order
    static QList<Frames*> list_of_frames;
    static void addFrame(Frames* frame);
    static Frames* getFrame(const QString& id);

  protected:
    // A gap of the slot C separation in colour C.
    QWidget* gap(QWidget* parent, bool horizontal);
    QWidget* headerLayoutOwner();
};

}  // namespace gui
