/*
 * Builds the month-range dialog and starts its run. Showing the window refills the device list and
 * selects the current Shamsi year; the button then checks the connection, device, path prefix,
 * months, year and folder lock in that order, and hands the values to RunMonthRange. A check that
 * fails returns with the dialog still open. The device is found by its position in DeviceGridRows,
 * so the combo box and the rows must keep the same order.
 */
#include "download/ui/Unit_read.h"

#include "config/DeviceList.h"
#include "core/Dialogs.h"
#include "core/ShamsiCalendar.h"
#include "download/Download.h"
#include "download/DownloadTexts.h"
#include "download/FolderLock.h"
#include "download/ui/Unit_wait2.h"
#include "download/ui/WindowHelpers.h"
#include "link/Unit_Comm.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A combo box that shows `text` until an item is chosen or typed.
QComboBox *textCombo(QWidget *parent, const char *name, const QString &text, bool editable)
{
    auto *box = named(new QComboBox(parent), name);
    box->setEditable(editable);
    box->setPlaceholderText(text);
    // An editable combo box shows its line edit, which has a placeholder of its own.
    if (editable) box->lineEdit()->setPlaceholderText(text);
    return box;
}

} // namespace

TForm_read::TForm_read(ProgramState &state, DeviceConnection &connection, QWidget *parent)
    : QDialog(parent)
    , m_state(state)
    , m_connection(connection)
{
    setObjectName(QStringLiteral("Form_read"));
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(DownloadTexts::ReadCaption);

    Label4 = named(new QLabel(DownloadTexts::ReadChooseDevice, this), "Label4");
    ComboBox1 = named(new QComboBox(this), "ComboBox1");
    // Name, ID and address read left to right; the box grows to the longest of them.
    ComboBox1->setLayoutDirection(Qt::LeftToRight);
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Label3 = named(new QLabel(DownloadTexts::ReadChooseYear, this), "Label3");
    CB_Year = textCombo(this, "CB_Year", DownloadTexts::ReadYearText, true);
    CB_Year->setLayoutDirection(Qt::LeftToRight); // a number in a right-to-left window
    GroupBox1 = named(new QGroupBox(DownloadTexts::ReadMonthsGroup, this), "GroupBox1");
    Label2 = named(new QLabel(DownloadTexts::ReadFromMonth, GroupBox1), "Label2");
    From_ComboBox = textCombo(GroupBox1, "From_ComboBox", DownloadTexts::ReadMonthText, false);
    Label1 = named(new QLabel(DownloadTexts::ReadToMonth, GroupBox1), "Label1");
    To_ComboBox = textCombo(GroupBox1, "To_ComboBox", DownloadTexts::ReadMonthText, false);
    for (const QString &month : DownloadTexts::MonthNames) {
        From_ComboBox->addItem(month);
        To_ComboBox->addItem(month);
    }
    // Only the "to" list has this item; choosing it gives month 13 in Btn_readClick, which passes
    // the check for zero there.
    To_ComboBox->addItem(QString()); // the thirteenth, empty item
    // Index -1 shows the placeholder and becomes month 0 in Btn_readClick, which refuses it.
    From_ComboBox->setCurrentIndex(-1);
    To_ComboBox->setCurrentIndex(-1);
    Btn_read = named(new QPushButton(DownloadTexts::ReadSave, this), "Btn_read");

    auto *months = new QGridLayout(GroupBox1);
    months->addWidget(Label2, 0, 0);
    months->addWidget(From_ComboBox, 0, 1);
    months->addWidget(Label1, 1, 0);
    months->addWidget(To_ComboBox, 1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label4);
    layout->addWidget(ComboBox1);
    layout->addWidget(Label3);
    layout->addWidget(CB_Year);
    layout->addWidget(GroupBox1);
    layout->addWidget(Btn_read);

    connect(Btn_read, &QPushButton::clicked, this, &TForm_read::Btn_readClick);
    FormCreate();
}

void TForm_read::FormCreate()
{
    // The box is editable, so these are only suggestions: Btn_readClick parses the text, not the
    // index.
    for (int y = 0; y <= 99; ++y)
        CB_Year->addItem(QString::number(y));
}

