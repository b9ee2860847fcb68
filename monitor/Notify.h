// The notice channels an alarm goes out on: the freedesktop notification
// service over D-Bus (the tray without it), e-mail over SMTP with STARTTLS and
// login (libcurl, on a thread of its own so the poll never waits on a mail
// server), a webhook POST of JSON (Qt Network) and the program of
// `qvx monitor --on-alarm`. Every send answers once, on the thread that
// asked, with whether it delivered and why not. No password is ever part of
// an answer.
#pragma once

#include "monitor/AlarmLog.h"

#include <QObject>
#include <QString>

#include <atomic>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QNetworkAccessManager;

// What one notice says, the same on every channel.
struct Notice
{
    QString alarmId;
    AlarmKind kind = AlarmKind::Range;
    QString device; // ID (for a channel alarm: the channel)
    QString deviceName;
    int sensor = 0;
    QString channelName; // the sensor's name
    QString value;
    QString limit;
    QDateTime since;
    int round = 1;
    bool escalated = false;

    [[nodiscard]] QString subject() const;
    [[nodiscard]] QString body() const;
    [[nodiscard]] QByteArray json() const;
};

// "1403/05/12 14:30": the Solar Hijri date (four-digit year) and the time.
[[nodiscard]] QString ShamsiTimeText(const QDateTime &t);

using DeliveryDone = std::function<void(bool ok, const QString &result)>;

class NoticeChannel
{
public:
    virtual ~NoticeChannel() = default;
    [[nodiscard]] virtual QString name() const = 0;
    // Sends and calls done exactly once, later, on the calling thread.
    virtual void send(const Notice &notice, DeliveryDone done) = 0;
};

class DesktopChannel : public NoticeChannel
{
public:
    // busAddress empty: the session bus.
    explicit DesktopChannel(QString busAddress = {});
    ~DesktopChannel() override;
    [[nodiscard]] QString name() const override { return ChannelDesktop; }
    void send(const Notice &notice, DeliveryDone done) override;
    // Shows the notice another way when there is no notification service
    // (the window's tray); false when it can't either.
    std::function<bool(const QString &title, const QString &text)> fallback;
    // Whether the notification service is on the bus now.
    [[nodiscard]] bool serviceAvailable() const;

private:
    QString m_connection;
    std::unique_ptr<QObject> m_context;
};

class MailChannel : public NoticeChannel
{
public:
    explicit MailChannel(const AlarmSettings &settings);
    ~MailChannel() override; // waits for mails under way (each has a time limit)
    [[nodiscard]] QString name() const override { return ChannelMail; }
    void send(const Notice &notice, DeliveryDone done) override;
    // Seconds a mail may take before it counts as failed.
    int timeoutSeconds = 30;

private:
    AlarmSettings m_settings;
    std::unique_ptr<QObject> m_context;
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::vector<Worker> m_workers; // joined when finished, at the next send or at the end
};

class WebhookChannel : public NoticeChannel
{
public:
    explicit WebhookChannel(QString url);
    ~WebhookChannel() override;
    [[nodiscard]] QString name() const override { return ChannelWebhook; }
    void send(const Notice &notice, DeliveryDone done) override;
    int timeoutMs = 30000;

private:
    QString m_url;
    std::unique_ptr<QNetworkAccessManager> m_net;
};

// Starts the program detached with the device ID, sensor number, sensor name
// and value as its arguments (never through a shell); the alarm's ID and
// kind are in QVX_ALARM_ID and QVX_ALARM_KIND.
class HookChannel : public NoticeChannel
{
public:
    explicit HookChannel(QString program);
    [[nodiscard]] QString name() const override { return ChannelHook; }
    void send(const Notice &notice, DeliveryDone done) override;

private:
    QString m_program;
    std::unique_ptr<QObject> m_context;
};

// One mail through libcurl, blocking (the caller's thread): STARTTLS is
// required on smtp:// URLs, the certificate is checked (against `smtpca` when
// set). Returns "" when the server took it, else why not (password masked).
[[nodiscard]] QString SendMailBlocking(const AlarmSettings &s, const QStringList &to,
    const QString &subject, const QString &body, int timeoutSeconds);
