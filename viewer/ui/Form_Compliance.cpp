/*
 * Lists how complete a year's reports are, has their gaps fetched again from the devices, and
 * saves one month as a PDF or a sheet. The dialog reads the program state by reference, so each
 * listing and each re-fetch uses the current root folder. The menu actions ask a callback for the
 * shown month at the click, and both savers check that month before they ask for a file name. A
 * saved PDF leaves its path in a property of the owner window, where the signing action finds it.
 */
#include "viewer/ui/Form_Compliance.h"

#include "viewer/SheetExport.h"

#include "core/Dialogs.h"
#include "core/ShamsiCalendar.h"
#include "download/DownloadTexts.h"
#include "download/FolderLock.h"
#include "download/Refetch.h"
#include "viewer/Compliance.h"
#include "viewer/ComplianceTexts.h"
#include "viewer/ui/ComplianceReport.h"
#include "viewer/ui/FileMenu.h"
#include "viewer/ui/IntegrityView.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace ComplianceTexts;

TForm_Compliance::TForm_Compliance(const ProgramState &state, DeviceConnection &connection,
    DownloadProgress *progressWindow, QWidget *parent)
    : QDialog(parent)
    , progress(progressWindow)
    , m_state(state)
    , m_connection(connection)
{
    setObjectName(QStringLiteral("Form_Compliance"));
    setWindowTitle(DialogCaption);
    setLayoutDirection(Qt::RightToLeft);
    resize(640, 480);

    SE_Year = new QSpinBox(this);
    SE_Year->setObjectName(QStringLiteral("SE_Year"));
    // The spin box clamps what it is given to 0..99, so the year taken from the clock below has to
    // be the two-digit one.
    SE_Year->setRange(0, 99);
    SE_Year->setLayoutDirection(Qt::LeftToRight); // a number in a right-to-left window
    SYSTEMTIME today;
    DateToShamsi(today, Clock::now());
    SE_Year->setValue(today.wYear);

    SG_Completeness = new QTableWidget(0, 4, this);
    SG_Completeness->setObjectName(QStringLiteral("SG_Completeness"));
    SG_Completeness->setHorizontalHeaderLabels(
        { ColumnReport, ColumnMonth, ColumnPercent, ColumnGaps });
    SG_Completeness->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SG_Completeness->horizontalHeader()->setStretchLastSection(true);
    SG_Completeness->verticalHeader()->hide();

    BtnRefetch = new QPushButton(ComplianceTexts::BtnRefetch, this);
    BtnRefetch->setObjectName(QStringLiteral("BtnRefetch"));
    BtnClose = new QPushButton(ComplianceTexts::BtnClose, this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(DialogYear, this));
    top->addWidget(SE_Year);
    top->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnRefetch);
    buttons->addStretch();
    buttons->addWidget(BtnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(SG_Completeness);
    layout->addLayout(buttons);

    // Connected only after the year has been set, so setting it does not fill the list; the
    // explicit call at the end makes the first fill.
    connect(SE_Year, &QSpinBox::valueChanged, this, &TForm_Compliance::FillList);
    connect(BtnRefetch, &QPushButton::clicked, this, &TForm_Compliance::BtnRefetchClick);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
    FillList();
}

void TForm_Compliance::FillList()
{
    const QList<CompletenessRow> rows = YearCompleteness(m_state.ProgSet.RootDir, SE_Year->value());
    // Shrinking the row count drops the rows of a longer year, and setItem below deletes the item
    // it replaces, so no separate clearing is needed.
    SG_Completeness->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const CompletenessRow &row = rows[r];
        // The order must match the four header labels set in the constructor: file name, month,
        // percent with one decimal, missing hours.
        const QStringList cells { QFileInfo(row.file).fileName(), QString::number(row.month),
            FormatFixed(row.percent, 1), QString::number(row.missingHours) };
        for (int c = 0; c < cells.size(); ++c)
            SG_Completeness->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
}

void TForm_Compliance::BtnRefetchClick()
{
    SYSTEMTIME today;
    DateToShamsi(today, Clock::now());
    // The targets are worked out before the folder is locked, so a year without gaps ends here and
    // never takes the lock.
    const QList<RefetchTarget> targets = RefetchTargetsForYear(m_state, SE_Year->value(), today);
    if (targets.isEmpty()) {
        dialogs().showMessage(MsgNothingToRefetch);
        return;
    }
    // One run per program folder: a scheduled qvx download may be writing these files.
    const FolderLock lock(m_state.ProgSet.RootDir);
    // The lock is a local object: once taken, it is held through the re-fetch, the new listing and
    // the closing message, until this method returns.
    if (!lock.isLocked()) {
        dialogs().showMessage(lock.refusal(true));
        return;
    }
    StopReading = 0; // no run of this program holds the folder: an old Cancel is over
    // The connection asks with the tries and time-outs of the state this dialog was given.
    m_connection.followProgSet(m_state.ProgSet);
    DownloadContext ctx(m_connection, m_state.ProgSet.RootDir);
    ctx.progress = progress;
    // A click delivered while the run lasts cannot start a second run from this dialog.
    BtnRefetch->setEnabled(false);
    const RefetchResult r = RefetchGaps(ctx, targets);
    BtnRefetch->setEnabled(true);
    if (r.refused) { // an exchange of this program holds the connection: a download is under way
        dialogs().showMessage(DownloadTexts::AnotherDownloadRunningFa);
        return;
    }
    // A cancelled run is listed again too, because hours may have been filled before the cancel;
    // both messages carry that count.
    FillList();
    dialogs().showMessage((r.cancelled ? MsgRefetchCancelled : MsgRefetchDone).arg(r.hoursFilled));
}

