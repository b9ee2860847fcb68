/*
 * Runs the device settings window: an editable grid of known devices, tabs of controls built from
 * the settings table, and logs of what goes over the link. Choosing a device opens its link and
 * reads its settings document into the bound controls; changes made after that are marked as
 * edits, and the save button sends them. m_bound ties control names to widgets, and WidgetControls
 * lets the config logic reach them by name. SettingsRead tells filling (0) from editing (1), so
 * code that fills or blanks the controls sets it to 0 first. Commands go to m_state.ActiveDevice
 * over one shared DeviceConnection.
 */
#include "config/ui/TForm_Comm.h"

#include "config/ConfigTexts.h"
#include "config/DeviceExchange.h"
#include "config/DeviceList.h"
#include "config/SettingsLog.h"
#include "config/SettingsSave.h"
#include "core/CoreTexts.h"
#include "core/DeviceStatus.h"
#include "core/Dialogs.h"
#include "core/ShamsiCalendar.h"
#include "link/Unit_Comm.h"
#include "report/ReportFile.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <map>

namespace {

const QString SendReceivePage = QStringLiteral(u"ارسال و دریافت ");
const QString RxCaption = QStringLiteral(u"دریافت ها");
const QString SendCaption = QStringLiteral(u"ارسال ها");
// Names of the dynamic properties that keep a bound widget's edit mark and its ControlKind on the
// widget itself, so no second table has to be kept in step with m_bound.
const char *const EditedProperty = "qvxEdited";
const char *const KindProperty = "qvxKind";

QPlainTextEdit *memo(const QString &name, QWidget *parent)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    m->setReadOnly(true);
    m->setLayoutDirection(Qt::LeftToRight); // frames and replies read left to right
    return m;
}

QPushButton *button(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

// A drop-down that asks its owner to fill it just before it opens.
class DropDownBox final : public QComboBox
{
public:
    using QComboBox::QComboBox;
    // May be empty; then the box opens with the items it already has.
    std::function<void()> beforePopup;
    void showPopup() override
    {
        // Runs before the base class opens the list, so the popup is laid out with the refreshed
        // items.
        if (beforePopup) beforePopup();
        QComboBox::showPopup();
    }
};

// Sets the edit mark and the colour together. isEdited() reads the property, not the colour, so
// recolouring a widget elsewhere would not change what counts as edited. Both palette roles are
// set because the function serves line edits and drop-downs alike.
void paint(QWidget *w, bool edited)
{
    w->setProperty(EditedProperty, edited);
    const QColor c = edited ? TForm_Comm::EditedColour : QColor(Qt::white);
    QPalette p = w->palette();
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Button, c);
    w->setPalette(p);
}

// Grid cells hold addresses and names in Latin letters ("/dev/ttyUSB0"): each
// cell is laid out in the direction of its own text, so a leading "/" stays
// in front in the right-to-left window.
class CellDirectionDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base class has to run first: it fills option->text, from which the direction is
        // taken.
        QStyledItemDelegate::initStyleOption(option, index);
        option->direction = option->text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        option->displayAlignment = Qt::AlignVCenter | Qt::AlignLeft;
    }
};

} // namespace

// The bound widgets as the config logic sees them.
class WidgetControls final : public SettingsControls
{
public:
    // Keeps only a pointer to the form and looks the widget up again on each call. The form owns
    // this object through m_controls, so the pointer does not outlive it.
    explicit WidgetControls(TForm_Comm *form)
        : m_form(form)
    {
    }
    bool hasControl(const QString &name) const override { return m_form->control(name); }
    // Reads back the number makeBoundControl() stored on the widget. An unknown name counts as
    // Text, so callers that must tell the two apart ask hasControl() first.
    ControlKind kind(const QString &name) const override
    {
        const QWidget *w = m_form->control(name);
        return w ? static_cast<ControlKind>(w->property(KindProperty).toInt()) : ControlKind::Text;
    }
    // A line edit gives its text and a drop-down the text of its chosen item. An unknown name
    // gives an empty string, since qobject_cast of a null pointer is null.
    QString text(const QString &name) const override
    {
        if (auto *e = qobject_cast<QLineEdit *>(m_form->control(name))) return e->text();
        if (auto *c = qobject_cast<QComboBox *>(m_form->control(name))) return c->currentText();
        return {};
    }
    // Affects line edits only; a drop-down is set through setIndex(). A text that differs from the
    // old one fires textChanged, so LE_LAN_SIPChange() runs during this call and marks the control
    // according to SettingsRead.
    void setText(const QString &name, const QString &text) override
    {
        if (auto *e = qobject_cast<QLineEdit *>(m_form->control(name))) e->setText(text);
    }
    // -1 stands for no selection, for an unknown name and for a control that is not a drop-down.
    int index(const QString &name) const override
    {
        auto *c = qobject_cast<QComboBox *>(m_form->control(name));
        return c ? c->currentIndex() : -1;
    }
    // An index outside the list clears the selection instead of being clamped: the two-item
    // AlarmActive shows nothing for 2. As with setText(), a real change runs LE_LAN_SIPChange().
    void setIndex(const QString &name, int index) override
    {
        if (auto *c = qobject_cast<QComboBox *>(m_form->control(name)))
            c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
    }
    bool isEdited(const QString &name) const override
    {
        const QWidget *w = m_form->control(name);
        return w && w->property(EditedProperty).toBool();
    }
    void setEdited(const QString &name, bool edited) override
    {
        if (QWidget *w = m_form->control(name)) paint(w, edited);
    }
    void setEnabled(const QString &name, bool enabled) override
    {
        if (QWidget *w = m_form->control(name)) w->setEnabled(enabled);
    }
    // The hint becomes the tooltip; the placeholder is left alone because it already names the
    // control's kind.
    void setHint(const QString &name, const QString &hint) override
    {
        if (QWidget *w = m_form->control(name)) w->setToolTip(hint);
    }

private:
    TForm_Comm *m_form;
};

