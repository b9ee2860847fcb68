// The alarm rules and the alarm list over a pinned clock: a table of what a
// run of polls, clock checks and ticks writes to AlarmLog.txt, then the log
// itself (whole lines, rebuilt after a restart, acknowledgements from another
// writer) and the settings.
#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"
#include "monitor/Alarms.h"
#include "report/ReportFile.h"
#include "tests/TestProgramState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A channel that answers from a script: each send records the notice and
// answers ok unless `failing` is set, one event-loop turn later as the real
// channels do.
class ScriptedChannel : public NoticeChannel
{
public:
    explicit ScriptedChannel(QString name)
        : m_name(std::move(name))
    {
    }
    // The name also serves as the key of an alarm's `delivery` map and as the subject of a Channel
    // alarm, so two channels in one engine need different names ("rec" and "other" below).
    QString name() const override { return m_name; }
    void send(const Notice &notice, DeliveryDone done) override
    {
        // Refused notices are recorded too, so `sent.size()` counts attempts, not successes.
        sent.push_back(notice);
        // The outcome is fixed when the notice is sent: changing `failing` afterwards does not
        // alter an answer that is still queued.
        const bool ok = !failing;
        // The answer waits in the event queue, so a test sees no "notified" event until it calls
        // settle().
        QMetaObject::invokeMethod(
            &m_context,
            [done, ok] { done(ok, ok ? QStringLiteral("ok") : QStringLiteral("refused")); },
            Qt::QueuedConnection);
    }
    bool failing = false;
    std::vector<Notice> sent;

private:
    QString m_name;
    // Receiver of the queued answers. It dies with the channel, and Qt then drops the answers
    // still waiting for it, so `done` is not called after an engine and its channels are gone.
    QObject m_context;
};

// What a step does to the engine: Value and NoReply go to polled(), ClockOk and ClockDiffer to
// clockChecked(), Tick to housekeeping(), Ack to acknowledge(), and Watch ages the heartbeat file
// before checking it.
enum class Op { Value, NoReply, ClockOk, ClockDiffer, Tick, Ack, Watch };

struct Step
{
    int minute; // after the start, 2024-09-15 06:58
    Op op;
    QString value = {}; // Value: the shown value; Watch: the heartbeat's age in seconds
};

// One scenario: the steps run in order on a fresh engine and folder, and afterwards the whole log
// must match `expected`, so an event too many fails as surely as a missing one.
struct Case
{
    // Becomes part of the gtest name, so it must be unique in the table and hold just letters,
    // digits and underscores.
    const char *name;
    std::vector<Step> steps;
    QString expected; // the log's events, "raised:range notified cleared"
    // Runs after the common delay of 5 minutes is set, so a case can override it. An empty
    // function leaves the settings alone.
    std::function<void(AlarmSettings &)> settings = {};
    // The default is far above the disk threshold of 200, which keeps disk alarms out of the cases
    // that tick for another reason.
    int freeMb = 100000;
};

// Two minutes before 07:00, the time the DailyTestAlarm case sets: minute 1 is too early, minute 2
// raises the alarm, minutes 3 and 600 are the same day and add nothing, and minute 1442 (1440 + 2)
// is 07:00 on the next day.
const QDateTime Start(QDate(2024, 9, 15), QTime(6, 58));

