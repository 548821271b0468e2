// The run's log as the window writes it, and a run taken up again after the program ended in
// the middle of it, in simulated time.
#include "file_size_limit.h"
#include "form_fixture.h"
#include "runs/run_log.h"
#include "runs/run_plan.h"
#include "window/load_and_wait.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

namespace {

using namespace std::chrono_literals;

// "event picture detail" for each row after the header; a stretch's pictures "first-last".
QStringList rowsOf(const QString& folder) {
    QString error;
    const auto log = runs::readRunLog(folder + QStringLiteral("/Run log.csv"), &error);
    EXPECT_TRUE(log) << error.toStdString();
    QStringList rows;
    if (log)
        for (const runs::LogRow& row : log->rows)
            rows << QStringLiteral("%1 %2 %3")
                        .arg(row.event,
                             row.lastPicture > 0
                                 ? QStringLiteral("%1-%2").arg(row.picture).arg(row.lastPicture)
                                 : QString::number(row.picture),
                             row.detail);
    return rows;
}

class LogTest : public FormTest {
protected:
    QString runPath() const { return picturesPath() + QLatin1Char('/') + form->strRunFolder; }
    QString lastMessage() const {
        return messages.shown.empty() ? QString() : messages.shown.back().text;
    }
};

TEST_F(LogTest, EveryPictureAndEventOfARunIsLoggedInOrder) {
    auto& f = loadedForm();
    f.txtInterval->setText(QStringLiteral("1"));
    f.optStop2->click();
    f.txtStopAt->setText(QStringLiteral("3"));
    f.cmdStart->click();
    passSeconds(1);
    camera.grabError = QStringLiteral("Camera lost: rtsp://cam:***@host/ gone");
    passSeconds(1);
    emit camera.cameraLost(QStringLiteral("unplugged"));
    emit camera.cameraBack();
    camera.grabError.clear();
    const QString folder = runPath();
    passSeconds(1);
    ASSERT_FALSE(f.isRunning());
    const QString captured = runs::logTime(camera.grabbedAt()); // in this machine's zone
    EXPECT_EQ(
        rowsOf(folder),
        QStringList({QStringLiteral("started 0 interval: 1 s; stop: after 3 pictures; save "
                                    "as: BMP; camera: ; video format: ; version: 0.3.0"),
                     QStringLiteral("saved 1 Picture 1.bmp, captured ") + captured,
                     QStringLiteral("not saved 2 Camera lost: rtsp://cam:***@host/ gone"),
                     QStringLiteral("camera lost 0 unplugged"), QStringLiteral("camera back 0 "),
                     QStringLiteral("saved 3 Picture 3.bmp, captured ") + captured,
                     QStringLiteral("stopped 0 after 3 pictures")}));
    EXPECT_TRUE(captured.startsWith(QStringLiteral("2026-12-06T")));
}

// Ticks the timer could not deliver are pictures too: each is numbered and counted, a stretch
// of them logged in one row, with the computer's sleep told apart from a window that was held up.
TEST_F(LogTest, PicturesMissedAreCountedAndTheirReasonTold) {
    auto& f = loadedForm();
    f.txtInterval->setText(QStringLiteral("2"));
    f.cmdStart->click();
    passSeconds(2); // picture 1
    // The window wakes 2.5 s late once: picture 2, due at 4 s, was missed.
    int wakes = 0;
    alarm.run(clock, clock.now + 2s, [&] { return wakes++ == 0 ? 2500ms : 0ms; });
    // The computer sleeps for 30 s: pictures due at 6 s to 34 s were missed.
    wakes = 0;
    alarm.run(clock, clock.now + 1s, [&]() -> window::Nanoseconds {
        if (wakes++ > 0) return 0ms;
        clock.asleep += 30s;
        return 30s;
    });
    const QString folder = runPath();
    f.cmdStop->click();
    const QStringList rows = rowsOf(folder);
    EXPECT_EQ(rows.filter(QStringLiteral("not saved")),
              QStringList({QStringLiteral("not saved 2 the program was held up when it fell due"),
                           QStringLiteral("not saved 3-17 the computer was asleep")}))
        << rows.join('\n').toStdString();
    EXPECT_EQ(rows.filter(QRegularExpression(QStringLiteral("^(asleep|awake) "))).size(), 2);
    EXPECT_TRUE(camera.calls.contains(QStringLiteral("restart: the computer was asleep")));
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("18 picture(s) taken. 16 could not")))
        << lastMessage().toStdString();
}

