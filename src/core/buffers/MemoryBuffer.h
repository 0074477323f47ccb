// SPDX-License-Identifier: GPL-3.0-or-later
// The Flash or EEPROM image with one state per byte.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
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

// Who hears of a buffer's changes: its observers, told on the thread that made
// the change, and the static text that shows its name. The list has a lock of
// its own: a worker notifies while the window's thread may add or remove a
// view. A copy of a buffer starts with nobody watching and no label: a copy is
// never on screen.
class BufferWatchers {
public:
    BufferWatchers() = default;
    BufferWatchers(const BufferWatchers&) {}
    BufferWatchers& operator=(const BufferWatchers&) { return *this; }

    // The static text that shows the buffer's name; null for none.
    void SetLabel(BufferLabel* label) { label_ = label; }
    // `observer` is told of every change from now on, until it stops
    // watching (before it is destroyed).
    void Watch(BufferObserver* observer);
    void StopWatching(BufferObserver* observer);
    // Tells the observers that the buffer changed.
    void NotifyChanged();
    // Puts `text` on the label, if there is one, and tells the observers.
    void ShowName(const std::string& text);

private:
    mutable std::mutex mutex_;
    std::vector<BufferObserver*> list_;
    BufferLabel* label_ = nullptr;
};

// How an operation's worker writes a buffer, handed out by
// MemoryBuffer::Blocks(). While an operation runs on the buffer (Busy() is
// true), its worker writes the bytes and states block by block through
// WriteBlock, SetStates and CompareBlock, which hold the content lock for
// each block's copy, never byte by byte; a view that paints a busy buffer
// takes the same lock around its reads. The length never changes while the
// buffer is busy. Outside an operation the buffer belongs to the UI thread
// alone and no lock is needed. Each buffer has its own lock: the boards of a
// gang run, each on its own buffers, never wait for one another.
//
// The block writes tell nobody: the views show a busy buffer as they paint
// it, and clearing the busy mark tells them. Code on the UI thread calls
// Watchers().NotifyChanged() when it is done. Blocks are cut to the buffer's
// length.
class BufferBlocks {
public:
    explicit BufferBlocks(MemoryBuffer& buffer) : buffer_(buffer) {}

    // Marks the buffer as written by an operation's worker, or no longer;
    // tells the observers.
    void SetBusy(bool busy);
    std::mutex& ContentMutex() const;
    // The bytes from `offset` become `bytes`, each with `state`.
    void WriteBlock(size_t offset, std::span<const uint8_t> bytes, ByteState state);
    // `count` states from `offset` become `state`.
    void SetStates(size_t offset, size_t count, ByteState state);
    // Compares the chip's bytes from `offset` with the buffer's: each byte
    // becomes Verified or Failed, and `differs` hears of every difference
    // (under the lock).
    void CompareBlock(size_t offset, std::span<const uint8_t> chip,
                      const std::function<void(const VerifyMismatch&)>& differs);

private:
    MemoryBuffer& buffer_;
};

class MemoryBuffer {
public:
    // `project` is the project whose unsaved-change mark follows this
    // buffer's; `owner` is the window told when that mark or the buffer's
    // contents change in a way it shows. Both outlive the buffer.
    explicit MemoryBuffer(bool isEeprom = false, ProjectSettings* project = nullptr,
                          BufferOwner* owner = nullptr)
        : isEeprom_(isEeprom), project_(project), owner_(owner)
    {
    }

    // --- What the buffer holds. The bytes and their states are always of
    // the same length; an empty buffer holds no data.
    bool IsEeprom() const { return isEeprom_; }
    int32_t Length() const { return static_cast<int32_t>(data_.size()); }
    bool HasData() const { return !data_.empty(); }
    std::span<const uint8_t> Bytes() const { return data_; }
    std::span<const uint8_t> States() const { return states_; }
    // An operation's worker is writing the bytes (see BufferBlocks).
    bool Busy() const { return busy_; }
    bool Modified() const { return modified_; }
    // The image file the contents came from or go to; "[Unspecified]" for none.
    const std::string& FileName() const { return fileName_; }
    // The file the latest load into this buffer tried, kept until the buffer is
    // closed: it names the file an empty buffer is missing.
    const std::string& LastLoadAttempt() const { return lastLoadAttempt_; }
    // The caption, else the file's name, else "[Unspecified]".
    std::string DisplayName() const;
    // Save may write to FileName without asking.
    bool SavesToItsFile() const;
    // DisplayName() and "*" when modified and not empty.
    std::string LabelText() const;
    // Sum of all bytes modulo 65536.
    uint16_t Checksum() const;