class AlarmFixture : public ::testing::Test, protected TestProgramState
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The device table and ProgSet are globals shared by the tests, so they are reset before
        // this test's single device is filled in.
        ResetModuleState();
        // Ends in a slash because file names are appended to it directly, as in `root +
        // AlarmLogName`.
        root = dir.path() + u'/';
        ProgSet.RootDir = root;
        Device_Rec &d = Devices[0];
        d.Name = QStringLiteral("Cold");
        d.ID = QStringLiteral("a");
        d.Sensor[0].Name = QStringLiteral("Store");
        LastDevIndex = 0;
        Clock::setFixed(Start);
    }
    // The pinned clock is global as well; without this the next test would start at this one's
    // last minute.
    void TearDown() override { Clock::setFixed(std::nullopt); }

    // Builds an engine on the test's folder with limits 2..8 for whatever channel is asked, a
    // fixed amount of free space and one channel named "rec". A second engine made in the same
    // test shares the log file, which is how restarts are played. The pointer handed out through
    // `channel` is owned by the engine and dies with it.
    std::unique_ptr<AlarmEngine> engine(ScriptedChannel **channel = nullptr, int freeMb = 100000)
    {
        auto e = std::make_unique<AlarmEngine>(state, root);
        e->limitsOf = [](const Device_Rec &, int) { return ChannelLimits { 2, 8 }; };
        // The multiplication has to be done in 64 bits: 100000 MB is 104,857,600,000 bytes, beyond
        // a 32-bit int.
        e->freeBytes = [freeMb] { return qint64(freeMb) * 1024 * 1024; };
        auto c = std::make_unique<ScriptedChannel>(QStringLiteral("rec"));
        // Taken before the move: ownership passes to the engine, but the object stays at the same
        // address.
        if (channel) *channel = c.get();
        e->channels.push_back(std::move(c));
        return e;
    }

    // A reply from device "a" with one shown value. Index 0 here is channel 1 in the alarm book,
    // as the lookups with `active(..., 1)` show.
    static std::optional<LiveReading> reading(const QString &value)
    {
        LiveReading r;
        r.id = QStringLiteral("a");
        r.values[0] = value;
        return r;
    }

    // The events of the log, in order, as "event[:kind]" words.
    QString events() const
    {
        QStringList out;
        QFile f(root + AlarmLogName);
        // No log file gives the same empty string as an empty log, which is what the cases
        // expecting no alarm compare with.
        if (!f.open(QIODevice::ReadOnly)) return {};
        while (!f.atEnd()) {
            // trimmed() takes off the line ending, which readLine() keeps.
            const auto e = ParseAlarmEventLine(f.readLine().trimmed());
            // One unreadable line replaces the whole result with a text no case expects, so
            // half-written lines cannot pass unnoticed.
            if (!e) return QStringLiteral("<torn line>");
            QString word = e->event;
            if (e->event == u"raised") word += u':' + AlarmKindName(e->kind);
            // A refused delivery is spelled differently from a successful one, so "notified" in an
            // expected string also means that the channel answered ok.
            if (e->event == u"notified" && !e->ok) word += QStringLiteral(":failed");
            out.append(word);
        }
        return out.join(u' ');
    }

    static void settle()
    {
        // One round may not be enough: an answer can make the engine send another notice, whose
        // answer is queued in its turn. A refusal, for instance, raises a channel alarm that goes
        // out on the other channels.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    QString root;
};

class AlarmCases : public AlarmFixture, public ::testing::WithParamInterface<Case>
{
};

