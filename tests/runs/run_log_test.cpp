// The run's log as a spreadsheet and the next start read it: quoting, a row cut short by a power
// cut, and what a cut-short run is taken up again with.
#include "file_size_limit.h"
#include "runs/run_log.h"
#include "runs/run_plan.h"
#include "secrets/masked_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void appendBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

const QDateTime Moment(QDate(2026, 12, 8), QTime(7, 40, 39, 120), QTimeZone(3600));

TEST(RunLog, RowsReadBackAsWrittenWhateverTheirDetailHolds) {
    QTemporaryDir dir;
    runs::RunLog log;
    QString error;
    ASSERT_TRUE(log.open(dir.path(), &error)) << error.toStdString();
    const QList<runs::LogRow> rows{
        {Moment, runs::event::Started, 0, QStringLiteral("interval: 1 s")},
        {Moment, runs::event::Saved, 1, QStringLiteral("Picture 1.bmp, captured 07:40")},
        {Moment, runs::event::NotSaved, 2,
         QStringLiteral("the disk said \"no\", twice,\r\nthen: caméra ✓ ")},
        {Moment, runs::event::CameraLost, 0, QString()},
    };
    for (const runs::LogRow& row : rows)
        ASSERT_TRUE(log.append(row, &error));
    log.close();

    const QString path = dir.filePath(runs::RunLogName);
    // Local time with its offset, whatever the machine's zone.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^time,event,picture,detail\r\n\\d{4}-12-08T"
                                          "\\d\\d:\\d\\d:39\\.120[+-]\\d\\d:\\d\\d,started,,"))
            .match(QString::fromUtf8(fileBytes(path)))
            .hasMatch());
    const auto contents = runs::readRunLog(path, &error);
    ASSERT_TRUE(contents) << error.toStdString();
    EXPECT_FALSE(contents->cutRow);
    ASSERT_EQ(contents->rows.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(contents->rows[i].event, rows[i].event);
        EXPECT_EQ(contents->rows[i].picture, rows[i].picture);
        EXPECT_EQ(contents->rows[i].detail, rows[i].detail);
        EXPECT_EQ(contents->rows[i].time.toMSecsSinceEpoch(), Moment.toMSecsSinceEpoch());
    }
}

// Whatever a power cut leaves after the last complete row is ignored on reading, and cut off
// before the next row is written; the rows before it stay byte for byte.
TEST(RunLog, ALastRowCutShortIsIgnoredAndTheNextRowStartsClean) {
    const QList<QByteArray> tails{
        "2026-12-08T07:40:40.000+01:00,sav",                      // cut mid-row
        "2026-12-08T07:40:40.000+01:00,not saved,3,\"half\r\nof", // cut inside a quoted line end
        QByteArray(40, '\0') + "\r\n", // the file grew, its bytes did not
    };
    for (const QByteArray& tail : tails) {
        QTemporaryDir dir;
        runs::RunLog log;
        QString error;
        ASSERT_TRUE(log.open(dir.path(), &error));
        ASSERT_TRUE(log.append({Moment, runs::event::Saved, 1, QStringLiteral("a, b")}, &error));
        log.close();
        const QString path = dir.filePath(runs::RunLogName);
        const QByteArray before = fileBytes(path);
        appendBytes(path, tail);

        auto contents = runs::readRunLog(path, &error);
        ASSERT_TRUE(contents) << error.toStdString();
        EXPECT_TRUE(contents->cutRow);
        EXPECT_EQ(contents->rows.size(), 1);

        ASSERT_TRUE(log.open(dir.path(), &error)) << error.toStdString();
        ASSERT_TRUE(log.append({Moment, runs::event::Resumed, 0, QString()}, &error));
        log.close();
        const QByteArray after = fileBytes(path);
        EXPECT_TRUE(after.startsWith(before));
        contents = runs::readRunLog(path, &error);
        ASSERT_TRUE(contents);
        EXPECT_FALSE(contents->cutRow);
        ASSERT_EQ(contents->rows.size(), 2);
        EXPECT_EQ(contents->rows[1].event, runs::event::Resumed);
    }
}

