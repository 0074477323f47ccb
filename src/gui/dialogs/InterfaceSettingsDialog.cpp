// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/dialogs/InterfaceSettingsDialog.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSerialPortInfo>
#include <QVBoxLayout>
#include <algorithm>

#include "core/text/Messages.h"
#include "core/storage/SettingsStore.h"
#include "core/link/PortMap.h"
#include "gui/dialogs/DialogKit.h"

namespace zelko::gui {
namespace {

constexpr const char* kSpeedCaptions[] = {"Low speed", "Standard speed",
                                          "Turbo 1 (fw v.10.14+ required)",
                                          "Turbo 2 (fw v.10.14+ required)"};
// The free port's edit shows this number until the user types another.
constexpr int kFreePortProposal = 13;

// Chooser rows carry what they stand for.
enum ChooserRole { kDeviceRole = Qt::UserRole };

std::string PortKey(int portNumber)
{
    return "COM" + std::to_string(portNumber);
}

// A device the user cannot open is named in red.
void ShowAccess(QLabel* label, const DeviceAccess& access, const QColor& normal)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, access.reason.empty() ? normal : QColor(0xB0, 0x20, 0x20));
    label->setPalette(pal);
}

}  // namespace

PortEnvironment PortEnvironment::System()
{
    PortEnvironment env;
    env.present = [] {
        std::vector<SerialDeviceChoice> list;
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
            SerialDeviceChoice d;
            d.path = info.systemLocation().toStdString();
            d.byId = SerialByIdLink(d.path);
            d.description = info.description().toStdString();
            d.manufacturer = info.manufacturer().toStdString();
            d.serialNumber = info.serialNumber().toStdString();
            list.push_back(std::move(d));
        }
        std::sort(list.begin(), list.end(),
                  [](const auto& a, const auto& b) { return a.path < b.path; });
        return list;
    };
    env.defaults = [] { return DefaultSerialDevices(); };
    env.access = [](const std::string& device) { return CheckDeviceAccess(device); };
    return env;
}

InterfaceSettingsDialog::InterfaceSettingsDialog(SettingsStore& settings, PortEnvironment environment, QWidget* parent)
    : SettingsDialog(parent), settings_(settings), env_(std::move(environment))
{
    setObjectName(QStringLiteral("InterfaceSettingsDialog"));
    setWindowTitle(QStringLiteral("Interface Settings"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* ports = WithId(new QGroupBox(QStringLiteral("Communication port"), this), 1113);
    auto* portGrid = new QGridLayout(ports);
    portGrid->setColumnStretch(2, 1);
    for (int n = 1; n <= kFreePortButton; ++n) {
        const size_t k = static_cast<size_t>(n - 1);
        const QString caption = n < kFreePortButton ? QStringLiteral("COM%1").arg(n)
                                                    : QStringLiteral("COM");
        portButtons_[k] = WithId(new QRadioButton(caption, ports), kPortIds[k]);
        portLabels_[k] = WithId(new QLabel(ports), kPortDeviceLabelBase + n);
        portLabels_[k]->setTextFormat(Qt::PlainText);
        portGrid->addWidget(portButtons_[k], n - 1, 0);
        portGrid->addWidget(portLabels_[k], n - 1, 2);
        connect(portButtons_[k], &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                RefreshChooser();
        });
    }
    freePort_ = WithId(new QLineEdit(ports), kFreePortEdit);
    freePort_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), freePort_));
    freePort_->setFixedWidth(freePort_->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 10);
    portGrid->addWidget(freePort_, kFreePortButton - 1, 1);
    connect(freePort_, &QLineEdit::textChanged, this, [this] {
        RefreshPortLabels();
        if (portButtons_.back()->isChecked())
            RefreshChooser();
    });

    // The device behind the chosen number.
    auto* deviceGroup = WithId(new QGroupBox(ports), kDeviceGroup);
    deviceGroup_ = deviceGroup;
    auto* deviceLayout = new QVBoxLayout(deviceGroup);
    chooser_ = WithId(new QComboBox(deviceGroup), kDeviceChooser);
    chooser_->setEditable(true);
    chooser_->setInsertPolicy(QComboBox::NoInsert);
    chooser_->setMinimumContentsLength(40);
    chooser_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* rescan = DialogButton(deviceGroup, kRescanButton, QString());
    auto* chooserRow = new QHBoxLayout;
    chooserRow->addWidget(chooser_, 1);
    chooserRow->addWidget(rescan);
    status_ = WithId(new QLabel(deviceGroup), kDeviceStatus);
    status_->setWordWrap(true);
    status_->setTextFormat(Qt::PlainText);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    deviceLayout->addLayout(chooserRow);
    deviceLayout->addWidget(status_);
    portGrid->addWidget(deviceGroup, kFreePortButton, 0, 1, 3);
    connect(chooser_, &QComboBox::activated, this, [this](int row) { OnChooserActivated(row); });
    connect(chooser_->lineEdit(), &QLineEdit::editingFinished, this, [this] { OnChooserTyped(); });
    connect(rescan, &QPushButton::clicked, this, [this] {
        ScanDevices();
        RefreshPortLabels();
        RefreshChooser();
    });

    auto* speeds = WithId(new QGroupBox(QStringLiteral("Baud rate"), this), 1114);
    auto* speedLayout = new QVBoxLayout(speeds);
    for (size_t i = 0; i < speedButtons_.size(); ++i) {
        speedButtons_[i] = WithId(new QRadioButton(QString::fromUtf8(kSpeedCaptions[i]), speeds),
                                  kSpeedIds[i]);
        speedLayout->addWidget(speedButtons_[i]);
    }
    speedLayout->addStretch(1);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(speeds);
    buttons->addStretch(1);
    AddOkCancel(this, buttons, QStringLiteral("OK"), QStringLiteral("Cancel"));

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(ports, 1);
    layout->addLayout(buttons);
}