bool SaveComplianceReport(
    const ProgramState &state, const ComplianceSource &shown, QString *savedAs)
{
    const QString &path = shown.path;
    const int month = shown.month;
    // The month is checked as well as the path, since a report can be named while no month is
    // shown.
    if (path.isEmpty() || month < 1 || month > 12) {
        dialogs().showMessage(MsgNoReport);
        return false;
    }
    // The month number goes into the proposed name: a ReportName of "Store" and month 3 propose
    // "Store_3.pdf".
    QString name = AskSaveFileName(
        MenuSaveReport, ReportName(path) + QStringLiteral("_%1.pdf").arg(month), PdfFilter);
    if (name.isEmpty()) return false;
    name = WithExtension(name, QStringLiteral(".pdf"));
    // The figures are computed from the hours read from the file here, while the page below is
    // built from the tables already loaded in the window.
    const ReportHours report = ReadReportHoursFile(path);
    if (!report.ok) {
        dialogs().showMessage(MsgSaveFailed + QStringLiteral("\n") + report.error);
        return false;
    }
    const ComplianceFigures figures = ComputeCompliance(report, month, state.ProgSet.MktDeltaHR);
    // Gives the page builder an empty report to refer to when the source has no loaded tables;
    // being static, it is built once and outlives the call.
    static const LoadedReport noReport;
    const ComplianceReportPage page = CompliancePageFromLoaded(state, path, month, shown.options,
        shown.info, shown.report ? *shown.report : noReport, shown.comments, state.ProgSet.Comment);
    QString error;
    if (!SaveCompliancePdf(name, page, figures, &error)) {
        dialogs().showMessage(MsgSaveFailed + QStringLiteral("\n") + error);
        return false;
    }
    // Written only after the PDF exists, so the caller's string stays untouched on each failing
    // path.
    if (savedAs) *savedAs = name;
    return true;
}

bool ExportMonthTable(const ComplianceSource &shown)
{
    const QString path = shown.path;
    const int month = shown.month;
    if (path.isEmpty() || month < 1 || month > 12) {
        dialogs().showMessage(MsgNoReport);
        return false;
    }
    const QString name = AskSaveFileName(SheetTexts::MenuExport,
        ReportName(path) + QStringLiteral("_%1.xlsx").arg(month), SheetTexts::ExportFilter);
    if (name.isEmpty()) return false;
    // The format follows the name; a name with neither extension gets ".xlsx".
    const QString file = name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)
        ? name
        : WithExtension(name, QStringLiteral(".xlsx"));
    QString error;
    const auto sheet = BuildSheetExport(path, month, &error);
    // One error string serves both steps: a missing sheet stops the test before WriteSheet runs,
    // so the message tells of the step that failed.
    if (!sheet || !WriteSheet(file, *sheet, &error)) {
        dialogs().showMessage(SheetTexts::ExportFailed.arg(error));
        return false;
    }
    return true;
}

void AddComplianceMenuItems(const ProgramState &state, DeviceConnection &connection, QMenu *file,
    QWidget *owner, std::function<ComplianceSource()> shown,
    std::function<DownloadProgress *()> progress)
{
    // Without a menu nothing is added and both callbacks are dropped.
    if (!file) return;
    QAction *save
        = AddFileMenuItem(file, MenuSaveReport, QStringLiteral("SaveComplianceReport1"), owner);
    QAction *sheet
        = AddFileMenuItem(file, SheetTexts::MenuExport, QStringLiteral("ExportMonthTable1"), owner);
    QAction *list = AddFileMenuItem(file, MenuCompleteness, QStringLiteral("Completeness1"), owner);
    // This connection copies `shown` and the next one moves it away. In the opposite order the
    // export would be left holding an emptied function.
    QObject::connect(
        sheet, &QAction::triggered, owner, [shown] { (void)ExportMonthTable(shown()); });
    QObject::connect(save, &QAction::triggered, owner, [&state, owner, shown = std::move(shown)] {
        QString pdf;
        // What File → sign signs (viewer/ui/IntegrityView.h).
        if (SaveComplianceReport(state, shown(), &pdf)) owner->setProperty(LastCompliancePdf, pdf);
    });
    QObject::connect(list, &QAction::triggered, owner,
        [&state, &connection, owner, progress = std::move(progress)] {
            // Each click creates a new modeless dialog that deletes itself when closed. An empty
            // `progress` callback counts as having no progress window.
            auto *dialog
                = new TForm_Compliance(state, connection, progress ? progress() : nullptr, owner);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->show();
        });
}