// The control adapter is created before any page exists, which works because it only stores the
// form pointer. The pages must be built before the connections below, since those use widgets the
// page builders create.
TForm_Comm::TForm_Comm(ProgramState &state, DeviceConnection &connection, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_connection(connection)
    , m_controls(std::make_unique<WidgetControls>(this))
{
    setObjectName(QStringLiteral("Form_Comm"));
    setWindowTitle(ConfigTexts::WindowCaption);
    setLayoutDirection(Qt::RightToLeft);
    // Held in a member so that it can be replaced; Button3Click() also accepts an empty function
    // and then opens nothing.
    openFolder
        = [](const QString &folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };

    auto *layout = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout();
    BtnSearch = button(QStringLiteral("BtnSearch"), LinkTexts::SearchCaption, this);
    buttons->addWidget(BtnSearch);
    buttons->addStretch();
    layout->addLayout(buttons);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1, 1);
    // The order of these three calls is the order of the tabs.
    buildDeviceListPage();
    buildSettingsPages();
    buildAnswersPages();

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    layout->addWidget(StatusBar1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Three seconds between two polls for the operator's answer. The timer is not started here but
    // by the USSD, credit and read-again buttons.
    Timer1->setInterval(3000);
    connect(Timer1, &QTimer::timeout, this, &TForm_Comm::Timer1Timer);

    connect(BtnShowCom, &QPushButton::clicked, this, &TForm_Comm::BtnShowComClick);
    connect(BtnSearch, &QPushButton::clicked, this, &TForm_Comm::BtnSearchClick);

    // The program's device connection reports here while this window exists.
    const DeviceConnection *link = &m_connection;
    // `this` is the context object in these connections, so Qt drops them when the window is
    // destroyed, though the connection object lives on.
    connect(link, &DeviceConnection::statusText, this,
        [this](const QString &text) { StatusBar1->showMessage(text); });
    connect(link, &DeviceConnection::sendLine, this, &TForm_Comm::AddSendLine);
    connect(link, &DeviceConnection::caption, this, &QWidget::setWindowTitle);
    // Qt keeps override cursors on a stack, so each one set needs one restore. m_cursorDepth
    // counts those set by this window, and a "not busy" signal without a matching "busy" is
    // ignored rather than removing a cursor set elsewhere.
    connect(link, &DeviceConnection::busyChanged, this, [this](bool on) {
        if (on) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            ++m_cursorDepth;
        } else if (m_cursorDepth > 0) {
            QApplication::restoreOverrideCursor();
            --m_cursorDepth;
        }
    });
    // Room for the title bar and a panel on a 768-pixel screen.
    resize(1100, 680);
    FormCreate();
}

// If the window goes away while the link is busy, the restoring signal no longer arrives here, so
// the remaining cursors are taken off now: with a depth of 2 the loop restores twice.
TForm_Comm::~TForm_Comm()
{
    while (m_cursorDepth-- > 0)
        QApplication::restoreOverrideCursor();
}

// Forgets the address, flags the link as failed and ends expert mode. The device ID stays, unlike
// in Cb_Com_netChange(), which clears both.
void TForm_Comm::ResetDeviceSelection()
{
    m_state.ActiveDevice.IP.clear();
    m_connection.LinkFailed = true;
    ExpertMode = 0;
}

// ---- Building the pages --------------------------------------------------------

void TForm_Comm::buildDeviceListPage()
{
    TabDeviceList = new QWidget(PageControl1);
    TabDeviceList->setObjectName(QStringLiteral("TabDeviceList"));
    auto *v = new QVBoxLayout(TabDeviceList);

    // Starts without rows; FormShow() fills it from the program state each time the window is
    // shown.
    StringGrid1 = new QTableWidget(0, GridColumns, TabDeviceList);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setHorizontalHeaderLabels(ConfigTexts::GridHeaders);
    StringGrid1->horizontalHeader()->setDefaultSectionSize(80);
    StringGrid1->setColumnWidth(1, 115);
    StringGrid1->verticalHeader()->setVisible(false);
    StringGrid1->setItemDelegate(new CellDirectionDelegate(StringGrid1));
    v->addWidget(StringGrid1, 1);
    connect(
        StringGrid1, &QTableWidget::currentCellChanged, this, [this](int row, int col, int, int) {
            // Qt counts rows from 0, while StringGrid1SelectCell() and setGridRow() count from 1.
            // Row -1 means there is no current cell, for example after the grid was emptied, and
            // is skipped.
            if (row >= 0) StringGrid1SelectCell(col, row + 1);
        });

    auto *row = new QHBoxLayout();
    BtnAddNewDevice
        = button(QStringLiteral("BtnAddNewDevice"), ConfigTexts::AddDeviceButton, TabDeviceList);
    BtnDeleteDevice
        = button(QStringLiteral("BtnDeleteDevice"), ConfigTexts::DeleteDeviceButton, TabDeviceList);
    BtnSaveSoft = button(QStringLiteral("BtnSaveSoft"), ConfigTexts::SaveSoftButton, TabDeviceList);
    BtnShowCom = button(QStringLiteral("BtnShowCom"), LinkTexts::ShowComCaption, TabDeviceList);
    for (QPushButton *b : { BtnAddNewDevice, BtnDeleteDevice, BtnSaveSoft, BtnShowCom })
        row->addWidget(b);
    row->addStretch();
    v->addLayout(row);
    connect(BtnAddNewDevice, &QPushButton::clicked, this, &TForm_Comm::BtnAddNewDeviceClick);
    connect(BtnDeleteDevice, &QPushButton::clicked, this, &TForm_Comm::BtnDeleteDeviceClick);
    connect(BtnSaveSoft, &QPushButton::clicked, this, &TForm_Comm::BtnSaveSoftClick);

    auto *period = new QGroupBox(ConfigTexts::PeriodStartGroup, TabDeviceList);
    period->setObjectName(QStringLiteral("GroupPeriodStart"));
    auto *p = new QHBoxLayout(period);
    // Builds one number box of the period start. Index -1 leaves the edit line empty so that the
    // placeholder shows, and because any text can be typed, Button3Click() checks the three values
    // itself.
    auto combo = [period](const QString &name, int from, int to, const QString &placeholder) {
        auto *c = new QComboBox(period);
        c->setObjectName(name);
        c->setEditable(true); // typed text is accepted too
        for (int i = from; i <= to; ++i)
            c->addItem(QString::number(i));
        c->setCurrentIndex(-1);
        c->lineEdit()->setPlaceholderText(placeholder);
        c->setMinimumWidth(90);
        c->setLayoutDirection(Qt::LeftToRight); // a number in a right-to-left window
        return c;
    };
    CB_Day = combo(QStringLiteral("CB_Day"), 1, 31, ConfigTexts::DayPlaceholder);
    CB_Mon = combo(QStringLiteral("CB_Mon"), 1, 12, ConfigTexts::MonthPlaceholder);
    CB_Year = combo(QStringLiteral("CB_Year"), 1396, 1416, ConfigTexts::YearPlaceholder);
    Button3 = button(QStringLiteral("Button3"), ConfigTexts::PeriodButton, period);
    // Read right to left: day, month, year, then the button.
    p->addWidget(CB_Day);
    p->addWidget(CB_Mon);
    p->addWidget(CB_Year);
    p->addWidget(Button3);
    p->addStretch();
    v->addWidget(period);
    connect(Button3, &QPushButton::clicked, this, &TForm_Comm::Button3Click);

    PageControl1->addTab(TabDeviceList, ConfigTexts::DeviceListPage);
}

