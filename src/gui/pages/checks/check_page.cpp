/*
 * Shows the findings of a check, or the check rules for editing, as two views of one page.
 * UpdateSettings picks the view from the path, and UpdateFrame builds the header and body for it.
 * In the findings view the report fills a model, and a filter over it passes the chosen severities
 * and the typed text; row numbers from the list are the filter's and are mapped back before a
 * finding is read. The command button saves the rules in one view and runs the check in the other,
 * then draws the page anew.
 */
#include "gui/pages/checks/check_page.h"

#include "core/log/frame_logs.h"
#include "core/model/database_config.h"
#include "core/scripting/python_host.h"
#include "core/store/database.h"
#include "core/store/provenance.h"
#include "core/store/value_literal.h"
#include "gui/kit/background_run.h"
#include "gui/kit/command_guard.h"
#include "gui/kit/page_links.h"
#include "gui/kit/style.h"
#include "gui/kit/table_columns.h"
#include "gui/pages/checks/findings_model.h"
#include "gui/pages/model/viewers_page.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace gui {

using Core = core::FrameCheck;
using core::Finding;
using core::FrameLogs;
using namespace core::records;
using V = core::FrameVisualization;

namespace {

// What a click in the RULES view's list copies: a rule's skeleton for the
// two decorators, the name itself for the rest.
const QString kAttoRule = QStringLiteral("@atto_rule");
const QString kProjectRule = QStringLiteral("@project_rule");

// Entries other than the two decorators come back unchanged, so a click on "error" copies "error".
// MEMBER, COMPONENT and rule_name are there to be replaced in the pasted text.
QString skeleton(const QString& item) {
    if (item == kAttoRule) {
        return QStringLiteral(
            "@atto_rule(\"COMPONENT\")\n"
            "def rule_name(atto):\n"
            "    if atto.data[\"MEMBER\"] == NA:\n"
            "        return warning(\"MEMBER is not set\", \"MEMBER\")\n");
    }
    if (item == kProjectRule) {
        return QStringLiteral(
            "@project_rule\n"
            "def rule_name(project):\n"
            "    for atto in project.attos:\n"
            "        pass\n");
    }
    return item;
}

QString severityTitle(Finding::Severity s, int n) {
    switch (s) {
        case Finding::Severity::Error:
            return QStringLiteral("ERRORS %1").arg(n);
        case Finding::Severity::Warning:
            return QStringLiteral("WARNINGS %1").arg(n);
        case Finding::Severity::Note:
            return QStringLiteral("NOTES %1").arg(n);
    }
    return {};
}

}  // namespace

// The model and the filter are made once and joined here; buildFindings makes a new view on each
// redraw and sets the same filter on it.
FrameCheck::FrameCheck()
    : Frames(Core::ID), model_(new FindingsModel(this)), filter_(new FindingsFilter(this)) {
    filter_->setSourceModel(model_);
}

FrameCheck::~FrameCheck() = default;

std::optional<QList<PagePath>> FrameCheck::getHeaderPathConfig() {
    return QList<PagePath>{{Core::ID, Core::FINDINGS}, {Core::ID, Core::RULES}};
}

bool FrameCheck::rulesView() const {
    return VIEW == Core::RULES;
}

void FrameCheck::UpdateSettings(const PagePath& project_path) {
    // rulesView compares with RULES alone, so any other second part of the path gives the findings
    // view.
    VIEW = project_path.value(1);
    header_title = Core::ID + QStringLiteral(" > ") + VIEW;
    header_button_title = rulesView() ? QStringLiteral("SAVE") : QStringLiteral("CHECK");
    header_input_hide = false;
    header_input_textbut = QStringLiteral("FILTER");
    header_input_default = FILTER_TEXT;
    body_list_buttons_01_title = QStringLiteral("CLICK TO COPY TO CLIPBOARD");
    body_list_buttons_01_rainbow = false;
    body_log_text_title = QStringLiteral("RULES");
    body_log_text_lines = true;
    FrameLogs::DisplayLog(rulesView() ? QStringLiteral("Edit the check rules")
                                      : QStringLiteral("CHECK maps every machine and checks it"));
}

void FrameCheck::UpdateMatrix() {
    if (rulesView()) {
        // The default rules stand in while no text is stored; they are stored only when the
        // command button saves them.
        const QString stored = Core::rulesText();
        body_log_text_text = stored.isEmpty() ? Core::defaultRulesText() : stored;
        QStringList items{kAttoRule,
                          kProjectRule,
                          QString(),
                          QStringLiteral("error"),
                          QStringLiteral("warning"),
                          QStringLiteral("note"),
                          QString()};
        for (const QString& list : {CONFIG_COMPONENT, CONFIG_DATA, CONFIG_GLOBAL}) {
            items += core::FrameDatabaseConfig::definitionNames(list);
            items.push_back(QString());
        }
        body_list_buttons_01_list = items;
    }
}

