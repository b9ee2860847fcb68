// The compliance report as a user gets it: the File-menu item and `qvx report`
// write a PDF that reads back with pdftotext; `qvx report --json` and
// `qvx gaps` give the figures; the completeness dialog lists a year.
#include "core/Dialogs.h"
#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"
#include "download/DownloadTexts.h"
#include "download/FolderLock.h"
#include "download/ui/Unit_wait2.h"
#include "ledger/LedgerRecorder.h"
#include "ledger/Signature.h"
#include "ledger/Verify.h"
#include "link/Unit_Comm.h"
#include "tests/BuildTree.h"
#include "tests/QvxProcess.h"
#include "tests/TestProgramState.h"
#include "tests/viewer/ReportFixture.h"
#include "tools/QvxSim.h"
#include "viewer/Compliance.h"
#include "viewer/ComplianceTexts.h"
#include "viewer/ViewerTexts.h"
#include "viewer/ui/ChartDraw.h"
#include "viewer/ui/ComplianceReport.h"
#include "viewer/ui/Form_Compliance.h"
#include "viewer/ui/IntegrityView.h"
#include "viewer/ui/Unit1.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>

using fixture::DayLineT;
using fixture::Header;

namespace {

QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), { pdf, QStringLiteral("-") });
    if (!p.waitForFinished(20000)) return {};
    // pdftotext gives the shaped letters as Arabic presentation forms inside
    // embedding marks: compatibility normalisation gives the plain letters back.
    QString text
        = QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    text.remove(QRegularExpression(
        QStringLiteral("[\\x{200e}\\x{200f}\\x{202a}-\\x{202e}\\x{2066}-\\x{2069}]")));
    return text;
}

CliRun qvx(const QStringList &args)
{
    return RunHeadless(QvxProgram(), args);
}

// The Persian words pdftotext gives back, whatever order it puts them in.
void expectWords(const QString &text, const QStringList &words)
{
    for (const QString &w : words)
        EXPECT_TRUE(text.contains(w)) << w.toStdString() << "\n---\n" << text.toStdString();
}

class ComplianceWindow : public ::testing::Test, public TestProgramState
{
protected:
    void SetUp() override
    {
        ResetModuleState();
        ChartInfo.Avr_Hour = 3;
        QLocale::setDefault(QLocale::c());
        setDialogs(&scripted);
        ASSERT_TRUE(dir.isValid());
        ProgSet.RootDir = dir.path() + u'/';
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("3")));
        // Month 4 (Tir): days 1..30 at 20 °C, day 10 missing, day 12 h5-7 at 35 °C.
        QStringList lines { Header() };
        for (int d = 1; d <= 30; ++d) {
            if (d == 10) continue;
            std::vector<std::optional<double>> h(24, 20.0);
            if (d == 12) h[5] = h[6] = h[7] = 35.0;
            lines << DayLineT(4, d, h);
        }
        lines << QStringLiteral("Comment,4,calibrated");
        report = fixture::WriteReport(
            dir.filePath(QStringLiteral("3")), QStringLiteral("a1_Room.rep"), lines);
        ASSERT_FALSE(report.isEmpty());
    }
    void TearDown() override { setDialogs(nullptr); }

    // The logger of the report (ID a, one channel, every hour logged, its clock
    // at `now`) on `host`, and the device table naming it with channel Room.
    std::unique_ptr<QvxSim> startStore(const QString &host, const QDateTime &now)
    {
        SimConfig config;
        config.id = QStringLiteral("a");
        config.types = QStringLiteral("T");
        config.clock = now;
        config.missingPermille = 0;
        auto sim = std::make_unique<QvxSim>(config);
        if (!sim->listenTcp(QHostAddress(host), 0)) return nullptr;
        Devices[0].ID = QStringLiteral("a");
        Devices[0].Name = QStringLiteral("Store");
        Devices[0].IP = QStringLiteral("%1:%2").arg(host).arg(sim->tcpPort());
        Devices[0].Sensor[0].Name = QStringLiteral("Room");
        LastDevIndex = 0;
        ProgSet.tryCnt = 3;
        ProgSet.TimeOut2 = 500;
        ProgSet.TimeOut3 = 500;
        connection.followProgSet(ProgSet);
        return sim;
    }

    DeviceConnection connection;
    ScriptedDialogs scripted;
    QTemporaryDir dir;
    QString report;
};

