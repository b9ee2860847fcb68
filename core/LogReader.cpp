#include "core/LogReader.h"

#include "core/ShamsiCalendar.h"

#include <QRegularExpression>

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

bool LogLineReader::open(QString *error)
{
    if (!m_file.open(QIODevice::ReadOnly)) {
        if (error) *error = m_file.errorString();
        return false;
    }
    m_buffer.resize(MaxLine + 2);
    return true;
}

bool LogLineReader::rewind()
{
    m_first = true;
    return m_file.seek(0);
}

bool LogLineReader::next(QString &line)
{
    for (;;) {
        const qint64 n = m_file.readLine(m_buffer.data(), m_buffer.size());
        if (n <= 0) return false;
        if (m_buffer[n - 1] != '\n' && n == m_buffer.size() - 1) {
            // An overlong line: drop the rest of it, a buffer at a time.
            ++m_overlong;
            qint64 more = 0;
            while ((more = m_file.readLine(m_buffer.data(), m_buffer.size())) > 0
                && m_buffer[more - 1] != '\n') { }
            continue;
        }
        qint64 end = n;
        while (end > 0 && (m_buffer[end - 1] == '\n' || m_buffer[end - 1] == '\r'))
            --end;
        qint64 start = 0;
        if (m_first && end >= 3 && m_buffer.startsWith("\xEF\xBB\xBF")) start = 3;
        m_first = false;
        line = QString::fromUtf8(m_buffer.constData() + start, end - start);
        return true;
    }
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

std::optional<ShamsiSpan> ShamsiSpan::parse(const QString &from, const QString &to, QString *error)
{
    static const QRegularExpression date(
        QStringLiteral(R"(^(\d{1,4})[/-](\d{1,2})[/-](\d{1,2})$)"));
    ShamsiSpan span;
    for (const auto &[text, slot] : { std::pair { from, &span.m_from }, { to, &span.m_to } }) {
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
    if (day == m_lastDay) return m_lastInside;
    SYSTEMTIME t;
    DateToShamsi(t, day);
    const int key = fourDigitYear(t.wYear) * 10000 + t.wMonth * 100 + t.wDay;
    m_lastDay = day;
    m_lastInside = key >= m_from && key <= m_to;
    return m_lastInside;
}
