// The polling cycle against simulated loggers: the tick handler is called
// directly with the settable clock, so an hour of ticks takes no hour.
#include "download/FolderLock.h"
#include "monitor/MonitorTexts.h"
#include "tests/monitor/MonitorFixture.h"

#include <QFileInfo>

using CycleTest = MonitorFixture;

// A device message the serial link hands back is shown to the user once.
TEST_F(CycleTest, ADeviceMessageIsShown)
{
    QvxSim &a = addSerialDevice(0, QStringLiteral("a"), { QStringLiteral("S") });
    a.config().message = true;
    // Calls the exchange directly, without the cycle, so exactly one frame is expected and one
    // message.
    const ExchangeResult r = MonitorExchange(connection, Cmd::GetTemp, Devices[0]);
    ASSERT_TRUE(r.answered());
    EXPECT_TRUE(r.reply.contains(QLatin1String("Message")));
    EXPECT_EQ(a.framesReceived(), 1);
    EXPECT_EQ(dialog.messages, QStringList { r.reply });
}

TEST_F(CycleTest, PeriodicPollsVisitDevicesInTurnOneEveryRefreshTicks)
{
    for (int i = 0; i < 3; ++i)
        addNetworkDevice(i, QString(QChar(u'a' + i)), { QStringLiteral("S") });
    ProgSet.refresh = 5;

    cycle.Timer1Timer(); // the full pass
    EXPECT_EQ(frames(), (std::vector<int> { 1, 1, 1 }));
    // The full pass leaves CurDev on the last device, so the first periodic poll wraps round to
    // device 0.
    EXPECT_EQ(ProgSet.CurDev, 2);
    EXPECT_TRUE(host.timerEnabled);
    EXPECT_FALSE(cycle.FullPollPending);

    // Pairs of tick number and device, one for each tick on which a simulator's frame count
    // changed.
    std::vector<std::vector<int>> seen;
    // Starts at 2 because the full pass above was tick 1, which counts towards the five.
    for (int tick = 2; tick <= 21; ++tick) {
        const std::vector<int> before = frames();
        cycle.Timer1Timer();
        const std::vector<int> after = frames();
        for (int d = 0; d < 3; ++d) {
            if (after[size_t(d)] != before[size_t(d)]) seen.push_back({ tick, d });
        }
    }
    // Ticks 1..5 count to five: device 0 at tick 5, then every fifth tick.
    EXPECT_EQ(seen, (std::vector<std::vector<int>> { { 5, 0 }, { 10, 1 }, { 15, 2 }, { 20, 0 } }));
    // Three titles from the full pass and one for each of the four periodic polls.
    EXPECT_EQ(host.titles.size(), 3u + 4u);
    EXPECT_TRUE(host.timerEnabled);
}

TEST_F(CycleTest, RefreshZeroPollsOnlyInFullPasses)
{
    addSerialDevice(0, QStringLiteral("a"), { QStringLiteral("S") });
    addNetworkDevice(1, QStringLiteral("b"), { QStringLiteral("S") });
    ProgSet.refresh = 0;
    for (int tick = 0; tick < 30; ++tick)
        cycle.Timer1Timer();
    // Thirty ticks add nothing to the full pass of the first one; a further poll needs
    // FullPollPending to be set again.
    EXPECT_EQ(frames(), (std::vector<int> { 1, 1 }));
    cycle.FullPollPending = true;
    cycle.Timer1Timer();
    EXPECT_EQ(frames(), (std::vector<int> { 2, 2 }));
}

