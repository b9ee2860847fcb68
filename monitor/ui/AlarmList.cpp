/*
 * Shows alarms in two independent ways. The list widget rebuilds its table from the engine's book
 * each time the engine signals a change, keeping the alarm IDs in a parallel list so that a table
 * row leads back to its alarm. Acknowledging goes the other way: selected row, ID, a typed reason,
 * then the engine. The count label needs no engine: a timer makes it read the log file into a book
 * of its own and show or hide itself by the result.
 */
#include "monitor/ui/AlarmList.h"

#include "core/Dialogs.h"
#include "core/TextFile.h"
#include "monitor/AlarmTexts.h"
#include "monitor/Alarms.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

AlarmListWidget::AlarmListWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AlarmList"));
    List = new QTableWidget(0, int(AlarmTexts::Columns.size()), this);
    List->setObjectName(QStringLiteral("LV_Alarms"));
    List->setHorizontalHeaderLabels(AlarmTexts::Columns);
    List->setSelectionBehavior(QAbstractItemView::SelectRows);
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List->verticalHeader()->setVisible(false);
    List->horizontalHeader()->setStretchLastSection(true);
    BtnAcknowledge = new QPushButton(AlarmTexts::AcknowledgeCaption, this);
    BtnAcknowledge->setObjectName(QStringLiteral("Btn_Acknowledge"));
    // In a dialog, push buttons are auto-default, so Enter could otherwise press this one.
    BtnAcknowledge->setAutoDefault(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(List);
    layout->addWidget(BtnAcknowledge, 0, Qt::AlignLeading);
    connect(BtnAcknowledge, &QPushButton::clicked, this, &AlarmListWidget::AcknowledgeClick);
}

void AlarmListWidget::setEngine(AlarmEngine *engine)
{
    m_engine = engine;
    if (engine) connect(engine, &AlarmEngine::changed, this, &AlarmListWidget::refresh);
    refresh();
}

// Row numbers shift when alarms open or close, so the selection is carried over by ID; if that
// alarm is no longer open, nothing is selected again.
void AlarmListWidget::refresh()
{
    const int was = selectedRow();
    const QString selected = was >= 0 ? m_ids[was] : QString();
    m_ids.clear();
    List->setRowCount(0);
    // Without an engine, both the table and the IDs stay empty.
    if (!m_engine) return;
    for (const Alarm &a : m_engine->book().alarms()) {
        if (!a.open()) continue;
        const int row = List->rowCount();
        List->insertRow(row);
        // Added in step with the table row, so m_ids[row] is that row's alarm; skipped alarms make
        // it differ from the position in the book.
        m_ids.append(a.id);
        const QString state = AlarmTexts::Caption(AlarmTexts::StateCaptions, a.state());
        // Same order as AlarmTexts::Columns. Sensor 3 named "Room" reads "3 Room"; with sensor 0
        // the name stands alone.
        const QStringList cells {
            a.device,
            a.sensor > 0 ? QStringLiteral("%1 %2").arg(a.sensor).arg(a.name) : a.name,
            AlarmTexts::Caption(AlarmTexts::KindCaptions, AlarmKindName(a.kind)),
            // Left-to-right marks: in the right-to-left list "21.5(Alarm)" and
            // the date keep their order.
            QChar(0x200E) + ShamsiTimeText(a.since),
            QChar(0x200E) + a.value,
            a.acknowledged ? QStringLiteral("%1 (%2: %3)").arg(state, a.user, a.reason) : state,
            a.deliveryText(),
        };
        for (int c = 0; c < cells.size(); ++c)
            List->setItem(row, c, new QTableWidgetItem(cells[c]));
        if (a.id == selected) List->setCurrentCell(row, 0);
    }
    List->resizeColumnsToContents();
}

// Falls back to the current cell when no whole row is selected; the bounds check makes the result
// a valid index into m_ids, or -1.
int AlarmListWidget::selectedRow() const
{
    const QModelIndexList rows = List->selectionModel()->selectedRows();
    const int row = rows.isEmpty() ? List->currentRow() : rows.first().row();
    return row >= 0 && row < m_ids.size() ? row : -1;
}

QStringList AlarmListWidget::rowIds() const
{
    return m_ids;
}

void AlarmListWidget::AcknowledgeClick()
{
    const int row = selectedRow();
    if (!m_engine || row < 0) return;
    // Copied before the dialog opens: a refresh in the meantime would renumber the rows.
    const QString id = m_ids[row];
    QString reason;
    if (!dialogs().inputQuery(
            AlarmTexts::AcknowledgeCaption, AlarmTexts::AcknowledgePrompt.arg(id), reason))
        return;
    // A reason of blanks alone counts as empty.
    if (reason.trimmed().isEmpty()) {
        dialogs().showMessage(AlarmTexts::ReasonRequired);
        return;
    }
    QString error;
    if (!m_engine->acknowledge(id, CurrentLoginName(), reason.trimmed(), &error))
        dialogs().showMessage(error);
}

// Holds a reference to set, which must outlive this object; the label is its parent and deletes
// it.
AlarmCountLabel::AlarmCountLabel(const program_rec &set, QLabel *label)
    : QObject(label)
    , m_set(set)
    , m_label(label)
    , m_timer(new QTimer(this))
{
    m_label->setObjectName(QStringLiteral("LB_Alarms"));
    m_label->setVisible(false);
    m_timer->setInterval(2000);
    connect(m_timer, &QTimer::timeout, this, &AlarmCountLabel::update);
    m_timer->start();
    // Counts at once instead of waiting two seconds for the first tick.
    update();
}

AlarmCountLabel::~AlarmCountLabel() = default;

void AlarmCountLabel::update()
{
    if (m_set.RootDir.isEmpty()) return;
    const QString path = findFileNoCase(m_set.RootDir, AlarmLogName);
    // Book and reader are replaced together, because the reader adds only new lines to what the
    // book already holds; keeping the old book would mix two logs' alarms.
    if (path != m_path || !m_reader) {
        m_path = path;
        m_book = std::make_unique<AlarmBook>();
        m_reader = std::make_unique<AlarmLogReader>(path);
    }
    (void)m_reader->readNew(*m_book);
    const int n = m_book->unacknowledged();
    m_label->setText(AlarmTexts::Unacknowledged.arg(n));
    m_label->setVisible(n > 0);
    // The bar itself shows only while there is something to count.
    if (auto *bar = qobject_cast<QStatusBar *>(m_label->parentWidget())) bar->setVisible(n > 0);
}