// Rows long and short, quoted and not, so that the reader's pieces end everywhere in them.
TEST(RunLog, ALongLogReadsBackRowForRow) {
    QTemporaryDir dir;
    runs::RunLog log;
    QString error;
    ASSERT_TRUE(log.open(dir.path(), &error));
    for (int n = 1; n <= 3000; ++n)
        ASSERT_TRUE(log.append({Moment, runs::event::Saved, n,
                                QString(n % 97, QLatin1Char('x')) + QStringLiteral("\"q\"\r\n,")},
                               &error));
    log.close();
    qint64 rows = 0;
    bool same = true;
    runs::RunLogEnd end;
    ASSERT_TRUE(runs::readRunLog(
        dir.filePath(runs::RunLogName),
        [&](const runs::LogRow& row) {
            ++rows;
            same =
                same && row.picture == rows &&
                row.detail == QString(rows % 97, QLatin1Char('x')) + QStringLiteral("\"q\"\r\n,");
        },
        &end, &error))
        << error.toStdString();
    EXPECT_EQ(rows, 3000);
    EXPECT_TRUE(same);
    EXPECT_FALSE(end.cutRow);
}

// Two programs appending to one log would mix their rows: the second is refused while the
// first has it open.
TEST(RunLog, OneWriterAtATime) {
    QTemporaryDir dir;
    runs::RunLog first, second;
    QString error;
    ASSERT_TRUE(first.open(dir.path(), &error));
    EXPECT_FALSE(second.open(dir.path(), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("another program is writing this run's log")))
        << error.toStdString();
    first.close();
    EXPECT_TRUE(second.open(dir.path(), &error)) << error.toStdString();
}

// A full disk, as a file size limit stands in for it: the file holds whole rows only; the rows
// that found no room wait, the oldest let go past the limit, and once there is room again (no
// row appended meanwhile) they are written in order with a note of how many were lost.
TEST(RunLog, RowsThatFindNoRoomWaitForItInWholeRows) {
    QTemporaryDir dir;
    runs::RunLog log;
    QString error;
    ASSERT_TRUE(log.open(dir.path(), &error));
    const QString path = dir.filePath(runs::RunLogName);
    FileSizeLimit full(rlim_t(QFileInfo(path).size() + 3000));
    ASSERT_TRUE(full.isSet());
    const QString detail(1000, QLatin1Char('d'));
    const qint64 total = runs::RunLogKeptBytes / 1000 + 500;
    for (qint64 n = 1; n <= total; ++n)
        log.append({Moment, runs::event::Saved, n, detail}, &error);
    log.flush();
    EXPECT_TRUE(error.contains(QStringLiteral("File too large"))) << error.toStdString();
    EXPECT_EQ(log.problem(), error);
    auto contents = runs::readRunLog(path, &error);
    ASSERT_TRUE(contents);
    EXPECT_FALSE(contents->cutRow);
    EXPECT_EQ(contents->rows.size(), 2); // what fitted

    full.lift();
    for (int i = 0; i < 100 && !log.problem().isEmpty(); ++i)
        QThread::msleep(100);
    EXPECT_TRUE(log.problem().isEmpty());
    EXPECT_TRUE(log.append({Moment, runs::event::Stopped, 0, {}}, &error));
    log.close();
    contents = runs::readRunLog(path, &error);
    ASSERT_TRUE(contents);
    const QList<runs::LogRow>& rows = contents->rows;
    ASSERT_GT(rows.size(), 3);
    const qint64 kept = rows.size() - 2 - 2; // less those that fitted, the note and the last
    EXPECT_LE(kept * 1000, runs::RunLogKeptBytes);
    EXPECT_EQ(rows[2].detail,
              QStringLiteral("%1 rows are missing here: the log could not be written, and only "
                             "its newest rows were kept meanwhile")
                  .arg(total - 2 - kept));
    QList<qint64> pictures, expected{1, 2, 0};
    for (const runs::LogRow& row : rows)
        pictures << row.picture;
    for (qint64 n = total - kept + 1; n <= total; ++n)
        expected << n;
    expected << 0;
    EXPECT_EQ(pictures, expected);
    EXPECT_EQ(rows.last().event, runs::event::Stopped);
}