// Creates the widget of one table row, stores its kind on it and enters it in m_bound, which is
// what makes control() and WidgetControls find it. A fixed row starts disabled.
QWidget *TForm_Comm::makeBoundControl(const SettingDef &def, QWidget *parent)
{
    QWidget *w = nullptr;
    const QString name = def.name();
    if (def.kind == ControlKind::List) {
        auto *c = new QComboBox(parent);
        c->addItems(def.items);
        c->setCurrentIndex(-1);
        // Connected after the items are added and the selection is cleared, so that these first
        // index changes don't reach the handler. The name is captured by value because the handler
        // needs it long after this call.
        connect(c, &QComboBox::currentIndexChanged, this, [this, name] { LE_LAN_SIPChange(name); });
        w = c;
    } else {
        auto *e = new QLineEdit(parent);
        e->setPlaceholderText(KindHint(def.kind)); // the text hint names the kind
        connect(e, &QLineEdit::textChanged, this, [this, name] { LE_LAN_SIPChange(name); });
        w = e;
    }
    w->setObjectName(name);
    w->setProperty(KindProperty, static_cast<int>(def.kind));
    w->setEnabled(!def.fixed);
    w->setMinimumWidth(def.page == SettingsPageId::Sensors ? 70 : 110);
    paint(w, false);
    // The name is the key here, so two rows with the same section and key would leave only the
    // later widget reachable.
    m_bound.insert(name, w);
    return w;
}

