// core: the records the whole program shares (held together by ProgramState,
// core/ProgramState.h), the Solar Hijri calendar and the program's text files. Links Qt Core only:
// no windows, no devices, no sockets here.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>

// The eight-word time record. Inside the records, wYear/wMonth/wDay hold a
// Solar Hijri date with a two-digit year (year modulo 100).
struct SYSTEMTIME
{
    quint16 wYear = 0;
    quint16 wMonth = 0;
    quint16 wDayOfWeek = 0;
    quint16 wDay = 0;
    quint16 wHour = 0;
    quint16 wMinute = 0;
    quint16 wSecond = 0;
    quint16 wMilliseconds = 0;

    friend bool operator==(const SYSTEMTIME &, const SYSTEMTIME &) = default;
};

struct Sensor_Rec
{
    QString Name; // empty: the channel is not in use
    QString ID;
    QString SenType;
    bool Alarm = false;
    bool AlarmPhone = false;
    SYSTEMTIME Last_ref; // next download starts here
    SYSTEMTIME Now_ref; // next download runs up to here
    QString Status;
    bool Visit = false;
    QString parent; // full path of the channel's report file
    qint32 SenNumber = 0;
    bool LastRef = false;
    qint32 ChartIndex = 0;
};

struct Device_Rec
{
    QString Name;
    QString ID;
    QString IP;
    QString SenType;
    QString Connection;
    std::array<Sensor_Rec, 4> Sensor;
};

struct Chart_rec
{
    qint32 Curr_Mon = 0;
    qint32 StMon = 0;
    qint32 EndMon = 0;
    qint32 Avr_Hour = 0;
    double hys1L = 0;
    double hys1H = 0;
    SYSTEMTIME LogTime;
    QString Dev_Type;
    QString Sensor_Type;
    QString Curr_Year;
    qint32 SenNumber = 0;
    QString FileName;
};

struct program_rec
{
    qint32 wireless = 0;
    QString ver;
    qint32 refresh = 0;
    qint32 Online = 0;
    qint32 TotalDev = 0;
    qint32 CurDev = 0;
    qint32 TimeCnt = 0;
    QString picFileName;
    QString textfilename;
    QStringList Comment;
    qint32 TimeOut1 = 0;
    qint32 TimeOut2 = 0;
    qint32 TimeOut3 = 0;
    qint32 tryCnt = 0;
    QString RootDir; // program folder with a trailing separator
    qint32 CntSent = 0;
    qint32 CntRecive = 0;
    qint32 TIMECHEAK = 0;
    QString Header;
    qint32 ShowYear = 0;
    qint32 CurIndex = 0;
    // Activation energy over the gas constant (kelvin) of the mean kinetic
    // temperature in the month compliance report: 83.144 kJ/mol gives 10000 K.
    double MktDeltaHR = 10000;
    // Links the window's download runs side by side ("parallel = N"); 1 asks
    // one device at a time.
    qint32 Parallel = 1;
};

constexpr int MaxDevices = 51; // slots 0..50
constexpr int MaxSensors = 4; // channels 0..3
constexpr int MaxTokens = 51; // Par[0..50]

// Splits text into fields at any character of `separators`; every separator
// ends a field (empty fields included) and the last field is always added, so
// the result has at least one entry. Both the main window's SplitPara1 and the
// communication window's SplitPara2 are this.
[[nodiscard]] QStringList SplitPara1(const QString &text, QStringView separators);
inline QStringList SplitPara2(const QString &text, QStringView separators)
{
    return SplitPara1(text, separators);
}

// The state that holds these records; most users of the records need it too.
#include "core/ProgramState.h"
