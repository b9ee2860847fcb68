// The monitor window's alarm list (device, channel, kind, since, value, state,
// delivery) with its Acknowledge button, and the main window's count of
// alarms not yet acknowledged. Both only show what AlarmEngine / AlarmLog.txt
// hold; the reason is asked through the dialog door.
#pragma once

#include "core/Unit_Dev.h"
#include "monitor/AlarmLog.h"

#include <QWidget>

#include <memory>

class AlarmEngine;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

class AlarmListWidget : public QWidget
{
    Q_OBJECT
public:
    explicit AlarmListWidget(QWidget *parent = nullptr);
    // Shows the engine's open alarms and follows its changes (not owned).
    void setEngine(AlarmEngine *engine);
    void refresh();

    QTableWidget *List = nullptr;
    QPushButton *BtnAcknowledge = nullptr;

    // Asks for the reason (an empty one is refused) and acknowledges the
    // selected alarm as the login user.
    void AcknowledgeClick();
    // The ID of each row, in order.
    [[nodiscard]] QStringList rowIds() const;

private:
    [[nodiscard]] int selectedRow() const; // -1: none
    AlarmEngine *m_engine = nullptr;
    QStringList m_ids;
};

// Keeps a label in the main window's status bar showing how many alarms of
// AlarmLog.txt in set.RootDir are not acknowledged (read every two seconds,
// only the lines added since; the folder as it is then). The label and its
// status bar are hidden at 0.
class AlarmCountLabel : public QObject
{
    Q_OBJECT
public:
    explicit AlarmCountLabel(const program_rec &set, QLabel *label);
    ~AlarmCountLabel() override;
    void update();

private:
    const program_rec &m_set;
    QLabel *m_label;
    QString m_path;
    std::unique_ptr<AlarmBook> m_book;
    std::unique_ptr<AlarmLogReader> m_reader;
    QTimer *m_timer;
};