// A disk with no room for the log, as a file size limit stands in for it: the window says so
// once and goes on; once there is room it says the log is written again, and the log has every
// picture's row after all.
TEST_F(LogTest, ALogWithNoRoomIsSaidOnceAndWrittenOnceThereIsRoom) {
    writeFiles = false;
    auto& f = loadedForm();
    f.txtInterval->setText(QStringLiteral("1"));
    f.cmdStart->click();
    const QString folder = runPath();
    const QString path = folder + QStringLiteral("/Run log.csv");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowsOf(folder).size() == 1; }));
    FileSizeLimit full(rlim_t(QFileInfo(path).size()));
    ASSERT_TRUE(full.isSet());
    const auto logNote = [&] { return f.statusArea->text(window::StatusArea::Log); };
    const QString cannot = QStringLiteral("The run's log cannot be written: ");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        passSeconds(1);
        return logNote().startsWith(cannot);
    }));
    passSeconds(3);
    EXPECT_TRUE(logNote().startsWith(cannot));
    full.lift();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        passSeconds(1);
        return logNote() == QStringLiteral("The run's log is written again");
    }));
    const std::int32_t taken = f.lngTaken;
    f.cmdStop->click();
    QStringList expected{rowsOf(folder).first()};
    for (int n = 1; n <= taken; ++n)
        expected << QStringLiteral("saved %1 Picture %1.bmp, captured ").arg(n) +
                        runs::logTime(camera.grabbedAt());
    expected << QStringLiteral("stopped 0 by the user");
    EXPECT_EQ(rowsOf(folder), expected);
}

class ResumeTest : public LogTest {
protected:
    const QString folder = QStringLiteral("06Dec2026-070000");
    QDateTime started{QDate(2026, 12, 6), QTime(7, 0, 0)};

    void cutShortRun(std::int32_t interval, std::int32_t stopAt, int saved) {
        const QString path = picturesPath() + QLatin1Char('/') + folder;
        QDir().mkpath(path);
        runs::RunLog log;
        QString error;
        ASSERT_TRUE(log.open(path, &error));
        const runs::RunPlan plan{interval,
                                 stopAt,
                                 QStringLiteral("PNG"),
                                 QStringLiteral("Cam"),
                                 QStringLiteral("YUY2  640 x 480  30 fps"),
                                 QString()};
        log.append({started, runs::event::Started, 0, runs::planDetail(plan)}, &error);
        for (int n = 1; n <= saved; ++n) {
            QFile(path + QStringLiteral("/Picture %1.png").arg(n)).open(QIODevice::WriteOnly);
            log.append({started.addSecs(n * interval), runs::event::Saved, n, {}}, &error);
        }
    }
};

TEST_F(ResumeTest, ACutShortRunGoesOnInItsFolderAndRhythmWithTheGapCounted) {
    cutShortRun(10, -1, 3);
    clock.local = started.addSecs(3 * 10 + 65); // away from 30 s to 95 s: 40 ... 90 fell due
    auto& f = loadedForm();
    EXPECT_TRUE(f.isRunning());
    EXPECT_EQ(f.strRunFolder, folder);
    EXPECT_EQ(f.cboSaveAs->currentText(), QStringLiteral("PNG"));
    EXPECT_EQ(f.lblPicturesTaken->text(), QStringLiteral("9"));
    EXPECT_EQ(f.lngNotSaved, 6);
    EXPECT_TRUE(f.lblRunNote->text().startsWith(QStringLiteral(
        "Resumed 07:01: the program was not running for 65 seconds (6 pictures missed)")))
        << f.lblRunNote->text().toStdString();
    // Below the panel, the window grown for them: the run's times, its folder, how it was
    // taken up and the camera's loss, each on a line of its own, whole on the screen and to a
    // screen reader.
    emit camera.cameraLost(QStringLiteral("The camera was unplugged, and its long reason wraps "
                                          "onto a second line of the window's width or more"));
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    QCoreApplication::sendPostedEvents();
    for (const auto line : {window::StatusArea::Times, window::StatusArea::Folder,
                            window::StatusArea::Resume, window::StatusArea::Camera}) {
        const QLabel* label = f.statusArea->label(line);
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_TRUE(label->isVisible());
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        const QRect onForm(label->mapTo(&f, QPoint(0, 0)), label->size());
        EXPECT_TRUE(f.rect().contains(onForm));
        EXPECT_GT(onForm.top(), f.Frame1->geometry().bottom());
        EXPECT_EQ(label->accessibleName(), label->text());
    }
    EXPECT_TRUE(f.statusArea->text(window::StatusArea::Folder).endsWith(folder));
    passSeconds(4.9);
    EXPECT_TRUE(camera.calls.filter(QStringLiteral("grab")).isEmpty());
    passSeconds(0.2); // 100 s after the start
    EXPECT_EQ(camera.calls.filter(QStringLiteral("grab")).size(), 1);
    EXPECT_TRUE(QFileInfo::exists(picturesPath() + QLatin1Char('/') + folder +
                                  QStringLiteral("/Picture 10.png")));
}