TEST_P(AlarmCases, LogHoldsTheseEvents)
{
    const Case &c = GetParam();
    ScriptedChannel *channel = nullptr;
    auto e = engine(&channel, c.freeMb);
    // Cases that don't set their own delay need a value to stay out of range for 5 minutes. Out at
    // 0 and 4 and back in at 5 raises nothing, and the excursion at 9 starts a new count; still
    // out at 5 raises the alarm, even though 9 was above the range and 1.2 is below it.
    e->settings.alarmdelay = 5;
    if (c.settings) c.settings(e->settings);
    e->load();
    for (const Step &s : c.steps) {
        // Minutes count from Start, not from the previous step.
        const QDateTime now = Start.addSecs(qint64(s.minute) * 60);
        Clock::setFixed(now);
        switch (s.op) {
        case Op::Value:
            e->polled(Devices[0], reading(s.value));
            break;
        // Three misses in a row make a device silent. The two at minutes 0 and 1 are forgotten
        // when it answers at 2, so the alarm comes at 5, the third of the new run; the miss at 6
        // adds nothing and the answer at 7 clears it.
        case Op::NoReply:
            e->polled(Devices[0], std::nullopt);
            break;
        case Op::ClockOk:
            e->clockChecked(QStringLiteral("a"), true);
            break;
        // One differing check is not enough: the one at minute 0 is cancelled by the good check at
        // 1, the pair at 2 and 3 raises the alarm, and a third at 4 adds nothing.
        case Op::ClockDiffer:
            e->clockChecked(QStringLiteral("a"), false);
            break;
        // Repeats and escalation happen on ticks. With the defaults of 30 and 60 minutes an alarm
        // raised at 5 is silent at 34, repeated at 35, silent at 64 and escalated at 65, where the
        // escalation takes the place of a second repeat.
        case Op::Tick:
            e->housekeeping();
            break;
        case Op::Ack:
            // Checked first because front() on an empty list is undefined.
            ASSERT_FALSE(e->book().alarms().empty());
            EXPECT_TRUE(e->acknowledge(e->book().alarms().front().id, QStringLiteral("sara"),
                QStringLiteral("door closed")));
            break;
        // The file's content is the same in each step, so its age alone decides: 29 seconds is
        // still fresh, 31 is stale, a second stale check adds nothing, and 2 clears the alarm.
        case Op::Watch: {
            QFile::remove(e->heartbeatPath());
            ASSERT_TRUE(writeFileAtomic(e->heartbeatPath(), "10 1\n"));
            QFile f(e->heartbeatPath());
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            // The modification time is set back from the pinned clock, since the file system would
            // stamp the file with real time. setFileTime() needs the file open.
            ASSERT_TRUE(
                f.setFileTime(now.addSecs(-s.value.toInt()), QFileDevice::FileModificationTime));
            f.close();
            (void)e->checkHeartbeat();
            // Called by hand here; in the other steps polled(), clockChecked() and housekeeping()
            // lead to the notice by themselves.
            e->deliver();
            break;
        }
        }
        // Lets the answers arrive while the clock still shows this step's minute.
        settle();
    }
    EXPECT_EQ(events(), c.expected);
}

