// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/dialogs/ProjectSettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "core/commands/Commands.h"
#include "core/text/Messages.h"
#include "core/buffers/ProjectSettingsRules.h"
#include "core/devices/DeviceTable.h"
#include "core/devices/LockFuseTable.h"
#include "gui/dialogs/LockFuseDialog.h"
#include "gui/dialogs/DialogKit.h"

namespace zelko::gui {
namespace {

// The check boxes that mirror one flag of the project each.
struct FlagBinding {
    int id;
    bool ProjectSettings::*flag;
    const char* caption;  // the layout's own text; the translation table may replace it
};

constexpr FlagBinding kFlags[] = {
    {1030, &ProjectSettings::Polling, ""},
    {1036, &ProjectSettings::CheckSign, ""},
    {1096, &ProjectSettings::NoSynchronization, ""},
    {1063, &ProjectSettings::AutoErase, "Erase Chip"},
    {1069, &ProjectSettings::AutoEmptyCheck, "Blank Check"},
    {1060, &ProjectSettings::AutoFlashReload, "Reload"},
    {1061, &ProjectSettings::AutoFlashProgram, "Program"},
    {1062, &ProjectSettings::AutoFlashVerify, "Verify"},
    {1064, &ProjectSettings::AutoEepromReload, "Reload"},
    {1065, &ProjectSettings::AutoEepromProgram, "Program"},
    {1066, &ProjectSettings::AutoEepromVerify, "Verify"},
    {1067, &ProjectSettings::AutoIncrementFlash, "Flash (HEX)"},
    {1070, &ProjectSettings::AutoIncrement, "Eeprom (HEX)"},
    {1140, &ProjectSettings::DelayByte, "Flash BYTE"},
    {1141, &ProjectSettings::DelayPage, "Flash PAGE"},
    {1147, &ProjectSettings::DelayByte2, "Eeprom BYTE"},
    {1149, &ProjectSettings::DelayPage2, "Eeprom PAGE"},
    {1144, &ProjectSettings::ProgramFuse, "Autoprogram"},
    {1151, &ProjectSettings::ProgramFuseBeforeAll, "Fuses first operation"},
};

// The four delay overrides: check box, edit, value and the range the edit takes.
struct DelayBinding {
    int checkId;
    int editId;
    int32_t ProjectSettings::*value;
    IntRange range;
};

constexpr std::array<DelayBinding, 4> kDelays{{
    {1140, 1143, &ProjectSettings::DelayByteValue, kFlashByteDelayRange},
    {1141, 1142, &ProjectSettings::DelayPageValue, kFlashPageDelayRange},
    {1147, 1148, &ProjectSettings::DelayByteValue2, kEepromByteDelayRange},
    {1149, 1150, &ProjectSettings::DelayPageValue2, kEepromPageDelayRange},
}};

// The caption of a check box that sits in a label of its own: a click on the
// label works the box, as a click on a box's own text would.
class BoxCaption : public QLabel {
public:
    BoxCaption(QCheckBox* box, QWidget* parent) : QLabel(parent), box_(box) { setBuddy(box); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && box_->isEnabled() && rect().contains(event->pos()))
            box_->click();
        QLabel::mouseReleaseEvent(event);
    }

private:
    QCheckBox* box_;
};

QGroupBox* Group(int id, const char* title, QWidget* parent)
{
    return WithId(new QGroupBox(QString::fromUtf8(title), parent), id);
}

}  // namespace

