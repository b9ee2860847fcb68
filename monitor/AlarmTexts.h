// The alarm list's texts as the windows show them; tests use the same constants.
#pragma once

#include <QHash>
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
// The kinds and states as the window shows them (AlarmLog.txt and the
// command line keep the English names, which scripts read).
inline const QHash<QString, QString> KindCaptions {
    { QStringLiteral("range"), QStringLiteral("خارج از محدوده") },
    { QStringLiteral("silent"), QStringLiteral("دستگاه بی پاسخ") },
    { QStringLiteral("clock"), QStringLiteral("اختلاف ساعت") },
    { QStringLiteral("disk"), QStringLiteral("کمبود فضای دیسک") },
    { QStringLiteral("stopped"), QStringLiteral("پایش متوقف شده") },
    { QStringLiteral("test"), QStringLiteral("هشدار آزمایشی") },
    { QStringLiteral("channel"), QStringLiteral("خطای ارسال") },
};
inline const QHash<QString, QString> StateCaptions {
    { QStringLiteral("raised"), QStringLiteral("فعال") },
    { QStringLiteral("notified"), QStringLiteral("اطلاع داده شد") },
    { QStringLiteral("acknowledged"), QStringLiteral("تأیید شد") },
    { QStringLiteral("cleared"), QStringLiteral("برطرف شد") },
    { QStringLiteral("cleared, not acknowledged"), QStringLiteral("برطرف شد، تأیید نشده") },
};
// The caption of a kind or state name; a name without one shows as it is.
inline QString Caption(const QHash<QString, QString> &captions, const QString &name)
{
    return captions.value(name, name);
}
// The main window's status bar: alarms not yet acknowledged.
inline const QString Unacknowledged = QStringLiteral("هشدار تأیید نشده: %1");

} // namespace AlarmTexts