void TForm_Comm::buildSettingsPages()
{
    TabSettings = new QWidget(PageControl1);
    TabSettings->setObjectName(QStringLiteral("TabSettings"));
    auto *v = new QVBoxLayout(TabSettings);

    auto *top = new QHBoxLayout();
    auto *choice = new DropDownBox(TabSettings);
    // The choices are rebuilt from the grid each time the list opens, so rows added or edited
    // there appear without being saved first.
    choice->beforePopup = [this] { t(); };
    Cb_Com_net = choice;
    Cb_Com_net->setObjectName(QStringLiteral("Cb_Com_net"));
    Cb_Com_net->setMinimumWidth(360);
    Cb_Com_net->setLayoutDirection(Qt::LeftToRight); // name, ID and address
    Cb_Com_net->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // `activated` fires only on a choice by the user. With currentIndexChanged, the clearing and
    // reselecting in t() would open a link and read a device.
    connect(Cb_Com_net, &QComboBox::activated, this, [this] { Cb_Com_netChange(); });
    ConfigPass = new QLineEdit(TabSettings);
    ConfigPass->setObjectName(QStringLiteral("ConfigPass"));
    ConfigPass->setEchoMode(QLineEdit::Password);
    ConfigPass->setStyleSheet(QStringLiteral("lineedit-password-character: 215")); // "×"
    ConfigPass->setMaximumWidth(110);
    ConfigPass->setLayoutDirection(Qt::LeftToRight);
    // There is no confirm button: the text is compared at each change and takes effect once it
    // matches in full.
    connect(ConfigPass, &QLineEdit::textChanged, this, &TForm_Comm::ConfigPassChange);
    BtnSendSettingJson
        = button(QStringLiteral("BtnSendSettingJson"), ConfigTexts::SaveToDevice, TabSettings);
    // Appears with the first edit after settings were read, and is hidden again when another
    // device is chosen.
    BtnSendSettingJson->hide();
    connect(BtnSendSettingJson, &QPushButton::clicked, this, &TForm_Comm::BtnSendSettingJsonClick);
    top->addWidget(Cb_Com_net);
    top->addWidget(BtnSendSettingJson);
    top->addStretch();
    top->addWidget(new QLabel(ConfigTexts::ExpertCaption, TabSettings));
    top->addWidget(ConfigPass);
    v->addLayout(top);

    PageControl2 = new QTabWidget(TabSettings);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    v->addWidget(PageControl2, 1);

    // One page per page id; on it the ungrouped controls in a two-pair grid,
    // then the group boxes in a grid of `columns`.
    struct Page
    {
        QWidget *widget = nullptr;
        QVBoxLayout *layout = nullptr;
        QGridLayout *loose = nullptr;
        int looseCount = 0;
        QGridLayout *groups = nullptr;
        // From group caption to the form inside its box, so that later rows of the same group join
        // the existing box.
        std::map<QString, QFormLayout *> groupForms;
        int columns = 2;
    };
    // A std::map keeps its elements in place, so the Page references taken below stay valid while
    // other pages are added.
    std::map<SettingsPageId, Page> pages;
    // This list sets the order of the tabs and how many group boxes stand side by side on each
    // page.
    const std::pair<SettingsPageId, int> order[] = { { SettingsPageId::Device, 2 },
        { SettingsPageId::Sensors, 4 }, { SettingsPageId::Network, 3 },
        { SettingsPageId::Phone, 2 }, { SettingsPageId::Status, 3 } };
    for (const auto &[id, columns] : order) {
        Page &p = pages[id];
        // Each page scrolls: the window fits a 768-pixel screen whatever the
        // page holds.
        auto *scroll = new QScrollArea(PageControl2);
        scroll->setObjectName(QStringLiteral("Scroll_") + PageCaption(id).trimmed());
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        p.widget = new QWidget(scroll);
        p.layout = new QVBoxLayout(p.widget);
        p.loose = new QGridLayout();
        p.groups = new QGridLayout();
        p.columns = columns;
        p.layout->addLayout(p.loose);
        p.layout->addLayout(p.groups);
        scroll->setWidget(p.widget);
        PageControl2->addTab(scroll, PageCaption(id));
    }
    for (const SettingDef &def : SettingDefs()) {
        Page &p = pages[def.page];
        if (def.group.isEmpty()) {
            QWidget *w = makeBoundControl(def, p.widget);
            // Each control takes a label cell and a widget cell, two such pairs to a row. The
            // third control (looseCount 2) goes to row 1, columns 0 and 1; the fourth to row 1,
            // columns 2 and 3.
            const int r = p.looseCount / 2, c = (p.looseCount % 2) * 2;
            p.loose->addWidget(new QLabel(def.caption, p.widget), r, c);
            p.loose->addWidget(w, r, c + 1);
            ++p.looseCount;
            continue;
        }
        // operator[] inserts a null entry for a new group, and the reference lets the assignment
        // below fill that entry in place.
        QFormLayout *&form = p.groupForms[def.group];
        if (!form) {
            auto *box = new QGroupBox(def.group, p.widget);
            box->setObjectName(QStringLiteral("Group_") + def.group);
            form = new QFormLayout(box);
            // The new group is already counted in the map, hence the -1. The third box on a page
            // gets n = 2: with 3 columns it stands in row 0, column 2, and with 2 columns in row
            // 1, column 0.
            const int n = static_cast<int>(p.groupForms.size()) - 1;
            p.groups->addWidget(box, n / p.columns, n % p.columns);
        }
        form->addRow(def.caption, makeBoundControl(def, form->parentWidget()));
    }

    // Device page: the PC clock, clock set, erase and alarm off.
    Page &device = pages[SettingsPageId::Device];
    // Not made by makeBoundControl(), so it is missing from m_bound: the config logic can't reach
    // it by name, and typing in it marks nothing as edited.
    LE_BaseParam_TimeDate = new QLineEdit(device.widget);
    LE_BaseParam_TimeDate->setObjectName(QStringLiteral("LE_BaseParam_TimeDate"));
    LE_BaseParam_TimeDate->setLayoutDirection(Qt::LeftToRight);
    {
        // The +1 keeps this row clear of a half-filled last row. Ten ungrouped controls fill rows
        // 0 to 4 and give row 6; eleven would reach row 5 and still give row 6.
        const int r = device.looseCount / 2 + 1;
        device.loose->addWidget(new QLabel(ConfigTexts::PcTimeCaption, device.widget), r, 0);
        device.loose->addWidget(LE_BaseParam_TimeDate, r, 1);
    }
    auto *service = new QHBoxLayout();
    Button10 = button(QStringLiteral("Button10"), ConfigTexts::ClockButton, device.widget);
    btnClearAllFile
        = button(QStringLiteral("btnClearAllFile"), ConfigTexts::EraseButton, device.widget);
    // Enabled by the expert unlock and disabled again when another device is chosen.
    btnClearAllFile->setEnabled(false);
    BitBtn1 = button(QStringLiteral("BitBtn1"), ConfigTexts::AlarmOffButton, device.widget);
    for (QPushButton *b : { Button10, btnClearAllFile, BitBtn1 })
        service->addWidget(b);
    service->addStretch();
    device.layout->addLayout(service);
    connect(Button10, &QPushButton::clicked, this, &TForm_Comm::Button10Click);
    connect(btnClearAllFile, &QPushButton::clicked, this, &TForm_Comm::btnClearAllFileClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm_Comm::BitBtn1Click);

    // Phone page: USSD, credit, the operator's answers.
    Page &phone = pages[SettingsPageId::Phone];
    auto *operatorBox = new QGridLayout();
    EditSentToOperator = new QLineEdit(ConfigTexts::UssdDefault, phone.widget);
    EditSentToOperator->setObjectName(QStringLiteral("EditSentToOperator"));
    EditSentToOperator->setPlaceholderText(ConfigTexts::UssdHint);
    EditSentToOperator->setToolTip(ConfigTexts::UssdHint);
    EditSentToOperator->setLayoutDirection(Qt::LeftToRight); // a code, not Persian text
    BtnSentToOperator
        = button(QStringLiteral("BtnSentToOperator"), ConfigTexts::UssdButton, phone.widget);
    EditCode = new QLineEdit(phone.widget);
    EditCode->setObjectName(QStringLiteral("EditCode"));
    EditCode->setPlaceholderText(ConfigTexts::CreditHint);
    EditCode->setLayoutDirection(Qt::LeftToRight); // a charge code of digits
    BtnEtebar = button(QStringLiteral("BtnEtebar"), ConfigTexts::CreditButton, phone.widget);
    Memo1 = memo(QStringLiteral("Memo1"), phone.widget);
    Memo1->setLayoutDirection(Qt::RightToLeft); // the operator answers in Persian
    Memo1->setMaximumHeight(90);
    Button1 = button(QStringLiteral("Button1"), ConfigTexts::ReadAgainButton, phone.widget);
    operatorBox->addWidget(EditSentToOperator, 0, 0);
    operatorBox->addWidget(BtnSentToOperator, 0, 1);
    operatorBox->addWidget(EditCode, 1, 0);
    operatorBox->addWidget(BtnEtebar, 1, 1);
    operatorBox->addWidget(Memo1, 0, 2, 2, 1);
    operatorBox->addWidget(Button1, 0, 3);
    phone.layout->addLayout(operatorBox);
    connect(BtnSentToOperator, &QPushButton::clicked, this, &TForm_Comm::BtnSentToOperatorClick);
    connect(BtnEtebar, &QPushButton::clicked, this, &TForm_Comm::BtnEtebarClick);
    connect(Button1, &QPushButton::clicked, this, &TForm_Comm::Button1Click);

    // Status page: "get setting".
    Page &status = pages[SettingsPageId::Status];
    Button4 = button(QStringLiteral("Button4"), ConfigTexts::GetStatusCaption, status.widget);
    auto *statusRow = new QHBoxLayout();
    statusRow->addWidget(Button4);
    statusRow->addStretch();
    status.layout->addLayout(statusRow);
    connect(Button4, &QPushButton::clicked, this, &TForm_Comm::Button4Click);

    // Added last, after the service, operator and status rows, so that the spare height collects
    // below everything on the page.
    for (auto &[id, p] : pages)
        p.layout->addStretch();
    // Values are numbers, addresses and ASCII names laid out left to right.
    for (QWidget *w : std::as_const(m_bound)) {
        if (qobject_cast<QLineEdit *>(w)) w->setLayoutDirection(Qt::LeftToRight);
    }
    PageControl1->addTab(TabSettings, ConfigTexts::SettingsTab);
}

void TForm_Comm::buildAnswersPages()
{
    TabAnswers = new QWidget(PageControl1);
    TabAnswers->setObjectName(QStringLiteral("TabAnswers"));
    auto *answers = new QVBoxLayout(TabAnswers);
    Memo_Json = memo(QStringLiteral("Memo_Json"), TabAnswers);
    answers->addWidget(Memo_Json, 1);
    auto *manual = new QHBoxLayout();
    CBManualSend = new QComboBox(TabAnswers);
    CBManualSend->setObjectName(QStringLiteral("CBManualSend"));
    CBManualSend->setEditable(true);
    CBManualSend->setLayoutDirection(Qt::LeftToRight);
    // Presets are only a starting point: the box is editable, and its current text is what gets
    // sent.
    CBManualSend->addItems(ConfigCmd::ManualPresets);
    CBManualSend->setMinimumWidth(460);
    BtnSendJson = button(QStringLiteral("BtnSendJson"), ConfigTexts::ManualSendButton, TabAnswers);
    Button12 = button(QStringLiteral("Button12"), ConfigTexts::ClearButton, TabAnswers);
    manual->addWidget(CBManualSend, 1);
    manual->addWidget(BtnSendJson);
    manual->addWidget(Button12);
    answers->addLayout(manual);
    connect(BtnSendJson, &QPushButton::clicked, this, &TForm_Comm::BtnSendJsonClick);
    connect(Button12, &QPushButton::clicked, this, &TForm_Comm::Button12Click);
    PageControl1->addTab(TabAnswers, LinkTexts::AnswersPage);

    TabSendReceive = new QWidget(PageControl1);
    TabSendReceive->setObjectName(QStringLiteral("TabSendReceive"));
    auto *logs = new QHBoxLayout(TabSendReceive);
    auto *rxBox = new QVBoxLayout();
    rxBox->addWidget(new QLabel(RxCaption, TabSendReceive));
    Memo_Rx = memo(QStringLiteral("Memo_Rx"), TabSendReceive);
    rxBox->addWidget(Memo_Rx);
    auto *sendBox = new QVBoxLayout();
    sendBox->addWidget(new QLabel(SendCaption, TabSendReceive));
    Memo_Send = memo(QStringLiteral("Memo_Send"), TabSendReceive);
    sendBox->addWidget(Memo_Send);
    logs->addLayout(rxBox);
    logs->addLayout(sendBox);
    PageControl1->addTab(TabSendReceive, SendReceivePage);
}

