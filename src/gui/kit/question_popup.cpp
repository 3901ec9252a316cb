/*
 * Shows one question at a time as a fixed-size dialog with a button for each answer. askQuestion
 * returns without waiting; the outcome comes later through an answer's callback or onClose.
 * Buttons and their keys lead to answer, which closes the pop-up before starting the command,
 * while Escape and the window's own close reach closeEvent directly. The shared pointer current
 * holds back a second question until the first has closed.
 */
#include "gui/kit/question_popup.h"

#include "core/model/style_slots.h"
#include "gui/kit/command_guard.h"
#include "gui/kit/keyboard.h"
#include "gui/kit/style.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace gui {

namespace {

using V = core::FrameVisualization;

QPointer<QWidget> current;

class QuestionPopup : public QWidget {
  public:
    QuestionPopup(QWidget* parent, std::function<void()> onClose)
        : QWidget(parent, Qt::Dialog), onClose_(std::move(onClose)) {
        setAttribute(Qt::WA_DeleteOnClose);
    }

    // Closes the pop-up as the answer, then does what the answer does.
    void answer(const QString& step, const std::function<void()>& then) {
        // Must be set before close(), which runs closeEvent at once. An answer without a callback
        // leaves it false and so counts as a cancel, running onClose.
        answered_ = static_cast<bool>(then);
        close();
        if (then)
            startCommand(step, then);
    }

  protected:
    void closeEvent(QCloseEvent* event) override {
        // Gone for the next question at once, though deleted only later:
        // an answer may well ask the next one.
        if (current == this)
            current = nullptr;
        if (!answered_ && onClose_) {
            // Moved out and then emptied, so a further close event cannot run it twice.
            const std::function<void()> cancelled = std::move(onClose_);
            onClose_ = nullptr;
            runCommand(cancelled);
        }
        event->accept();
    }

  private:
    std::function<void()> onClose_;
    bool answered_ = false;
};

}  // namespace

void centreOnScreen(QWidget* window, int w, int h) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the window lands at 0, 0. On 1920 by 1080, a 500 by 200 window goes to 710,
    // 440.
    const QSize size = screen ? screen->size() : QSize(w, h);
    window->setGeometry((size.width() - w) / 2, (size.height() - h) / 2, w, h);
}

QWidget* openQuestion() {
    return current;
}

QWidget* askQuestion(QWidget* parent, const QString& title, const QList<Answer>& answers,
                     const std::function<void()>& onClose, const QString& detail) {
    // A null result means the new question was dropped: neither its answers nor its onClose will
    // run.
    if (current) {
        current->raise();
        current->activateWindow();
        return nullptr;
    }
    // Read while asking, and passed to startCommand when the answer comes.
    const QString asker = commandName();
    auto* popup = new QuestionPopup(parent, onClose);
    popup->setObjectName(QStringLiteral("question_popup"));
    popup->setWindowTitle(title);
    // Two answers and the question fit the usual size; each further answer
    // and each line of detail takes its room.
    const int extraLines = detail.isEmpty() ? 0 : static_cast<int>(detail.count(u'\n')) + 2;
    // Three answers and a two-line detail give 200 + 48 + 22 * 3 = 314. The max keeps fewer than
    // two answers from shrinking it.
    const int height =
        200 + 48 * std::max(0, static_cast<int>(answers.size()) - 2) + 22 * extraLines;
    centreOnScreen(popup, 500, height);
    popup->setFixedSize(500, height);
    applyBackground(popup, V::BgColorTypeC);
    auto* layout = new QVBoxLayout(popup);
    // The question itself, for window managers that show no title.
    auto* question = new QLabel(detail.isEmpty() ? title : title + u'\n' + detail, popup);
    question->setObjectName(QStringLiteral("question_text"));
    question->setWordWrap(true);
    question->setAlignment(Qt::AlignCenter);
    question->setTextInteractionFlags(Qt::TextSelectableByMouse);
    applyReadableStyle(question, V::BgColorTypeC, V::FontTypeA);
    layout->addWidget(question);
    QPushButton* first = nullptr;
    for (const Answer& a : answers) {
        auto* button = new QPushButton(a.caption, popup);
        button->setObjectName(QStringLiteral("question_button"));
        applyReadableStyle(button, V::BgColorTypeC, V::FontTypeA);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Copied, since the caller's list may be gone by the time of the click.
        const std::function<void()> then = a.then;
        QObject::connect(button, &QPushButton::clicked, popup,
                         [popup, asker, then] { popup->answer(asker, then); });
        if (a.key != 0) {
            // The letter alone, or with Alt as everywhere else in the window.
            auto* key = new QShortcut(QKeySequence(a.key), popup);
            QObject::connect(key, &QShortcut::activated, button, &QPushButton::click);
            addAccessKey(button, a.key);
        }
        layout->addWidget(button, 1);
        if (!first)
            first = button;
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), popup);
    // Leaves answered_ false, so Escape runs onClose.
    QObject::connect(escape, &QShortcut::activated, popup, &QWidget::close);
    current = popup;
    popup->show();
    popup->raise();
    popup->activateWindow();
    // With the desktop keys installed, Enter then presses the first answer.
    if (first)
        first->setFocus();
    // The pop-up deletes itself after closing, so callers should not keep this as a plain pointer.
    return popup;
}

}  // namespace gui