void FrameCheck::UpdateFrame() {
    UpdateMatrix();
    AddHeaderFrame();
    if (!rulesView()) {
        // Set again because FILTER_TEXT may have changed since UpdateSettings: a click on a
        // severity redraws the page, and the typed text has to come back with it.
        header_input_default = FILTER_TEXT;
        AddHeaderTextInput(30, 10);
        if (header_input_entry) {
            // The list follows the text as it is typed.
            connect(header_input_entry, &QLineEdit::textChanged, this, [this](const QString& text) {
                runGuarded([this, text] {
                    // Applying the filter is enough here; UpdateFrame would go through
                    // AddHeaderTextInput again while the user is still typing.
                    FILTER_TEXT = text;
                    applyFilter();
                });
            });
        }
    }
    AddHeaderLabel();
    AddHeaderCmdButton();
    AddBodyFrame();
    if (rulesView()) {
        AddListOfButtons01();
        AddLogText();
    } else {
        buildFindings();
    }
}

// Builds the panel from top to bottom: severity buttons, list, details. The model and the filter
// are filled before the list is made, so that its columns are fitted to the rows it will show.
void FrameCheck::buildFindings() {
    const core::Findings& all = REPORT.findings;
    const QString title =
        !CHECKED ? QStringLiteral("NOT CHECKED YET - CHECK MAPS AND CHECKS EVERY MACHINE")
                 : QStringLiteral("FINDINGS OF %1 %2")
                       .arg(REPORT.machines.size())
                       .arg(REPORT.machines.size() == 1 ? QStringLiteral("MACHINE")
                                                        : QStringLiteral("MACHINES"));
    // The page was drawn anew (another view, another page between): the
    // old panel goes with the old body.
    if (findings_frame_ && findings_frame_->parentWidget() != body_frame)
        findings_frame_ = nullptr;
    QWidget* panel = fillPanel(findings_frame_, title);
    if (!panel)
        return;
    panel->setObjectName(QStringLiteral("findings_panel"));

    auto* toggles = new QWidget(panel);
    auto* row = new QHBoxLayout(toggles);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (Finding::Severity s :
         {Finding::Severity::Error, Finding::Severity::Warning, Finding::Severity::Note}) {
        auto* b = new QPushButton(severityTitle(s, core::countOf(all, s)), toggles);
        b->setObjectName(QStringLiteral("severity_") + core::severityName(s));
        b->setCheckable(true);
        // SHOWN decides the state, not the button: a click flips the entry in SHOWN and redraws,
        // and the new button takes its check mark and colour from there.
        b->setChecked(SHOWN.count(s) > 0);
        // A shown severity in slot B, a hidden one in slot D.
        applyReadableStyle(b, SHOWN.count(s) > 0 ? V::BgColorTypeB : V::BgColorTypeD,
                           V::FontTypeBB);
        b->setMinimumWidth(charsWide(b, 14));
        connect(b, &QPushButton::clicked, this, guarded([this, s] {
                    if (SHOWN.count(s) > 0)
                        SHOWN.erase(s);
                    else
                        SHOWN.insert(s);
                    UpdateFrame();
                }));
        row->addWidget(b, 1);
        if (s != Finding::Severity::Note)
            row->addWidget(gap(toggles, true));
    }
    panel->layout()->addWidget(toggles);
    panel->layout()->addWidget(gap(panel, false));

    model_->setFindings(all);
    filter_->setShown(SHOWN, FILTER_TEXT);
    auto* view = new QTreeView(panel);
    view->setObjectName(QStringLiteral("findings"));
    view->setRootIsDecorated(false);
    // Requires every row to be equally high; the view then takes one row's height for all of them,
    // which keeps long lists quick.
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setModel(filter_);
    // Styled before fitColumnsToContents, because the fonts set here decide how wide the headings
    // and cells are.
    styleTableView(view);
    view->header()->setDefaultAlignment(Qt::AlignCenter);
    // The bar is there however many rows the filter leaves, so the width shared among the columns
    // does not change with their number.
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    fitColumnsToContents(view);
    // Queued: the page that shows next replaces this view, which must not
    // happen while the view still handles its own mouse event.
    connect(view, &QTreeView::doubleClicked, this,
            guarded([this](const QModelIndex& index) { openFinding(index.row()); }),
            Qt::QueuedConnection);
    // Connected after setModel, which gives the view a new selection model. When no row is current
    // the index is invalid and its row is -1, so showDetails falls back to the summary.
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                runGuarded([this, current] { showDetails(current.row()); });
            });
    static_cast<QVBoxLayout*>(panel->layout())->addWidget(view, 1);
    view_ = view;

    auto* details = new QLabel(panel);
    details->setObjectName(QStringLiteral("finding_details"));
    details->setWordWrap(true);
    details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    applyReadableStyle(details, V::BgColorTypeD, V::FontTypeD);
    details->setContentsMargins(8, 4, 8, 4);
    panel->layout()->addWidget(gap(panel, false));
    panel->layout()->addWidget(details);
    details_ = details;
    showDetails(-1);
}