TEST_F(ComplianceWindow, MenuItemSavesTheShownMonthAsPdf)
{
    TForm1 form(state, connection);
    form.resize(1000, 700);
    form.OpenMyFile(report);
    auto *item = form.findChild<QAction *>(QStringLiteral("SaveComplianceReport1"));
    ASSERT_TRUE(item);
    EXPECT_TRUE(form.File1->actions().contains(item));
    const QString pdf = dir.filePath(QStringLiteral("tir"));
    scripted.fileAnswers.push_back(pdf);
    item->trigger();
    ASSERT_TRUE(QFileInfo::exists(pdf + QStringLiteral(".pdf")))
        << scripted.messages.join(u'\n').toStdString();
    const QString text = pdfText(pdf + QStringLiteral(".pdf"));
    // 29 of 30 days: 696 of 720 hours, 96.7 %; 3 hours above the limit.
    expectWords(text,
        { QStringLiteral("گزارش"), QStringLiteral("انطباق"), QStringLiteral("تیر"),
            QStringLiteral("1403"), QStringLiteral("96.7"), QStringLiteral("720"),
            QStringLiteral("696"), QStringLiteral("MKT"), QStringLiteral("calibrated"),
            QStringLiteral("امضاء"), QStringLiteral("a1_Room") });

    // Nothing shown: a message, no file.
    TForm1 empty(state, connection);
    scripted.messages.clear();
    EXPECT_FALSE(SaveComplianceReport1Click(&empty));
    EXPECT_EQ(scripted.messages, QStringList { ComplianceTexts::MsgNoReport });
}

TEST_F(ComplianceWindow, QvxReportJsonEqualsTheFiguresAndPdfReadsBack)
{
    const CliRun j = qvx({ QStringLiteral("report"), report, QStringLiteral("--month"),
        QStringLiteral("4"), QStringLiteral("--json") });
    ASSERT_EQ(j.rc, 0) << j.err.toStdString();
    const ComplianceFigures f = ComputeCompliance(ReadReportHoursFile(report), 4);
    EXPECT_EQ(nlohmann::json::parse(j.out.toStdString()),
        nlohmann::json::parse(ComplianceJson(f).toStdString()));
    EXPECT_EQ(f.presentHours, 696);
    EXPECT_EQ(f.hoursAbove, 3);

    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    const CliRun p = qvx({ QStringLiteral("report"), report, QStringLiteral("--month"),
        QStringLiteral("4"), QStringLiteral("--out"), pdf });
    ASSERT_EQ(p.rc, 0) << p.err.toStdString();
    expectWords(pdfText(pdf),
        { QStringLiteral("تیر"), QStringLiteral("96.7"), QStringLiteral("انحراف"),
            QStringLiteral("calibrated") });
    // Without a month: the last month of the report; a bad call changes nothing.
    EXPECT_EQ(qvx({ QStringLiteral("report"), report, QStringLiteral("--json") }).out, j.out);
    EXPECT_EQ(qvx({ QStringLiteral("report"), report }).rc, 2);
    EXPECT_EQ(qvx({ QStringLiteral("report"), report, QStringLiteral("--out"),
                      dir.filePath(QStringLiteral("r.png")) })
                  .rc,
        2);
    EXPECT_EQ(qvx({ QStringLiteral("report"), dir.filePath(QStringLiteral("none.rep")),
                      QStringLiteral("--json") })
                  .rc,
        1);
}

