/*
 * Turns one alarm notice into texts and JSON and delivers it over four channels: D-Bus, SMTP, HTTP
 * and a started program. A send builds what it needs from the notice first, starts the delivery,
 * and hands the outcome to the done callback from a later turn of the event loop. Each channel
 * owns an object that its answers are bound to, so destroying the channel drops answers still
 * waiting instead of running them. Mail is the one delivery that blocks, so it gets a thread per
 * message; the others run on the caller's thread, which therefore needs a running event loop.
 */
#include "monitor/Notify.h"

#include "core/ShamsiCalendar.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUuid>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <cstring>

namespace {

// Serves twice in the Notify call, as the bus name and as the interface name, which are the same
// for this service.
const QString NotifyService = QStringLiteral("org.freedesktop.Notifications");
const QString NotifyPath = QStringLiteral("/org/freedesktop/Notifications");
const QString AppName = QStringLiteral("QVX 202");

// Calls fn later on context's thread (a send answers after it returned).
void later(QObject *context, std::function<void()> fn)
{
    // The queued call is thread-safe and is discarded if context is destroyed before it runs. The
    // context must still exist at the moment of posting, which a caller on another thread has to
    // ensure.
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

// Wording for people, used in the subject and the body. The JSON and the hook program get
// AlarmKindName instead, so a change here does not reach them.
QString kindTitle(AlarmKind kind)
{
    switch (kind) {
    case AlarmKind::Range:
        return QStringLiteral("out of range");
    case AlarmKind::Silent:
        return QStringLiteral("device silent");
    case AlarmKind::Clock:
        return QStringLiteral("clock off");
    case AlarmKind::Disk:
        return QStringLiteral("disk low");
    case AlarmKind::Stopped:
        return QStringLiteral("monitor stopped");
    case AlarmKind::Test:
        return QStringLiteral("daily test alarm");
    case AlarmKind::Channel:
        return QStringLiteral("notice channel failing");
    }
    // Reached only by a value outside the cases above; the texts then carry an empty title.
    return {};
}

} // namespace

QString ShamsiTimeText(const QDateTime &t)
{
    SYSTEMTIME s;
    DateToShamsi(s, t);
    // Two-digit years 50..99 are 13xx, 0..49 are 14xx.
    const int year = s.wYear >= 50 ? 1300 + s.wYear : 1400 + s.wYear;
    // Month and day are padded to two digits, so year 3, month 5, day 7 at 09:04 gives "1403/05/07
    // 09:04".
    return QStringLiteral("%1/%2/%3 %4")
        .arg(year)
        .arg(s.wMonth, 2, 10, QLatin1Char('0'))
        .arg(s.wDay, 2, 10, QLatin1Char('0'))
        .arg(t.time().toString(QStringLiteral("HH:mm")));
}

// Parts that are empty are left out together with their comma. A range alarm 12 on device 4 named
// Store, with value 9 and no channel or limit, reads "QVX alarm 12: out of range, Store 4, value
// 9, " and then the time.
QString Notice::subject() const
{
    // Both texts go into one arg call, which replaces them in a single pass, so a "%1" inside the
    // ID is not taken for a placeholder.
    QString s = QStringLiteral("QVX alarm %1: %2").arg(alarmId, kindTitle(kind));
    if (!device.isEmpty())
        s += QStringLiteral(", %1").arg(deviceName.isEmpty() ? device : deviceName + u' ' + device);
    if (!channelName.isEmpty()) s += QStringLiteral(", %1").arg(channelName);
    if (!value.isEmpty()) s += QStringLiteral(", value %1").arg(value);
    if (!limit.isEmpty()) s += QStringLiteral(", limit %1").arg(limit);
    s += QStringLiteral(", %1").arg(ShamsiTimeText(since));
    if (escalated) s += QStringLiteral(" (escalated)");
    return s;
}

// Uses CRLF between lines because the same text becomes the body of a mail.
QString Notice::body() const
{
    QStringList lines {
        QStringLiteral("Alarm: %1").arg(alarmId),
        QStringLiteral("Kind: %1").arg(kindTitle(kind)),
        QStringLiteral("Device: %1 %2").arg(deviceName, device).trimmed(),
    };
    // Sensor 0 is the default and means the alarm belongs to no sensor, so the line is dropped.
    if (sensor > 0) lines.append(QStringLiteral("Channel: %1 %2").arg(sensor).arg(channelName));
    if (!value.isEmpty()) lines.append(QStringLiteral("Value: %1").arg(value));
    if (!limit.isEmpty()) lines.append(QStringLiteral("Limit: %1").arg(limit));
    lines.append(QStringLiteral("Since: %1").arg(ShamsiTimeText(since)));
    if (round > 1) lines.append(QStringLiteral("Notice %1: not acknowledged yet").arg(round));
    lines.append(
        QStringLiteral("Acknowledge it in the monitor window or with: qvx ack %1 --reason TEXT")
            .arg(alarmId));
    return lines.join(QStringLiteral("\r\n"));
}

// Writes every field even when it is empty or zero, so a receiver finds the same keys in the same
// order each time.
QByteArray Notice::json() const
{
    nlohmann::ordered_json j;
    j["id"] = alarmId.toStdString();
    j["kind"] = AlarmKindName(kind).toStdString();
    j["device"] = device.toStdString();
    j["deviceName"] = deviceName.toStdString();
    j["sensor"] = sensor;
    j["channel"] = channelName.toStdString();
    j["value"] = value.toStdString();
    j["limit"] = limit.toStdString();
    j["time"] = since.toString(Qt::ISODate).toStdString();
    j["shamsi"] = ShamsiTimeText(since).toStdString();
    j["round"] = round;
    j["escalated"] = escalated;
    j["subject"] = subject().toStdString();
    // By default dump throws on invalid UTF-8; the replace handler puts a substitute character
    // there, so a damaged name cannot stop the notice.
    return QByteArray::fromStdString(
        j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// ---- Desktop -------------------------------------------------------------------

DesktopChannel::DesktopChannel(QString busAddress)
    : m_context(std::make_unique<QObject>())
{
    if (busAddress.isEmpty()) {
        m_connection = QDBusConnection::sessionBus().name();
    } else {
        // A unique name gives this channel a connection of its own, which the destructor can close
        // without touching another channel's. A failed connect shows up later, when isConnected is
        // tested.
        m_connection = QStringLiteral("qvx-notify-") + QUuid::createUuid().toString(QUuid::Id128);
        (void)QDBusConnection::connectToBus(busAddress, m_connection);
    }
}

// The session bus connection is shared by the whole process, so only a private one is closed.
DesktopChannel::~DesktopChannel()
{
    if (m_connection != QDBusConnection::sessionBus().name())
        QDBusConnection::disconnectFromBus(m_connection);
}

// Asks the bus and waits for its answer. The interface is tested too, since it can be null on a
// connection that has no bus behind it.
bool DesktopChannel::serviceAvailable() const
{
    const QDBusConnection bus(m_connection);
    if (!bus.isConnected() || !bus.interface()) return false;
    return bus.interface()->isServiceRegistered(NotifyService).value();
}

void DesktopChannel::send(const Notice &notice, DeliveryDone done)
{
    const QString title = notice.subject();
    const QString text = notice.body();
    // Shared by both failure paths, no bus and an error reply. A fallback that shows the notice
    // counts as delivered, with "tray" as the result; otherwise the original reason is reported.
    const auto noService = [this, title, text, done](const QString &why) {
        if (fallback && fallback(title, text))
            later(m_context.get(), [done] { done(true, QStringLiteral("tray")); });
        else
            later(m_context.get(), [done, why] { done(false, why); });
    };
    QDBusConnection bus(m_connection);
    if (!bus.isConnected()) return noService(QStringLiteral("no session bus"));
    QDBusMessage call = QDBusMessage::createMethodCall(
        NotifyService, NotifyPath, NotifyService, QStringLiteral("Notify"));
    QVariantMap hints;
    // The notification specification types this hint as a byte; a plain int would travel as a
    // different D-Bus type.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(2))); // critical
    // Expiry 0: the notice stays until the user closes it.
    call << AppName << uint(0) << QString() << title << text << QStringList() << hints << int(0);
    // Does not block; after 10 seconds without a reply the call ends as an error and takes the
    // fallback path. As a child of m_context the watcher dies with the channel, so its handler
    // cannot run on a destroyed one.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10000), m_context.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, m_context.get(),
        [watcher, noService, done](QDBusPendingCallWatcher *) {
            // Deferred because the watcher is still emitting this signal and is read on the next
            // line.
            watcher->deleteLater();
            const QDBusPendingReply<uint> reply = *watcher;
            if (reply.isError())
                noService(reply.error().message());
            else
                done(true, QStringLiteral("ok"));
        });
}

// ---- Mail ----------------------------------------------------------------------

namespace {

// The mail being sent and how many of its bytes libcurl has taken; pos stays between 0 and the
// data size.
struct Upload
{
    QByteArray data;
    qsizetype pos = 0;
};

// libcurl calls this until it returns 0, which marks the end of the mail. With 100 bytes and a
// 64-byte buffer the calls return 64, 36 and 0.
size_t readUpload(char *buffer, size_t size, size_t count, void *user)
{
    auto *u = static_cast<Upload *>(user);
    const size_t n = std::min(size * count, size_t(u->data.size() - u->pos));
    std::memcpy(buffer, u->data.constData() + u->pos, n);
    u->pos += qsizetype(n);
    return n;
}

// The Base64 output holds no line breaks, so a line break in the subject cannot start a new
// header.
QByteArray headerText(const QString &text)
{
    // RFC 2047 encoded word: the subject may hold Persian names.
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

} // namespace

QString SendMailBlocking(const AlarmSettings &s, const QStringList &to, const QString &subject,
    const QString &body, int timeoutSeconds)
{
    // Checked before libcurl allocates anything, so this return has nothing to release.
    if (s.smtp.isEmpty() || to.isEmpty()) return QStringLiteral("no server or no recipient");
    CURL *curl = curl_easy_init();
    if (!curl) return QStringLiteral("libcurl could not start");
    // libcurl keeps only the pointer to this, so it has to outlive curl_easy_perform; the same
    // goes for the error buffer and the recipient list.
    Upload upload;
    upload.data = "From: <" + s.mailfrom.toUtf8() + ">\r\nTo: "
        + to.join(QStringLiteral(", ")).toUtf8() + "\r\nSubject: " + headerText(subject)
        + "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
          "Content-Transfer-Encoding: 8bit\r\n\r\n"
        + body.toUtf8() + "\r\n";
    const QByteArray url = s.smtp.toUtf8();
    const QByteArray from = '<' + s.mailfrom.toUtf8() + '>';
    const QByteArray user = s.smtpuser.toUtf8();
    const QByteArray pass = s.smtppass.toUtf8();
    const QByteArray ca = s.smtpca.toUtf8();
    curl_slist *rcpt = nullptr;
    // The list copies each string, so the temporary may end with the statement.
    for (const QString &r : to)
        rcpt = curl_slist_append(rcpt, ('<' + r.toUtf8() + '>').constData());
    // Zeroed so that an empty buffer after a failure means libcurl wrote no detail, and the
    // general text for the code is used.
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // STARTTLS on smtp://, TLS from the start on smtps://; never in the clear.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    if (!ca.isEmpty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    // Without a user name no login is attempted.
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, pass.constData());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    // For SMTP this selects sending a mail, with the body taken from the read callback.
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(timeoutSeconds));
    // Connecting gets at most 10 seconds of the whole limit: a timeout of 30 gives 10, a timeout
    // of 5 gives 5.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(std::min(timeoutSeconds, 10)));
    // Keeps libcurl from using signals for its timeouts, which is needed because this runs on
    // worker threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    const CURLcode rc = curl_easy_perform(curl);
    QString result;
    if (rc != CURLE_OK) {
        long code = 0;
        // The last SMTP reply code; it stays 0 when the server was not reached, and is then left
        // out.
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        result = QString::fromUtf8(error[0] ? error : curl_easy_strerror(rc));
        if (code > 0) result += QStringLiteral(" (server said %1)").arg(code);
        // Done after the text is complete, since a server's or libcurl's message could repeat what
        // was sent.
        result = RedactSecret(result, s.smtppass);
    }
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    return result;
}

MailChannel::MailChannel(const AlarmSettings &settings)
    : m_settings(settings)
    , m_context(std::make_unique<QObject>())
{
    // The static runs the global setup once per process, before a worker of this class can call
    // libcurl.
    static const bool once = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)once;
}