// ---- Link side -------------------------------------------------------------------

void TForm_Comm::BtnShowComClick()
{
    dialogs().showMessage(ShowComText(FindComPort()));
}

void TForm_Comm::BtnSearchClick()
{
    // Created on the first search and then reused. Connecting inside this branch keeps it to one
    // connection; connecting on each click would show every answer several times.
    if (!m_search) {
        m_search = new DeviceSearch(this);
        connect(m_search, &DeviceSearch::answer, this, [this](const QString &text) {
            PageControl1->setVisible(true);
            Memo_Json->appendPlainText(text);
        });
    }
    Memo_Json->clear();
    PageControl1->setCurrentWidget(TabAnswers);
    if (!m_search->search(QHostAddress(SearchBroadcastAddress()), SearchPort))
        StatusBar1->showMessage(QStringLiteral("Search failed"));
}

// The text is masked before it reaches the widget, so the send log does not hold the password
// values in the clear. AddRxLine() does the same for replies.
void TForm_Comm::AddSendLine(const QString &line)
{
    Memo_Send->appendPlainText(MaskSecretsInText(line));
    Memo_SendChange();
}

void TForm_Comm::AddRxLine(const QString &line)
{
    Memo_Rx->appendPlainText(MaskSecretsInText(line));
    Memo_RxChange();
}

void TForm_Comm::Memo_SendChange()
{
    // Once the limit is passed the whole log is emptied, including the line just added, rather
    // than trimmed at the top.
    if (Memo_Send->document()->blockCount() > LogLineLimit) Memo_Send->clear();
}

void TForm_Comm::Memo_RxChange()
{
    if (Memo_Rx->document()->blockCount() > LogLineLimit) Memo_Rx->clear();
}

// Common path of the service commands: sends to the active device, puts a non-empty reply in the
// receive log and returns it. Failure is not reported separately, so callers judge by the text
// alone.
QString TForm_Comm::exchange(const QString &command)
{
    const ExchangeResult r = ConfigExchange(m_connection, command, m_state.ActiveDevice);
    if (!r.reply.isEmpty()) AddRxLine(r.reply);
    return r.reply;
}

// ---- Window steps ---------------------------------------------------------------------

void TForm_Comm::ShowPeriodStart()
{
    PageControl1->setCurrentWidget(TabDeviceList);
    // A window not yet active gives the focus to the day box when it becomes active.
    CB_Day->setFocus();
}

void TForm_Comm::FormCreate()
{
    ParamNames.clear();
}

// Reloads the grid from the program state, so edits that were not saved are gone when the window
// is shown again. Setting the row count to 0 first removes the old cells.
void TForm_Comm::FormShow()
{
    const QList<QStringList> rows = DeviceGridRows(m_state);
    StringGrid1->setRowCount(0);
    StringGrid1->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        setGridRow(r + 1, rows[r]);
}

// Stopping the timer matters as much as closing the link: a poll still running would go on sending
// commands from a closed window.
void TForm_Comm::FormClose()
{
    ConfigCloseNetwork(m_connection);
    Timer1->stop();
}

void TForm_Comm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Reloading then would throw away unsaved grid edits.
    if (!event->spontaneous()) FormShow();
}

void TForm_Comm::closeEvent(QCloseEvent *event)
{
    FormClose();
    QWidget::closeEvent(event);
}

// ---- Settings document ------------------------------------------------------------------

SettingsControls &TForm_Comm::Controls()
{
    return *m_controls;
}

// Null for a name that is not bound, which the WidgetControls methods rely on.
QWidget *TForm_Comm::control(const QString &name) const
{
    return m_bound.value(name);
}

// Rebuilds the device choice from the grid. Entry i stands for grid row i, and one further entry
// follows for a device not in the grid; Cb_Com_netChange() depends on this order.
void TForm_Comm::t()
{
    // Must be read before clear(), which resets the index to -1.
    const int keep = Cb_Com_net->currentIndex();
    Cb_Com_net->clear();
    // Each row shows its name, ID and address; the row's key stays the item's data.
    const QList<QStringList> rows = GridRows();
    const QStringList keys = DeviceChoiceItems(rows);
    for (int i = 0; i < rows.size(); ++i)
        Cb_Com_net->addItem(DeviceChoiceLabel(rows[i]), keys[i]);
    // The last key has no grid row behind it and is its own label. `keys` therefore has to hold
    // one entry more than there are rows.
    Cb_Com_net->addItem(keys.last());
    Cb_Com_net->view()->setMinimumWidth(Cb_Com_net->view()->sizeHintForColumn(0) + 24);
    // Keeps the selection by position. With 3 rows there are 4 entries, so a kept index of 3 is
    // still valid, while 4 from an earlier, longer list clears the selection.
    Cb_Com_net->setCurrentIndex(keep < Cb_Com_net->count() ? keep : -1);
}