ProjectSettingsDialog::ProjectSettingsDialog(Commands& commands, ProjectSettings& settings, QWidget* parent)
    : SettingsDialog(parent), commands_(commands), settings_(settings)
{
    setObjectName(QStringLiteral("ProjectSettingsDialog"));
    setWindowTitle(QStringLiteral("Project Settings"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto box = [this](int id, QWidget* parent) {
        for (const FlagBinding& f : kFlags) {
            if (f.id == id)
                return WithId(new QCheckBox(QString::fromUtf8(f.caption), parent), id);
        }
        return WithId(new QCheckBox(parent), id);
    };
    auto msEdit = [](int id, QWidget* parent) { return WithId(new QLineEdit(parent), id); };

    // Programming settings: the device and three link options.
    auto* programming = Group(1116, "Programming Settings", this);
    auto* progGrid = new QGridLayout(programming);
    auto* deviceLabel = WithId(new QLabel(QStringLiteral("Device:"), programming), 1126);
    deviceCombo_ = WithId(new QComboBox(programming), 1005);
    deviceCombo_->setMaxVisibleItems(20);
    deviceLabel->setBuddy(deviceCombo_);
    progGrid->addWidget(deviceLabel, 0, 0);
    progGrid->addWidget(deviceCombo_, 0, 1);
    const std::array<std::pair<int, int>, 3> captioned{{{1030, 3001}, {1036, 3002}, {1096, 3003}}};
    for (size_t i = 0; i < captioned.size(); ++i) {
        QCheckBox* b = box(captioned[i].first, programming);
        auto* caption = WithId(new BoxCaption(b, programming), captioned[i].second);
        auto* row = new QHBoxLayout;
        row->addWidget(b);
        row->addWidget(caption, 1);
        progGrid->addLayout(row, static_cast<int>(i) + 1, 0, 1, 2);
    }

    auto* sck = Group(1117, "SCK Settings", this);
    auto* sckLayout = new QVBoxLayout(sck);
    sckCombo_ = WithId(new QComboBox(sck), 1145);
    sckLayout->addWidget(sckCombo_);

    auto* strobe = Group(1118, "Reset strobe length", this);
    auto* strobeLayout = new QHBoxLayout(strobe);
    strobeSlider_ = WithId(new QSlider(Qt::Horizontal, strobe), 1084);
    strobeSlider_->setRange(0, static_cast<int>(kResetStrobeTable.size()) - 1);
    strobeSlider_->setSingleStep(1);
    strobeSlider_->setPageStep(3);
    strobeSlider_->setTickPosition(QSlider::TicksBelow);
    strobeSlider_->setTickInterval(1);
    strobeLabel_ = WithId(new QLabel(strobe), 1085);
    strobeLabel_->setMinimumWidth(strobeLabel_->fontMetrics().horizontalAdvance(QStringLiteral("2000 ms")) + 4);
    strobeLayout->addWidget(strobeSlider_, 1);
    strobeLayout->addWidget(strobeLabel_);

    auto* left = new QVBoxLayout;
    left->addWidget(programming);
    left->addWidget(sck);
    left->addWidget(strobe);
    left->addStretch(1);

    // Auto-program steps.
    auto* autoprogram = Group(1119, "Autoprogram Settings", this);
    auto* apGrid = new QGridLayout(autoprogram);
    auto column = [&](int id, const char* title, std::initializer_list<int> ids) {
        auto* g = Group(id, title, autoprogram);
        auto* l = new QVBoxLayout(g);
        for (int b : ids)
            l->addWidget(box(b, g));
        l->addStretch(1);
        return g;
    };
    apGrid->addWidget(column(1120, "General", {1063, 1069}), 0, 0);
    apGrid->addWidget(column(1121, "Flash", {1060, 1061, 1062}), 0, 1);
    apGrid->addWidget(column(1122, "Eeprom", {1064, 1065, 1066}), 0, 2);
    auto* lockFuse = Group(1123, "Lock and Fuse Bits", autoprogram);
    auto* lfLayout = new QHBoxLayout(lockFuse);
    lfLayout->addWidget(box(1144, lockFuse));
    configureButton_ = WithId(new QPushButton(QStringLiteral("Configure..."), lockFuse), 3);
    lfLayout->addWidget(configureButton_);
    lfLayout->addWidget(box(1151, lockFuse));
    lfLayout->addStretch(1);
    apGrid->addWidget(lockFuse, 1, 0, 1, 3);

    // Serial-number counters.
    auto* counters = Group(1124, "Autoincrement", this);
    auto* cGrid = new QGridLayout(counters);
    flashAddress_ = WithId(new QLineEdit(counters), 1068);
    eepromAddress_ = WithId(new QLineEdit(counters), 1071);
    for (QLineEdit* e : {flashAddress_, eepromAddress_})
        e->setMaxLength(kCounterAddressMaxChars);
    cGrid->addWidget(box(1067, counters), 0, 0);
    cGrid->addWidget(flashAddress_, 0, 1);
    cGrid->addWidget(box(1070, counters), 1, 0);
    cGrid->addWidget(eepromAddress_, 1, 1);
    cGrid->setRowStretch(2, 1);

    // Write-delay overrides.
    auto* delays = Group(1125, "Delays overriring", this);
    auto* dGrid = new QGridLayout(delays);
    for (size_t i = 0; i < kDelays.size(); ++i) {
        delayChecks_[i] = box(kDelays[i].checkId, delays);
        delayEdits_[i] = msEdit(kDelays[i].editId, delays);
        delayEdits_[i]->setFixedWidth(delayEdits_[i]->fontMetrics().horizontalAdvance(QStringLiteral("-000000")) + 12);
        const int row = static_cast<int>(i);
        dGrid->addWidget(delayChecks_[i], row, 0);
        dGrid->addWidget(delayEdits_[i], row, 1);
        dGrid->addWidget(new QLabel(QStringLiteral("ms"), delays), row, 2);
    }

    auto* lower = new QHBoxLayout;
    lower->addWidget(counters);
    lower->addWidget(delays);
    auto* right = new QVBoxLayout;
    right->addWidget(autoprogram);
    right->addLayout(lower);
    right->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    AddOkCancel(this, buttons, QStringLiteral("OK"), QStringLiteral("&Cancel"));

    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(buttons);

    for (int id : {1067, 1070, 1140, 1141, 1147, 1149})
        connect(qobject_cast<QCheckBox*>(FindControl(this, id)), &QCheckBox::clicked, this,
                [this] { ApplyEnableRules(); });
    connect(deviceCombo_, &QComboBox::currentIndexChanged, this, [this] { ApplyEnableRules(); });
    connect(strobeSlider_, &QSlider::valueChanged, this, [this] { UpdateStrobeLabel(); });
    connect(strobeSlider_, &QSlider::sliderReleased, this, [this] { UpdateStrobeLabel(); });
    connect(configureButton_, &QPushButton::clicked, this, [this] { ConfigureLockFuse(); });
    connect(qobject_cast<QCheckBox*>(FindControl(this, 1144)), &QCheckBox::clicked, this,
            [this] { OnAutoprogramClicked(); });
}

void ProjectSettingsDialog::Retranslate()
{
    TranslateWidgets(this, kDialogId);
}

void ProjectSettingsDialog::InitDialog()
{
    Retranslate();
    WorkingLockFuse = settings_.LockFuse;
    for (const FlagBinding& f : kFlags)
        qobject_cast<QCheckBox*>(FindControl(this, f.id))->setChecked(settings_.*f.flag);
    flashAddress_->setText(FromCore(CounterAddressText(settings_.AutoIncAddressFlash)));
    eepromAddress_->setText(FromCore(CounterAddressText(settings_.AutoIncAddress)));

    // The project's length becomes one the slider offers, at once.
    const int position = ResetStrobePosition(settings_.ResetStrobeLength);
    settings_.ResetStrobeLength = ResetStrobeAt(position);

    for (size_t i = 0; i < kDelays.size(); ++i) {
        delayValues_[i] = settings_.*kDelays[i].value;
        delayOpenTexts_[i] = QString::number(delayValues_[i]);
        delayEdits_[i]->setText(delayOpenTexts_[i]);
    }
    {
        const QSignalBlocker quiet(strobeSlider_);
        strobeSlider_->setValue(position);
    }
    UpdateStrobeLabel();

    deviceCombo_->clear();
    for (const DeviceRecord& d : DeviceTable())
        deviceCombo_->addItem(FromCore(d.name));
    deviceCombo_->setCurrentIndex(settings_.DeviceIndex);
    sckCombo_->clear();
    sckCombo_->addItems(SpiPeriodTexts());
    sckCombo_->setCurrentIndex(settings_.SPIPeriod);
    ApplyEnableRules();
}

void ProjectSettingsDialog::ApplyEnableRules()
{
    auto checked = [this](int id) {
        return qobject_cast<QCheckBox*>(FindControl(this, id))->isChecked();
    };
    for (size_t i = 0; i < kDelays.size(); ++i)
        delayEdits_[i]->setEnabled(delayChecks_[i]->isChecked());
    configureButton_->setEnabled(checked(1144));
    flashAddress_->setEnabled(checked(1067));
    eepromAddress_->setEnabled(checked(1070));
}

void ProjectSettingsDialog::UpdateStrobeLabel()
{
    strobeLabel_->setText(QStringLiteral("%1 ms").arg(ResetStrobeAt(strobeSlider_->value())));
}

bool ProjectSettingsDialog::ConfigureLockFuse()
{
    const int chosen = deviceCombo_->currentIndex();
    if (chosen != settings_.DeviceIndex) {
        commands_.Messages().ReportMessage(Translate(msg::SelectProperChipFirst));
        return false;
    }
    const DeviceRecord& device = DeviceAt(chosen);
    if (device.lockFuseTableIndex >= 0) {
        const LockFuseTable& t = LockFuseTableAt(device.lockFuseTableIndex);
        ApplyRecommendedPresets(t, WorkingLockFuse);
        settings_.LockFuse.readable = t.lockReadable;
        WorkingLockFuse.readable = t.lockReadable;
    }
    LockFuseDialog dlg(commands_, chosen, WorkingLockFuse, this);
    dlg.autoProgramMode = true;
    if (dlg.exec() != LockFuseDialog::kSaveResult)
        return false;
    WorkingLockFuse = dlg.currentSettings;
    return true;
}

void ProjectSettingsDialog::OnAutoprogramClicked()
{
    ApplyEnableRules();
    auto* autoprogram = qobject_cast<QCheckBox*>(FindControl(this, 1144));
    if (autoprogram->isChecked() && !ConfigureLockFuse()) {
        autoprogram->setChecked(false);
        ApplyEnableRules();
    }
}

bool ProjectSettingsDialog::CheckFields()
{
    if (!CheckMaxChars(eepromAddress_, kCounterAddressMaxChars) ||
        !CheckMaxChars(flashAddress_, kCounterAddressMaxChars))
        return false;
    for (size_t i = 0; i < kDelays.size(); ++i) {
        // A value the project brought that the user cannot reach (the edit is
        // off and untouched) is kept as it is rather than blocking OK.
        if (!delayEdits_[i]->isEnabled() && delayEdits_[i]->text() == delayOpenTexts_[i])
            continue;
        const std::optional<int32_t> v = ReadIntField(delayEdits_[i], kDelays[i].range);
        if (!v)
            return false;
        delayValues_[i] = *v;
    }
    return true;
}

void ProjectSettingsDialog::accept()
{
    if (!CheckFields())
        return;
    deviceChoice = deviceCombo_->currentIndex();
    const int32_t eepromAddress =
        ParseCounterAddress(eepromAddress_->text().toStdString()).value_or(settings_.AutoIncAddress);
    const int32_t flashAddress =
        ParseCounterAddress(flashAddress_->text().toStdString()).value_or(settings_.AutoIncAddressFlash);

    for (const FlagBinding& f : kFlags)
        settings_.*f.flag = qobject_cast<QCheckBox*>(FindControl(this, f.id))->isChecked();
    // Lock and fuse bits reach the project only with "Autoprogram" on: a
    // cleared box discards them.
    settings_.LockFuse = settings_.ProgramFuse ? WorkingLockFuse : LockFuseSettings{};
    settings_.ResetStrobeLength = ResetStrobeAt(strobeSlider_->value());
    for (size_t i = 0; i < kDelays.size(); ++i)
        settings_.*kDelays[i].value = delayValues_[i];
    settings_.AutoIncAddress = eepromAddress;
    settings_.AutoIncAddressFlash = flashAddress;
    settings_.SPIPeriod = sckCombo_->currentIndex();
    QDialog::accept();
}

}  // namespace zelko::gui