TEST_F(CycleTest, AnHourOfTicksDownloadsOnceAtMinuteOneAndPollsAgain)
{
    addSerialDevice(0, QStringLiteral("a"), { QStringLiteral("Store"), QStringLiteral("Hum") });
    ProgSet.refresh = 0;
    // The hour runs from 09:59:30 to 10:59:29, so minute one of an hour comes up once, at second
    // 90. Sixty ticks fall into that minute, and one download must come of them.
    const QDateTime start(QDate(2024, 9, 15), QTime(9, 59, 30));
    setNow(start);
    for (int s = 0; s < 3600; ++s) {
        Clock::setFixed(start.addSecs(s));
        cycle.Timer1Timer();
    }
    EXPECT_EQ(host.downloads, 1);
    EXPECT_EQ(host.formShows, 1);
    EXPECT_EQ(cycle.lastDownload(), QDateTime(QDate(2024, 9, 15), QTime(10, 1, 0)));
    // The first full pass, and the one the download asked for on the next tick.
    EXPECT_EQ(host.polls, (std::vector<int> { 0, 0 }));
    EXPECT_FALSE(cycle.FullPollPending);
    EXPECT_TRUE(host.timerEnabled);
    // The download wrote the reports of today.
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("3/a2_Hum.rep")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("3/a1_Store.rep")));
}