void InterfaceSettingsDialog::Retranslate()
{
    TranslateWidgets(this, kDialogId);
    if (auto* rescan = qobject_cast<QPushButton*>(FindControl(this, kRescanButton)))
        rescan->setText(Tr(msg::LookAgain));
    chooser_->lineEdit()->setPlaceholderText(Tr(msg::DevicePathSuchAs));
    RefreshPortLabels();
    RefreshChooser();
}

void InterfaceSettingsDialog::ScanDevices()
{
    present_ = env_.present();
    defaults_ = env_.defaults();
}

void InterfaceSettingsDialog::InitDialog()
{
    ScanDevices();
    freePort_->setText(QString::number(kFreePortProposal));
    if (port <= 0) {
        portButtons_[0]->setChecked(true);
    } else if (port < kFreePortButton) {
        portButtons_[static_cast<size_t>(port - 1)]->setChecked(true);
    } else {
        portButtons_.back()->setChecked(true);
        freePort_->setText(QString::number(port));
    }
    if (speedIndex >= 0 && speedIndex < static_cast<int>(speedButtons_.size()))
        speedButtons_[static_cast<size_t>(speedIndex)]->setChecked(true);
    Retranslate();
}

int InterfaceSettingsDialog::ChosenPort() const
{
    for (int n = 1; n < kFreePortButton; ++n) {
        if (portButtons_[static_cast<size_t>(n - 1)]->isChecked())
            return n;
    }
    if (portButtons_.back()->isChecked()) {
        bool ok = false;
        const int typed = freePort_->text().toInt(&ok);
        return ok ? typed : 0;
    }
    return 0;
}

std::string InterfaceSettingsDialog::SetDeviceOf(int portNumber) const
{
    if (auto it = assigned_.find(portNumber); it != assigned_.end())
        return it->second;
    return settings_.ReadString("Ports", PortKey(portNumber), "");
}

std::string InterfaceSettingsDialog::DefaultDeviceOf(int portNumber) const
{
    if (portNumber >= 1 && static_cast<size_t>(portNumber) <= defaults_.size())
        return defaults_[static_cast<size_t>(portNumber) - 1];
    return {};
}

std::string InterfaceSettingsDialog::DeviceOf(int portNumber) const
{
    if (portNumber < 1)
        return {};
    std::string set = SetDeviceOf(portNumber);
    return set.empty() ? DefaultDeviceOf(portNumber) : set;
}

DeviceAccess InterfaceSettingsDialog::AccessOf(const std::string& device) const
{
    return device.empty() ? DeviceAccess{} : env_.access(device);
}

void InterfaceSettingsDialog::Assign(int portNumber, const std::string& device)
{
    if (portNumber < 1)
        return;
    assigned_[portNumber] = device;
    RefreshPortLabels();
    RefreshChooser();
}

// "/dev/ttyUSB0 - FT232R USB UART (FTDI, A10K3XYZ)", "Simulated board (ATmega8/8A)".
QString InterfaceSettingsDialog::DeviceText(const std::string& device) const
{
    if (device.empty())
        return Tr(msg::NoDevice);
    if (IsSimPortName(device)) {
        const size_t colon = device.find(':');
        return colon == std::string::npos ? Tr(msg::SimulatedBoard)
                                          : FromCore(Text(msg::SimulatedBoardNamed, device.substr(colon + 1).c_str()));
    }
    for (const SerialDeviceChoice& d : present_) {
        if (d.path != device && d.byId != device)
            continue;
        QString text = FromCore(d.path);
        QStringList details;
        for (const std::string* s : {&d.manufacturer, &d.serialNumber})
            if (!s->empty())
                details << FromCore(*s);
        if (!d.description.empty())
            text += QStringLiteral(" \u2013 ") + FromCore(d.description);
        if (!details.isEmpty())
            text += QStringLiteral(" (") + details.join(QStringLiteral(", ")) + QLatin1Char(')');
        return text;
    }
    return FromCore(device);
}

