// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/dialogs/LockFuseDialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "core/commands/Commands.h"
#include "core/text/Messages.h"
#include "core/devices/ClockSources.h"
#include "core/devices/DeviceTable.h"
#include "core/devices/LockFuseTable.h"
#include "core/lockfuse/FuseByteValue.h"
#include "core/lockfuse/LockFuse.h"
#include "core/lockfuse/LockFuseGuard.h"
#include "gui/dialogs/DialogKit.h"

namespace zelko::gui {
namespace {

// Row labels "7" (top) down to "0", and the column heads Low, High, Ext.
constexpr std::array<int, 8> kRowLabelIds{1162, 1163, 1164, 1165, 1166, 1167, 1169, 1161};
// The IDs are in column order: Low, High, then Ext.
constexpr std::array<int, 3> kColumnHeadIds{1155, 1154, 1159};
constexpr std::array<const char*, 3> kColumnHeads{" Low Byte", " High Byte", " Ext. Byte"};

// A device without a table shows every box unused.
const LockFuseTable& NoTable()
{
    // A single static object is returned by reference, so callers may hold on to it for as long as
    // the program runs.
    static const LockFuseTable empty{};
    return empty;
}

// Enter is the dialog's own key (OnOK), not a click on the focused button.
QPushButton* Button(int id, const char* text, QWidget* parent)
{
    return DialogButton(parent, id, QString::fromUtf8(text));
}

}  // namespace

LockFuseDialog::LockFuseDialog(Commands& commands, int deviceIndex,
                           const LockFuseSettings& settings, QWidget* parent)
    : SettingsDialog(parent), initialSettings(settings), commands_(commands), deviceIndex_(deviceIndex)
{
    setObjectName(QStringLiteral("LockFuseDialog"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // Lock bits and boot lock bits on the left.
    auto* lockGroup = WithId(new QGroupBox(QStringLiteral("Lock Bits"), this), 1114);
    auto* lockLayout = new QVBoxLayout(lockGroup);
    for (size_t m = 0; m < lockRadios_.size(); ++m) {
        lockRadios_[m] = WithId(new QRadioButton(lockGroup), kLockModeIds[m]);
        lockLayout->addWidget(lockRadios_[m]);
    }
    auto* bootLabel = WithId(new QLabel(QStringLiteral("Boot Lock Bits"), this), 1134);
    auto* bootGrid = new QGridLayout;
    for (size_t j = 0; j < bootLockBoxes_.size(); ++j) {
        bootLockBoxes_[j] = WithId(new QCheckBox(this), kBootLockIds[j]);
        // Two columns of two: 0 and 1 on the left, 2 and 3 on the right.
        bootGrid->addWidget(bootLockBoxes_[j], static_cast<int>(j % 2), static_cast<int>(j / 2));
    }
    auto* left = new QVBoxLayout;
    left->addWidget(lockGroup);
    left->addWidget(bootLabel);
    left->addLayout(bootGrid);
    left->addStretch(1);

    // Fuse bits: three columns of eight, bit 7 at the top.
    auto* fuseGroup = WithId(new QGroupBox(QStringLiteral("Fuse Bits"), this), 1115);
    // fuseGrid_ is kept so that Retranslate can resize the byte columns after the names change.
    auto* fuseGrid = fuseGrid_ = new QGridLayout(fuseGroup);
    fuseGrid->setHorizontalSpacing(4);
    fuseGrid->setVerticalSpacing(2);
    for (int col = 0; col < 3; ++col) {
        auto* head = WithId(new QLabel(QString::fromUtf8(kColumnHeads[static_cast<size_t>(col)]),
                                       fuseGroup),
                            kColumnHeadIds[static_cast<size_t>(col)]);
        fuseGrid->addWidget(head, 0, col + 1, Qt::AlignHCenter);
    }
    for (int row = 0; row < 8; ++row) {
        // Row 0 is bit 7, so the bits read from top to bottom the way a byte is written.
        const int bit = 7 - row;
        auto* label = WithId(new QLabel(QString::number(bit), fuseGroup),
                             kRowLabelIds[static_cast<size_t>(row)]);
        fuseGrid->addWidget(label, row + 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    for (size_t i = 0; i < fuseBoxes_.size(); ++i) {
        QPushButton* box = Button(kFuseIds[i], "", fuseGroup);
        box->setCheckable(true);
        // Programmed bits must stand out at a glance, whatever the style.
        box->setStyleSheet(QStringLiteral(
            "QPushButton:checked { background-color: palette(highlight); color: palette(highlighted-text);"
            " border: 1px solid palette(dark); border-radius: 3px; padding: 3px; }"));
        fuseBoxes_[i] = box;
        // Box i belongs to byte column i/8 and bit i%8, and sits in grid row 8-bit. For example,
        // box 13 is in the High column, bit 5, row 3; row 0 holds the heads.
        const int col = static_cast<int>(i / 8);
        const int bit = static_cast<int>(i % 8);
        fuseGrid->addWidget(box, 8 - bit, col + 1);
        // Each toggle recomputes the byte values and the clock source from the controls, not from
        // currentSettings.
        connect(box, &QAbstractButton::toggled, this, [this] {
            UpdateByteValues();
            UpdateClockSource();
        });
    }
    for (int col = 0; col < 3; ++col) {
        auto* value = WithId(new QLabel(fuseGroup), kByteValueIds[static_cast<size_t>(col)]);
        value->setAlignment(Qt::AlignHCenter);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        byteValues_[static_cast<size_t>(col)] = value;
        // Row 9 is directly below bit 0 and shows each column's byte.
        fuseGrid->addWidget(value, 9, col + 1);
    }
    clockSource_ = WithId(new QLabel(fuseGroup), kClockSourceId);
    clockSource_->setWordWrap(true);
    clockSource_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Row 10 spans the row-label column and all three byte columns.
    fuseGrid->addWidget(clockSource_, 10, 0, 1, 4);
    auto* hint = WithId(new QLabel(QStringLiteral("A button is pressed if the fuse bit is programmed (0)"),
                                   this),
                        1138);
    hint->setWordWrap(true);

    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addWidget(fuseGroup, 1);

    auto* programButton = Button(1132, "Program", this);
    readButton_ = Button(3, "Read", this);
    verifyButton_ = Button(4, "Verify", this);
    eraseButton_ = Button(5, "Chip Erase", this);
    saveButton_ = Button(1160, "Close and save settings", this);
    auto* closeButton = Button(2, "Close without saving", this);
    auto* chipButtons = new QHBoxLayout;
    for (QPushButton* b : {programButton, readButton_, verifyButton_, eraseButton_})
        chipButtons->addWidget(b);
    chipButtons->addStretch(1);
    auto* closeButtons = new QHBoxLayout;
    closeButtons->addStretch(1);
    closeButtons->addWidget(saveButton_);
    closeButtons->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(hint);
    layout->addLayout(chipButtons);
    layout->addLayout(closeButtons);

    connect(programButton, &QPushButton::clicked, this, [this] { OnProgramBits(); });
    connect(readButton_, &QPushButton::clicked, this, [this] { OnReadBits(); });
    connect(verifyButton_, &QPushButton::clicked, this, [this] { OnVerifyBits(); });
    connect(eraseButton_, &QPushButton::clicked, this, [this] { OnEraseChip(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { OnSaveAndClose(); });
    // Closing without saving skips DataExchange, so currentSettings keeps its last value.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
}

const DeviceRecord& LockFuseDialog::Device() const
{
    return DeviceAt(deviceIndex_);
}

const LockFuseTable& LockFuseDialog::Table() const
{
    const int t = Device().lockFuseTableIndex;
    // A negative table index means the device has no table, and it gets the shared empty one.
    return t < 0 ? NoTable() : LockFuseTableAt(t);
}

void LockFuseDialog::InitDialog()
{
    // Chip Erase is offered only outside auto-program mode, and Close and save only inside it.
    eraseButton_->setEnabled(!autoProgramMode);
    saveButton_->setEnabled(autoProgramMode);
    // RefreshControls calls Retranslate itself before loading the settings into the controls.
    RefreshControls();
}

void LockFuseDialog::Retranslate()
{
    TranslateWidgets(this, kDialogId);
    setWindowTitle(Tr(autoProgramMode ? msg::LockFuseBitsSettings : msg::LockFuseBits));
    const LockFuseTable& t = Table();
    for (size_t m = 0; m < lockRadios_.size(); ++m)
        lockRadios_[m]->setText(FromCore(LockModeName(Device().interfaceKind, static_cast<int>(m))));
    for (size_t i = 0; i < fuseBoxes_.size(); ++i) {
        // Boxes at or beyond fuseCount are labelled Unused; RefreshControls also disables them.
        const bool used = static_cast<int>(i) < t.fuseCount;
        fuseBoxes_[i]->setText(used ? FromCore(t.fuseNames[i]) : Tr(msg::Unused));
    }
    for (size_t j = 0; j < bootLockBoxes_.size(); ++j) {
        const bool used = static_cast<int>(j) < t.bootLockCount;
        bootLockBoxes_[j]->setText(used ? FromCore(t.bootLockNames[j]) : Tr(msg::Unused));
    }
    // Three columns of one width, as wide as the longest name.
    int width = 0;
    // This runs after the texts are set, because the size hints depend on the names in the current
    // language.
    for (QPushButton* box : fuseBoxes_)
        width = std::max(width, box->sizeHint().width());
    for (int col = 1; col <= 3; ++col)
        fuseGrid_->setColumnMinimumWidth(col, width);
    // The clock-source line is built in the current language, so it is rebuilt here.
    UpdateClockSource();
}

void LockFuseDialog::RefreshControls()
{
    Retranslate();
    const LockFuseTable& t = Table();
    // Any interface kind other than AVR counts here, and only then is the fourth lock mode
    // enabled.
    const bool at89s = Device().interfaceKind != kInterfaceAvr;

    // Unchecking every radio needs the group's exclusivity off for a moment.
    for (QRadioButton* r : lockRadios_)
        r->setAutoExclusive(false);
    // If lockMode is outside the range of radios, none is checked; FromControls then keeps the
    // mode from currentSettings.
    for (size_t m = 0; m < lockRadios_.size(); ++m)
        lockRadios_[m]->setChecked(static_cast<int>(m) == initialSettings.lockMode);
    for (QRadioButton* r : lockRadios_)
        r->setAutoExclusive(true);
    lockRadios_[3]->setEnabled(at89s);

    for (size_t i = 0; i < fuseBoxes_.size(); ++i) {
        QPushButton* box = fuseBoxes_[i];
        const bool used = static_cast<int>(i) < t.fuseCount;
        if (!used) {
            box->setEnabled(false);
            continue;
        }
        // A fuse named "_EMPTY_" is shown but cannot be pressed, and a null name counts as an
        // empty one. Its checked state is still loaded on the next line, so its bit value is kept.
        box->setEnabled(std::strcmp(t.fuseNames[i] ? t.fuseNames[i] : "", "_EMPTY_") != 0);
        // Only the value 1 counts as programmed; any other value leaves the button up.
        box->setChecked(initialSettings.fuses[i] == 1);
    }
    for (size_t j = 0; j < bootLockBoxes_.size(); ++j) {
        QAbstractButton* box = bootLockBoxes_[j];
        if (static_cast<int>(j) >= t.bootLockCount) {
            box->setEnabled(false);
            continue;
        }
        box->setEnabled(true);
        box->setChecked(initialSettings.bootLocks[j] == 1);
    }
    // Read and Verify are available only when the loaded settings are marked readable.
    readButton_->setEnabled(initialSettings.readable);
    verifyButton_->setEnabled(initialSettings.readable);
    // setChecked emits toggled only when the state changes, so this call covers the case where no
    // box changed.
    UpdateByteValues();
}

void LockFuseDialog::UpdateByteValues()
{
    const LockFuseSettings s = FromControls();
    const FuseByte bytes[] = {FuseByte::Low, FuseByte::High, FuseByte::Extended};
    for (size_t col = 0; col < byteValues_.size(); ++col) {
        const std::optional<uint8_t> v = FuseByteValue(Table(), bytes[col], s);
        byteValues_[col]->setText(
            v ? QStringLiteral("0x") + QString::number(*v, 16).toUpper().rightJustified(2, QLatin1Char('0'))
              : QString());
    }
}

// Follows the boxes as they are pressed, in the current language; empty for a
// chip without clock-select fuses.
void LockFuseDialog::UpdateClockSource()
{
    // The constructor creates the fuse buttons before clockSource_, so this check covers any call
    // made before the label exists.
    if (clockSource_ == nullptr)
        return;
    const ClockSelection clock = SelectedClock(Device(), FromControls());
    clockSource_->setText(clock.hasClockFuses() ? FromCore(clock.line()) : QString());
    clockSource_->setVisible(clock.hasClockFuses());
}

LockFuseSettings LockFuseDialog::FromControls() const
{
    // Starting from currentSettings carries over the fields that have no control, such as
    // readable.
    LockFuseSettings s = currentSettings;
    for (size_t i = 0; i < fuseBoxes_.size(); ++i)
        s.fuses[i] = fuseBoxes_[i]->isChecked() ? 1 : 0;
    // The first checked radio; none checked keeps the mode as it was.
    for (size_t m = 0; m < lockRadios_.size(); ++m) {
        if (lockRadios_[m]->isChecked()) {
            s.lockMode = static_cast<int32_t>(m);
            break;
        }
    }
    for (size_t j = 0; j < bootLockBoxes_.size(); ++j)
        s.bootLocks[j] = bootLockBoxes_[j]->isChecked() ? 1 : 0;
    return s;
}

bool LockFuseDialog::DataExchange(bool validate)
{
    const LockFuseSettings s = FromControls();
    // The guard is consulted only when validating; if the user declines, currentSettings is left
    // unchanged.
    if (validate && !GuardConsents(s))
        return false;
    currentSettings = s;
    return true;
}

bool LockFuseDialog::GuardConsents(const LockFuseSettings& planned)
{
    // When the chip's state is known, the plan is judged as a change from that state; otherwise
    // the planned settings are judged on their own.
    const std::vector<GuardFinding> findings = chipSettings
                                                   ? JudgeLockFuseChange(Device(), *chipSettings, planned)
                                                   : JudgeLockFuseSettings(Device(), planned);
    const std::string question = GuardQuestion(findings);
    // A non-empty question needs a yes from the user, with No as the default; in that case the
    // findings are not also shown as status lines.
    if (!question.empty())
        return commands_.Ui().AskYesNo(question, Translate(msg::Warning), BoxIcon::Question, false);
    for (const GuardFinding& f : findings)
        commands_.Messages().ShowStatus(f.text);
    return true;
}

void LockFuseDialog::NoteChipRead(const LockFuseSettings& read)
{
    // An unreadable result clears the known chip state, so later judgments do not compare against
    // an old reading.
    if (read.readable)
        chipSettings = read;
    else
        chipSettings.reset();
}

void LockFuseDialog::OnProgramBits()
{
    // The change is judged against the chip as it is now.
    if (!chipSettings && Table().lockReadable) {
        LockFuseSettings now;
        lastResult_ = commands_.LockFuse().Read(now);
        if (!LockFuseReadOk(lastResult_))
            return;
        NoteChipRead(now);
    }
    // The command puts the change through the guard, which asks when it
    // must; a change the user declines leaves everything as it was.
    const LockFuseSettings planned = FromControls();
    LockFuseProgramReport report;
    lastResult_ =
        commands_.LockFuse().Program(LockFuseProgramRequest{planned, chipSettings, GuardConsent::Ask, false}, &report);
    // A refusal leaves currentSettings, initialSettings and the controls exactly as they were.
    if (report.refusedByGuard)
        return;
    // The plan becomes currentSettings even when the write then fails.
    currentSettings = planned;
    // Only Warn findings are shown here, since the command has already dealt with questions.
    for (const GuardFinding& f : report.findings)
        if (f.kind == GuardFinding::Kind::Warn)
            commands_.Messages().ShowStatus(f.text);
    if (report.written.result) {
        // Once something has been written, the controls are reloaded from the plan, and it is
        // marked readable so that Read and Verify become available.
        initialSettings = currentSettings;
        initialSettings.readable = true;
        // A write that failed half-way leaves the chip unknown.
        if (lastResult_.Done() && Table().lockReadable)
            chipSettings = initialSettings;
        else
            chipSettings.reset();
        RefreshControls();
    }
}

void LockFuseDialog::OnReadBits()
{
    // On success, the reading becomes both the known chip state and the state the controls are
    // reloaded from.
    lastResult_ = commands_.LockFuse().Read(currentSettings);
    if (LockFuseReadOk(lastResult_)) {
        NoteChipRead(currentSettings);
        initialSettings = currentSettings;
        RefreshControls();
    }
}

void LockFuseDialog::OnVerifyBits()
{
    // Copies the controls without the guard, since verifying writes nothing to the chip.
    DataExchange(false);
    lastResult_ = commands_.LockFuse().Verify(currentSettings);
}

void LockFuseDialog::OnEraseChip()
{
    // A failed erase stops here; after a successful one the bits are read back, because the erase
    // has changed them on the chip.
    lastResult_ = commands_.Memory().Erase();
    if (!lastResult_.Done())
        return;
    lastResult_ = commands_.LockFuse().Read(currentSettings);
    if (LockFuseReadOk(lastResult_)) {
        NoteChipRead(currentSettings);
        initialSettings = currentSettings;
        RefreshControls();
    }
}

void LockFuseDialog::OnSaveAndClose()
{
    // kSaveResult lets the caller tell a save apart from a plain OK.
    if (DataExchange(true))
        done(kSaveResult);
}

void LockFuseDialog::OnOK()
{
    // The dialog is accepted only if the guard consents, the same as for save.
    if (DataExchange(true))
        accept();
}

void LockFuseDialog::keyPressEvent(QKeyEvent* event)
{
    // Only Enter without modifiers, or from the keypad, goes to OnOK; Enter with Ctrl, Shift or
    // Alt is passed to QDialog.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            OnOK();
            return;
        }
    }
    // All other keys are handled as usual, for example Escape rejects the dialog.
    QDialog::keyPressEvent(event);
}

}  // namespace zelko::gui
