/*
 * Streams a log line by line through one fixed block, and reads the times and Solar Hijri date
 * limits that go with it. After open() succeeds, next() cuts lines out of the unread range
 * [m_begin, m_end) and calls fill() when that range holds no line end; fill() moves the unread
 * bytes to the front and reads more behind them. The text overload of next() only decodes what the
 * byte overload found. ShamsiSpan reduces dates to integer keys, so that testing a day takes two
 * comparisons.
 */
#include "core/LogReader.h"

#include "core/ShamsiCalendar.h"

#include <QRegularExpression>

#include <cstring>

namespace {

// Two-digit years as the program stores them, back to four: 3 is 1403, 99 is 1399.
int fourDigitYear(int year)
{
    if (year >= 100) return year;
    return year + 1400 - (year >= 50 ? 100 : 0);
}

} // namespace

LogLineReader::LogLineReader(const QString &path)
    : m_file(path)
{
}

namespace {

// The reader's block: large reads, few calls. It holds any line short enough
// to be a record (MaxLine) with room to spare.
constexpr qsizetype ReadBlock = 1024 * 1024;
// next() calls fill() with at most MaxLine unread bytes, so once they are moved to the front there
// is free space to read into. Without that space a read of zero bytes would pass for the end of
// the file.
static_assert(ReadBlock > 2 * LogLineReader::MaxLine);

bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The caller makes sure that from + count lies within the text. The flag is only ever cleared, so
// one flag can gather several calls; when it ends up false, the numbers mean nothing.
int digits(std::string_view text, size_t from, size_t count, bool &ok)
{
    int n = 0;
    for (size_t i = from; i < from + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') ok = false;
        n = n * 10 + (c - '0');
    }
    return n;
}

void appendTwo(std::string &out, int n)
{
    out += char('0' + n / 10);
    out += char('0' + n % 10);
}

} // namespace

bool LogLineReader::open(QString *error)
{
    // Unbuffered: the reader's own block is the only copy of the bytes.
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error) *error = m_file.errorString();
        return false;
    }
    m_buffer.resize(ReadBlock);
    m_begin = m_end = 0;
    m_atEnd = false;
    return true;
}

bool LogLineReader::rewind()
{
    // The block still holds bytes from the old position, and a set m_atEnd would keep fill() from
    // reading again, so both are reset along with the seek.
    m_first = true;
    m_begin = m_end = 0;
    m_atEnd = false;
    return m_file.seek(0);
}

bool LogLineReader::fill()
{
    if (m_atEnd) return false;
    char *data = m_buffer.data();
    if (m_begin > 0) {
        std::memmove(data, data + m_begin, size_t(m_end - m_begin));
        m_end -= m_begin;
        m_begin = 0;
    }
    const qint64 n = m_file.read(data + m_end, m_buffer.size() - m_end);
    if (n <= 0) {
        // The end, or a read error: either way no more lines.
        m_atEnd = true;
        return false;
    }
    m_end += qsizetype(n);
    return true;
}

bool LogLineReader::next(QByteArrayView &line)
{
    for (;;) {
        const char *base = m_buffer.constData();
        const auto *newline
            = static_cast<const char *>(std::memchr(base + m_begin, '\n', size_t(m_end - m_begin)));
        qsizetype end = 0; // one past the line's last byte
        qsizetype after = 0; // where the next line starts
        if (newline) {
            end = newline - base;
            after = end + 1;
        } else if (m_end - m_begin > MaxLine) {
            // An overlong line: drop it through its line end, a block at a time.
            ++m_overlong;
            m_begin = m_end;
            for (;;) {
                if (!fill()) return false;
                // fill() was called with nothing unread and put the new bytes at the start of the
                // block, so the search runs from 0.
                const auto *found = static_cast<const char *>(
                    std::memchr(m_buffer.constData(), '\n', size_t(m_end)));
                if (found) {
                    m_begin = found - m_buffer.constData() + 1;
                    break;
                }
                m_begin = m_end;
            }
            continue;
        } else if (fill()) {
            continue;
        } else if (m_begin == m_end) {
            return false;
        } else {
            end = after = m_end; // the last line, without a line end
        }
        // The block can hold a whole line longer than MaxLine, so the limit is checked here too:
        // 65536 bytes before the line feed pass, 65537 are dropped.
        if (end - m_begin > MaxLine) {
            ++m_overlong;
            m_begin = after;
            continue;
        }
        while (end > m_begin && base[end - 1] == '\r')
            --end;
        qsizetype start = m_begin;
        if (m_first && end - start >= 3 && std::memcmp(base + start, "\xEF\xBB\xBF", 3) == 0)
            start += 3;
        m_first = false;
        line = QByteArrayView(base + start, end - start);
        m_begin = after;
        return true;
    }
}

bool LogLineReader::next(QString &line)
{
    QByteArrayView bytes;
    if (!next(bytes)) return false;
    line = QString::fromUtf8(bytes);
    return true;
}