TEST_F(ComplianceWindow, GapsAndTheCompletenessDialogListTheYear)
{
    const CliRun g = qvx({ QStringLiteral("gaps"), QStringLiteral("--root"), dir.path(),
        QStringLiteral("--year"), QStringLiteral("3"), QStringLiteral("--json") });
    ASSERT_EQ(g.rc, 0) << g.err.toStdString();
    const auto j = nlohmann::json::parse(g.out.toStdString());
    ASSERT_EQ(j.size(), 1u);
    ASSERT_EQ(j[0]["months"].size(), 1u);
    EXPECT_EQ(j[0]["months"][0]["month"], 4);
    EXPECT_EQ(j[0]["months"][0]["gaps"],
        nlohmann::json::parse(R"([{"from_day":10,"from_hour":0,"to_day":10,"to_hour":23}])"));

    TForm_Compliance dialog(state, connection);
    dialog.SE_Year->setValue(3);
    ASSERT_EQ(dialog.SG_Completeness->rowCount(), 1);
    EXPECT_EQ(dialog.SG_Completeness->item(0, 0)->text(), QStringLiteral("a1_Room.rep"));
    EXPECT_EQ(dialog.SG_Completeness->item(0, 2)->text(), QStringLiteral("96.7"));
    EXPECT_EQ(dialog.SG_Completeness->item(0, 3)->text(), QStringLiteral("24"));
    // No device in the table: nothing to ask for, said so.
    dialog.BtnRefetch->click();
    EXPECT_EQ(scripted.messages, QStringList { ComplianceTexts::MsgNothingToRefetch });
}

TEST_F(ComplianceWindow, RefetchButtonFillsTheGapThroughTheProgressWindow)
{
    // 2024-07-31 is 1403/5/10: the simulated logger still keeps Tir (month 4).
    const QDateTime now(QDate(2024, 7, 31), QTime(12, 0));
    Clock::setFixed(now);
    const std::unique_ptr<QvxSim> sim = startStore(QStringLiteral("127.78.0.1"), now);
    ASSERT_TRUE(sim);

    TForm_wait2 wait(state.ProgSet, connection);
    TForm_Compliance dialog(state, connection);
    dialog.progress = &wait;
    dialog.SE_Year->setValue(3);
    dialog.BtnRefetch->click();
    // Day 10 is back: the month is complete, the progress window ran to its end.
    EXPECT_EQ(dialog.SG_Completeness->item(0, 2)->text(), QStringLiteral("100.0"));
    EXPECT_EQ(scripted.messages, QStringList { ComplianceTexts::MsgRefetchDone.arg(24) });
    EXPECT_EQ(wait.ProgressBarAll->value(), 1);
    EXPECT_TRUE(wait.Memo_report->toPlainText().contains(QStringLiteral("reading Room a1")));
    const ComplianceFigures f = ComputeCompliance(ReadReportHoursFile(report), 4);
    EXPECT_EQ(f.presentHours, 720);
    EXPECT_EQ(f.hoursAbove, 3); // the stored readings of day 12 were kept
    ResetLinks(connection);
    Clock::setFixed(std::nullopt);
}

} // namespace

namespace {

// Runs `act` once, the first time the re-fetch names a channel it reads.
class ActOnFirstStep : public DownloadProgress
{
public:
    std::function<void()> act;
    void addStep(const QString & /*line*/) override
    {
        if (!act) return;
        const std::function<void()> once = std::move(act);
        act = nullptr;
        once();
    }
};

// The report's lines for one day of month 4.
int dayLines(const QString &path, int day)
{
    const std::optional<TextFile> file = readTextFile(path);
    int n = 0;
    for (const QString &line : file ? file->lines : QStringList()) {
        if (line.startsWith(QStringLiteral("4,%1,").arg(day))) ++n;
    }
    return n;
}

} // namespace

