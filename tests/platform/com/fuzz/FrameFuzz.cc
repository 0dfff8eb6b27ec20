// libFuzzer target for the frame decoder: any input either decodes or raises EFrameError, and what decodes
// encodes to a frame that decodes to the same bytes again. Built with clang when it is there (a .cc file, so
// that the test folder's glob leaves it to its own target).
#include "platform/com/WireFormat.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TFrameLimits limits;
    limits.MaxFrameSize = 1 << 20;
    limits.MaxElements = 1 << 16;
    try {
        const TWireMessage message = DecodeFrame(std::span<const Byte>(data, size), limits);
        const std::vector<Byte> again = EncodeFrame(message);
        if (EncodeFrame(DecodeFrame(again, TFrameLimits())) != again)
            std::abort();
    } catch (const EFrameError&) {
    }
    return 0;
}