// Four devices in one pass: 0 and 3 are sound, 1 and 2 fail in different ways. Neither failure may
// end the pass or leave the timer off.
TEST_F(CycleTest, FailedExchangeSkipsTheDeviceAndTheTimerRuns)
{
    addSerialDevice(0, QStringLiteral("a"), { QStringLiteral("S") });
    // Device 1 refuses the connection: nothing listens at its address.
    setDevice(1, QStringLiteral("b"), QStringLiteral("127.88.13.250:9"), { QStringLiteral("S") });
    // Device 2 answers every request with a device message, which the link
    // shows and does not hand on as a reply.
    QvxSim &full = addNetworkDevice(2, QStringLiteral("c"), { QStringLiteral("S") });
    full.config().message = true;
    addNetworkDevice(3, QStringLiteral("d"), { QStringLiteral("S") });
    // Adds a clock question after each usable live reply, which is why a sound device receives two
    // frames.
    ProgSet.TIMECHEAK = 1;

    cycle.Timer1Timer();
    EXPECT_EQ(host.polls, (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_EQ(host.unanswered, (std::vector<int> { 1, 2 }));
    EXPECT_TRUE(host.timerEnabled);
    EXPECT_FALSE(cycle.FullPollPending);
    // a and d answered both questions; c was asked once and no clock question followed.
    EXPECT_EQ(host.titles.size(), 2);
    // The list has an entry per simulator, not per device. Device 1 has none, so the three numbers
    // belong to a, c and d.
    EXPECT_EQ(frames(), (std::vector<int> { 2, 1, 2 }));
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_EQ(dialog.messages.size(), 2); // the connect failure and the device message
    // Each device that gave nothing usable, with why.
    ASSERT_EQ(host.problems.size(), 2) << host.problems.join(u'|').toStdString();
    EXPECT_EQ(host.problems[0], QStringLiteral("1: no connection"));
    EXPECT_TRUE(host.problems[1].startsWith(QLatin1String("2: ")))
        << host.problems[1].toStdString();
}

TEST_F(CycleTest, UnusableLiveRepliesCountAsUnansweredWithTheirReason)
{
    // A live reply that arrives but can't be used: the payload, and a part of the reason that must
    // be reported for it.
    struct Case
    {
        const char *what;
        QByteArray payload;
        const char *why;
    };
    // Limits are exceeded clearly: 100 nested arrays against 64 levels, and 20,000 characters
    // against 16384. The NUL is added as a QByteArray because a plain string literal would end at
    // it.
    const Case cases[] = {
        { "deep",
            "{\"GetTemp\":" + QByteArray("[").repeated(100) + QByteArray("]").repeated(100) + "}",
            "deeper than 64" },
        { "a 20 000-character value",
            "{\"GetTemp\":{\"Sensor0\":\"" + QByteArray(20000, '1')
                + "\",\"Alarm\":\"0\",\"ID\":\"a\"}}",
            "more than the 16384 allowed" },
        { "NUL in a value",
            "{\"GetTemp\":{\"Sensor0\":\"2" + QByteArray(1, '\0')
                + "1\",\"Alarm\":\"0\",\"ID\":\"a\"}}",
            "not valid JSON" },
        { "truncated", "{\"GetTemp\":{\"Sensor0\":\"21", "does not close" },
        { "an array for a value", "{\"GetTemp\":{\"Sensor0\":[1],\"Alarm\":\"0\",\"ID\":\"a\"}}",
            "\"Sensor0\" is not a value" },
        { "no alarm", "{\"GetTemp\":{\"Sensor0\":\"21\",\"ID\":\"a\"}}", "no \"Alarm\"" },
        { "no ID", "{\"GetTemp\":{\"Sensor0\":\"21\",\"Alarm\":\"0\"}}", "no device ID" },
        { "garbage", "x{GetTemp", "no JSON object" },
    };
    QvxSim &a = addNetworkDevice(0, QStringLiteral("a"), { QStringLiteral("S") });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The payload keeps the usual frame around it, so what fails is the reading of its content
        // and not the transfer.
        a.config().rawReplies = { { QStringLiteral("GetTemp"), "$" + c.payload + ":1,a}#" } };
        host.problems.clear();
        host.unanswered.clear();
        host.titles.clear();
        // Asks for a full pass, so each case polls the device on this very tick instead of waiting
        // for a periodic turn.
        cycle.FullPollPending = true;
        cycle.Timer1Timer();
        EXPECT_EQ(host.unanswered, (std::vector<int> { 0 }));
        // A title goes with a usable reading, so none may appear here.
        EXPECT_TRUE(host.titles.isEmpty());
        ASSERT_EQ(host.problems.size(), 1);
        EXPECT_TRUE(host.problems[0].contains(QLatin1String(c.why)))
            << host.problems[0].toStdString();
    }
}

TEST_F(CycleTest, ClockRepliesThatAreNoClockAreNeitherLoggedNorCompared)
{
    QvxSim &a = addSerialDevice(0, QStringLiteral("a"), { QStringLiteral("S") });
    ProgSet.TIMECHEAK = 1;
    // A missing field, numbers outside their range and an object where a number belongs; each must
    // be named in the reason.
    const struct
    {
        const char *payload;
        const char *why;
    } cases[] = {
        { "{\"GetTimeDate\":{}}", "no \"Year\"" },
        { "{\"GetTimeDate\":{\"Year\":\"3\",\"Month\":\"6\",\"Day\":\"25\",\"Hour\":\"-1\","
          "\"Minute\":\"0\"}}",
            "\"Hour\" -1 is out of range" },
        { "{\"GetTimeDate\":{\"Year\":\"3\",\"Month\":\"13\",\"Day\":\"25\",\"Hour\":\"1\","
          "\"Minute\":\"0\"}}",
            "\"Month\" 13 is out of range" },
        { "{\"GetTimeDate\":{\"Year\":{\"a\":{\"a\":{}}}}}", "\"Year\" is not a number" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.payload);
        // Just the clock request gets the prepared answer. The live poll before it succeeds,
        // without which the clock would not be asked at all.
        a.config().rawReplies
            = { { QStringLiteral("TimeDate"), QByteArray("$") + c.payload + ":1,a}#" } };
        host.messages.clear();
        host.clockProblems.clear();
        cycle.FullPollPending = true;
        cycle.Timer1Timer();
        EXPECT_TRUE(host.messages.isEmpty()); // no "differ" block for a clock never read
        ASSERT_EQ(host.clockProblems.size(), 1);
        // Compared whole: the device's index, then the reason. Clock problems have their own list,
        // apart from those of the live poll.
        EXPECT_EQ(host.clockProblems[0], QStringLiteral("0: ") + QString::fromUtf8(c.why));
    }
    // No case here yields a clock that can be read, so the log file is not even created.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("ClockLog.txt")));
}

TEST_F(CycleTest, AHourlyDownloadKeptOutByTheFolderLockIsSaidAndTriedAgainAtTheNextPoll)
{
    addSerialDevice(0, QStringLiteral("a"), { QStringLiteral("Store") });
    ProgSet.refresh = 5;
    // Second 2 is 10:01:00, the first moment the hourly download is due.
    const QDateTime start(QDate(2024, 9, 15), QTime(10, 0, 58));
    setNow(start);
    // Held through a pointer so that the lock can be released in the middle of the test with
    // reset().
    auto other = std::make_unique<FolderLock>(root); // another run's download
    ASSERT_TRUE(other->isLocked());
    int second = 0;
    // Ticks once a second up to and including `until`, and goes on from there at the next call, so
    // that no second is skipped or run twice.
    auto tickTo = [&](int until) {
        for (; second <= until; ++second) {
            Clock::setFixed(start.addSecs(second));
            cycle.Timer1Timer();
        }
    };
    tickTo(2); // 10:01:00: refused
    EXPECT_EQ(host.downloads, 1);
    EXPECT_EQ(host.messages, QStringList { MonitorTexts::DownloadDeferred });
    // The retry is due one refresh interval after the refusal: second 2 + 5 = 7, which is
    // 10:01:05.
    EXPECT_EQ(cycle.downloadRetry(), start.addSecs(2 + 5));
    tickTo(8); // 10:01:05, still locked: tried again, said once
    EXPECT_EQ(host.downloads, 2);
    EXPECT_EQ(host.messages.size(), 1);
    // The form is shown after a download that ran; the two refused ones don't count.
    EXPECT_EQ(host.formShows, 0);
    other.reset();
    // The attempt at second 7 was refused too, so the next is due at 12, after the lock has been
    // released.
    tickTo(14); // 10:01:10: it runs
    EXPECT_EQ(host.downloads, 3);
    EXPECT_EQ(host.formShows, 1);
    // An invalid time means that no retry is waiting.
    EXPECT_FALSE(cycle.downloadRetry().isValid());
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("3/a1_Store.rep")));
    // Second 120 is 10:02:58, beyond the rest of minute one, in which a second download could
    // still have started.
    tickTo(120); // no further download in this hour
    EXPECT_EQ(host.downloads, 3);
}