void TForm_read::FormShow()
{
    SYSTEMTIME today;
    DateToShamsi(today, Clock::now());
    // Items and search text both come from QString::number without padding, so year 5 finds "5". A
    // year outside 0 to 99 gives -1 and leaves nothing selected.
    CB_Year->setCurrentIndex(CB_Year->findText(QString::number(today.wYear)));
    ComboBox1->clear();
    for (const QStringList &row : DeviceGridRows(m_state))
        ComboBox1->addItem(DeviceChoiceLabel(row), DeviceGridItem(row));
    ComboBox1->view()->setMinimumWidth(ComboBox1->view()->sizeHintForColumn(0) + 24);
    // Adding to an empty combo box selects its first item; this undoes that, so a device has to be
    // picked on purpose.
    ComboBox1->setCurrentIndex(-1);
}

void TForm_read::showEvent(QShowEvent *event)
{
    // Runs on each show, so a reopened dialog lists the current devices and drops the old choice,
    // while the chosen months stay.
    CentreOnScreen(this);
    FormShow();
    QDialog::showEvent(event);
}

void TForm_read::Btn_readClick()
{
    // Asked for while another run holds the device connection: say so and
    // touch nothing (clearing StopReading here would undo that run's Cancel).
    if (m_connection.runUnderWay() || m_connection.exchangeWaiting()) {
        if (progress)
            progress->addMessage(DownloadTexts::RunRefused);
        else
            dialogs().showMessage(DownloadTexts::RunRefused);
        return;
    }
    // Done before the input checks, so even a click that ends in a refusal below leaves no active
    // device.
    m_state.ActiveDevice.IP.clear();
    m_connection.LinkFailed = true;
    emit commSelectionReset();

    const int deviceIndex = ComboBox1->currentIndex();
    const QList<QStringList> rows = DeviceGridRows(m_state);
    if (deviceIndex < 0 || deviceIndex >= rows.size()) {
        dialogs().showMessage(DownloadTexts::ReadNoDevice);
        ComboBox1->setFocus();
        return;
    }
    const QStringList row = rows[deviceIndex];
    // Counts the non-empty cells in columns 2 to 5; a short row counts as having empty ones. With
    // two channels named, the run's bar gets a maximum of 3.
    int namedChannels = 0;
    for (int k = 0; k < 4; ++k)
        namedChannels += (2 + k < row.size() && !row[2 + k].isEmpty()) ? 1 : 0;
    if (progress) {
        progress->setRunPosition(0);
        progress->setRunMaximum(1 + namedChannels);
    }

    const QString prefix = dialogs().saveFileName(QString(), QString(), QString());
    // An empty name means the file dialog was cancelled, so no message is shown.
    if (prefix.isEmpty()) return;
    // The progress window's Cancel sets this flag even when no run is under way; a leftover 1 must
    // not stop the new run.
    StopReading = 0;
    const int from = From_ComboBox->currentIndex() + 1;
    const int to = To_ComboBox->currentIndex() + 1;
    if (from == 0 || to == 0) {
        dialogs().showMessage(DownloadTexts::ReadNoMonth);
        return;
    }
    bool yearOk = false;
    const int year = CB_Year->currentText().trimmed().toInt(&yearOk);
    if (!yearOk) {
        dialogs().showMessage(
            QStringLiteral("'%1' is not a valid integer value").arg(CB_Year->currentText()));
        return;
    }

    // Held until the handler returns, so it covers the whole run and the openReport call.
    const FolderLock lock(m_state.ProgSet.RootDir);
    if (!lock.isLocked()) {
        dialogs().showMessage(lock.refusal(true));
        return;
    }
    DownloadContext ctx(m_connection, m_state.ProgSet.RootDir);
    ctx.progress = progress;
    const MonthRangeResult result
        = RunMonthRange(ctx, DeviceFromGridRow(row), year, from, to, prefix);
    if (result.refused) return; // said in the message list; nothing was fetched
    if (result.downloaded) {
        if (openReport) openReport(result.openFile);
    } else if (!result.cancelled) {
        // A cancelled run gets no message, but closes both windows just as a finished or failed
        // one does.
        dialogs().showMessage(DownloadTexts::ReadFailed);
    }
    if (progress) progress->closeProgress();
    close();
}