std::string_view TrimAsciiSpace(std::string_view bytes)
{
    size_t begin = 0, end = bytes.size();
    while (begin < end && isAsciiSpace(bytes[begin]))
        ++begin;
    while (end > begin && isAsciiSpace(bytes[end - 1]))
        --end;
    return bytes.substr(begin, end - begin);
}

// Counts by lead bytes: F0 9F 98 80, one character past U+FFFF, gives 2 for F0 and 0 for the rest;
// D9 85 gives 1.
qsizetype Utf16Length(std::string_view utf8)
{
    qsizetype n = 0;
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        n += (b & 0xC0) != 0x80; // not a continuation byte: a character begins
        n += b >= 0xF0; // and needs a surrogate pair
    }
    return n;
}

QDateTime ParseLogTime(const QString &text)
{
    const qsizetype n = text.size();
    if ((n == 19 || n == 23) && text[10] == u'T') {
        const QDate d = QDate::fromString(QStringView(text).left(10), Qt::ISODate);
        const QTime t = QTime::fromString(
            QStringView(text).mid(11), n == 19 ? Qt::ISODate : Qt::ISODateWithMs);
        if (d.isValid() && t.isValid()) return QDateTime(d, t);
    }
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

QDateTime ParseLogTime(std::string_view utf8)
{
    // "yyyy-MM-ddTHH:mm:ss" or the same with ".zzz": every other byte a digit.
    const size_t n = utf8.size();
    // The length is tested first, so the fixed indexes here and below stay inside the text.
    if ((n == 19 || (n == 23 && utf8[19] == '.')) && utf8[4] == '-' && utf8[7] == '-'
        && utf8[10] == 'T' && utf8[13] == ':' && utf8[16] == ':') {
        bool ok = true;
        const QDate d(digits(utf8, 0, 4, ok), digits(utf8, 5, 2, ok), digits(utf8, 8, 2, ok));
        const QTime t(digits(utf8, 11, 2, ok), digits(utf8, 14, 2, ok), digits(utf8, 17, 2, ok),
            n == 23 ? digits(utf8, 20, 3, ok) : 0);
        if (ok && d.isValid() && t.isValid()) return QDateTime(d, t);
    }
    return ParseLogTime(QString::fromUtf8(utf8.data(), qsizetype(n)));
}

bool AppendLocalTime(std::string &out, const QDateTime &time, char separator)
{
    // Both refusals come before the first append, so a false result leaves the output as it was.
    // UTC and offset times are refused because their ISO text carries a suffix.
    if (!time.isValid() || time.timeSpec() != Qt::LocalTime) return false;
    const QDate d = time.date();
    const QTime t = time.time();
    const int year = d.year();
    if (year < 1000 || year > 9999) return false;
    appendTwo(out, year / 100);
    appendTwo(out, year % 100);
    out += '-';
    appendTwo(out, d.month());
    out += '-';
    appendTwo(out, d.day());
    out += separator;
    appendTwo(out, t.hour());
    out += ':';
    appendTwo(out, t.minute());
    out += ':';
    appendTwo(out, t.second());
    return true;
}

std::optional<ShamsiSpan> ShamsiSpan::parse(const QString &from, const QString &to, QString *error)
{
    static const QRegularExpression date(
        QStringLiteral(R"(^(\d{1,4})[/-](\d{1,2})[/-](\d{1,2})$)"));
    ShamsiSpan span;
    for (const auto &[text, slot] : { std::pair { from, &span.m_from }, { to, &span.m_to } }) {
        // An empty text leaves its slot at 0 or Open. These lie below and above every key a date
        // can give (at most 99991231), so a span with one open end passes the order check below.
        if (text.isEmpty()) continue;
        const auto m = date.match(text.trimmed());
        const int month = m.hasMatch() ? m.captured(2).toInt() : 0;
        const int day = m.hasMatch() ? m.captured(3).toInt() : 0;
        if (!m.hasMatch() || month < 1 || month > 12 || day < 1 || day > 31) {
            if (error) *error = QStringLiteral("%1 is not a Solar Hijri date YYYY/MM/DD").arg(text);
            return std::nullopt;
        }
        *slot = fourDigitYear(m.captured(1).toInt()) * 10000 + month * 100 + day;
    }
    if (span.m_from > span.m_to) {
        if (error) *error = QStringLiteral("%1 comes after %2").arg(from, to);
        return std::nullopt;
    }
    return span;
}

bool ShamsiSpan::contains(const QDate &day) const
{
    if (isOpen()) return true;
    if (!day.isValid()) return false;
    // m_lastDay starts as a null date, which the check above has already turned away, so the
    // remembered answer is used only after a first conversion.
    if (day == m_lastDay) return m_lastInside;
    SYSTEMTIME t;
    DateToShamsi(t, day);
    // DateToShamsi gives the year in two digits: 2024-08-02 comes back as 3, 5, 12 and becomes
    // 1403 * 10000 + 5 * 100 + 12 = 14030512.
    const int key = fourDigitYear(t.wYear) * 10000 + t.wMonth * 100 + t.wDay;
    m_lastDay = day;
    m_lastInside = key >= m_from && key <= m_to;
    return m_lastInside;
}