// Limits are 2..8 and the default deadband is 0.5, so a high alarm clears at 7.5 or below: in the
// hovering case 7.9, 7.8 and 7.6 keep it raised, and 7.5 ends it. A disk with 150 MB is under the
// threshold of 200, one with 250 is not. The daily test alarm is logged as cleared before its
// notice has been answered, hence "cleared notified".
INSTANTIATE_TEST_SUITE_P(Rules, AlarmCases,
    ::testing::Values(
        Case { "OutForLessThanTheDelay",
            { { 0, Op::Value, QStringLiteral("9") }, { 4, Op::Value, QStringLiteral("9.5") },
                { 5, Op::Value, QStringLiteral("5") }, { 9, Op::Value, QStringLiteral("9") } },
            QString() },
        Case { "OutForTheDelay",
            { { 0, Op::Value, QStringLiteral("9") }, { 4, Op::Value, QStringLiteral("9") },
                { 5, Op::Value, QStringLiteral("1.2") } },
            QStringLiteral("raised:range notified") },
        Case { "HoveringAtTheLimitGivesOneAlarm",
            { { 0, Op::Value, QStringLiteral("8.1") }, { 1, Op::Value, QStringLiteral("7.9") },
                { 2, Op::Value, QStringLiteral("8.2") }, { 3, Op::Value, QStringLiteral("7.8") },
                { 4, Op::Value, QStringLiteral("8.1") }, { 5, Op::Value, QStringLiteral("7.6") },
                { 6, Op::Value, QStringLiteral("7.5") } },
            QStringLiteral("raised:range notified cleared"),
            [](AlarmSettings &s) { s.alarmdelay = 0; } },
        Case { "TheDeviceFlagAlarmsWithoutLimits",
            { { 0, Op::Value, QStringLiteral("5.0(Alarm)") },
                { 1, Op::Value, QStringLiteral("5.0") } },
            QStringLiteral("raised:range notified cleared"),
            [](AlarmSettings &s) { s.alarmdelay = 0; } },
        Case { "ADisconnectedSensorAlarmsAfterTheDelay",
            { { 0, Op::Value, QStringLiteral("D.C.") }, { 4, Op::Value, QStringLiteral("D.C.") },
                { 5, Op::Value, QStringLiteral("D.C.") }, { 6, Op::Value, QStringLiteral("5") } },
            QStringLiteral("raised:range notified cleared") },
        Case { "RepeatsThenEscalates",
            { { 0, Op::Value, QStringLiteral("9") }, { 5, Op::Value, QStringLiteral("9") },
                { 34, Op::Tick }, { 35, Op::Tick }, { 64, Op::Tick }, { 65, Op::Tick },
                { 66, Op::Tick } },
            QStringLiteral("raised:range notified repeated notified escalated notified") },
        Case { "AcknowledgementStopsTheRepeats",
            { { 0, Op::Value, QStringLiteral("9") }, { 5, Op::Value, QStringLiteral("9") },
                { 10, Op::Ack }, { 40, Op::Tick }, { 70, Op::Tick } },
            QStringLiteral("raised:range notified acknowledged") },
        Case { "ClearedAfterAcknowledgement",
            { { 0, Op::Value, QStringLiteral("9") }, { 5, Op::Value, QStringLiteral("9") },
                { 10, Op::Ack }, { 11, Op::Value, QStringLiteral("7.4") } },
            QStringLiteral("raised:range notified acknowledged cleared") },
        Case { "DeviceSilent",
            { { 0, Op::NoReply }, { 1, Op::NoReply }, { 2, Op::Value, QStringLiteral("5") },
                { 3, Op::NoReply }, { 4, Op::NoReply }, { 5, Op::NoReply }, { 6, Op::NoReply },
                { 7, Op::Value, QStringLiteral("5") } },
            QStringLiteral("raised:silent notified cleared") },
        Case { "ClockOffTwice",
            { { 0, Op::ClockDiffer }, { 1, Op::ClockOk }, { 2, Op::ClockDiffer },
                { 3, Op::ClockDiffer }, { 4, Op::ClockDiffer }, { 5, Op::ClockOk } },
            QStringLiteral("raised:clock notified cleared") },
        Case { "DiskLow", { { 0, Op::Tick }, { 1, Op::Tick } },
            QStringLiteral("raised:disk notified"), {}, 150 },
        Case { "DiskAboveTheThreshold", { { 0, Op::Tick } }, QString(), {}, 250 },
        Case { "DailyTestAlarm",
            { { 1, Op::Tick }, { 2, Op::Tick }, { 3, Op::Tick }, { 600, Op::Tick },
                { 1442, Op::Tick } },
            QStringLiteral("raised:test cleared notified raised:test cleared notified"),
            [](AlarmSettings &s) { s.testalarm = QTime(7, 0); } },
        Case { "StaleHeartbeat",
            { { 0, Op::Watch, QStringLiteral("29") }, { 1, Op::Watch, QStringLiteral("31") },
                { 2, Op::Watch, QStringLiteral("31") }, { 3, Op::Watch, QStringLiteral("2") } },
            QStringLiteral("raised:stopped notified cleared") }),
    [](const ::testing::TestParamInfo<Case> &p) { return std::string(p.param.name); });

