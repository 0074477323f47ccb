// SPDX-License-Identifier: GPL-3.0-or-later
// The firmware update's confirmation dialog: the translated texts, the two
// versions on top of the table's "-", and Update/Cancel.
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "core/text/Messages.h"
#include "gui/dialogs/FirmwareUpdateDialog.h"
#include "support/DialogTestSupport.h"

using namespace zelko;
using namespace zelko::test;
using zelko::gui::FirmwareUpdateDialog;

class FirmwareUpdateDialogTest : public QObject {
    Q_OBJECT
private slots:
    void versionsOverTheTablesDashes_data()
    {
        QTest::addColumn<bool>("russian");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("update");
        QTest::newRow("en") << false << "Self-Program Settings" << "Update";
        QTest::newRow("ru") << true << "Обновление прошивки программатора" << "Обновить";
    }
    void versionsOverTheTablesDashes()
    {
        QFETCH(bool, russian);
        QFETCH(QString, title);
        QFETCH(QString, update);
        LanguageScope language(russian);
        FirmwareUpdateDialog dlg;
        dlg.currentVersion = QStringLiteral("1.0c");
        dlg.newVersion = QStringLiteral("1.0d");
        dlg.show();
        QCOMPARE(dlg.windowTitle(), title);
        QCOMPARE(Caption(&dlg, 1), update);
        QCOMPARE(Caption(&dlg, 1155), QStringLiteral("1.0c"));
        QCOMPARE(Caption(&dlg, 1157), QStringLiteral("1.0d"));
        QVERIFY(ControlAs<QPushButton>(&dlg, 1)->isDefault());

        // Without versions the table's entries stand: the later "-" wins over
        // the empty one before it.
        FirmwareUpdateDialog empty;
        empty.show();
        QCOMPARE(Caption(&empty, 1155), QString());
        QCOMPARE(Caption(&empty, 1157), QString());
    }

    void updateAndCancel()
    {
        FirmwareUpdateDialog dlg;
        dlg.show();
        Click(ControlAs<QPushButton>(&dlg, 1));
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        FirmwareUpdateDialog other;
        other.show();
        QTest::keyClick(&other, Qt::Key_Escape);
        QCOMPARE(other.result(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(FirmwareUpdateDialogTest)
#include "FirmwareUpdateDialogTest.moc"