// Blocks until the mails under way have ended. The join is also required by the language:
// destroying a thread that is still joinable terminates the program.
MailChannel::~MailChannel()
{
    // The workers answer into m_context: they end before it goes.
    for (Worker &w : m_workers)
        w.thread.join();
}

void MailChannel::send(const Notice &notice, DeliveryDone done)
{
    // A monitor runs for months: threads that ended are joined here, so
    // their resources don't pile up.
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        // The flag is the last thing a worker sets, so this join returns almost at once; running
        // workers are skipped and do not hold up the send.
        if (it->finished->load()) {
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
    QStringList to = m_settings.mailto1;
    if (notice.escalated) to += m_settings.mailto2;
    const QString subject = notice.subject();
    const QString body = notice.body();
    // Shared by the worker and its list entry, so it stays put when the vector moves its entries.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    // A raw pointer is enough here because the destructor joins the workers before m_context goes.
    QObject *context = m_context.get();
    // The worker gets copies of all it needs and touches no member of the channel.
    const AlarmSettings settings = m_settings;
    const int timeout = timeoutSeconds;
    std::thread worker([settings, timeout, to, subject, body, done, context, finished] {
        const QString error = SendMailBlocking(settings, to, subject, body, timeout);
        // Answered on the channel's thread; dropped there if the channel is gone by then.
        later(context, [done, error] {
            done(error.isEmpty(), error.isEmpty() ? QStringLiteral("ok") : error);
        });
        finished->store(true);
    });
    m_workers.push_back(Worker { std::move(worker), std::move(finished) });
}

// ---- Webhook -------------------------------------------------------------------

WebhookChannel::WebhookChannel(QString url)
    : m_url(std::move(url))
    , m_net(std::make_unique<QNetworkAccessManager>())
{
}

// Defined here because the header only forward-declares QNetworkAccessManager, and deleting it
// needs the full type. Requests still open go with it and are not answered.
WebhookChannel::~WebhookChannel() = default;

void WebhookChannel::send(const Notice &notice, DeliveryDone done)
{
    QNetworkRequest request { QUrl(m_url) };
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = m_net->post(request, notice.json());
    QObject::connect(reply, &QNetworkReply::finished, m_net.get(), [reply, done] {
        reply->deleteLater();
        // Without an HTTP response the attribute is missing and gives 0. So a 404 is reported as
        // "HTTP 404", and a refused connection by its error text.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
            done(true, QStringLiteral("ok"));
        else if (status > 0)
            done(false, QStringLiteral("HTTP %1").arg(status));
        else
            done(false, reply->errorString());
    });
}

// ---- Program hook ----------------------------------------------------------------

HookChannel::HookChannel(QString program)
    : m_program(std::move(program))
    , m_context(std::make_unique<QObject>())
{
}

// Success means only that the program was started; its exit code is not seen. Being detached, it
// outlives the local QProcess.
void HookChannel::send(const Notice &notice, DeliveryDone done)
{
    QProcess p;
    p.setProgram(m_program);
    // The argument positions stay fixed: an alarm without a sensor name passes its kind in third
    // place.
    p.setArguments({ notice.device, QString::number(notice.sensor),
        notice.channelName.isEmpty() ? AlarmKindName(notice.kind) : notice.channelName,
        notice.value });
    // Starts from the inherited environment, since the one set below replaces it whole and the
    // program would otherwise lose PATH and the rest.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QVX_ALARM_ID"), notice.alarmId);
    env.insert(QStringLiteral("QVX_ALARM_KIND"), AlarmKindName(notice.kind));
    p.setProcessEnvironment(env);
    const bool ok = p.startDetached();
    const QString result
        = ok ? QStringLiteral("ok") : QStringLiteral("cannot start %1").arg(m_program);
    later(m_context.get(), [done, ok, result] { done(ok, result); });
}
