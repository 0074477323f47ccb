// SPDX-License-Identifier: GPL-3.0-or-later
// The modal progress window of a long transfer (program, read, verify, blank
// check, firmware upload) while the core's runner works on its worker thread.
//
// Only the 150 ms timer closes it, once the worker has finished: Cancel, Escape
// and the window's close only ask the worker to stop after its current block.
// Enter does nothing, and once the worker has hidden Cancel nothing can even
// ask.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdint>

#include "core/app/UserInterface.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace zelko::gui {

// The line under the bar: bytes done of the stage's total, and once a second
// has passed with bytes done, the rate and the time left ("12288 of 32768
// bytes, 2.0 KiB/s, 0:10 left"). Empty while the total is unknown.
QString ProgressFigures(int64_t done, int64_t total, int64_t elapsedMs);

// A short looping animation of bits travelling into a chip, shown while the
// worker runs.
class ActivityAnimation : public QWidget {
    Q_OBJECT
public:
    explicit ActivityAnimation(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QTimer frameTimer_;
    int frame_ = 0;
};

class OperationDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPollMs = 150;

    OperationDialog(OperationControl& operation, QWidget* parent);

    // A new stage: the window title, the stage text, the bar back to 0.
    void Begin(const QString& caption, const QString& text);
    // Progress of the stage (the percentage text changes only with the value).
    void SetPercent(int percent, const QString& text);
    // Bytes of the stage done so far, of `total`: the figures line.
    void SetBytes(int64_t done, int64_t total);
    // From here on nothing can ask the worker to stop.
    void HideCancel();

    // What the window shows, for tests.
    int BarValue() const;
    QString PercentText() const;
    QString StageText() const;
    QString FiguresText() const;
    bool CancelOffered() const;

    // Closes the window now when the worker has finished; the timer's work.
    // A stop signal that came (SIGTERM, SIGINT) counts as Cancel here.
    void PollFinished();

signals:
    // The user asked to stop (Cancel, Escape or the window's close).
    void cancelRequested();
    // The bar shows a new value.
    void percentShown(int percent);
    // The timer looked at the worker: `finished` tells whether it had ended.
    void polled(bool finished);

public slots:
    void accept() override;
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnCancel();

    OperationControl& operation_;
    QLabel* stage_;
    ActivityAnimation* animation_;
    QProgressBar* bar_;
    QLabel* percent_;
    QLabel* figures_;
    QPushButton* cancel_;
    QElapsedTimer stageClock_;
    QTimer poll_;
    bool cancelHidden_ = false;
    bool stopSeen_ = false;
};

}  // namespace zelko::gui
