// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/app/OperationDialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/text/Messages.h"
#include "core/app/StopSignals.h"
#include "gui/app/GuiKit.h"
#include "gui/preview/HexTexts.h"

namespace zelko::gui {

namespace {
// One loop of the animation takes 24 frames of 70 ms each, 1680 ms in all.
constexpr int kFrames = 24;
constexpr int kFrameMs = 70;

// Minutes and seconds, hours when it takes that long: "0:07", "12:30", "1:02:03".
QString Duration(int64_t seconds)
{
    // For 3723 seconds: h = 1, m = 62 % 60 = 2 and s = 3, giving "1:02:03". For 750 seconds there
    // are no hours, so the minutes go unpadded and the result is "12:30". The seconds are always
    // padded to two digits.
    const int64_t h = seconds / 3600;
    const int64_t m = seconds / 60 % 60;
    const int64_t s = seconds % 60;
    const QString ss = QStringLiteral("%1").arg(s, 2, 10, QLatin1Char('0'));
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(ss);
    return QStringLiteral("%1:%2").arg(m).arg(ss);
}
}  // namespace

// A total of zero or less gives an empty line. A done count outside 0..total is clamped, so an
// overshoot reads as the full total.
QString ProgressFigures(int64_t done, int64_t total, int64_t elapsedMs)
{
    if (total <= 0)
        return {};
    done = std::clamp<int64_t>(done, 0, total);
    QString line = FromCore(Text(text::ProgressBytes, static_cast<long long>(done),
                                   static_cast<long long>(total)));
    // Under a second, or with nothing done yet, a rate would be a guess.
    if (done == 0 || elapsedMs < 1000)
        return line;
    // The rate is in bytes per second, averaged over the whole stage. For example, 12288 bytes in
    // 6000 ms gives 2048 B/s. That is 1024 or more, so it is shown as 2.0 KiB/s. Below 1024 the
    // byte rate is truncated to an integer.
    const double rate = static_cast<double>(done) * 1000.0 / static_cast<double>(elapsedMs);
    line += QStringLiteral(", ");
    line += rate < 1024.0 ? FromCore(Text(text::RateBytes, static_cast<int>(rate)))
                          : FromCore(Text(text::RateKiB, rate / 1024.0));
    // done > 0 keeps the rate above zero, so this division is sound. Adding 0.5 rounds to the
    // nearest second: (32768 - 12288) / 2048 = 10, which gives 10 and shows as "0:10".
    const auto left = static_cast<int64_t>(static_cast<double>(total - done) / rate + 0.5);
    line += QStringLiteral(", ");
    line += FromCore(Text(text::TimeLeft, Duration(left).toUtf8().constData()));
    return line;
}

// The constructor only sets up the timer. showEvent starts it and hideEvent stops it, so a hidden
// animation schedules no repaints.
ActivityAnimation::ActivityAnimation(QWidget* parent) : QWidget(parent)
{
    frameTimer_.setInterval(kFrameMs);
    // Only repaints: nothing here reaches the core.
    connect(&frameTimer_, &QTimer::timeout, this, [this] {
        // frame_ stays in 0..kFrames-1.
        frame_ = (frame_ + 1) % kFrames;
        update();
    });
}

QSize ActivityAnimation::sizeHint() const
{
    return {220, 48};
}

void ActivityAnimation::showEvent(QShowEvent*)
{
    frameTimer_.start();
}

void ActivityAnimation::hideEvent(QHideEvent*)
{
    frameTimer_.stop();
}

void ActivityAnimation::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Every shape below is sized from the height h of the area, which is inset by 2 px. The
    // drawing therefore scales with the widget's height and not its width.
    const QRectF area = rect().adjusted(2, 2, -2, -2);
    const qreal h = area.height();
    // The programmer on the left, the chip on the right, a trace between them.
    const QRectF board(area.left(), area.top() + h * 0.2, h * 0.9, h * 0.6);
    const QRectF chip(area.right() - h * 0.9, area.top() + h * 0.15, h * 0.9, h * 0.7);
    const QColor ink = palette().color(QPalette::WindowText);
    const QColor accent = palette().color(QPalette::Highlight);

    p.setPen(QPen(ink, 1.2));
    p.setBrush(palette().color(QPalette::Button));
    p.drawRoundedRect(board, 3, 3);
    p.setBrush(ink);
    p.drawRect(chip);
    for (int i = 0; i < 4; ++i) {  // the chip's pins
        // Each side has four 2 px pins, one centred in each quarter of the chip's height. The -1
        // centres the pin on that point.
        const qreal y = chip.top() + chip.height() * (i + 0.5) / 4 - 1;
        p.drawRect(QRectF(chip.left() - 4, y, 4, 2));
        p.drawRect(QRectF(chip.right(), y, 4, 2));
    }

    const qreal x0 = board.right() + 4;
    // The trace stops 8 px short of the chip, which leaves room for the 4 px pins.
    const qreal x1 = chip.left() - 8;
    const qreal y = area.center().y();
    p.setPen(QPen(ink, 1, Qt::DotLine));
    p.drawLine(QPointF(x0, y), QPointF(x1, y));