// Pictures taken after the log's last row, their rows lost with the program: each number is
// logged once, and of the pictures due meanwhile only those not taken count as missed.
TEST_F(ResumeTest, PicturesTakenAfterTheLastRowAreNotCountedAgain) {
    cutShortRun(10, -1, 3);
    // 4 to 6 were taken at 40 s to 60 s; only 6 was saved, as JPEG.
    const QString path = picturesPath() + QLatin1Char('/') + folder;
    QFile(path + QStringLiteral("/Picture 6.jpg")).open(QIODevice::WriteOnly);
    clock.local = started.addSecs(95); // 40 ... 90 fell due since the last row: 7 to 9 missed
    auto& f = loadedForm();
    EXPECT_EQ(f.lblPicturesTaken->text(), QStringLiteral("9"));
    EXPECT_EQ(f.lngNotSaved, 5);
    f.cmdStop->click();
    EXPECT_EQ(rowsOf(path).mid(4, 5),
              QStringList({QStringLiteral("saved 6 Picture 6.jpg, found in the folder when the "
                                          "run was resumed"),
                           QStringLiteral("not saved 4 the program was not running"),
                           QStringLiteral("not saved 5 the program was not running"),
                           QStringLiteral("resumed 0 the program was not running for 65 seconds; "
                                          "3 pictures fell due meanwhile"),
                           QStringLiteral("not saved 7-9 the program was not running")}));
}

TEST_F(ResumeTest, APlannedEndThatPassedMeanwhileEndsTheRunWithItsMessage) {
    cutShortRun(10, 5, 2);
    clock.local = started.addSecs(3600);
    loadedForm();
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isRunning());
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("5 picture(s) taken. 3 could not be "
                                                        "saved.")))
        << lastMessage().toStdString();
    EXPECT_EQ(rowsOf(picturesPath() + QLatin1Char('/') + folder).last(),
              QStringLiteral("stopped 0 after 5 pictures"));
}

TEST_F(ResumeTest, AClosedWindowOrAnUnreadableLogStartsAsAlways) {
    cutShortRun(10, -1, 1);
    clock.local = started.addSecs(30);
    auto& f = loadedForm();
    ASSERT_TRUE(f.isRunning());
    f.close();
    EXPECT_EQ(rowsOf(picturesPath() + QLatin1Char('/') + folder).last(),
              QStringLiteral("stopped 0 the window was closed"));
    camera.calls.clear();
    loadedForm();
    EXPECT_FALSE(form->isRunning());

    QFile log(picturesPath() + QLatin1Char('/') + folder + QStringLiteral("/Run log.csv"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
    log.write("a,b\r\n");
    log.close();
    makeForm();
    ASSERT_TRUE(window::loadAndWait(*form));
    EXPECT_FALSE(form->isRunning());
    EXPECT_TRUE(camera.calls.contains(QStringLiteral("format dialog")));
    EXPECT_TRUE(form->lblRunNote->text().contains(QStringLiteral("cannot be resumed")));
}

} // namespace

namespace {

// The wall clock steps back during a run (an NTP correction, the end of daylight-saving time):
// the pictures keep the run's pace, and the next run never takes the first one's folder.
TEST_F(LogTest, AWallClockSteppedBackKeepsThePaceAndNeverReusesAFolder) {
    auto& f = loadedForm();
    f.txtInterval->setText(QStringLiteral("10"));
    const QDateTime startedAt = clock.local;
    f.cmdStart->click();
    const QString first = f.strRunFolder;
    passSeconds(25);
    clock.local = startedAt; // stepped back to the very second the run started
    passSeconds(5);
    EXPECT_EQ(f.lblPicturesTaken->text(), QStringLiteral("3"));
    f.cmdStop->click();
    f.cmdStart->click();
    EXPECT_NE(f.strRunFolder, first);
    EXPECT_TRUE(runFiles().isEmpty());
    f.cmdStop->click();
}

} // namespace