// The filter changes first, since the column fit and the summary both read its rows. The details
// go back to the summary because a row number may now mean another finding.
void FrameCheck::applyFilter() {
    filter_->setShown(SHOWN, FILTER_TEXT);
    if (view_)
        fitColumnsToContents(view_);
    showDetails(-1);
}

// A row outside the filter's range, such as the -1 that callers pass on purpose, gives the
// summary: 12 findings of which 5 pass the filter read "5 OF 12 FINDINGS SHOWN". Before the first
// check the text is empty.
void FrameCheck::showDetails(int row) {
    if (!details_)
        return;
    if (row < 0 || row >= filter_->rowCount()) {
        details_->setText(
            !CHECKED ? QString()
                     : QStringLiteral("%1 OF %2 FINDINGS SHOWN - DOUBLE CLICK ONE TO SEE ITS ATTO")
                           .arg(filter_->rowCount())
                           .arg(REPORT.findings.size()));
        return;
    }
    // Row 0 of the list may be row 7 of the model when the filter hides the seven before it, so
    // the index goes through mapToSource.
    const Finding& f = model_->finding(filter_->mapToSource(filter_->index(row, 0)).row());
    QString text = f.message;
    // A finding on a value tells where the value came from.
    if (f.hasValue) {
        text +=
            QStringLiteral("\n") + core::Provenance::describe(f.machine, f.tag, f.member, f.value);
    }
    details_->setText(text);
}

void FrameCheck::openFinding(int row) {
    // The double click arrives queued, and the filter may hold fewer rows by the time it is
    // handled.
    if (row < 0 || row >= filter_->rowCount())
        return;
    const Finding f = model_->finding(filter_->mapToSource(filter_->index(row, 0)).row());
    // A finding needs both a machine and a tag to lead to an atto; without either there is no page
    // to open.
    if (f.machine.isEmpty() || f.tag.isEmpty()) {
        FrameLogs::DisplayLog(QStringLiteral("THIS FINDING IS NOT ABOUT ONE ATTO"));
        return;
    }
    // The component the atto has now (an orphan edit may name another).
    QString component;
    for (const core::Value& atto : core::Database::get_root_matrix({MACHINES, f.machine})) {
        // Entry 2 of a row is the component and entry 3 the tag, so a row needs at least four
        // entries to be compared. The first row with the tag wins.
        if (atto.list().size() > 3 && core::plainText(atto.list()[3]) == f.tag) {
            component = core::plainText(atto.list()[2]);
            break;
        }
    }
    if (component.isEmpty()) {
        FrameLogs::DisplayLog(QStringLiteral("%1 IS NOT ON MACHINE %2").arg(f.tag, f.machine));
        return;
    }
    // The callback captures its own copy of the tag, so it does not depend on this function's
    // locals when the page calls it.
    const QString tag = f.tag;
    openLinkedPage({VIEWER_DATA, f.machine, component}, [tag](Frames* page) {
        if (auto* data = dynamic_cast<FrameData*>(page))
            data->showAtto(tag);
    });
}

void FrameCheck::MethodCommandButton() {
    if (rulesView()) {
        if (!body_log_text_area)
            return;
        Core::saveRules(logTextAsStored());
        FrameLogs::DisplayLog(QStringLiteral("Rules saved"));
        UpdateFrame();
        return;
    }
    // The task writes into a report of its own, so the findings on screen stay as they are while
    // it runs and when it does not finish. Shared ownership keeps that report alive until both the
    // task and this function have let go of it.
    auto report = std::make_shared<Core::Report>();
    const bool finished =
        runInBackground(QStringLiteral("CHECK"), [report] { *report = Core::run({}); });
    if (!finished)
        return;
    REPORT = std::move(*report);
    // Tells a check without findings from no check at all: the panel title then counts the
    // machines instead of asking for a check.
    CHECKED = true;
    using S = Finding::Severity;
    FrameLogs::DisplayLog(QStringLiteral("CHECK FINISHED: %1 ERRORS, %2 WARNINGS, %3 NOTES")
                              .arg(core::countOf(REPORT.findings, S::Error))
                              .arg(core::countOf(REPORT.findings, S::Warning))
                              .arg(core::countOf(REPORT.findings, S::Note)));
    if (parent_frame)
        UpdateParentFrame(parent_frame);
    UpdateFrame();
}

void FrameCheck::MethodHeaderTextInput() {
    FILTER_TEXT = header_input_textvar;
    applyFilter();
}

void FrameCheck::MethodListOfButtons01(const QString& item) {
    QGuiApplication::clipboard()->setText(skeleton(item));
}

QString FrameCheck::unsavedEditName() const {
    // The view is tested first, so the log text is asked about only where UpdateFrame builds it.
    return rulesView() && logTextEdited() ? QStringLiteral("CHECK RULES") : QString();
}

void FrameCheck::saveUnsavedEdit() {
    // Saves only in the rules view; in the findings view the same call would start a check. Call
    // it when unsavedEditName returns a name.
    MethodCommandButton();
}

}  // namespace gui
