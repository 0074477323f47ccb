// SPDX-License-Identifier: GPL-3.0-or-later
// The progress window's figures and title, the About box's links and maker
// line, and where the Language dialog puts the keyboard.
#include <QCommandLinkButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "core/text/Messages.h"
#include "core/text/MessageIdsWindow.h"
#include "gui/app/GuiKit.h"
#include "gui/app/OperationDialog.h"
#include "gui/dialogs/AboutDialog.h"
#include "gui/dialogs/LanguageDialog.h"

using namespace zelko;
using namespace zelko::gui;

namespace {

// An operation that never ends by itself.
class Idle : public OperationControl {
public:
    // Never finished and never cancelled, so the dialog stays open for as long as the test drives
    // it.
    bool Finished() const override { return false; }
    bool WaitFinished(int) override { return false; }
    void RequestCancel() override {}
};

// Returns the first descendant of type T whose "controlId" property equals id, searching the whole
// tree below parent. Returns nullptr when none matches.
template <typename T>
T* Control(QWidget* parent, int id)
{
    for (T* w : parent->findChildren<T*>())
        if (w->property("controlId").toInt() == id)
            return w;
    return nullptr;
}

}  // namespace

class SmallDialogsTest : public QObject {
    Q_OBJECT

private slots:
    // LanguageRussian is global state read by the dialogs and by ProgressFigures. Clearing it
    // around each slot keeps a Russian row from leaking into the next case.
    void init() { LanguageRussian = false; }
    void cleanup() { LanguageRussian = false; }
    void progressFigures_data();
    void progressFigures();
    void progressWindowHasATitleFromTheStart();
    void aboutLinksAndMakerLine();
    void languageDialogStartsOnTheCheckedLanguage();
};

// Each row gives bytes done, bytes total, elapsed time, the language and the expected figures
// line.
void SmallDialogsTest::progressFigures_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QString>("expected");
    // With no total, nothing is shown at all, whatever has been done.
    QTest::newRow("no total: nothing") << qint64{5} << qint64{0} << qint64{5000} << false << QString();
    // 400 ms is under a second, so neither a rate nor a time left is given.
    QTest::newRow("under a second: bytes only") << qint64{640} << qint64{8192} << qint64{400} << false
                                                << QStringLiteral("640 of 8192 bytes");
    QTest::newRow("nothing done yet") << qint64{0} << qint64{8192} << qint64{3000} << false
                                      << QStringLiteral("0 of 8192 bytes");
    // 1000 bytes in 2 s is 500 bytes/s. The remaining 8000 bytes take 16 s, shown as 0:16.
    QTest::newRow("slow: bytes per second") << qint64{1000} << qint64{9000} << qint64{2000} << false
                                            << QStringLiteral("1000 of 9000 bytes, 500 bytes/s, 0:16 left");
    // 20480 bytes in 10 s is 2048 bytes/s, shown as 2.0 KiB/s. The 241664 bytes left take 118 s,
    // shown as 1:58.
    QTest::newRow("KiB/s, minutes") << qint64{20480} << qint64{262144} << qint64{10000} << false
                                    << QStringLiteral("20480 of 262144 bytes, 2.0 KiB/s, 1:58 left");
    // At 1 byte/s, the 3999 bytes left take 3999 s, which is 1 h 6 min 39 s.
    QTest::newRow("hours") << qint64{1} << qint64{4000} << qint64{1000} << false
                           << QStringLiteral("1 of 4000 bytes, 1 bytes/s, 1:06:39 left");
    // Done is clamped to 8192. 8192 bytes in 2 s is 4096 bytes/s, or 4.0 KiB/s, and nothing is
    // left.
    QTest::newRow("done past the total is the total") << qint64{9000} << qint64{8192} << qint64{2000}
                                                      << false
                                                      << QStringLiteral("8192 of 8192 bytes, 4.0 KiB/s, 0:00 left");
    // The same figures as the slow row, in Russian wording and word order.
    QTest::newRow("Russian") << qint64{1000} << qint64{9000} << qint64{2000} << true
                             << QString::fromUtf8("1000 из 9000 байт, 500 байт/с, осталось 0:16");
}

void SmallDialogsTest::progressFigures()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(qint64, elapsedMs);
    QFETCH(bool, russian);
    QFETCH(QString, expected);
    // Set before the call, because ProgressFigures picks its wording from the flag.
    LanguageRussian = russian;
    QCOMPARE(ProgressFigures(done, total, elapsedMs), expected);
}