TEST_F(AlarmFixture, AFailingChannelRetriesWithBackoffAndIsAnAlarmOnTheOthers)
{
    ScriptedChannel *mail = nullptr;
    auto e = engine(&mail);
    auto other = std::make_unique<ScriptedChannel>(QStringLiteral("other"));
    ScriptedChannel *webhook = other.get();
    e->channels.push_back(std::move(other));
    mail->failing = true;
    e->settings.alarmdelay = 0;
    // With repeats and escalation at 0, further sends on the failing channel can come from retries
    // alone.
    e->settings.alarmrepeat = 0;
    e->settings.escalate = 0;
    e->polled(Devices[0], reading(QStringLiteral("9")));
    settle();
    const Alarm *range = e->book().active(AlarmKind::Range, QStringLiteral("a"), 1);
    ASSERT_TRUE(range);
    // The id is copied so that the alarm can be looked up afresh at the end, after many ticks have
    // worked on the book.
    const QString rangeId = range->id;
    EXPECT_EQ(range->delivery.at(QStringLiteral("rec")).failures, 1);
    // A channel alarm is filed under the channel's name with number 0, where a range alarm has the
    // device's id and the channel number.
    const Alarm *failing = e->book().active(AlarmKind::Channel, QStringLiteral("rec"), 0);
    ASSERT_TRUE(failing);
    // The channel alarm goes out on the channel that works, not on the failing one.
    ASSERT_EQ(webhook->sent.size(), 2u);
    EXPECT_EQ(webhook->sent[1].kind, AlarmKind::Channel);
    EXPECT_EQ(mail->sent.size(), 1u);

    // Tried again after 1, 2, 4 ... minutes, up to 30.
    const std::vector<std::pair<int, size_t>> schedule { { 0, 1 }, { 1, 2 }, { 2, 2 }, { 3, 3 },
        { 6, 3 }, { 7, 4 }, { 15, 5 }, { 31, 6 }, { 60, 6 }, { 61, 7 }, { 91, 8 } };
    // Each delay counts from the last failed attempt: failures at 0, 1, 3, 7, 15, 31 and 61 put
    // the next tries at 1, 3, 7, 15, 31, 61 and 91. Minutes 0, 2, 6 and 60 check that nothing goes
    // out early.
    for (const auto &[minute, sends] : schedule) {
        Clock::setFixed(Start.addSecs(qint64(minute) * 60));
        e->housekeeping();
        settle();
        EXPECT_EQ(mail->sent.size(), sends) << "minute " << minute;
    }
    // Working again: its alarm clears.
    mail->failing = false;
    // The attempt at 91 failed, so the next one is due 30 minutes later, at 121.
    Clock::setFixed(Start.addSecs(qint64(121) * 60));
    e->housekeeping();
    settle();
    EXPECT_FALSE(e->book().active(AlarmKind::Channel, QStringLiteral("rec"), 0));
    EXPECT_TRUE(e->book().find(rangeId)->delivery.at(QStringLiteral("rec")).ok);
}

TEST_F(AlarmFixture, AnAlarmRaisedButNotNotifiedIsNotifiedAfterARestart)
{
    {
        auto first = engine();
        // Without channels the alarm is logged as raised but no "notified" line follows. The log
        // is all that outlives this block.
        first->channels.clear(); // killed before any notice went out
        first->settings.alarmdelay = 0;
        first->polled(Devices[0], reading(QStringLiteral("9")));
    }
    ScriptedChannel *channel = nullptr;
    auto second = engine(&channel);
    // load() rebuilds the alarm from the log, and deliver() then finds it without a notice.
    second->load();
    second->deliver();
    settle();
    ASSERT_EQ(channel->sent.size(), 1u);
    // This engine has polled nothing yet, so the value and limits in the notice can have come from
    // the log alone.
    EXPECT_EQ(channel->sent[0].value, QStringLiteral("9"));
    EXPECT_EQ(channel->sent[0].limit, QStringLiteral("2..8"));
    // Still raised after the restart: the same reading raises nothing new.
    second->polled(Devices[0], reading(QStringLiteral("9")));
    settle();
    EXPECT_EQ(events(), QStringLiteral("raised:range notified"));
}