void InterfaceSettingsDialog::RefreshPortLabels()
{
    for (int n = 1; n <= kFreePortButton; ++n) {
        QLabel* label = portLabels_[static_cast<size_t>(n - 1)];
        int number = n;
        if (n == kFreePortButton) {
            bool ok = false;
            number = freePort_->text().toInt(&ok);
            if (!ok)
                number = 0;
        }
        const std::string device = DeviceOf(number);
        QString text = DeviceText(device);
        if (!device.empty() && SetDeviceOf(number).empty())
            text = FromCore(Text(msg::Automatic, text.toUtf8().constData()));
        const DeviceAccess access = AccessOf(device);
        label->setText(text);
        label->setToolTip(FromCore(access.reason));
        label->setEnabled(!device.empty());
        ShowAccess(label, access, palette().color(QPalette::WindowText));
    }
}

void InterfaceSettingsDialog::FillChooser()
{
    const QSignalBlocker quiet(chooser_);
    chooser_->clear();
    const int n = ChosenPort();
    const std::string byDefault = DefaultDeviceOf(n);
    const QString automatic = byDefault.empty()
                                  ? FromCore(Text(msg::AutomaticSerialDeviceNo, n))
                                  : FromCore(Text(msg::AutomaticSerialDeviceNo, n)) + QStringLiteral(": ") + FromCore(byDefault);
    chooser_->addItem(automatic, QString());
    for (const SerialDeviceChoice& d : present_) {
        // A by-id name survives re-plugging the adapter into another socket.
        const std::string value = d.byId.empty() ? d.path : d.byId;
        QString text = DeviceText(d.path);
        if (!d.byId.empty())
            text += QStringLiteral("  [") + FromCore(d.byId) + QLatin1Char(']');
        chooser_->addItem(text, FromCore(value));
    }
    chooser_->addItem(Tr(msg::SimulatedBoard), QStringLiteral("sim"));
}

void InterfaceSettingsDialog::RefreshChooser()
{
    if (!Initialised())
        return;
    const int n = ChosenPort();
    deviceGroup_->setEnabled(n >= 1);
    if (auto* group = qobject_cast<QGroupBox*>(deviceGroup_))
        group->setTitle(FromCore(Text(msg::DevicePort, n)));
    FillChooser();
    const QSignalBlocker quiet(chooser_);
    // The row of the current value; a value of no row is shown as typed.
    const bool explicitlySet = !SetDeviceOf(n).empty();
    const std::string device = DeviceOf(n);
    int row = explicitlySet ? chooser_->findData(FromCore(device)) : 0;
    if (explicitlySet && row < 0) {
        for (int i = 0; i < chooser_->count() && row < 0; ++i) {
            const std::string value = chooser_->itemData(i).toString().toStdString();
            for (const SerialDeviceChoice& d : present_)
                if ((d.path == device || d.byId == device) && (value == d.path || value == d.byId))
                    row = i;
        }
    }
    if (row >= 0) {
        chooser_->setCurrentIndex(row);
    } else {
        chooser_->setCurrentIndex(-1);
        chooser_->setEditText(FromCore(device));
    }
    const DeviceAccess access = AccessOf(device);
    if (device.empty())
        status_->setText(Tr(msg::NoDevice));
    else if (access.reason.empty())
        status_->setText(Tr(msg::ReadyToUse));
    else
        status_->setText(FromCore(access.reason));
    ShowAccess(status_, access, palette().color(QPalette::WindowText));
}

void InterfaceSettingsDialog::OnChooserActivated(int row)
{
    if (row < 0)
        return;
    Assign(ChosenPort(), chooser_->itemData(row).toString().toStdString());
}

void InterfaceSettingsDialog::OnChooserTyped()
{
    const QString typed = chooser_->currentText().trimmed();
    // Picking a row also ends the editing; only text of no row is a path.
    if (chooser_->currentIndex() >= 0 && chooser_->itemText(chooser_->currentIndex()) == typed)
        return;
    if (typed.isEmpty())
        return;
    Assign(ChosenPort(), typed.toStdString());
}

void InterfaceSettingsDialog::accept()
{
    // A path typed but not yet committed counts.
    if (chooser_->lineEdit()->isModified() || chooser_->currentIndex() < 0)
        OnChooserTyped();
    port = ChosenPort();
    // The lowest checked speed button wins; none checked is the base speed.
    speedIndex = 0;
    for (int i = static_cast<int>(speedButtons_.size()) - 1; i >= 0; --i) {
        if (speedButtons_[static_cast<size_t>(i)]->isChecked())
            speedIndex = i;
    }
    std::vector<std::pair<std::string, std::string>> values;
    for (const auto& [number, device] : assigned_)
        values.emplace_back(PortKey(number), device);
    // The device of a port is looked up in the settings file: one that cannot
    // be stored would be gone at once, so the dialog stays with the reason.
    if (!values.empty() && !settings_.WriteStrings("Ports", values)) {
        QMessageBox::warning(this, Tr(msg::ProgramTitle),
                             FromCore(Text(msg::CannotSaveSettingsIn, settings_.Path().string().c_str())));
        return;
    }
    QDialog::accept();
}

}  // namespace zelko::gui