    // Three bits travel along the trace, one behind the other.
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    const qreal span = x1 - x0;
    for (int k = 0; k < 3; ++k) {
        // The bits are kFrames / 3 = 8 frames apart, which spaces them a third of the trace apart.
        // With f in 0..23, a bit never quite reaches x1.
        const int f = (frame_ + k * kFrames / 3) % kFrames;
        const qreal x = x0 + span * f / kFrames;
        const qreal size = h * 0.22;
        p.drawRoundedRect(QRectF(x, y - size / 2, size, size), 2, 2);
    }
}

// The window flags ask for a title bar without the default window buttons.
OperationDialog::OperationDialog(OperationControl& operation, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      operation_(operation)
{
    setModal(true);
    stage_ = new QLabel(this);
    stage_->setAlignment(Qt::AlignCenter);
    animation_ = new ActivityAnimation(this);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    percent_ = new QLabel(this);
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    figures_ = new QLabel(this);
    figures_->setObjectName(QStringLiteral("progressFigures"));
    figures_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    figures_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    // Enter must not reach the button.
    cancel_->setAutoDefault(false);
    cancel_->setDefault(false);
    SetControlId(stage_, 1051);
    SetControlId(animation_, 1136);
    SetControlId(bar_, 1050);
    SetControlId(percent_, 1052);
    SetControlId(cancel_, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(stage_);
    layout->addWidget(animation_);
    layout->addWidget(bar_);
    auto* figuresRow = new QHBoxLayout;
    figuresRow->addWidget(figures_, 1);
    figuresRow->addWidget(percent_);
    layout->addLayout(figuresRow);
    layout->addLayout(buttons);
    // The minimum width follows the font: 48 average character widths.
    setMinimumWidth(fontMetrics().averageCharWidth() * 48);

    TranslateWidgets(this, 129);
    // Until the worker names its first stage the window still says what it is.
    setWindowTitle(Tr(text::PleaseWait));
    // The clock starts here as well, so SetBytes before the first Begin still measures from
    // construction.
    stageClock_.start();
    connect(cancel_, &QPushButton::clicked, this, &OperationDialog::OnCancel);

    // The poll starts only in showEvent, so the worker's end is noticed only once the dialog is
    // shown.
    poll_.setInterval(kPollMs);
    poll_.setTimerType(Qt::PreciseTimer);
    connect(&poll_, &QTimer::timeout, this, &OperationDialog::PollFinished);
}

void OperationDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    poll_.start();
}

void OperationDialog::Begin(const QString& caption, const QString& text)
{
    if (!caption.isEmpty())
        setWindowTitle(caption);
    stage_->setText(text);
    bar_->setValue(0);
    figures_->clear();
    stageClock_.restart();
}

void OperationDialog::SetBytes(int64_t done, int64_t total)
{
    // The elapsed time counts from the last Begin, so the rate and time left belong to the current
    // stage.
    const QString line = ProgressFigures(done, total, stageClock_.elapsed());
    if (figures_->text() != line)
        figures_->setText(line);
}

QString OperationDialog::FiguresText() const
{
    return figures_->text();
}

void OperationDialog::SetPercent(int percent, const QString& text)
{
    if (percent_->text() != text)
        percent_->setText(text);
    // The bar's range is 0..100, and QProgressBar ignores values outside its range. percentShown
    // is emitted on every call, even when the value is unchanged.
    bar_->setValue(percent);
    emit percentShown(percent);
}

void OperationDialog::HideCancel()
{
    // The flag also silences Escape, the window's close and stop signals, because each of them
    // goes through OnCancel.
    cancelHidden_ = true;
    cancel_->hide();
}

int OperationDialog::BarValue() const
{
    return bar_->value();
}

QString OperationDialog::PercentText() const
{
    return percent_->text();
}

QString OperationDialog::StageText() const
{
    return stage_->text();
}

bool OperationDialog::CancelOffered() const
{
    return !cancelHidden_;
}

void OperationDialog::PollFinished()
{
    // SIGTERM or SIGINT: the same as Cancel.
    if (StopRequested() && !stopSeen_) {
        stopSeen_ = true;
        if (!operation_.Finished())
            OnCancel();
    }
    // Finished is read again because the worker may have ended since the check above.
    const bool finished = operation_.Finished();
    emit polled(finished);
    if (finished) {
        poll_.stop();
        // done is called directly because accept is overridden to do nothing. This call is the
        // only way shown that closes the dialog.
        QDialog::done(QDialog::Accepted);
    }
}

void OperationDialog::OnCancel()
{
    if (cancelHidden_)
        return;
    operation_.RequestCancel();
    emit cancelRequested();
}

// QDialog's default-button handling ends here, so it cannot close the window.
void OperationDialog::accept()
{
    // Enter or a default button: the dialog is not the user's to close.
}

void OperationDialog::reject()
{
    // Without this override, QDialog's Escape handling would close the dialog.
    OnCancel();  // Escape: the same as Cancel, and the window stays
}

void OperationDialog::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter are consumed here, before QDialog's key handling can press a default
    // button.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void OperationDialog::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window open. The window's close only asks the worker to stop.
    event->ignore();
    OnCancel();
}

}  // namespace zelko::gui
