// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/buffers/MemoryBuffer.h"

#include <algorithm>

namespace zelko {

void BufferWatchers::Watch(BufferObserver* observer)
{
    std::lock_guard lock(mutex_);
    if (observer && std::find(list_.begin(), list_.end(), observer) == list_.end())
        list_.push_back(observer);
}

void BufferWatchers::StopWatching(BufferObserver* observer)
{
    std::lock_guard lock(mutex_);
    std::erase(list_, observer);
}

void BufferWatchers::NotifyChanged()
{
    std::lock_guard lock(mutex_);
    for (BufferObserver* observer : list_)
        observer->BufferChanged();
}

void BufferWatchers::ShowName(const std::string& text)
{
    if (label_)
        label_->SetText(text);
    NotifyChanged();
}

void MemoryBuffer::RewriteLabel()
{
    watchers_.ShowName(LabelText());
}

void MemoryBuffer::UpdateOwner()
{
    if (owner_)
        owner_->UpdateControls();
}

void MemoryBuffer::CloseBuffer()
{
    busy_ = false;
    // Release the memory, not just the size: a closed 8 MiB image should not linger.
    std::vector<uint8_t>().swap(data_);
    std::vector<uint8_t>().swap(states_);
    fileName_ = kUnspecified;
    lastLoadAttempt_.clear();
    caption_.clear();
    RewriteLabel();
}

void MemoryBuffer::CreateBuffer(int32_t n)
{
    busy_ = false;
    if (n < 0)
        n = 0;
    data_.assign(static_cast<size_t>(n), 0xFF);
    states_.assign(static_cast<size_t>(n), Failed);
    MarkModified();
    RewriteLabel();
    UpdateOwner();
}

void MemoryBuffer::Restore(const MemoryBuffer& saved)
{
    data_ = saved.data_;
    states_ = saved.states_;
    fileName_ = saved.fileName_;
    lastLoadAttempt_ = saved.lastLoadAttempt_;
    caption_ = saved.caption_;
    modified_ = saved.modified_;
    RewriteLabel();
    UpdateOwner();
}

void MemoryBuffer::SetFileName(const std::string& fileName)
{
    fileName_ = fileName;
    RewriteLabel();
}

void MemoryBuffer::SetCaption(const std::string& caption)
{
    caption_ = caption;
    RewriteLabel();
}

void MemoryBuffer::NoteLoadAttempt(const std::string& path)
{
    lastLoadAttempt_ = path;
}

void BufferBlocks::SetBusy(bool busy)
{
    buffer_.busy_ = busy;
    buffer_.NotifyChanged();
}

void MemoryBuffer::MarkModified()
{
    if (!modified_) {
        modified_ = true;
        RewriteLabel();
    }
    if (project_ && !project_->Modified) {
        project_->Modified = true;
        UpdateOwner();
    }
}

void MemoryBuffer::ClearModified()
{
    modified_ = false;
    SettleProjectMark();
    RewriteLabel();
}

void MemoryBuffer::SettleProjectMark()
{
    if (!project_)
        return;
    const MemoryBuffer* a = project_->FlashBuffer ? project_->FlashBuffer : this;
    const MemoryBuffer* b = project_->EepromBuffer ? project_->EepromBuffer : this;
    if (!a->modified_ && !b->modified_ && !modified_) {
        project_->Modified = false;
        UpdateOwner();
    }
}

uint16_t MemoryBuffer::Checksum() const
{
    uint32_t sum = 0;
    for (const uint8_t v : data_)
        sum += v;
    return static_cast<uint16_t>(sum);
}

std::string MemoryBuffer::DisplayName() const
{
    if (!caption_.empty())
        return caption_;
    return fileName_.empty() ? std::string(kUnspecified) : fileName_;
}

bool MemoryBuffer::SavesToItsFile() const
{
    return caption_.empty() && !fileName_.empty() && fileName_ != kUnspecified;
}

std::string MemoryBuffer::LabelText() const
{
    std::string text = DisplayName();
    if (modified_ && HasData())
        text += '*';
    return text;
}

void MemoryBuffer::PadToWord()
{
    if (data_.size() % 2 == 0)
        return;
    data_.push_back(0xFF);
    states_.push_back(Loaded);
    NotifyChanged();
}

bool MemoryBuffer::IncrementCounter(int32_t address, SerialFormat format)
{
    if (!HasData())
        return false;
    // Stepping some other byte instead would change the program or its data.
    if (address < 0 || address >= Length()) {
        if (owner_)
            owner_->CounterOutsideImage(*this, address);
        return false;
    }
    if (format != SerialFormat::Binary) {
        const size_t n = SerialFieldWidth(format, address);
        uint8_t* field = data_.data() + (address + 1 - static_cast<int32_t>(n));
        uint64_t value = 0;
        if (!ReadSerialField(field, n, format, value) || !WriteSerialField(value + 1, format, field, n))
            return false;
        std::fill_n(states_.begin() + (address + 1 - static_cast<int32_t>(n)), n,
                    static_cast<uint8_t>(Changed));
        MarkModified();
        RewriteLabel();
        return true;
    }
    int32_t k = address;
    for (int step = 0; step < 4 && k >= 0; ++step, --k) {
        const size_t i = static_cast<size_t>(k);
        data_[i] = static_cast<uint8_t>(data_[i] + 1);
        states_[i] = Changed;
        if (data_[i] != 0)
            break;
    }
    MarkModified();
    RewriteLabel();
    return true;
}

void MemoryBuffer::SetContents(std::vector<uint8_t> data, ByteState state)
{
    data_ = std::move(data);
    states_.assign(data_.size(), state);
    NotifyChanged();
}

void MemoryBuffer::SetAllStates(ByteState state)
{
    states_.assign(data_.size(), state);
    NotifyChanged();
}

void BufferBlocks::WriteBlock(size_t offset, std::span<const uint8_t> bytes, ByteState state)
{
    std::lock_guard lock(ContentMutex());
    std::vector<uint8_t>& data = buffer_.data_;
    if (offset >= data.size())
        return;
    const size_t n = std::min(bytes.size(), data.size() - offset);
    const auto at = static_cast<std::ptrdiff_t>(offset);
    std::copy_n(bytes.begin(), n, data.begin() + at);
    std::fill_n(buffer_.states_.begin() + at, n, static_cast<uint8_t>(state));
}

void BufferBlocks::SetStates(size_t offset, size_t count, ByteState state)
{
    std::lock_guard lock(ContentMutex());
    std::vector<uint8_t>& states = buffer_.states_;
    if (offset >= states.size())
        return;
    const size_t n = std::min(count, states.size() - offset);
    std::fill_n(states.begin() + static_cast<std::ptrdiff_t>(offset), n, static_cast<uint8_t>(state));
}

void BufferBlocks::CompareBlock(size_t offset, std::span<const uint8_t> chip,
                                const std::function<void(const VerifyMismatch&)>& differs)
{
    std::lock_guard lock(ContentMutex());
    const std::vector<uint8_t>& data = buffer_.data_;
    std::vector<uint8_t>& states = buffer_.states_;
    if (offset >= data.size())
        return;
    const size_t n = std::min(chip.size(), data.size() - offset);
    for (size_t j = 0; j < n; ++j) {
        const size_t a = offset + j;
        if (chip[j] == data[a]) {
            states[a] = Verified;
        } else {
            states[a] = Failed;
            differs({static_cast<int>(a), data[a], chip[j]});
        }
    }
}

}  // namespace zelko