TEST_F(AlarmFixture, AnAcknowledgementByAnotherWriterIsSeenOnTheNextTick)
{
    auto monitor = engine();
    monitor->settings.alarmdelay = 0;
    monitor->polled(Devices[0], reading(QStringLiteral("9")));
    settle();
    const QString id = monitor->book().alarms().at(0).id;
    // Stands for a second program on the same folder. It needs no channels or limits, because it
    // just loads the log and acknowledges.
    AlarmEngine other(state, root);
    other.load();
    QString error;
    EXPECT_FALSE(other.acknowledge(
        QStringLiteral("99"), QStringLiteral("sara"), QStringLiteral("x"), &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(other.acknowledge(id, QStringLiteral("sara"), QStringLiteral("door closed")));
    // The first acknowledgement stands; a second one is refused and leaves the user and reason as
    // they were.
    EXPECT_FALSE(other.acknowledge(id, QStringLiteral("sara"), QStringLiteral("again")));
    // The tick takes in the line the other engine wrote; until then the monitor's own book doesn't
    // know of it.
    monitor->housekeeping();
    const Alarm *a = monitor->book().find(id);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->acknowledged);
    EXPECT_EQ(a->user, QStringLiteral("sara"));
    EXPECT_EQ(a->reason, QStringLiteral("door closed"));
    EXPECT_EQ(monitor->book().unacknowledged(), 0);
}

TEST_F(AlarmFixture, TornAndForeignLinesAreSkipped)
{
    QFile f(root + AlarmLogName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Alarm 4 is raised and acknowledged, with three unusable lines in between: no JSON, JSON that
    // is no object, and an event without its other fields. The last line stops in the middle of a
    // word and has no line end.
    f.write("{\"time\":\"2024-09-15T06:58:00.000\",\"event\":\"raised\",\"id\":\"4\",\"kind\":"
            "\"disk\"}\r\n"
            "not json\r\n[1,2]\r\n{\"event\":\"raised\"}\r\n"
            "{\"time\":\"2024-09-15T06:59:00.000\",\"event\":\"acknowledged\",\"id\":\"4\","
            "\"user\":\"u\",\"reason\":\"r\"}\r\n"
            "{\"time\":\"2024-09-15T07:00:00.000\",\"event\":\"cle");
    f.close();
    AlarmBook book;
    AlarmLogReader reader(root + AlarmLogName);
    ASSERT_TRUE(reader.readNew(book));
    ASSERT_EQ(book.alarms().size(), 1u);
    EXPECT_TRUE(book.alarms()[0].acknowledged);
    EXPECT_FALSE(book.alarms()[0].cleared);
    // Numbering goes on after the ids found in the log, so a restarted program does not reuse 4.
    EXPECT_EQ(book.nextId(), QStringLiteral("5"));
    // The rest of the torn line arrives: read then, once.
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("ared\",\"id\":\"4\"}\r\n");
    f.close();
    ASSERT_TRUE(reader.readNew(book));
    EXPECT_TRUE(book.alarms()[0].cleared);
    EXPECT_FALSE(book.alarms()[0].open());
}

TEST_F(AlarmFixture, LimitsComeFromTheHeaderOfThisYearsReport)
{
    EXPECT_FALSE(ReportLimits(root, Devices[0], 0, Start)); // no report yet
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("3"))); // 1403
    const QString path = root + QStringLiteral("3/")
        + ReportFileName(QStringLiteral("a"), 0, QStringLiteral("Store"));
    // The limits are the eighth and ninth comma-separated fields of the header, here -2.5 and 8.
    ASSERT_TRUE(writeTextFile(
        path, { QStringLiteral("SenPara,0,1,T,0,1,T,-2.5,8,a,b,3,6,z"), QStringLiteral("6,1,") }));
    const std::optional<ChannelLimits> l = ReportLimits(root, Devices[0], 0, Start);
    ASSERT_TRUE(l);
    EXPECT_DOUBLE_EQ(l->low, -2.5);
    EXPECT_DOUBLE_EQ(l->high, 8);
    // A header whose limits don't read, or are the wrong way round: no limits.
    ASSERT_TRUE(writeTextFile(path, { QStringLiteral("SenPara,0,1,T,0,1,T,9,8,a,b,3,6,z") }));
    EXPECT_FALSE(ReportLimits(root, Devices[0], 0, Start));
    ASSERT_TRUE(writeTextFile(path, { QStringLiteral("SenPara,0,1,T,0,1,T,x,8,a,b,3,6,z") }));
    EXPECT_FALSE(ReportLimits(root, Devices[0], 0, Start));
    EXPECT_FALSE(ReportLimits(root, Devices[0], 1, Start)); // an unnamed channel
}