// The window's re-fetch and `qvx download` on one program folder: whichever
// comes second is refused, and the report ends with each day once and every
// stored reading kept.
TEST_F(ComplianceWindow, RefetchAndQvxDownloadOnOneFolderRefuseEachOther)
{
    const QDateTime now(QDate(2024, 7, 31), QTime(12, 0)); // 1403/5/10
    Clock::setFixed(now);
    const std::unique_ptr<QvxSim> sim = startStore(QStringLiteral("127.78.0.5"), now);
    ASSERT_TRUE(sim);
    const QByteArray before = [this] {
        QFile f(report);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    // A download holds the folder (as a qvx download does): the re-fetch is refused.
    ActOnFirstStep progress;
    TForm_Compliance dialog(state, connection, &progress);
    dialog.SE_Year->setValue(3);
    {
        const FolderLock held(dir.path() + u'/');
        ASSERT_TRUE(held.isLocked());
        dialog.BtnRefetch->click();
    }
    EXPECT_EQ(scripted.messages, QStringList { DownloadTexts::AnotherDownloadRunningFa });
    QFile unchanged(report);
    ASSERT_TRUE(unchanged.open(QIODevice::ReadOnly));
    EXPECT_EQ(unchanged.readAll(), before);
    unchanged.close();

    // The re-fetch holds the folder: `qvx download` started meanwhile is refused.
    std::optional<CliRun> download;
    progress.act = [&] {
        download = qvx({ QStringLiteral("download"), QStringLiteral("--root"), dir.path() });
    };
    scripted.messages.clear();
    dialog.BtnRefetch->click();
    ASSERT_TRUE(download.has_value());
    EXPECT_EQ(download->rc, 4) << download->err.toStdString(); // refused: the folder is locked
    EXPECT_EQ(scripted.messages, QStringList { ComplianceTexts::MsgRefetchDone.arg(24) });
    for (int day = 1; day <= 30; ++day)
        EXPECT_EQ(dayLines(report, day), 1) << day;
    const ComplianceFigures f = ComputeCompliance(ReadReportHoursFile(report), 4);
    EXPECT_EQ(f.presentHours, 720);
    EXPECT_EQ(f.hoursAbove, 3);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Last_refresh.txt"))));
    ResetLinks(connection);
    Clock::setFixed(std::nullopt);
}

namespace {

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ledger seen from the window and on paper: the chart page's foot says
// whether the shown report is as the program wrote it, the File menu checks
// the folder, and the PDF carries the file's hash and its ledger record.
TEST_F(ComplianceWindow, TheReportsLedgerStateShowsOnTheChartPageAndOnThePdf)
{
    InstallLedgerRecorder();
    struct Uninstall
    {
        ~Uninstall() { setFileWriteRecorder(nullptr); }
    } uninstall;
    const QByteArray bytes = readBytes(report);
    ASSERT_TRUE(writeFileAtomic(report, bytes)); // adopted, then written by the program
    const QString sha = Sha256Hex(bytes);
    const LedgerHead head = *ReadLedgerHead(dir.path());

    const QString pdf = dir.filePath(QStringLiteral("signed.pdf"));
    const CliRun p = qvx({ QStringLiteral("report"), report, QStringLiteral("--month"),
        QStringLiteral("4"), QStringLiteral("--out"), pdf });
    ASSERT_EQ(p.rc, 0) << p.err.toStdString();
    const QString text = pdfText(pdf);
    expectWords(text,
        { sha, HeadText(head), LoadStationPublicKey(dir.path())->fingerprint(),
            QStringLiteral("Ledger.txt") });

    TForm1 form(state, connection);
    form.resize(1000, 700);
    ProgSet.RootDir = dir.path() + u'/'; // the window's start-up set the default folder
    form.OpenMyFile(report);
    auto *label = form.findChild<QLabel *>(QStringLiteral("LB_Integrity"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), ViewerTexts::ReportVerified);

    QFile f(report); // one hour changed with an editor
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(bytes.size() / 2);
    f.write("A");
    f.close();
    form.OpenMyFile(report);
    EXPECT_TRUE(label->text().startsWith(ViewerTexts::ReportChangedSince.arg(QString()).trimmed()))
        << label->text().toStdString();
    EXPECT_TRUE(label->styleSheet().contains(QStringLiteral("#c00000")));

    auto *check = form.findChild<QAction *>(QStringLiteral("CheckLedger1"));
    ASSERT_TRUE(check);
    EXPECT_TRUE(form.File1->actions().contains(check));
    scripted.messages.clear();
    check->trigger();
    ASSERT_EQ(scripted.messages.size(), 1);
    EXPECT_TRUE(scripted.messages[0].startsWith(ViewerTexts::LedgerFindings.arg(1)));
    EXPECT_TRUE(scripted.messages[0].contains(
        QStringLiteral("3/a1_Room.rep: changed outside the program since")))
        << scripted.messages[0].toStdString();
}

// File → sign, after a compliance PDF is saved: the name, the meaning and the
// passphrase through the dialog door; a wrong passphrase writes nothing.
TEST_F(ComplianceWindow, TheSavedCompliancePdfIsSignedFromTheFileMenu)
{
    ASSERT_TRUE(AddUserKey(dir.path(), QStringLiteral("reza"), "pass phrase"));
    TForm1 form(state, connection);
    form.resize(1000, 700);
    ProgSet.RootDir = dir.path() + u'/'; // the window's start-up set the default folder
    form.OpenMyFile(report);
    auto *sign = form.findChild<QAction *>(QStringLiteral("SignReport1"));
    ASSERT_TRUE(sign);
    EXPECT_FALSE(SignReport1Click(&form)); // nothing saved yet
    EXPECT_EQ(scripted.messages.last(), ViewerTexts::MsgSaveReportFirst);

    const QString pdf = dir.filePath(QStringLiteral("tir.pdf"));
    scripted.fileAnswers.push_back(pdf);
    ASSERT_TRUE(SaveComplianceReport1Click(&form));
    scripted.inputAnswers
        = { QStringLiteral("reza"), QStringLiteral("approved"), QStringLiteral("pass phrasE") };
    sign->trigger();
    EXPECT_EQ(scripted.messages.last(), ViewerTexts::MsgWrongPassphrase);
    EXPECT_FALSE(QFileInfo::exists(pdf + QStringLiteral(".sig")));

    scripted.inputAnswers
        = { QStringLiteral("reza"), QStringLiteral("approved"), QStringLiteral("pass phrase") };
    EXPECT_TRUE(SignReport1Click(&form));
    EXPECT_FALSE(scripted.messages.join(u'\n').contains(QStringLiteral("pass phrase")));
    const VerifyResult v = VerifyFolder(dir.path());
    ASSERT_EQ(v.signatures.size(), 1) << VerifyText(v).toStdString();
    EXPECT_TRUE(v.signatures[0].ok) << v.signatures[0].why.toStdString();
    EXPECT_EQ(v.signatures[0].meaning, QStringLiteral("approved"));
}

} // namespace

// The printed chart of a 31-day month whose daily extremes change little:
// side by side the min/max labels would run into each other, so some are left
// out, and no two that are drawn overlap. The measured boxes are the ones the
// labels draw in.
TEST(ComplianceChart, DailyLabelsOfA31DayMonthDoNotOverlap)
{
    ComplianceReportPage page;
    page.channel = QStringLiteral("a1_Air");
    page.info.hys1L = -20;
    page.info.hys1H = -5;
    page.view.month = 1;
    page.view.days = 31;
    for (int day = 1; day <= 31; ++day) {
        page.view.dailyMax.push_back({ double(day), -11.5 - 0.1 * (day % 3) });
        page.view.dailyMin.push_back({ double(day), -14.5 + 0.1 * (day % 2) });
        page.view.sensor.push_back({ double(day), -13.0 });
    }
    QCustomPlot chart;
    DrawComplianceChart(&chart, page, 698, 400); // the PDF's chart size
    const QList<QCPItemText *> labels = ValueLabels(&chart);
    EXPECT_LT(labels.size(), 62);
    EXPECT_GE(labels.size(), 20); // thinned, not emptied
    QList<QRectF> boxes;
    for (const QCPItemText *label : labels) {
        const QRectF box = ValueLabelRect(label);
        EXPECT_NEAR(box.left(), label->topLeft->pixelPosition().x(), 1.0);
        EXPECT_NEAR(box.top(), label->topLeft->pixelPosition().y(), 1.0);
        EXPECT_NEAR(box.right(), label->bottomRight->pixelPosition().x(), 1.0);
        EXPECT_NEAR(box.bottom(), label->bottomRight->pixelPosition().y(), 1.0);
        boxes.append(box);
    }
    for (qsizetype i = 0; i < boxes.size(); ++i)
        for (qsizetype j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(boxes[i].intersects(boxes[j]))
                << labels[i]->text().toStdString() << " / " << labels[j]->text().toStdString();
}
