// Reading the program's appended logs (SettingsLog.txt, ClockLog.txt and any
// later one) as streams: a line at a time through a fixed buffer, so memory
// does not grow with the log, however long it has become. The whole-file caps
// of the files loaded whole (core/TextFile.h) do not apply here. Also the
// Solar Hijri span that `--from`/`--to` pick from a log.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

class LogLineReader
{
public:
    // A longer line is no record the program wrote: it is skipped, counted.
    static constexpr qint64 MaxLine = 64 * 1024;

    explicit LogLineReader(const QString &path);
    LogLineReader(const LogLineReader &) = delete;
    LogLineReader &operator=(const LogLineReader &) = delete;

    // False, with *error, when the file can't be opened.
    [[nodiscard]] bool open(QString *error = nullptr);
    // The next line (UTF-8, line end and a leading byte-order mark dropped);
    // false at the end of the file.
    [[nodiscard]] bool next(QString &line);
    // The same line as its bytes, undecoded: valid until the next call. The
    // readers of long logs work on these and decode only what they show.
    [[nodiscard]] bool next(QByteArrayView &line);
    // Back to the first line (a second pass).
    [[nodiscard]] bool rewind();
    [[nodiscard]] int overlong() const { return m_overlong; }

private:
    // More of the file after the unread bytes; false at its end (or on a read error).
    bool fill();

    QFile m_file;
    QByteArray m_buffer; // read in large blocks; [m_begin, m_end) not yet handed out
    qsizetype m_begin = 0;
    qsizetype m_end = 0;
    bool m_atEnd = false;
    bool m_first = true;
    int m_overlong = 0;
};

// A line's bytes without the white space QString::trimmed() drops at its ends,
// for lines whose ends are ASCII (tab, line feed, vertical tab, form feed,
// carriage return, space). A caller that needs QString's answer for anything
// else at the ends (a no-break space) looks at the first and last byte.
[[nodiscard]] std::string_view TrimAsciiSpace(std::string_view bytes);
// The length QString gives valid UTF-8 (UTF-16 code units: two for a
// character past U+FFFF), for padding columns of text kept as bytes.
[[nodiscard]] qsizetype Utf16Length(std::string_view utf8);

// A PC time as the logs write it (ISO 8601, local time, optionally with
// milliseconds). The common "yyyy-MM-ddTHH:mm:ss[.zzz]" form is read without
// QDateTime::fromString's general parser, which cost most of a log's reading;
// anything else goes through it. Invalid when it is no such time.
[[nodiscard]] QDateTime ParseLogTime(const QString &text);
// The same from UTF-8 bytes: the common form is read digit by digit, anything
// else is decoded and handed to the QString overload, so both give one answer.
[[nodiscard]] QDateTime ParseLogTime(std::string_view utf8);
// Appends a local time as "yyyy-MM-dd" separator "HH:mm:ss", what
// QDateTime::toString(Qt::ISODate) writes for it with 'T' and the format
// "yyyy-MM-dd HH:mm:ss" with ' '. Without QString::asprintf, which cost most
// of a long log's table. Only for a valid local time of a four-digit year:
// false, appending nothing, for any other (the caller asks QDateTime).
[[nodiscard]] bool AppendLocalTime(std::string &out, const QDateTime &time, char separator);

// A span of Solar Hijri days, both ends included; an open end takes every day.
class ShamsiSpan
{
public:
    // From the texts of --from and --to, "YYYY/MM/DD" or "YYYY-MM-DD" (a
    // two-digit year as the program writes it: 3 is 1403); empty: open.
    // nullopt, with *error, for a text that is no such date or from after to.
    [[nodiscard]] static std::optional<ShamsiSpan> parse(
        const QString &from, const QString &to, QString *error = nullptr);
    // Whether the Gregorian day falls inside, as its Solar Hijri date.
    [[nodiscard]] bool contains(const QDate &day) const;
    [[nodiscard]] bool isOpen() const { return m_from == 0 && m_to == Open; }

private:
    static constexpr int Open = 99999999;
    int m_from = 0; // year * 10000 + month * 100 + day, four-digit year
    int m_to = Open;
    mutable QDate m_lastDay; // one conversion per day, not per record
    mutable bool m_lastInside = true;
};