TEST(AlarmSettingsTest, DefaultsValuesAndBadNumbers)
{
    const AlarmSettingsLoad defaults = ParseAlarmSettings({}, QStringLiteral("DeviceStatus.txt"));
    EXPECT_EQ(defaults.settings.alarmdelay, 0);
    EXPECT_DOUBLE_EQ(defaults.settings.alarmdeadband, 0.5);
    EXPECT_EQ(defaults.settings.silentafter, 3);
    EXPECT_EQ(defaults.settings.diskmin, 200);
    EXPECT_EQ(defaults.settings.alarmrepeat, 30);
    EXPECT_EQ(defaults.settings.escalate, 60);
    EXPECT_FALSE(defaults.settings.testalarm);

    // "refresh" belongs to other settings in the same file and is passed over without an error.
    // Keys are matched without regard to case, as AlarmDelay shows.
    const AlarmSettingsLoad r = ParseAlarmSettings(
        { QStringLiteral("refresh = 5"), QStringLiteral("AlarmDelay = 10"),
            QStringLiteral("alarmdeadband = 0.25"), QStringLiteral("silentafter = x"),
            QStringLiteral("escalate = -4"), QStringLiteral("testalarm = 07:30"),
            QStringLiteral("smtp = smtp://127.0.0.1:2525"), QStringLiteral("smtppass = s3cret,pw"),
            QStringLiteral("mailto1 = a@x.test, b@x.test"), QStringLiteral("mailto2 = c@x.test"),
            QStringLiteral("webhook = http://127.0.0.1:8080/hook?a=1,2") },
        QStringLiteral("DeviceStatus.txt"));
    EXPECT_EQ(r.settings.alarmdelay, 10);
    EXPECT_DOUBLE_EQ(r.settings.alarmdeadband, 0.25);
    // A value that doesn't parse, or a negative one, leaves the default in place and adds an
    // error.
    EXPECT_EQ(r.settings.silentafter, 3);
    EXPECT_EQ(r.settings.escalate, 60);
    EXPECT_EQ(r.settings.testalarm, QTime(7, 30));
    // The password and the webhook address keep their commas, while mailto1 is split at them and
    // the parts are trimmed.
    EXPECT_EQ(r.settings.smtppass, QStringLiteral("s3cret,pw"));
    EXPECT_EQ(r.settings.mailto1,
        (QStringList { QStringLiteral("a@x.test"), QStringLiteral("b@x.test") }));
    EXPECT_EQ(r.settings.webhook, QStringLiteral("http://127.0.0.1:8080/hook?a=1,2"));
    // Lines are numbered from 1 and ignored keys count too: silentafter is the fourth entry.
    EXPECT_EQ(r.errors,
        (QStringList { QStringLiteral("DeviceStatus.txt, line 4: 'x' is not a valid integer value"),
            QStringLiteral("DeviceStatus.txt, line 5: '-4' is not a valid integer value") }));
    const QString shown = AlarmSettingsLines(r.settings).join(u'\n');
    EXPECT_FALSE(shown.contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(shown.contains(QStringLiteral("smtppass = ***")));
}

TEST(AlarmRulesTest, RetryDelaysAndLiveNumbers)
{
    // The index is the number of failures so far: 0 means no wait, then the delay doubles from 1
    // to 16 and stays at 30 instead of reaching 32.
    const std::vector<int> delays { 0, 1, 2, 4, 8, 16, 30, 30, 30 };
    for (int n = 0; n < int(delays.size()); ++n)
        EXPECT_EQ(RetryDelayMinutes(n), delays[size_t(n)]) << n;
    EXPECT_EQ(LiveNumber(QStringLiteral("21.5(Alarm)")), 21.5);
    EXPECT_EQ(LiveNumber(QStringLiteral("-3")), -3.0);
    EXPECT_FALSE(LiveNumber(QStringLiteral("D.C.")));
    EXPECT_FALSE(LiveNumber(QString()));
}

} // namespace
