// The device list editor's logic (the grid of the communication window's
// first page): the grid's rows, a new row, the duplicate check and the save
// into DeviceStatus.txt. Rows are the grid's rows below its header, nine cells
// each: name, connection, four sensor names, ID, type, media.
#pragma once

#include "core/Unit_Dev.h"

#include <QList>
#include <QString>
#include <QStringList>

constexpr int GridColumns = 9;
constexpr int GridConnectionColumn = 1;
constexpr int GridIdColumn = 6;

// The device line the list editor writes for one row (missing cells empty).
[[nodiscard]] QString DeviceLineFromRow(const QStringList &cells);

// The save: removes every line of DeviceStatus.txt (in ProgSet.RootDir) that
// begins with "device" in any letter case, appends one line per row whose ID
// cell is not empty, keeps every other line in place and the file's encoding.
// The loader takes any line containing "device" for a device line, so a
// hand-written "Device ..." line left in place would come back next to the
// grid's copy of it. false (message shown) on a read or write failure; the
// file is then unchanged.
bool SaveDeviceList(const program_rec &ProgSet, const QList<QStringList> &rows);

// 1-based row number b of the first pair of rows a < b (in order of a, then
// b) with equal, non-empty ID cells and equal connection cells; 0 for none.
// `rows` starts at grid row 1.
[[nodiscard]] int FindDuplicateDeviceRow(const QList<QStringList> &rows);

// The row "افزودن دستگاه جدید" adds below `above` (null: no device row above
// it): a copy of it with Sensor1/Sensor2 reset and the ID's first character
// stepped by one (an "x" stays), or the defaults when there is no row above or
// its ID cell is empty.
[[nodiscard]] QStringList NewDeviceRow(const QStringList *above);

// The items of the device choice box: one per row, then "موارد دیگر".
// The items are the rows' keys (DeviceGridItem); the box shows DeviceChoiceLabel.
[[nodiscard]] QStringList DeviceChoiceItems(const QList<QStringList> &rows);

// A device's grid row after its settings were read: name, address, the four
// sensor names, the ID, "T", "1". For a new device an address shorter than 4
// characters gets "Com" in front (3 becomes Com3).
[[nodiscard]] QStringList RowFromSettings(const QString &name, const QString &address,
    const QStringList &sensorNames, const QString &id, bool newDevice);

// The rows of the communication window's device grid below its header, as it
// fills them from the device table: name, address, the four channel names, ID,
// type letter, medium; one row per device 0..ProgSet.TotalDev of `state`.
[[nodiscard]] QList<QStringList> DeviceGridRows(const ProgramState &state);
// The device box item of one row: every cell followed by a comma, then one
// more comma.
[[nodiscard]] QString DeviceGridItem(const QStringList &row);
// What a device choice box shows for a grid row: the name (or a placeholder
// when it is empty), the ID and the address, instead of the row's raw cells.
[[nodiscard]] QString DeviceChoiceLabel(const QStringList &row);
// A fresh device record from a grid row: ID from column 6, address from column
// 1, channel k's name from column 2 + k; everything else empty.
[[nodiscard]] Device_Rec DeviceFromGridRow(const QStringList &row);
