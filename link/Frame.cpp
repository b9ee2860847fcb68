/*
 * Turns text into device frames, turns received bytes back into replies, and tells serial
 * addresses from network ones. Outgoing text gets its checksum in BuildFrame. Incoming bytes go
 * through DecodeBytes into the text kept by FrameAssembler, and its serial rule uses CleanStr and
 * FrameCheckSum to decide when a reply is complete. The half character and the unfinished reply
 * held between calls are the only state, so the chunks of one link must be fed in order of
 * arrival.
 */
#include "link/Frame.h"

#include <limits>

// The start value 36 is the code of "$", so a text sums the same with or without its leading "$":
// "$AB:167" and "AB:167" both give 36 + 65 + 66 = 167 and return 0.
qint64 FrameCheckSum(const QString &s)
{
    if (s.size() < 3) return -1;
    // 64 bits: the fold takes off only 255 per character, so a long run of
    // non-ASCII text (line noise, a flood) keeps growing the sum; 32 bits would
    // overflow after some 33 000 such characters. Results below that are unchanged.
    qint64 sum = s.front() == u'$' ? 0 : 36;
    const qsizetype colon = s.indexOf(u':');
    const qsizetype end = colon < 0 ? s.size() : colon;
    for (qsizetype i = 0; i < end; ++i) {
        sum += s.at(i).unicode();
        if (sum >= 256) sum -= 255; // the devices fold by 255, not 256
    }
    if (colon < 0) return sum;
    qsizetype comma = s.indexOf(u',', colon + 1);
    if (comma < 0) comma = s.size();
    // Compared as text, so "0167" does not match a sum of 167.
    return QStringView(s).sliced(colon + 1, comma - colon - 1) == QString::number(sum) ? 0 : 1;
}

// "x$A$B:1#z" gives "B:1". Without a "$" the index is -1, so the copy starts at 0.
QString CleanStr(const QString &s)
{
    qsizetype end = s.indexOf(u'#');
    if (end < 0) end = s.size();
    const qsizetype dollar = QStringView(s).first(end).lastIndexOf(u'$');
    return s.mid(dollar + 1, end - dollar - 1);
}

// For "AGetFullPara()" the body is "A{GetFullPara()", whose folded sum is 109; with id "a" the
// frame is "A{GetFullPara():109,a}#".
QString BuildFrame(const QString &command, const QString &id)
{
    const QString body = QStringLiteral("A{") + command.mid(1);
    return body + u':' + QString::number(FrameCheckSum(body)) + u',' + id + QStringLiteral("}#");
}

// Each separator moves on one token, so neighbours leave empty tokens between them: A("x",5) puts
// A in 0, x in 2 and 5 in 4.
void SplitToTokens(const QString &reply, std::array<QString, MaxTokens> &par)
{
    for (int i = 0; i <= 20; ++i)
        par[i].clear();
    int k = 0;
    for (const QChar c : reply) {
        switch (c.unicode()) {
        case u':':
        case u',':
        case u'(':
        case u')':
        case u'"':
            ++k;
            break;
        default:
            if (k < MaxTokens) par[k].append(c);
        }
    }
}

int FindNumber(const QString &text)
{
    qint64 n = -1;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            n = (n < 0 ? 0 : n) * 10 + (c.unicode() - u'0');
            // Capping after each digit keeps the next multiplication by 10 well inside 64 bits.
            if (n > std::numeric_limits<int>::max()) n = std::numeric_limits<int>::max();
        }
    }
    return static_cast<int>(n);
}

bool IsSerialAddress(const QString &address)
{
    return address.startsWith(u'/') || address.size() <= 6;
}

QString SerialPortPath(const QString &address)
{
    if (address.startsWith(u'/')) return address;
    const int n = FindNumber(address.toUpper());
    // Catches both -1 (no digit) and 0; COM3 gives /dev/ttyS2.
    if (n <= 0) return QString();
    return QStringLiteral("/dev/ttyS%1").arg(n - 1);
}