// Switches the window to another device in a fixed order: blank the old values, forget the old
// target, find address and ID, open the link, read the settings, then bring the grid row up to
// date.
void TForm_Comm::Cb_Com_netChange()
{
    // Set before the controls are blanked below; otherwise blanking would count as editing and
    // show the save button again.
    SettingsRead = 0;
    btnClearAllFile->setEnabled(false);
    BtnSendSettingJson->hide();
    // Only controls named by the last document read are blanked. Names without a widget are
    // skipped.
    for (const QString &name : std::as_const(ParamNames)) {
        if (!control(name)) continue;
        if (Controls().kind(name) == ControlKind::List)
            Controls().setIndex(name, -1);
        else
            Controls().setText(name, QString());
    }
    // Paints at once, so the old device's values are off the screen before the dialogs and the
    // link steps below.
    TabSettings->repaint();

    m_state.ActiveDevice.ID.clear();
    m_state.ActiveDevice.IP.clear();
    m_connection.LinkFailed = true;
    ExpertMode = 0;

    QString address, id;
    bool newDevice = false;
    const int item = Cb_Com_net->currentIndex();
    const QList<QStringList> rows = GridRows();
    // No selection is treated like the "other device" entry: both ask for an address.
    if (item >= 0 && Cb_Com_net->currentText() != ConfigTexts::OtherDevice) {
        if (item < rows.size()) {
            address = rows[item].value(GridConnectionColumn);
            id = rows[item].value(GridIdColumn);
        }
    } else {
        newDevice = true;
        QString entered;
        // Cancelling or leaving the address empty leaves `address` empty, so no link is opened.
        // Cancelling the second prompt still connects, with an empty ID.
        if (dialogs().inputQuery(
                ConfigTexts::NewAddressCaption, ConfigTexts::NewAddressPrompt, entered)
            && !entered.isEmpty()) {
            address = entered;
            QString enteredId;
            if (dialogs().inputQuery(
                    ConfigTexts::NewIdCaption, ConfigTexts::NewIdPrompt, enteredId))
                id = enteredId;
        }
    }
    bool opened = false;
    if (!address.isEmpty()) opened = ConfigOpenLink(m_connection, m_state.ActiveDevice, address);
    // Filled in before the read below, because the exchange is given ActiveDevice as its target.
    m_state.ActiveDevice.ID = id;
    m_state.ActiveDevice.IP = address;
    if (opened) BtnReadAllDataClick();
    if (m_state.ActiveDevice.IP.isEmpty()) BtnSendSettingJson->hide();

    const QString name = Controls().text(QStringLiteral("LE_BaseParam_Name"));
    // Without a device name there is nothing to put in the grid, so the chosen row stays as it
    // was.
    if (name.isEmpty()) return;
    QStringList sensors;
    for (int k = 0; k < 4; ++k)
        sensors << Controls().text(QStringLiteral("LE_S%1_Name").arg(k));
    const QStringList row = RowFromSettings(
        name, address, sensors, Controls().text(QStringLiteral("LE_BaseParam_ID")), newDevice);
    // An unlisted device gets a new last row, while a listed one has its row replaced: entry 0 is
    // row 1 for setGridRow(). Only the grid changes here; the saved list changes in
    // BtnSaveSoftClick().
    if (newDevice) {
        StringGrid1->setRowCount(StringGrid1->rowCount() + 1);
        setGridRow(StringGrid1->rowCount(), row);
    } else if (item < StringGrid1->rowCount()) {
        setGridRow(item + 1, row);
    }
}

// Reads the full settings document into the controls and, on success, makes it the base that later
// edits are saved against.
void TForm_Comm::BtnReadAllDataClick()
{
    SYSTEMTIME now = ShamsiNow();
    // The clock field shows the start of the current minute here, while Button10Click() keeps the
    // seconds.
    now.wSecond = 0;
    LE_BaseParam_TimeDate->setText(ClockText(now));
    // Filling the controls below fires their change signals; with 0 they are painted as unedited.
    SettingsRead = 0;

    const ExchangeResult r
        = ConfigExchange(m_connection, ConfigCmd::GetFullPara, m_state.ActiveDevice);
    if (!r.reply.isEmpty()) AddRxLine(r.reply);
    const QString reply = TrimReply(r.reply);
    Memo_Json->setPlainText(reply);
    ParamNames.clear();
    // Common failure exit. It leaves SettingsRead at 0, so typing after a failed read neither
    // marks a control nor shows the save button.
    auto fail = [&] {
        Memo_Json->clear();
        Memo_Json->appendPlainText(ConfigTexts::ErrPrefix + reply);
        StatusBar1->showMessage(ConfigTexts::StatusError);
        dialogs().showMessage(ConfigTexts::NoReply);
    };
    if (!r.answered()) return fail();
    if (!reply.contains(QLatin1String("BaseParam"))) {
        dialogs().showMessage(ConfigTexts::LinkProblem);
        StatusBar1->showMessage(ConfigTexts::StatusError);
    } else {
        // The leading :: picks the config function instead of the member of the same name. The
        // last argument tells the walk whether the expert unlock is on.
        const WalkResult w = ::ParseJson(reply, QString(), Controls(), ExpertMode == 1);
        ParamNames = w.paramNames;
        for (const QString &line : w.memoLines)
            Memo_Json->appendPlainText(line);
        if (!w.ok) return fail();
        StatusBar1->showMessage(ConfigTexts::StatusReadyLower);
    }
    // SettingsDoc is later passed to SaveSettingsToDevice() as the document the controls were read
    // from. SettingsRead becomes 1 only now, after filling, so from here on a change counts as an
    // edit.
    SettingsDoc = reply;
    SettingsRead = 1;
}

void TForm_Comm::Button4Click()
{
    const QString reply = TrimReply(exchange(ConfigCmd::GetFullStat));
    Memo_Json->setPlainText(reply);
    ParamNames.clear();
    // A reply that is not a status document stays visible in the memo but touches no control.
    if (!reply.contains(QLatin1String("FullStat"))) return;
    // Filling is not editing: the status values must not mark their controls.
    const int read = SettingsRead;
    SettingsRead = 0;
    const WalkResult w = ::ParseJsonFullStat(reply, QString(), Controls(), ExpertMode == 1);
    // Put back rather than set to 1: the status can be read before any settings were, and then
    // edits must still not count.
    SettingsRead = read;
    ParamNames = w.paramNames;
    for (const QString &line : w.memoLines)
        Memo_Json->appendPlainText(line);
    if (w.ok) StatusBar1->showMessage(ConfigTexts::StatusReadyLower);
}

// Runs the config walk on this window's controls. Names are added to ParamNames, not replaced, so
// several documents can be walked in turn; the walk's notes go to the memo and its body is
// returned.
QString TForm_Comm::ParseJson(const QString &text1, const QString &Cmd)
{
    const WalkResult w = ::ParseJson(text1, Cmd, Controls(), ExpertMode == 1);
    ParamNames += w.paramNames;
    for (const QString &line : w.memoLines)
        Memo_Json->appendPlainText(line);
    return w.body;
}

// The status counterpart of ParseJson(), with the same adding of names and the same use of the
// memo.
QString TForm_Comm::ParseJsonFullStat(const QString &text1, const QString &Cmd)
{
    const WalkResult w = ::ParseJsonFullStat(text1, Cmd, Controls(), ExpertMode == 1);
    ParamNames += w.paramNames;
    for (const QString &line : w.memoLines)
        Memo_Json->appendPlainText(line);
    return w.body;
}