TEST(RunLog, AFileOfAnotherKindIsNotTakenForALog) {
    const QList<QByteArray> files{
        "name,size\r\na,1\r\n",
        "time,event,picture,detail\r\n2026-12-08T07:40:39.120+01:00,teleported,,\r\n"
        "2026-12-08T07:40:39.120+01:00,saved,1,\r\n", // an event of a future version
        "time,event,picture,detail\r\nyesterday,saved,1,\r\n2026-12-08T07:40:39.120+01:00,saved,1,"
        "\r\n",
        "time,event,picture,detail\r\n2026-12-08T07:40:39.120+01:00,not saved,5-3,\r\n"
        "2026-12-08T07:40:39.120+01:00,saved,6,\r\n", // a stretch backwards
    };
    for (const QByteArray& bytes : files) {
        QTemporaryDir dir;
        const QString path = dir.filePath(runs::RunLogName);
        appendBytes(path, bytes);
        QString error;
        EXPECT_FALSE(runs::readRunLog(path, &error)) << bytes.toStdString();
        EXPECT_FALSE(error.isEmpty());
        runs::RunLog log;
        EXPECT_FALSE(log.open(dir.path(), &error)); // and never written to
        EXPECT_EQ(fileBytes(path), bytes);
    }
}

TEST(RunPlan, ReadsBackWhatItWrote) {
    for (const runs::RunPlan& plan :
         {runs::RunPlan{10, -1, QStringLiteral("BMP"), QStringLiteral("Cam; video format: (x)"),
                        QStringLiteral("YUY2  640 x 480  30 fps"), QStringLiteral("0.3.0")},
          runs::RunPlan{1, 8640, QStringLiteral("JPEG"), QString(), QString(), QString()}}) {
        const auto read = runs::readPlan(runs::planDetail(plan));
        ASSERT_TRUE(read) << runs::planDetail(plan).toStdString();
        EXPECT_EQ(*read, plan);
    }
    EXPECT_FALSE(runs::readPlan(QStringLiteral("interval: ten s; stop: when I say so")));
}

// Timed pictures fall due at the start plus whole intervals, by the clock's real time, so a
// change to or from daylight-saving time moves nothing.
TEST(RunPlan, PicturesDueCountWholeIntervalsOfRealTime) {
    const QTimeZone berlin("Europe/Berlin");
    const QDateTime start(QDate(2026, 10, 25), QTime(1, 0, 0), berlin);
    const QDateTime from = start.addSecs(25);
    const QDateTime to = start.addSecs(2 * 3600 + 5); // the clock went back an hour between
    EXPECT_EQ(runs::picturesDueBetween(start, 10, from, to), 720 - 2);
    EXPECT_EQ(runs::picturesDueBetween(start, 0, from, to), 0);
    EXPECT_EQ(runs::picturesDueBetween(start, 10, to, from), 0);
}

