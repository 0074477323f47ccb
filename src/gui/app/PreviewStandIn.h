// Stands in for the hex view until it is part of the build: a framed, empty
// widget with the view's constructor, links and switches, so that the window
// can place, resize and refresh it.
#pragma once

#include <QFrame>
#include <QMetaObject>

#include "core/buffers/MemoryBuffer.h"
#include "gui/app/GuiKit.h"

namespace zelko::gui {

class PreviewStandIn : public QFrame, public BufferPreview {
public:
    PreviewStandIn(MemoryBuffer& buffer, QWidget* parent) : QFrame(parent), buffer_(buffer)
    {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setBackgroundRole(QPalette::Base);
        setAutoFillBackground(true);
        setWindowTitle(buffer.IsEeprom ? QStringLiteral("Preview Eeprom")
                                       : QStringLiteral("Preview Flash"));
        SetControlId(this, 1022);
        buffer_.Preview = this;
    }
    ~PreviewStandIn() override
    {
        if (buffer_.Preview == this)
            buffer_.Preview = nullptr;
    }
    void Refresh() override
    {
        QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
    }
    void SetSwapBytes(bool on)
    {
        swap_ = on;
        update();
    }
    bool SwapBytes() const { return swap_; }

private:
    MemoryBuffer& buffer_;
    bool swap_ = false;
};

}  // namespace zelko::gui
