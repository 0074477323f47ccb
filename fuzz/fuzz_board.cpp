// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the board's replies, the program's untrusted input from
// hardware: the commands of BoardHarness.h run against a line whose every
// read takes the next bytes of the input. Pauses are virtual, so a run takes
// no real time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "BoardHarness.h"

namespace {

using zelko::fuzz::LineLog;

// The board's side of the line: the rest of the input, shared by every
// opening of the port (a session reopens it at another speed).
struct Stream {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    bool hangUp = false;  // past the end: the peer is gone, rather than silent
    LineLog log;
};

class StreamTransport : public zelko::Transport {
public:
    explicit StreamTransport(Stream& s) : s_(s) {}
    bool Open(int, std::string&) override { return open_ = true; }
    void Close() override { open_ = false; }
    void Drain() override {}
    long Write(const uint8_t* data, size_t n, int) override
    {
        if (!open_)
            return -1;
        s_.log.Wrote(data, n);
        return static_cast<long>(n);
    }
    long Read(uint8_t* data, size_t n, int) override
    {
        if (!open_)
            return -1;
        const size_t k = std::min(n, s_.size - s_.pos);
        if (k == 0)
            return s_.hangUp ? -1 : 0;
        std::memcpy(data, s_.data + s_.pos, k);
        s_.pos += k;
        s_.log.Delivered(data, k);
        return static_cast<long>(k);
    }

private:
    Stream& s_;
    bool open_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zelko::SetSleeper([](int) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zelko::fuzz;
    if (size < kScriptBytes)
        return 0;
    const size_t commands = (data[4] & 3) + 1;
    const size_t scriptSize = std::min(size, kScriptBytes + commands);
    Stream stream;
    stream.data = data + scriptSize;
    stream.size = size - scriptSize;
    stream.hangUp = (data[1] & 0x40) != 0;
    RunScript(data, scriptSize,
              [&stream](int, std::string& name) {
                  name = "fuzz";
                  return std::unique_ptr<zelko::Transport>(new StreamTransport(stream));
              },
              stream.log);
    return 0;
}