TEST(CutShortRun, TheNewestRunWithoutAStopIsFoundWithEveryNumberAccountedFor) {
    QTemporaryDir dir;
    const QString older = dir.filePath(QStringLiteral("01Dec2026-080000"));
    const QString newest = dir.filePath(QStringLiteral("07Dec2026-080000"));
    QDir().mkpath(older);
    QDir().mkpath(newest);
    runs::RunLog log;
    QString error;
    ASSERT_TRUE(log.open(newest, &error));
    const runs::RunPlan plan{5,
                             100,
                             QStringLiteral("PNG"),
                             QStringLiteral("Cam"),
                             QStringLiteral("YUY2  640 x 480  30 fps"),
                             QStringLiteral("0.3.0")};
    log.append({Moment, runs::event::Started, 0, runs::planDetail(plan)}, &error);
    log.append({Moment.addSecs(5), runs::event::Saved, 1, QStringLiteral("Picture 1.png")}, &error);
    log.append({Moment.addSecs(10), runs::event::NotSaved, 2, QStringLiteral("busy")}, &error);
    log.close();
    for (const char* file : {"Picture 1.png", "Picture 4.png"}) {
        QFile f(newest + QLatin1Char('/') + QLatin1String(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    auto run = runs::findCutShortRun(dir.path(), QLocale(QLocale::English), &error);
    ASSERT_TRUE(run) << error.toStdString();
    EXPECT_EQ(run->folder, QStringLiteral("07Dec2026-080000"));
    EXPECT_EQ(run->plan, plan);
    EXPECT_EQ(run->highest, 4);
    EXPECT_EQ(run->notSaved, 1);
    EXPECT_EQ(run->lastReason, QStringLiteral("Picture 2: busy"));
    EXPECT_EQ(run->savedUnlogged, QList<qint64>{4});
    EXPECT_EQ(run->lostUnlogged, QList<qint64>{3});
    EXPECT_EQ(run->lastRow.toMSecsSinceEpoch(), Moment.addSecs(10).toMSecsSinceEpoch());

    ASSERT_TRUE(log.open(newest, &error));
    log.append({Moment.addSecs(20), runs::event::Stopped, 0, QStringLiteral("by the user")},
               &error);
    log.close();
    EXPECT_FALSE(runs::findCutShortRun(dir.path(), QLocale(QLocale::English), &error));
    EXPECT_TRUE(error.isEmpty());
}

// After a month away at one a second, the pictures missed are one row, and the next start
// reads that row as the stretch it is.
TEST(CutShortRun, AStretchOfPicturesNotSavedIsOneRowCountedWhole) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("07Dec2026-080000"));
    QDir().mkpath(folder);
    runs::RunLog log;
    QString error;
    ASSERT_TRUE(log.open(folder, &error));
    const runs::RunPlan plan{1, -1, QStringLiteral("BMP"), {}, {}, {}};
    log.append({Moment, runs::event::Started, 0, runs::planDetail(plan)}, &error);
    log.append({Moment, runs::event::Saved, 1, {}}, &error);
    log.append({Moment, runs::event::NotSaved, 2, QStringLiteral("away"), 2592011}, &error);
    log.append({Moment, runs::event::NotSaved, 2592012, QStringLiteral("busy")}, &error);
    log.close();
    EXPECT_TRUE(fileBytes(folder + QLatin1Char('/') + runs::RunLogName)
                    .contains(",not saved,2-2592011,away\r\n"));
    const auto run = runs::findCutShortRun(dir.path(), QLocale(QLocale::English), &error);
    ASSERT_TRUE(run) << error.toStdString();
    EXPECT_EQ(run->highest, 2592012);
    EXPECT_EQ(run->notSaved, 2592011);
    EXPECT_EQ(run->lastReason, QStringLiteral("Picture 2592012: busy"));
    EXPECT_TRUE(run->savedUnlogged.isEmpty() && run->lostUnlogged.isEmpty());
}

// A folder or log made by hand must not make the start-up count to billions or write rows for
// decades: such a run is not taken up, and the reason is given.
TEST(CutShortRun, HostileNumbersAndTimesAreRefusedWithAReason) {
    const QDateTime now = Moment.addSecs(600);
    const struct {
        const char* what;
        qint64 loggedPicture;
        const char* file;
        QDateTime started, lastRow;
        qint32 interval;
    } cases[] = {
        {"a picture number past 32 bits", 9999999999, nullptr, Moment, Moment, 10},
        {"a file far past the log", 1, "Picture 2000000000.bmp", Moment, Moment, 10},
        {"last ran in 1970, at one a second", 1, nullptr, QDateTime::fromSecsSinceEpoch(0),
         QDateTime::fromSecsSinceEpoch(20), 1},
        {"started after its last row", 1, nullptr, Moment.addSecs(300), Moment, 10},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("07Dec2026-080000"));
        QDir().mkpath(folder);
        runs::RunLog log;
        QString error;
        ASSERT_TRUE(log.open(folder, &error));
        const runs::RunPlan plan{c.interval, -1, QStringLiteral("BMP"), {}, {}, {}};
        log.append({c.started, runs::event::Started, 0, runs::planDetail(plan)}, &error);
        log.append({c.lastRow, runs::event::Saved, c.loggedPicture, {}}, &error);
        log.close();
        if (c.file)
            QFile(folder + QLatin1Char('/') + QLatin1String(c.file)).open(QIODevice::WriteOnly);

        const auto run = runs::findCutShortRun(dir.path(), QLocale(QLocale::English), &error);
        const QString why = run ? runs::resumeProblem(*run, now) : error;
        EXPECT_FALSE(why.isEmpty()) << c.what;
    }
}

TEST(MaskedText, PasswordsInAddressesAreHidden) {
    const struct {
        const char* text;
        const char* masked;
    } cases[] = {
        {"rtspsrc location=rtsp://user:secret@camera/stream",
         "rtspsrc location=rtsp://user:***@camera/stream"},
        {"\"souphttpsrc location=http://admin:p@ss:w0rd@10.0.0.2:8080/x.mjpg\" failed",
         "\"souphttpsrc location=http://admin:***@10.0.0.2:8080/x.mjpg\" failed"},
        {"rtsp://camera:554/stream", "rtsp://camera:554/stream"},
        {"videotestsrc pattern=ball", "videotestsrc pattern=ball"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(secrets::masked(QString::fromUtf8(c.text)), QString::fromUtf8(c.masked));
}

} // namespace
