// Test helper: appends settings-log records to DIR/SettingsLog.txt as fast as
// it can until it is killed.
#include "config/SettingsLog.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    const QString root = QString::fromLocal8Bit(argv[1]) + u'/';
    SettingsLogRecord r = NewSettingsLogRecord();
    r.deviceId = QStringLiteral("a");
    r.deviceName = QStringLiteral("Long device name to make every record several hundred bytes");
    r.address = QStringLiteral("127.0.0.1");
    for (int k = 0; k < 8; ++k)
        r.changes.append({ QStringLiteral("S%1").arg(k % 4), QStringLiteral("Name"),
            QString(40, u'b'), QString(40, u'a') });
    for (long n = 0;; ++n) {
        r.accepted = n % 2 == 0;
        if (!AppendSettingsLog(root, r)) return 1;
    }
}