    // --- Changes of the UI thread; each tells the observers.
    // Replaces the contents; every byte gets `state`.
    void SetContents(std::vector<uint8_t> data, ByteState state);
    // Makes room for a chip read of n bytes: all 0xFF, all Failed, marked
    // modified. The file name stays, so the label shows it with "*".
    void CreateBuffer(int32_t n);
    // Frees the contents and forgets the file; the modified mark stays (an
    // empty buffer shows none anyway).
    void CloseBuffer();
    // Flash images hold whole 16-bit words: an odd length gets one 0xFF byte.
    void PadToWord();
    // Sets every byte's state.
    void SetAllStates(ByteState state);
    // Steps the serial number whose last byte is at `address`: big-endian
    // binary of 1 to 4 bytes (wrapping), or the text or BCD forms of
    // SerialFormat.h (a field that holds no number of its form, or is at its
    // largest, is left as it is: false). An address outside the image steps
    // nothing and is reported to the owner; false then, and when the buffer
    // is empty.
    bool IncrementCounter(int32_t address, SerialFormat format = SerialFormat::Binary);
    // Puts back the contents, names and modified mark of `saved`, a copy of
    // this buffer taken earlier (a read that did not finish gives the image
    // back); the owner is told.
    void Restore(const MemoryBuffer& saved);

    // --- Names and marks; the label follows them.
    void SetFileName(const std::string& fileName);
    // What the label calls contents that no file holds (a chip read); empty
    // for none. While it is set, FileName still names the image the contents
    // replaced (the one Reload loads again and the project keeps), but Save
    // asks where to write: the image file must not get the chip's contents
    // unasked.
    void SetCaption(const std::string& caption);
    void NoteLoadAttempt(const std::string& path);
    // Raises the buffer's and the project's unsaved-change marks.
    void MarkModified();
    // The contents match their file (it was just loaded or saved): clears the
    // buffer's mark, and the project's when neither of its buffers is modified.
    void ClearModified();

    // --- An operation's worker writes through these, block by block.
    BufferBlocks Blocks() { return BufferBlocks(*this); }
    // --- Who hears of changes: the observers and the name's label.
    BufferWatchers& Watchers() { return watchers_; }

private:
    friend class BufferBlocks;

    // Rewrites the file label, and tells the observers (the names changed).
    void RewriteLabel();
    // Tells the observers.
    void NotifyChanged() { watchers_.NotifyChanged(); }
    // The front-end hook; does nothing without an owner.
    void UpdateOwner();
    // After this buffer's mark was cleared: when neither buffer of the
    // project is modified, the project is clean too.
    void SettleProjectMark();

    bool isEeprom_ = false;
    ProjectSettings* project_ = nullptr;
    BufferOwner* owner_ = nullptr;
    bool busy_ = false;
    bool modified_ = false;
    std::string fileName_ = kUnspecified;
    std::string lastLoadAttempt_;
    std::string caption_;
    std::vector<uint8_t> data_;    // empty stands for "no data"
    std::vector<uint8_t> states_;  // one per byte of data_

    BufferWatchers watchers_;
    // A copy of a buffer gets a lock of its own.
    struct OwnMutex {
        OwnMutex() = default;
        OwnMutex(const OwnMutex&) {}
        OwnMutex& operator=(const OwnMutex&) { return *this; }
        mutable std::mutex mutex;
    };
    OwnMutex contentMutex_;
};

inline std::mutex& BufferBlocks::ContentMutex() const
{
    return buffer_.contentMutex_.mutex;
}

}  // namespace zelko
