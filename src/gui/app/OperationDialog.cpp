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

#include "core/app/StopSignals.h"
#include "gui/app/GuiKit.h"

namespace zelko::gui {

namespace {
constexpr int kFrames = 24;
constexpr int kFrameMs = 70;
}  // namespace

ActivityAnimation::ActivityAnimation(QWidget* parent) : QWidget(parent)
{
    frameTimer_.setInterval(kFrameMs);
    // Only repaints: nothing here reaches the core.
    connect(&frameTimer_, &QTimer::timeout, this, [this] {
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
        const qreal y = chip.top() + chip.height() * (i + 0.5) / 4 - 1;
        p.drawRect(QRectF(chip.left() - 4, y, 4, 2));
        p.drawRect(QRectF(chip.right(), y, 4, 2));
    }

    const qreal x0 = board.right() + 4;
    const qreal x1 = chip.left() - 8;
    const qreal y = area.center().y();
    p.setPen(QPen(ink, 1, Qt::DotLine));
    p.drawLine(QPointF(x0, y), QPointF(x1, y));

    // Three bits travel along the trace, one behind the other.
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    const qreal span = x1 - x0;
    for (int k = 0; k < 3; ++k) {
        const int f = (frame_ + k * kFrames / 3) % kFrames;
        const qreal x = x0 + span * f / kFrames;
        const qreal size = h * 0.22;
        p.drawRoundedRect(QRectF(x, y - size / 2, size, size), 2, 2);
    }
}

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
    layout->addWidget(percent_);
    layout->addLayout(buttons);
    setMinimumWidth(fontMetrics().averageCharWidth() * 48);

    TranslateWidgets(this, 129);
    connect(cancel_, &QPushButton::clicked, this, &OperationDialog::OnCancel);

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
    setWindowTitle(caption);
    stage_->setText(text);
    bar_->setValue(0);
}

void OperationDialog::SetPercent(int percent, const QString& text)
{
    if (percent_->text() != text)
        percent_->setText(text);
    bar_->setValue(percent);
    emit percentShown(percent);
}

void OperationDialog::HideCancel()
{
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
    const bool finished = operation_.Finished();
    emit polled(finished);
    if (finished) {
        poll_.stop();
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

void OperationDialog::accept()
{
    // Enter or a default button: the dialog is not the user's to close.
}

void OperationDialog::reject()
{
    OnCancel();  // Escape: the same as Cancel, and the window stays
}

void OperationDialog::keyPressEvent(QKeyEvent* event)
{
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
    event->ignore();
    OnCancel();
}

}  // namespace zelko::gui
