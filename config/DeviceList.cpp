/*
 * Converts between device records, grid rows of plain text cells and the "device" lines of the
 * status file. The column order is what ties the functions together: some build rows in that order
 * and the others read cells by position, so a moved column has to be changed in all of them. Only
 * SaveDeviceList touches the disk or shows messages. It doesn't look for duplicates itself, so a
 * caller that wants that check runs FindDuplicateDeviceRow first.
 */
#include "config/DeviceList.h"

#include "config/ConfigTexts.h"
#include "core/CoreTexts.h"
#include "core/Dialogs.h"
#include "core/TextFile.h"
#include "core/Unit_Dev.h"
#include "core/WriteRecord.h"

#include <QFileInfo>

namespace {

// A column past the end of a short row reads as empty, so callers needn't pad their rows.
QString cell(const QStringList &row, int c)
{
    return c < row.size() ? row.at(c) : QString();
}

} // namespace

QString DeviceLineFromRow(const QStringList &cells)
{
    QString line = QStringLiteral("device  =");
    // Nine cells are written whatever the row's length, so an empty cell still holds its column's
    // place.
    for (int c = 0; c < GridColumns; ++c) {
        line += cell(cells, c);
        line += u',';
    }
    return line;
}

bool SaveDeviceList(const program_rec &ProgSet, const QList<QStringList> &rows)
{
    const QString path = findFileNoCase(ProgSet.RootDir, CoreTexts::DeviceStatusName);
    TextFile file;
    // A missing file is no error: the save starts from an empty one. A file that exists but can't
    // be read ends the save, since writing would lose its other lines.
    if (QFileInfo::exists(path)) {
        QString error;
        auto read = readTextFile(path, &error, SettingsFileLimit);
        if (!read) {
            dialogs().showMessage(CoreTexts::CannotRead.arg(path, error));
            return false;
        }
        file = std::move(*read);
    }
    file.lines.removeIf(
        [](const QString &l) { return l.startsWith(u"device", Qt::CaseInsensitive); });
    for (const QStringList &row : rows) {
        if (!cell(row, GridIdColumn).isEmpty()) file.lines.append(DeviceLineFromRow(row));
    }
    QString error;
    // A named object, so it stays alive until the function returns and spans the write below.
    const WriteAction action(QStringLiteral("device list save")); // the ledger's name
    if (!writeTextFile(path, file.lines, file.encoding, &error)) {
        dialogs().showMessage(CoreTexts::CannotWrite.arg(path, error));
        return false;
    }
    return true;
}

int FindDuplicateDeviceRow(const QList<QStringList> &rows)
{
    for (qsizetype a = 0; a < rows.size(); ++a) {
        for (qsizetype b = a + 1; b < rows.size(); ++b) {
            const QString id = cell(rows[a], GridIdColumn);
            // The comparison is exact, letter case included. The same ID on another connection is
            // no duplicate. If rows[0] and rows[2] match, the result is 3.
            if (!id.isEmpty() && id == cell(rows[b], GridIdColumn)
                && cell(rows[a], GridConnectionColumn) == cell(rows[b], GridConnectionColumn))
                return static_cast<int>(b + 1);
        }
    }
    return 0;
}

QStringList NewDeviceRow(const QStringList *above)
{
    QStringList row;
    if (above && !cell(*above, GridIdColumn).isEmpty()) {
        for (int c = 0; c < GridColumns; ++c)
            row << cell(*above, c);
        row[2] = QStringLiteral("Sensor1");
        row[3] = QStringLiteral("Sensor2");
    } else {
        row = { QStringLiteral("Device"), QStringLiteral("Com1"), QStringLiteral("Sensor1"),
            QStringLiteral("Sensor2"), QString(), QString(), QStringLiteral("x"),
            QStringLiteral("T"), QStringLiteral("Wireless") };
    }
    QString &id = row[GridIdColumn];
    // The new ID is a single character: "A" gives "B", and "12" gives "2".
    if (!id.isEmpty() && id != QLatin1String("x")) id = QChar(char16_t(id.at(0).unicode() + 1));
    return row;
}

QStringList DeviceChoiceItems(const QList<QStringList> &rows)
{
    QStringList items;
    for (const QStringList &row : rows)
        items << DeviceGridItem(row);
    // Added last, so the index of each item before it is also its row's index.
    items << ConfigTexts::OtherDevice;
    return items;
}

QStringList RowFromSettings(const QString &name, const QString &address,
    const QStringList &sensorNames, const QString &id, bool newDevice)
{
    QString connection = address;
    // "3" and "12" become "Com3" and "Com12"; "Com3" already has four characters and stays.
    if (newDevice && connection.size() < 4) connection = QStringLiteral("Com") + connection;
    QStringList row { name, connection };
    for (int k = 0; k < 4; ++k)
        row << cell(sensorNames, k);
    row << id << QStringLiteral("T") << QStringLiteral("1");
    return row;
}

QList<QStringList> DeviceGridRows(const ProgramState &state)
{
    QList<QStringList> rows;
    // TotalDev is the last index, not a count: 0 gives one row.
    for (int i = 0; i <= state.ProgSet.TotalDev && i < MaxDevices; ++i) {
        const Device_Rec &d = state.Devices[std::size_t(i)];
        rows.append({ d.Name, d.IP, d.Sensor[0].Name, d.Sensor[1].Name, d.Sensor[2].Name,
            d.Sensor[3].Name, d.ID, d.SenType, d.Connection });
    }
    return rows;
}

QString DeviceGridItem(const QStringList &row)
{
    QString item;
    for (const QString &cell : row)
        item += cell + u',';
    return item + u',';
}

QString DeviceChoiceLabel(const QStringList &row)
{
    const QString name = row.value(0).trimmed();
    return ConfigTexts::DeviceChoiceFormat.arg(name.isEmpty() ? ConfigTexts::UnnamedDevice : name,
        row.value(GridIdColumn), row.value(GridConnectionColumn));
}

Device_Rec DeviceFromGridRow(const QStringList &row)
{
    const auto cell = [&row](int c) { return c < row.size() ? row[c] : QString(); };
    Device_Rec d;
    d.ID = cell(6);
    d.IP = cell(1);
    for (int k = 0; k < MaxSensors; ++k)
        d.Sensor[k].Name = cell(2 + k);
    return d;
}
