// SPDX-License-Identifier: GPL-3.0-or-later
// The Flash or EEPROM image with one state per byte.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/buffers/ProjectSettings.h"
#include "core/buffers/SerialFormat.h"

namespace zelko {

enum ByteState : uint8_t {
    Loaded = 0,
    Saved = 1,
    Programmed = 2,
    Verified = 3,
    ReadBack = 4,
    Failed = 5,
    Changed = 6,
};

// A byte the chip holds differently from the buffer, found by a verify.
struct VerifyMismatch {
    int address;
    uint8_t expected;  // the buffer's
    uint8_t actual;    // the chip's
};
// How many differences a verify keeps in detail (it counts all of them).
inline constexpr size_t kVerifyMismatchesKept = 10;

// Something that shows a buffer (the window's hex views; tests use fakes).
// It is told after every change of the buffer's length, bytes, states, busy
// mark or names, on the thread that made the change (an operation's worker
// too), and reads the buffer again itself.
class BufferObserver {
public:
    virtual ~BufferObserver() = default;
    virtual void BufferChanged() = 0;
};

// The static text that shows a buffer's file name.
class BufferLabel {
public:
    virtual ~BufferLabel() = default;
    virtual void SetText(const std::string& text) = 0;
};

// The window a buffer reports to (the main window's refresh).
class BufferOwner {
public:
    virtual ~BufferOwner() = default;
    virtual void UpdateControls() = 0;
    // A serial-number counter was not stepped: its address lies outside the image.
    virtual void CounterOutsideImage(const MemoryBuffer& /*buffer*/, int32_t /*address*/) {}
};

class MemoryBuffer {
public:
    explicit MemoryBuffer(bool isEeprom = false) : IsEeprom(isEeprom) {}

    // While an operation runs on the buffer (Busy is true), its worker thread
    // writes Data and States block by block, holding this lock for each
    // block's copy; a view that paints a busy buffer takes the same lock
    // around its reads. The vectors are never resized while Busy is true.
    // Outside an operation the buffer belongs to the UI thread alone and no
    // lock is needed. Each buffer has its own: the boards of a gang run,
    // each on its own buffers, never wait for one another.
    std::mutex& ContentMutex() const { return contentMutex_.mutex; }

    bool Busy = false;
    bool IsEeprom = false;
    BufferLabel* FileLabel = nullptr;
    ProjectSettings* Project = nullptr;
    bool Modified = false;
    int32_t Length = 0;
    std::string FileName = kUnspecified;
    // The file the latest load into this buffer tried, kept until the buffer is
    // closed: it names the file an empty buffer is missing.
    std::string LastLoadAttempt;
    // What the label calls contents that no file holds (a chip read). While
    // it is set, FileName still names the image the contents replaced (the
    // one Reload loads again and the project keeps), but Save asks where to
    // write: the image file must not get the chip's contents unasked.
    std::string Caption;
    BufferOwner* Owner = nullptr;
    std::vector<uint8_t> Data;    // empty vector stands for "no data"
    std::vector<uint8_t> States;  // parallel to Data

    bool HasData() const { return Length > 0 && !Data.empty(); }

    // Frees the contents and forgets the file; the modified mark stays (an
    // empty buffer shows none anyway).
    void CloseBuffer();
    // Makes room for a chip read of n bytes: all 0xFF, all Failed, marked
    // modified. The file name stays, so the label shows it with "*".
    void CreateBuffer(int32_t n);
    // Raises the buffer's and the project's unsaved-change marks.
    void MarkModified();
    // After a load or save has cleared this buffer's mark: when neither buffer
    // of the project is modified, the project is clean too.
    void SettleProjectMark();
    // Sum of all bytes modulo 65536.
    uint16_t Checksum() const;
    // The caption, else the file's name, else "[Unspecified]".
    std::string DisplayName() const;
    // Save may write to FileName without asking.
    bool SavesToItsFile() const;
    // DisplayName() and "*" when modified and not empty.
    std::string LabelText() const;
    // Flash images hold whole 16-bit words: an odd length gets one 0xFF byte.
    void PadToWord();
    // Steps the serial number whose last byte is at `address`: big-endian
    // binary of 1 to 4 bytes (wrapping), or the text or BCD forms of
    // SerialFormat.h (a field that holds no number of its form, or is at its
    // largest, is left as it is: false). An address outside the image steps
    // nothing and is reported to the owner; false then, and when the buffer
    // is empty.
    bool IncrementCounter(int32_t address, SerialFormat format = SerialFormat::Binary);

    // Replaces the contents; every byte gets `state`.
    void SetContents(std::vector<uint8_t> data, ByteState state);
    // Sets every byte's state.
    void SetAllStates(ByteState state);
    // `observer` is told of every change from now on, until it stops
    // watching (before it is destroyed). A copy of the buffer has no observers.
    void Watch(BufferObserver* observer);
    void StopWatching(BufferObserver* observer);
    // Tells the observers that the buffer changed. The buffer's own changes do
    // this themselves; code that writes Data, States, Length or Busy directly
    // calls it when done (a worker after each block).
    void NotifyChanged();
    // Rewrites the file label, and tells the observers (the names changed).
    void RewriteLabel();
    // The front-end hook; does nothing while the link is null.
    void UpdateOwner();
private:
    // The observers, with a lock of their own: a worker notifies while the
    // window's thread may add or remove a view. Copies start with none.
    struct Observers {
        Observers() = default;
        Observers(const Observers&) {}
        Observers& operator=(const Observers&) { return *this; }
        mutable std::mutex mutex;
        std::vector<BufferObserver*> list;
    };
    Observers observers_;
    // A copy of a buffer gets a lock of its own.
    struct OwnMutex {
        OwnMutex() = default;
        OwnMutex(const OwnMutex&) {}
        OwnMutex& operator=(const OwnMutex&) { return *this; }
        mutable std::mutex mutex;
    };
    OwnMutex contentMutex_;
};

}  // namespace zelko