NetAddress ParseNetAddress(const QString &address)
{
    NetAddress a;
    a.host = address.trimmed();
    const qsizetype colon = a.host.lastIndexOf(u':');
    // One colon only: "host:port". IPv6 text (several colons) stays whole.
    if (colon > 0 && a.host.indexOf(u':') == colon) {
        bool ok = false;
        const uint port = QStringView(a.host).sliced(colon + 1).toUInt(&ok);
        // With a port that is not 1..65535 the text stays whole as the host and the default port
        // holds, as for "host:70000".
        if (ok && port > 0 && port <= 65535) {
            a.port = static_cast<quint16>(port);
            a.host.truncate(colon);
        }
    }
    return a;
}

QString DecodeBytes(QByteArray &pending, const QByteArray &chunk)
{
    QByteArray bytes = pending + chunk;
    pending.clear();
    const qsizetype n = bytes.size();
    // Three bytes back are enough, since the longest unfinished sequence is a four-byte one
    // lacking its last byte.
    for (qsizetype back = 1; back <= 3 && back <= n; ++back) {
        const auto c = static_cast<uchar>(bytes.at(n - back));
        if ((c & 0xC0) == 0x80) continue; // a continuation byte: look further back for its lead
        qsizetype need = 1;
        if (c >= 0xC2 && c <= 0xDF)
            need = 2;
        else if (c >= 0xE0 && c <= 0xEF)
            need = 3;
        else if (c >= 0xF0 && c <= 0xF4)
            need = 4;
        // A chunk ending in E2 82 has its lead at back = 2 and needs 3, so both bytes wait; when
        // AC follows, the three decode together.
        if (need > back) {
            pending = bytes.right(back);
            bytes.chop(back);
        }
        break;
    }
    return QString::fromUtf8(bytes);
}

namespace {
void capText(QString &s)
{
    // Cutting down to Keep rather than to Limit leaves room to grow, so a flood does not move the
    // text on every chunk.
    if (s.size() > FrameAssembler::Limit) s.remove(0, s.size() - FrameAssembler::Keep);
}
} // namespace

QList<FrameAssembler::Reply> FrameAssembler::feed(const QByteArray &bytes)
{
    QList<Reply> done;
    const QString chunk = DecodeBytes(m_partial, bytes);
    if (chunk.isEmpty()) return done;
    if (m_rule == Rule::Network) {
        m_text += chunk;
        for (qsizetype hash = m_text.indexOf(u'#'); hash >= 0; hash = m_text.indexOf(u'#')) {
            done.append(Reply { m_text.left(hash), false });
            m_text.remove(0, hash + 1);
        }
        capText(m_text);
        return done;
    }
    if (chunk.contains(u'#')) {
        // Look for "}#" only where this chunk may have completed it.
        const qsizetype from = std::max<qsizetype>(0, m_text.size() - 1);
        m_text += chunk;
        if (m_text.indexOf(QLatin1String("}#"), from) >= 0) {
            done.append(Reply { CleanStr(m_text), true });
            m_text.clear();
        } else if (FrameCheckSum(CleanStr(m_text)) == 0
            || m_text.contains(QLatin1String("Message"))) {
            done.append(Reply { m_text, false }); // stays uncleaned
            m_text.clear();
        }
    } else {
        m_text += chunk;
    }
    // The "$" was appended above and goes too; the checksum's start value makes up for its
    // absence.
    if (chunk == QLatin1String("$")) m_text.clear(); // a new reply starts
    capText(m_text);
    return done;
}

void FrameAssembler::clear()
{
    m_partial.clear();
    m_text.clear();
}

QString ChooseComPort(const QList<PortEntry> &ports)
{
    QString chosen;
    for (const PortEntry &p : ports) {
        if (p.usb) chosen = p.location; // the last USB-serial port wins
    }
    if (chosen.isEmpty() && !ports.isEmpty()) chosen = ports.front().location;
    return chosen;
}
