// Every date and time picker of the main window and the record windows shows
// its whole text in each locale the guide names, at the scaling the test runs
// under: CMake runs these tests once as they are and once more at 150 %
// (QT_SCALE_FACTOR=1.5), as a user with a large screen setting sees them.
#include "AppTestSupport.h"
#include "quendrix/app/LogWindows.h"
#include "quendrix/app/TRecordWindow.h"

#include <QAction>
#include <QDateEdit>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTimeEdit>
#include <gtest/gtest.h>

namespace qx {
namespace {

// Sets a picker to the value whose text is widest: of every day of this year
// (every month's and weekday's name), or of every minute of the day (morning
// and afternoon).
void ShowWidestValue(QDateTimeEdit& picker) {
    const QFontMetrics metrics(picker.font());
    int widest = -1;
    auto consider = [&](const QDateTime& value) {
        const int width =
            metrics.horizontalAdvance(picker.locale().toString(value, picker.displayFormat()));
        if (width > widest) {
            widest = width;
            picker.setDateTime(value);
        }
    };
    if (qobject_cast<QTimeEdit*>(&picker)) {
        for (int hour = 0; hour < 24; ++hour)
            for (int minute = 0; minute < 60; ++minute)
                consider(QDateTime(picker.date(), QTime(hour, minute, minute)));
    } else {
        const int year = QDate::currentDate().year();
        for (QDate day(year, 1, 1); day.year() == year; day = day.addDays(1))
            consider(QDateTime(day, picker.time()));
    }
}

TEST(Pickers, ShowTheirWholeTextInEveryLocaleOfTheGuide) {
    test::App();
    SCOPED_TRACE(qEnvironmentVariable("QT_SCALE_FACTOR", "1").toStdString() + " scaling");
    for (const char* name : {"en_GB", "pl_PL", "ru_RU", "el_GR", "vi_VN"}) {
        SCOPED_TRACE(name);
        test::WindowRig rig;
        rig.locale = QLocale(QString::fromLatin1(name));
        TMainForm& form = rig.Show();
        auto* runs = form.findChild<QAction*>("SampleRuns1");
        ASSERT_NE(runs, nullptr);
        runs->trigger();
        TRecordWindow* runsWindow = form.Logs().SampleRuns();
        ASSERT_NE(runsWindow, nullptr);
        ASSERT_TRUE(test::WaitFor([&] { return !runsWindow->Scanning(); }, 10000));

        QList<QDateTimeEdit*> pickers = form.findChildren<QDateTimeEdit*>();
        pickers += runsWindow->findChildren<QDateTimeEdit*>();
        EXPECT_GE(pickers.size(), 6); // packing, start and end date and time, from, to
        for (QDateTimeEdit* picker : pickers) {
            SCOPED_TRACE(picker->objectName().toStdString());
            ShowWidestValue(*picker);
            QCoreApplication::processEvents();
            const QLineEdit& edit = *picker->findChild<QLineEdit*>();
            // A line edit keeps 2 pixels on each side of its text.
            const int room = edit.contentsRect().width() - 4;
            const int needed = QFontMetrics(edit.font()).horizontalAdvance(edit.text());
            EXPECT_GE(room, needed) << edit.text().toStdString();
        }
    }
}

} // namespace
} // namespace qx
