// The alarm list's texts as the windows show them; tests use the same constants.
#pragma once

#include <QString>
#include <QStringList>

namespace AlarmTexts {

// The monitor window's alarm list: columns, the button and its question.
inline const QStringList Columns {
    QStringLiteral("دستگاه"),
    QStringLiteral("سنسور"),
    QStringLiteral("نوع"),
    QStringLiteral("از"),
    QStringLiteral("مقدار"),
    QStringLiteral("وضعیت"),
    QStringLiteral("ارسال"),
};
inline const QString AcknowledgeCaption = QStringLiteral("تأیید هشدار");
inline const QString AcknowledgePrompt = QStringLiteral("علت (برای هشدار %1):");
inline const QString ReasonRequired = QStringLiteral("علت را بنویسید");
// The main window's status bar: alarms not yet acknowledged.
inline const QString Unacknowledged = QStringLiteral("هشدار تأیید نشده: %1");

} // namespace AlarmTexts
