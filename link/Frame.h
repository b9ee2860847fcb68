// The middle layer on the wire: building frames, checking and cleaning
// replies, splitting them into tokens, and naming ports. Pure functions: no
// sockets, no ports, no windows.
#pragma once

#include "core/Unit_Dev.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

constexpr quint16 DevicePort = 54321; // TCP and UDP port of every device

// Checksum of an outgoing body or check of a reply: -1 for fewer than three
// characters; otherwise the folded sum of the characters before the first ":"
// (starting at 36 when the text does not begin with "$"); when there is a ":",
// 0 if the digits after it (up to the next ",") equal that sum, else 1.
[[nodiscard]] qint64 FrameCheckSum(const QString &s);

// The text after the last "$" that precedes the first "#"; "#" and what
// follows it are dropped.
[[nodiscard]] QString CleanStr(const QString &s);

// "A{" + command without its first character + ":" + checksum + "," + id + "}#".
[[nodiscard]] QString BuildFrame(const QString &command, const QString &id);

// Splits a reply at : , ( ) and the double quote into tokens. Tokens 0..20 start
// empty, 21..50 keep what `par` held; characters that would need a 52nd token
// are dropped.
void SplitToTokens(const QString &reply, std::array<QString, MaxTokens> &par);

// The number formed by all decimal digits of text, in order; -1 without digits.
// Saturates instead of overflowing on absurdly long digit runs.
[[nodiscard]] int FindNumber(const QString &text);

// The one rule that picks the link: an address is a serial port when it starts
// with "/" (a device path) or has at most 6 characters (COM3); anything else is
// a network address.
[[nodiscard]] bool IsSerialAddress(const QString &address);

// The system location of a serial address: a device path is used as it is;
// "COMn" in any letter case (or any short name with number n > 0) is
// /dev/ttyS(n-1). Empty when the address names no port number (no digit, or 0).
[[nodiscard]] QString SerialPortPath(const QString &address);

struct PortEntry
{
    QString location;
    bool usb = false; // the port has a USB vendor id (ttyUSB*, ttyACM*)
};
// The automatic port choice among `ports`: the last USB-serial port, else the
// first port listed; empty when there is none.
[[nodiscard]] QString ChooseComPort(const QList<PortEntry> &ports);

// Decodes received bytes as UTF-8, chunk by chunk: an incomplete sequence at
// the end of a chunk waits in `pending` for the next one; an invalid byte gives
// U+FFFD and never swallows the ASCII marker after it ("$", "#").
[[nodiscard]] QString DecodeBytes(QByteArray &pending, const QByteArray &chunk);

// Assembles replies from the bytes a link receives, fed in chunks of any size.
// Pure: no port, no socket, no time. Two completion rules:
//  - Serial, chunk by chunk as the port's receive event saw them: a chunk with
//    "#" completes the reply when the text so far holds "}#" (the reply is then
//    cleaned with CleanStr), or when the cleaned text checks correct or holds
//    "Message" (the reply then stays uncleaned, "$" and "#" included); a chunk
//    that is exactly "$" empties the text (a new reply starts).
//  - Network: a reply is the text up to each "#" (without it), uncleaned.
// The text of a reply in progress is bounded: past 1 MiB only its last 64 KiB
// are kept, so a babbling line can't eat the memory.
class FrameAssembler
{
public:
    enum class Rule { Serial, Network };
    struct Reply
    {
        QString text;
        bool byMarker = false; // serial: completed by "}#" and cleaned
    };
    static constexpr qsizetype Limit = 1 << 20;
    static constexpr qsizetype Keep = 64 * 1024;

    explicit FrameAssembler(Rule rule)
        : m_rule(rule)
    {
    }
    // Takes one received chunk; returns the replies it completed, oldest first
    // (the serial rule completes at most one per chunk and drops the rest of
    // that chunk, as the receive event did).
    [[nodiscard]] QList<Reply> feed(const QByteArray &chunk);
    // Drops the reply in progress and any half UTF-8 character.
    void clear();
    [[nodiscard]] const QString &pending() const { return m_text; }

private:
    Rule m_rule;
    QByteArray m_partial; // an incomplete UTF-8 sequence
    QString m_text; // the reply in progress
};

// A network address "host" or "host:port" (port 54321 when absent).
struct NetAddress
{
    QString host;
    quint16 port = DevicePort;
};
[[nodiscard]] NetAddress ParseNetAddress(const QString &address);