// Before the worker names its stage the window is not the bare program name;
// the stage's caption replaces it, the figures line shows the bytes, and the
// bar shows 3 %.
void SmallDialogsTest::progressWindowHasATitleFromTheStart()
{
    // With the display name set, a title that fell back to the bare program name would read
    // "zelko" and fail the check below.
    QApplication::setApplicationDisplayName(QStringLiteral("zelko"));
    Idle op;
    OperationDialog dialog(op, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QString::fromUtf8(Translate(msg::PleaseWait)));
    QVERIFY(!dialog.windowTitle().isEmpty());
    // The first argument becomes the window title, and the second names the stage.
    dialog.Begin(QStringLiteral("Programming"), QStringLiteral("Flash"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Programming"));
    dialog.SetBytes(1024, 32768);
    QCOMPARE(dialog.FiguresText(), QStringLiteral("1024 of 32768 bytes"));
    dialog.SetPercent(3, QStringLiteral("3% completed"));
    QCOMPARE(dialog.BarValue(), 3);
    // A new stage starts its figures afresh.
    dialog.Begin(QString(), QStringLiteral("Verify"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Programming"));
    QCOMPARE(dialog.FiguresText(), QString());
}

void SmallDialogsTest::aboutLinksAndMakerLine()
{
    for (bool russian : {false, true}) {
        // The flag is set before the box is built, so each pass checks the texts of that language.
        LanguageRussian = russian;
        AboutDialog about;
        QList<QUrl> opened;
        // Replaces opening the links, so the clicks are collected instead of starting a browser or
        // mail client.
        about.openUrl = [&](const QUrl& url) {
            opened << url;
            return true;
        };
        auto* site = Control<QCommandLinkButton>(&about, 3007);
        auto* mail = Control<QCommandLinkButton>(&about, 3008);
        QVERIFY(site && mail);
        site->click();
        mail->click();
        QCOMPARE(opened, (QList<QUrl>{AboutDialog::WebSite(), AboutDialog::SupportMail()}));
        QVERIFY(AboutDialog::WebSite().scheme().startsWith(QStringLiteral("http")));
        QCOMPARE(AboutDialog::SupportMail().scheme(), QStringLiteral("mailto"));
        const QString line = Control<QLabel>(&about, 1127)->text();
        QCOMPARE(line, QString::fromUtf8(Translate(msg::MakerLine)));
        // Cyrillic is U+0400 to U+04FF. The maker line holds such characters in Russian and none
        // in English.
        const bool cyrillic = std::any_of(line.begin(), line.end(), [](QChar c) { return c.unicode() >= 0x400 && c.unicode() < 0x500; });
        QCOMPARE(cyrillic, russian);
        QCOMPARE(site->text(), QString::fromUtf8(Translate(msg::WebSite)));
        // Enter closes the box: the link buttons are not its default.
        QVERIFY(!site->isDefault() && !mail->isDefault());
    }
}

// Focus starts on the checked language, and Tab from OK comes back into the
// group on it, not on the other button.
void SmallDialogsTest::languageDialogStartsOnTheCheckedLanguage()
{
    for (bool russian : {false, true}) {
        // The first argument picks which language starts checked: 1126 when it is true, 1125
        // otherwise.
        LanguageDialog dialog(russian, nullptr);
        dialog.show();
        // The window has to be active before focusWidget reports its focus.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* checked = Control<QRadioButton>(&dialog, russian ? 1126 : 1125);
        QVERIFY(checked->isChecked());
        QCOMPARE(QApplication::focusWidget(), checked);
        // Round the dialog with Tab: back on the checked button, never on the other.
        auto* other = Control<QRadioButton>(&dialog, russian ? 1125 : 1126);
        bool sawOther = false;
        // Three Tab presses go round the dialog, and the other language's button must never take
        // focus on the way.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            sawOther = sawOther || QApplication::focusWidget() == other;
        }
        QVERIFY(!sawOther);
        QTRY_COMPARE(QApplication::focusWidget(), checked);
        // The arrow picks the other language; Enter takes it.
        QTest::keyClick(checked, russian ? Qt::Key_Up : Qt::Key_Down);
        QVERIFY(other->isChecked());
        // Return accepts the dialog, and Russian() then reports the newly checked language.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Russian(), !russian);
    }
}

QTEST_MAIN(SmallDialogsTest)
#include "SmallDialogsTest.moc"