TEST_F(CycleTest, ClockCheckMessagesAndLog)
{
    QvxSim &a = addSerialDevice(0, QStringLiteral("a"), { QStringLiteral("S") });
    ProgSet.TIMECHEAK = 1;
    struct Case
    {
        const char *what;
        QDateTime device;
        bool mismatch;
    };
    const QDateTime pc(QDate(2024, 9, 15), QTime(10, 0, 0));
    // A difference of 90 minutes is the first to be reported, 89 passes in either direction, and
    // another date is reported even when the time of day agrees.
    const Case cases[] = {
        { "89 minutes", pc.addSecs(89 * 60), false },
        { "90 minutes", pc.addSecs(90 * 60), true },
        { "89 minutes behind", pc.addSecs(-89 * 60), false },
        { "another day", pc.addDays(1), true },
        { "same time", pc, false },
    };
    int records = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        // Pinned again for each case, so each record carries the same PC time.
        Clock::setFixed(pc);
        a.device().setClock(c.device);
        cycle.FullPollPending = true;
        cycle.Timer1Timer();
        ++records;
        if (c.mismatch) {
            // A mismatch is a block of four lines: heading with the device, PC time, device time
            // and an empty line as separator.
            ASSERT_EQ(host.messages.size(), 4);
            EXPECT_EQ(
                host.messages[0], MonitorTexts::ClockMismatch + QStringLiteral("Device ID =a"));
            EXPECT_EQ(host.messages[1], QStringLiteral("PC Date    :3/6/25 10:0"));
            // Compared up to the month, because the day is 25 in one mismatch case and 26 in the
            // other.
            EXPECT_TRUE(host.messages[2].startsWith(QLatin1String("Device Date:3/6/")));
            EXPECT_EQ(host.messages[3], QString());
        } else {
            EXPECT_TRUE(host.messages.isEmpty());
        }
    }
    // Every check is one line of the drift history, across passes.
    const auto log = readTextFile(root + QStringLiteral("ClockLog.txt"));
    ASSERT_TRUE(log);
    ASSERT_EQ(log->lines.size(), records);
    // 10:00 plus 89 minutes is 11:29 on the device, so the last field is 89. Minutes are written
    // without a leading zero, as in "10:0".
    EXPECT_EQ(log->lines[0], QStringLiteral("2024-09-15T10:00:00,a,3/6/25 11:29,89"));
    // A device one day ahead at the same time of day is logged with 0 minutes: the field holds the
    // difference in time of day, and the day shows in the date before it.
    EXPECT_EQ(log->lines[3], QStringLiteral("2024-09-15T10:00:00,a,3/6/26 10:0,0"));

    // The message window shows at the start of the next full pass when it holds lines.
    host.messages = QStringList { QStringLiteral("x") };
    host.messageWindowShown = 0;
    cycle.FullPollPending = true;
    cycle.Timer1Timer();
    EXPECT_EQ(host.messageWindowShown, 1);
}