// Change handler of every control made by makeBoundControl(), in spite of its name; `name` tells
// which control changed.
void TForm_Comm::LE_LAN_SIPChange(const QString &name)
{
    for (int n = 0; n < 5; ++n) {
        if (Controls().text(QStringLiteral("LE_GSM_Number%1").arg(n)).contains(u' '))
            dialogs().showMessage(ConfigTexts::SpaceInNumber);
    }
    // With 0 the change comes from filling or blanking, so the mark is removed. With 1 it comes
    // after a completed read: the control is marked and the save button appears.
    if (SettingsRead == 1) {
        Controls().setEdited(name, true);
        BtnSendSettingJson->show();
    } else {
        Controls().setEdited(name, false);
    }
}

void TForm_Comm::ConfigPassChange()
{
    // The code is compared only; it is never shown or logged.
    const QString code
        = ExpertUnlockCode(ExpertPrefix(m_state.ProgSet.RootDir), Clock::now().time().hour());
    // Runs at each change of the field, so partly typed text ends here without a message.
    if (ConfigPass->text() != code) return;
    // The flag covers documents read later, while the loop below enables the controls of the
    // document already shown.
    ExpertMode = 1;
    dialogs().showMessage(ConfigTexts::ExpertWarning);
    btnClearAllFile->setEnabled(true);
    for (const QString &name : std::as_const(ParamNames))
        Controls().setEnabled(name, true);
}

// Shows each failed check in its own dialog. SaveSettingsToDevice() runs the same check itself, so
// saving does not depend on this method being called first.
bool TForm_Comm::CheckValidity()
{
    QStringList messages;
    const bool ok = ::CheckValidity(Controls(), &messages);
    for (const QString &m : messages)
        dialogs().showMessage(m);
    return ok;
}

// Hands the save to SaveSettingsToDevice() and then only reports, reading the result in the order
// in which the stages ran.
void TForm_Comm::BtnSendSettingJsonClick()
{
    SettingsSaveOptions options;
    options.rootDir = m_state.ProgSet.RootDir;
    // Called just before sending, so the command stands in the memo even if no reply comes.
    options.beforeSend = [this](const QString &command) { Memo_Json->appendPlainText(command); };
    const SettingsSaveResult r = SaveSettingsToDevice(
        m_connection, Controls(), SettingsDoc, m_state.ActiveDevice, options);
    // Nothing was sent or logged in this case, and the edit marks are still in place for another
    // try.
    if (!r.checksPassed) {
        for (const QString &m : r.messages)
            dialogs().showMessage(m);
        return;
    }
    if (!r.reply.reply.isEmpty()) AddRxLine(r.reply.reply);
    Memo_Json->appendPlainText(ConfigTexts::SaveSeparator);
    if (r.accepted)
        StatusBar1->showMessage(ConfigTexts::StatusReady);
    else
        dialogs().showMessage(ConfigTexts::SaveNotConfirmed);
    Memo_Json->appendPlainText(r.reply.reply);
    // Separate from the device's answer: the device may have accepted the settings while the
    // report headers could not be rewritten. After a refused write limitsOk is still true, so this
    // adds no second message.
    if (!r.limitsOk) dialogs().showMessage(r.limitsError);
    // The log record is attempted for accepted and refused writes alike, so this message can
    // follow either outcome.
    if (!r.logged)
        dialogs().showMessage(
            CoreTexts::CannotWrite.arg(QStringLiteral("SettingsLog.txt"), r.logError));
}

// ---- Service commands ---------------------------------------------------------------------

void TForm_Comm::Button10Click()
{
    // Taken once, so the time shown and the time sent are the same moment.
    const SYSTEMTIME now = ShamsiNow();
    LE_BaseParam_TimeDate->setText(ClockText(now));
    const QString reply = exchange(ClockSetCommand(now));
    Memo_Json->appendPlainText(reply);
    // The clock counts as set only if the reply names TimeDate; any other reply is just added to
    // the memo.
    if (reply.contains(QLatin1String("TimeDate"))) dialogs().showMessage(ConfigTexts::ClockSet);
    Memo_Json->appendPlainText(ConfigTexts::ReplySeparator);
}

// Starts a fresh poll, sends the code and then lets Timer1 fetch the operator's answer, which does
// not come with this reply. The timer starts after the exchange, so the first poll is three
// seconds after it ended.
void TForm_Comm::BtnSentToOperatorClick()
{
    UssdPoll.restart();
    Memo_Json->appendPlainText(exchange(UssdCommand(EditSentToOperator->text())));
    Memo_Json->appendPlainText(ConfigTexts::ReplySeparator);
    Timer1->start();
}

// The same sequence as BtnSentToOperatorClick(), with the charge code as the command.
void TForm_Comm::BtnEtebarClick()
{
    UssdPoll.restart();
    Memo_Json->appendPlainText(exchange(CreditCommand(EditCode->text())));
    Memo_Json->appendPlainText(ConfigTexts::ReplySeparator);
    Timer1->start();
}

void TForm_Comm::Timer1Timer()
{
    // The poll decides what to do from whether an exchange is still waiting, and sends through the
    // callback, so its commands and replies appear in the same logs as the others.
    const AnswerPoll::Step step = UssdPoll.tick(ConfigExchangeWaiting(m_connection),
        [this](const QString &command) { return exchange(command); });
    // Tested separately from the answer, so a single step can both end the polling and deliver
    // text.
    if (step.stopTimer) Timer1->stop();
    if (step.answer) Memo1->appendPlainText(*step.answer);
}

// Only starts the timer again: without UssdPoll.restart() the poll goes on from the state it was
// left in.
void TForm_Comm::Button1Click()
{
    Timer1->start();
}

void TForm_Comm::btnClearAllFileClick()
{
    QString answer;
    if (!dialogs().inputQuery(ConfigTexts::EraseCaption, ConfigTexts::ErasePrompt, answer)) return;
    // Cancelling the prompt or giving an answer that EraseConfirmed() rejects ends here, before
    // any command is sent.
    if (!EraseConfirmed(answer)) return;
    dialogs().showMessage(ConfigTexts::EraseSent);
    Memo_Json->appendPlainText(exchange(ConfigCmd::Erase));
    Memo_Json->appendPlainText(ConfigTexts::ReplySeparator);
}

void TForm_Comm::BitBtn1Click()
{
    Memo_Json->appendPlainText(exchange(ConfigCmd::AlarmOff));
    Memo_Json->appendPlainText(ConfigTexts::ReplySeparator);
}