TEST_F(CycleTest, StopReadingDuringAFullPassSendsNoFurtherFrame)
{
    QvxSim &a = addSerialDevice(0, QStringLiteral("a"), { QStringLiteral("S") });
    addNetworkDevice(1, QStringLiteral("b"), { QStringLiteral("S") });
    ProgSet.TIMECHEAK = 1;
    // Sets the stop flag the moment the first frame reaches the simulator, while the cycle is
    // still inside that exchange.
    QObject::connect(&a, &QvxSim::frameReceived, [] { StopReading = 1; });
    cycle.Timer1Timer();
    // One frame for device a: neither its clock question nor device b follows, although both were
    // due in this pass.
    EXPECT_EQ(frames(), (std::vector<int> { 1, 0 }));
    // A pass that was broken off doesn't count as done, so the request for it stays set.
    EXPECT_TRUE(cycle.FullPollPending);
    EXPECT_FALSE(host.timerEnabled);
    // The next tick sends nothing either.
    cycle.Timer1Timer();
    EXPECT_EQ(frames(), (std::vector<int> { 1, 0 }));
}

TEST_F(CycleTest, AlarmNoticesOnRisingBitsOnly)
{
    QvxSim &a = addSerialDevice(
        0, QStringLiteral("a"), { QStringLiteral("Store"), QStringLiteral("Door") });
    a.config().liveValues = QStringList { QStringLiteral("21.5"), QStringLiteral("3.0") };
    // Polls the only device on each tick, so each mask below meets exactly one reading.
    ProgSet.refresh = 1;
    // Compared bit by bit with the previous mask: 0 to 1 gives a notice, 1 to 1 and 1 to 0 none, 0
    // to 3 one for each sensor, and 3 to 2 none, because the second bit was already set.
    const int masks[] = { 0, 1, 1, 0, 3, 2 };
    QStringList after;
    for (const int mask : masks) {
        a.config().alarmMask = mask;
        host.notices.clear();
        cycle.Timer1Timer();
        after.append(host.notices.join(u'|'));
    }
    EXPECT_EQ(after,
        (QStringList { QString(), QStringLiteral("هشدار: a1_Store : 21.5(Alarm)"), QString(),
            QString(), QStringLiteral("هشدار: a1_Store : 21.5(Alarm)|هشدار: a2_Door : 3.0(Alarm)"),
            QString() }));
    // A value turning "D.C." is a notice too, once.
    a.config().alarmMask = 0;
    // 150.0 is shown as "D.C.", which counts as a rising condition with the alarm mask at 0. The
    // second tick reads the same and stays quiet.
    a.config().liveValues = QStringList { QStringLiteral("150.0") };
    host.notices.clear();
    cycle.Timer1Timer();
    cycle.Timer1Timer();
    EXPECT_EQ(host.notices, (QStringList { QStringLiteral("هشدار: a1_Store : D.C.") }));
}