// Sends the text as typed. The memo is cleared only after the exchange, so the earlier content
// stays readable while waiting.
void TForm_Comm::BtnSendJsonClick()
{
    const QString reply = exchange(CBManualSend->currentText());
    Memo_Json->clear();
    Memo_Json->appendPlainText(reply);
}

void TForm_Comm::Button12Click()
{
    Memo_Json->clear();
}

// ---- Device list editor and period start ----------------------------------------------------

QList<QStringList> TForm_Comm::GridRows() const
{
    QList<QStringList> rows;
    for (int r = 0; r < StringGrid1->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < GridColumns; ++c) {
            const QTableWidgetItem *item = StringGrid1->item(r, c);
            // A cell without an item reads as an empty string, so each row has exactly GridColumns
            // entries and can be indexed by column.
            cells << (item ? item->text() : QString());
        }
        rows << cells;
    }
    return rows;
}

// `row` counts from 1 and must already exist, so callers raise the row count first. Missing cells
// become empty text, which is why an empty list blanks the row. The table takes ownership of each
// new item and deletes the one it replaces.
void TForm_Comm::setGridRow(int row, const QStringList &cells)
{
    for (int c = 0; c < GridColumns; ++c)
        StringGrid1->setItem(row - 1, c, new QTableWidgetItem(cells.value(c)));
}

void TForm_Comm::StringGrid1SelectCell(int ACol, int ARow)
{
    // Only a cell in the ID column selects a device for deletion: its third row gives 3, and a
    // cell in another column gives 0, meaning none.
    SelectedDeviceRow = ACol == GridIdColumn ? ARow : 0;
}

void TForm_Comm::BtnAddNewDeviceClick()
{
    const QList<QStringList> rows = GridRows();
    // The new row is derived from the last one, or from null when the grid is empty. The pointer
    // refers into `rows`, which stays unchanged during the call.
    const QStringList row = NewDeviceRow(rows.isEmpty() ? nullptr : &rows.last());
    StringGrid1->setRowCount(StringGrid1->rowCount() + 1);
    setGridRow(StringGrid1->rowCount(), row);
}

void TForm_Comm::BtnDeleteDeviceClick()
{
    // Catches 0 (no ID cell selected) and a row number left over from a longer grid.
    if (SelectedDeviceRow < 1 || SelectedDeviceRow > StringGrid1->rowCount()) {
        dialogs().showMessage(ConfigTexts::SelectIdFirst);
        return;
    }
    // The row is blanked, not removed, so the rows below keep their numbers.
    // ReportsLeftByRenames() compares grid and saved list by position.
    setGridRow(SelectedDeviceRow, QStringList());
}

// Lists the report files whose channel has another name in the grid than in the saved list. It
// only reads, so it has to run before the list is saved, while m_state still holds the old names.
QStringList TForm_Comm::ReportsLeftByRenames(const QList<QStringList> &rows) const
{
    // Year folders are the program folder's subfolders named by a number.
    QList<int> years;
    const QStringList folders
        = QDir(m_state.ProgSet.RootDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &folder : folders) {
        bool number = false;
        // The whole name must be a number: "1403" is taken, "1403 copy" is not.
        const int year = folder.toInt(&number);
        if (number) years << year;
    }
    QStringList files;
    // TotalDev is used as the highest index, not as a count, hence <=. MaxDevices bounds the index
    // as well.
    for (int i = 0; i < rows.size() && i <= m_state.ProgSet.TotalDev && i < MaxDevices; ++i) {
        const Device_Rec &saved = m_state.Devices[std::size_t(i)];
        // Only the same device (same ID) in the same row keeps its reports by name.
        if (saved.ID.isEmpty() || rows[i].value(GridIdColumn) != saved.ID) continue;
        for (int k = 0; k < 4; ++k) {
            const QString before = saved.Sensor[std::size_t(k)].Name;
            // Sensor names start at column 2, so channel 0 is compared with column 2 and channel 3
            // with column 5. A channel that had no name before is skipped.
            if (before.isEmpty() || rows[i].value(2 + k) == before) continue;
            for (const int year : std::as_const(years)) {
                // The path is built from the saved record, that is from the old name, once for
                // each year folder.
                const QString path = SensorReportPath(m_state.ProgSet.RootDir, year, saved, k);
                if (!path.isEmpty() && QFileInfo(path).isFile())
                    files << QDir::toNativeSeparators(path);
            }
        }
    }
    return files;
}

// Returns true when the caller must stop; the user has then already been told why.
bool TForm_Comm::refuseDuringRun() const
{
    if (!m_connection.runUnderWay()) return false;
    dialogs().showMessage(ConfigTexts::DownloadUnderWay);
    return true;
}

// Each check can stop the save before the list is written, and the grid keeps its edits so the
// user can correct them.
void TForm_Comm::BtnSaveSoftClick()
{
    if (refuseDuringRun()) return;
    const QList<QStringList> rows = GridRows();
    if (FindDuplicateDeviceRow(rows) > 0) {
        dialogs().showMessage(ConfigTexts::DuplicateId);
        return;
    }
    // A channel renamed in the grid leaves its report files behind under the
    // old name: list them and let the user decide before the list is written.
    const QStringList orphaned = ReportsLeftByRenames(rows);
    // Asked only when there are such files. Answering no leaves the saved list as it was.
    if (!orphaned.isEmpty()
        && !dialogs().askYesNo(ConfigTexts::RenameOrphansReports.arg(orphaned.join(u'\n'))))
        return;
    if (!SaveDeviceList(m_state.ProgSet, rows)) return;
    ConfigCloseSerialPort(m_connection);
    // Sent only after a successful save, so listeners don't react to a list that was not written.
    emit deviceListSaved();
    dialogs().showMessage(ConfigTexts::ListSaved);
}

void TForm_Comm::Button3Click()
{
    if (refuseDuringRun()) return;
    const auto year = ToWholeNumber(CB_Year->currentText());
    const auto month = ToWholeNumber(CB_Mon->currentText());
    const auto day = ToWholeNumber(CB_Day->currentText());
    // Text that is not a whole number, or an empty box, gives a message; numbers outside the month
    // or day range below end the call silently.
    if (!year || !month || !day) {
        dialogs().showMessage(ConfigTexts::PeriodBadInput);
        return;
    }
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31) return;
    // The year is passed on with its last two digits: 1403 becomes 3. If the reset fails, no
    // success message appears and the window stays open.
    if (!ResetLastRefresh(m_state, *year % 100, *month, *day)) return;
    dialogs().showMessage(ConfigTexts::RenameYearFolder);
    dialogs().showMessage(ConfigTexts::PeriodSaved);
    if (openFolder) openFolder(m_state.ProgSet.RootDir);
    // Goes through closeEvent(), so the network link is closed and the timer stopped as on a
    // normal close.
    close();
}
